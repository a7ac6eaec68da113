#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

class Clock;

// A device on the far side of one serial port, for tests and demonstrations. It keeps every
// byte the program sends, answers the commands of its script (each command ends with a
// carriage return) after a delay on the clock, can send on its own, and can be made to fail.
class ScriptedSerialPeer final : public SerialBackend {
public:
    explicit ScriptedSerialPeer(const Clock& clock, int16_t port = 2) : clock_(clock), port_(port) {}

    // Each time `command` arrives, `reply` arrives after_ms later; a reply in several pieces
    // is several answers to the same command. Rules are tried in the order given; every rule
    // that matches answers.
    void answer(std::string command, std::string reply, int32_t after_ms = 0);
    // The same for a byte sequence that is not ended by a carriage return (ESC "s"): each time
    // the sequence has been received whole.
    void answer_sequence(std::string bytes, std::string reply, int32_t after_ms = 0);
    // Bytes that arrive after_ms from now, whatever was sent.
    void send(std::string bytes, int32_t after_ms = 0);

    // Faults: the port does not open (with this error number), the line fails every access
    // while it is open.
    std::optional<int32_t> open_error;
    bool unplugged = false;

    // What the program did.
    std::string received;  // every byte written, in order
    // The received commands without their carriage return; an unfinished one is left out.
    std::vector<std::string> commands() const;
    int opens = 0;
    bool is_open = false;
    SerialLine line;
    int16_t handshaking = 0;
    bool rts = false;
    bool in_break = false;

    // Bytes that have arrived on the program's side and are not read yet.
    std::string unread() const { return arrived_; }

    std::unique_ptr<SerialLink> open(int16_t port) override;

private:
    class Link;
    struct Rule {
        std::string command;
        std::string reply;
        int32_t after_ms;
    };
    struct Pending {
        int32_t due;
        std::string bytes;
    };
    void take(std::string_view bytes);
    // Moves what is due onto the program's side.
    void deliver();
    void check_line() const;

    const Clock& clock_;
    int16_t port_;
    std::vector<Rule> rules_;
    struct SequenceRule {
        Rule rule;
        size_t scanned = 0;  // bytes of `received` already searched for it
    };
    std::vector<SequenceRule> sequence_rules_;
    std::deque<Pending> pending_;
    std::string arrived_;
    size_t scanned_ = 0;  // bytes of `received` already split into commands
};

/*
 * Acts as a serial device in memory, timed by the program's clock. Bytes written through the Link
 * reach take, which stores them, looks for finished commands and sequences, and queues the replies
 * with send. Replies wait in pending_ until in_count or read calls deliver, so nothing arrives
 * unless the program asks. The Link refers to the peer and clears is_open when destroyed, so the
 * peer has to outlive it.
 */
#include "ScriptedSerialPeer.h"

#include <algorithm>

#include "platform/Clock.h"

class ScriptedSerialPeer::Link final : public SerialLink {
public:
    explicit Link(ScriptedSerialPeer& peer) : peer_(peer) {}
    ~Link() override { peer_.is_open = false; }

    void configure(const SerialLine& line, int16_t handshaking) override {
        peer_.check_line();
        peer_.line = line;
        peer_.handshaking = handshaking;
    }
    void set_rts(bool on) override {
        peer_.check_line();
        peer_.rts = on;
    }
    void set_break(bool on) override {
        peer_.check_line();
        peer_.in_break = on;
    }
    void write(std::string_view bytes) override {
        peer_.check_line();
        peer_.take(bytes);
    }
    size_t in_count() override {
        peer_.check_line();
        peer_.deliver();
        return peer_.arrived_.size();
    }
    std::string read(size_t max) override {
        peer_.check_line();
        peer_.deliver();
        std::string out = peer_.arrived_.substr(0, max);
        peer_.arrived_.erase(0, out.size());
        return out;
    }
    size_t out_count() override {
        peer_.check_line();
        // A write is taken in full at once, so no bytes are ever waiting to go out.
        return 0;
    }

private:
    ScriptedSerialPeer& peer_;
};

void ScriptedSerialPeer::answer(std::string command, std::string reply, int32_t after_ms) {
    rules_.push_back({std::move(command), std::move(reply), after_ms});
}

void ScriptedSerialPeer::answer_sequence(std::string bytes, std::string reply, int32_t after_ms) {
    // The search starts at the present end of received, so bytes written before the rule was added
    // do not set off a reply.
    sequence_rules_.push_back({{std::move(bytes), std::move(reply), after_ms}, received.size()});
}

void ScriptedSerialPeer::send(std::string bytes, int32_t after_ms) {
    const int32_t now = clock_.tick();
    // Added as unsigned because the tick may wrap and signed overflow is undefined: 2147483647
    // plus 1 becomes -2147483648.
    const int32_t due = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(after_ms));
    // Kept in the order they are due; equal times in the order they were sent.
    auto later = std::find_if(pending_.begin(), pending_.end(),
                              [&](const Pending& p) { return Clock::elapsed(now, p.due) > after_ms; });
    pending_.insert(later, {due, std::move(bytes)});
}

std::vector<std::string> ScriptedSerialPeer::commands() const {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t cr = received.find('\r'); cr != std::string::npos; cr = received.find('\r', start)) {
        out.push_back(received.substr(start, cr - start));
        start = cr + 1;
    }
    return out;
}

std::unique_ptr<SerialLink> ScriptedSerialPeer::open(int16_t port) {
    if (port != port_) throw SerialPortError(SerialPort::kInvalidPortNumber, "Invalid Port Number");
    if (open_error) throw SerialPortError(*open_error, "The port does not open");
    if (is_open) throw SerialPortError(SerialPort::kHardwareNotAvailable, "The hardware is not available");
    ++opens;
    is_open = true;
    return std::make_unique<Link>(*this);
}

void ScriptedSerialPeer::take(std::string_view bytes) {
    received.append(bytes);
    // scanned_ stays at the start of an unfinished command, so one written in pieces, "C" and then
    // "R\r", is still matched whole as "CR".
    for (size_t cr = received.find('\r', scanned_); cr != std::string::npos; cr = received.find('\r', scanned_)) {
        const std::string command = received.substr(scanned_, cr - scanned_);
        scanned_ = cr + 1;
        for (const Rule& r : rules_)
            if (r.command == command) send(r.reply, r.after_ms);
    }
    for (SequenceRule& q : sequence_rules_) {
        // Each match moves the search past its last byte, so matches do not overlap: "aa" is
        // answered once in "aaa". Without a match the position stays, which lets a sequence split
        // over two writes be found. An empty sequence would match without end and is skipped.
        for (size_t at = received.find(q.rule.command, q.scanned); !q.rule.command.empty() && at != std::string::npos;
             at = received.find(q.rule.command, q.scanned)) {
            q.scanned = at + q.rule.command.size();
            send(q.rule.reply, q.rule.after_ms);
        }
    }
}

void ScriptedSerialPeer::deliver() {
    const int32_t now = clock_.tick();
    // The queue is sorted by due time, so the first entry that is not yet due ends the search.
    while (!pending_.empty() && Clock::elapsed(pending_.front().due, now) >= 0) {
        arrived_ += pending_.front().bytes;
        pending_.pop_front();
    }
}

void ScriptedSerialPeer::check_line() const {
    if (unplugged) throw SerialPortError(SerialPort::kDeviceError, "Error on the comm device (the line is unplugged)");
}

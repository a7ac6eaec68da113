#include "platform/SimulatedSerialHost.h"

#include <string_view>

namespace {
constexpr char kCR = '\r';
constexpr char kEsc = '\x1b';
// A command is short; a line longer than this (a label layout) is no command of a host.
constexpr size_t kCommandLimit = 256;
// What is kept of the bytes sent, the newest: a long lot must not grow it without end.
constexpr size_t kReceivedLimit = 64u << 10;
}  // namespace

struct SimulatedSerialHost::Line {
    std::string received;
    std::string command;     // received since the last carriage return
    std::string to_program;  // answered and not read yet
    bool exchange = false;   // the tape output unit's controller is connected
    bool long_line = false;  // the present line has outgrown every command
    int16_t port = 0;

    void take(std::string_view bytes) {
        received.append(bytes);
        if (received.size() > kReceivedLimit) received.erase(0, received.size() - kReceivedLimit);
        for (const char c : bytes) {
            if (c == kCR) {
                if (!long_line) answer(command);
                command.clear();
                long_line = false;
            } else if (c == 's' && !command.empty() && command.back() == kEsc) {
                to_program += kLabellerReady;
                command.clear();
            } else if (command.size() < kCommandLimit) {
                command += c;
            } else {
                long_line = true;
            }
        }
    }

    void answer(std::string_view c) {
        const auto reply = [this](std::string_view text) {
            to_program.append(text);
            to_program += "\r\n";
        };
        if (c == "CR") {
            exchange = true;
            reply("CC");
        } else if (exchange) {
            if (c == "CQ")
                exchange = false;
            else if (c == "?E" || c.rfind("RD DM", 0) == 0)
                reply("00");
            else
                reply("OK");
        } else if (c == "MARK") {
            reply("DONE");
        } else if (c.rfind("LOAD JOB ", 0) == 0) {
            reply("JOB LOADED");
        }
    }
};

class SimulatedSerialHost::Link final : public SerialLink {
public:
    explicit Link(std::shared_ptr<Line> line) : line_(std::move(line)) {}

    void configure(const SerialLine&, int16_t) override {}
    void set_rts(bool) override {}
    // A break frames nothing: what was begun before it is no command.
    void set_break(bool on) override {
        if (on) line_->command.clear();
    }
    void write(std::string_view bytes) override { line_->take(bytes); }
    size_t in_count() override { return line_->to_program.size(); }
    std::string read(size_t max) override {
        std::string out = line_->to_program.substr(0, max);
        line_->to_program.erase(0, out.size());
        return out;
    }
    size_t out_count() override { return 0; }

private:
    std::shared_ptr<Line> line_;
};

SimulatedSerialHost::SimulatedSerialHost() : line_(std::make_shared<Line>()) {}

SimulatedSerialHost::~SimulatedSerialHost() = default;

std::unique_ptr<SerialLink> SimulatedSerialHost::open(int16_t port) {
    line_->port = port;
    // A new opening finds the line quiet.
    line_->command.clear();
    line_->to_program.clear();
    line_->exchange = false;
    line_->long_line = false;
    return std::make_unique<Link>(line_);
}

const std::string& SimulatedSerialHost::received() const { return line_->received; }

int16_t SimulatedSerialHost::opened_port() const { return line_->port; }

#pragma once
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

class Pump;

// Starts outside programs (label utility, label batch) with an argument list, never through a
// shell, and hands them keystrokes. Every call is recorded so that tests can see what was asked.
// With `simulate` set nothing is started: `start` answers `simulated_start_result`.
class ProcessStarter {
public:
    struct Call {
        std::string what;               // "start", "keys" or "stop"
        std::filesystem::path program;  // start: the program
        std::vector<std::string> args;  // start: its arguments; keys: the keystrokes
        int64_t handle = 0;             // the handle the start returned, or the keys went to
    };

    // Waits loop on the pump and read its clock.
    explicit ProcessStarter(Pump& pump) : pump_(pump) {}
    ProcessStarter(const ProcessStarter&) = delete;
    ProcessStarter& operator=(const ProcessStarter&) = delete;
    ~ProcessStarter();

    // Starts the program with a normal window; returns a handle above 0, or 0 when it could not
    // be started (missing, not executable).
    int64_t start(const std::filesystem::path& program, const std::vector<std::string>& args);
    // Activates the program's window and sends keystrokes ("{ENTER}" is the Enter key); the
    // console stand-in writes them to the program's standard input. False when the program is gone.
    bool send_keys(int64_t handle, const std::string& keys);
    // True while the program started with this handle has not ended.
    bool running(int64_t handle);
    // Asks the program to end (as closing its window does) and waits until it has; a program
    // that does not end within kStopWaitMs is ended by force. False when it was not running.
    bool stop(int64_t handle);
    static constexpr int kStopWaitMs = 2000;

    bool simulate = false;
    int64_t simulated_start_result = 0;
    std::vector<Call> calls;

private:
    struct Child {
        int64_t pid = 0;
        int stdin_fd = -1;
    };
    void reap_finished();
    Pump& pump_;
    std::vector<Child> children_;
    std::set<int64_t> simulated_running_;
};

/*
 * Starts child programs with a pipe as their standard input, writes keystrokes into it, and ends
 * them on request. The process id serves as the handle and finds the child in a list; a child
 * leaves that list when it is seen to have ended or when stop takes it over. Ended children are
 * collected by polling, at each real start, running query and stop. In simulation no process is
 * touched, and a set of simulated handles stands for the running programs.
 */
#include "platform/ProcessStarter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/Pump.h"

extern char** environ;

namespace {
// "{ENTER}" and the other brace names of the keystroke syntax, as a console reads them.
std::string console_keys(const std::string& keys) {
    // "A{TAB}B~" becomes A, tab, B, line feed. An unknown name is written without its braces, so
    // "{+}" gives "+", and a brace that is never closed is copied as it stands.
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '{') {
            size_t close = keys.find('}', i + 1);
            if (close != std::string::npos) {
                std::string name = keys.substr(i + 1, close - i - 1);
                if (name == "ENTER")
                    out += '\n';
                else if (name == "TAB")
                    out += '\t';
                else if (name == "ESC")
                    out += '\x1b';
                else
                    out += name;
                i = close;
                continue;
            }
        }
        out += keys[i] == '~' ? '\n' : keys[i];
    }
    return out;
}
}  // namespace

ProcessStarter::~ProcessStarter() {
    for (auto& c : children_) {
        if (c.stdin_fd >= 0) close(c.stdin_fd);
    }
    reap_finished();
}

void ProcessStarter::reap_finished() {
    std::erase_if(children_, [](Child& c) {
        int status = 0;
        // Zero means still running; the child's id, or -1 when there is nothing to wait for, drops
        // the entry.
        if (waitpid(static_cast<pid_t>(c.pid), &status, WNOHANG) == 0) return false;
        if (c.stdin_fd >= 0) close(c.stdin_fd);
        return true;
    });
}

int64_t ProcessStarter::start(const std::filesystem::path& program, const std::vector<std::string>& args) {
    Call call{"start", program, args, 0};
    if (simulate) {
        call.handle = simulated_start_result;
        calls.push_back(call);
        if (call.handle > 0) simulated_running_.insert(call.handle);
        return call.handle;
    }
    reap_finished();

    int64_t handle = 0;
    int pipe_fd[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of other programs started later; the copy made on
    // standard input below does not carry the flag and survives.
    if (access(program.c_str(), X_OK) == 0 && pipe2(pipe_fd, O_CLOEXEC) == 0) {
        std::vector<std::string> argv_store;
        argv_store.push_back(program.string());
        argv_store.insert(argv_store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(argv_store.size() + 1);
        for (auto& a : argv_store) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fd[0], STDIN_FILENO);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With this process's read end closed, a write after the child has gone fails with EPIPE
        // instead of filling a pipe nobody reads.
        close(pipe_fd[0]);
        if (rc == 0) {
            // A program that ignores its input must not take this process down with SIGPIPE.
            fcntl(pipe_fd[1], F_SETFL, O_NONBLOCK);
            children_.push_back({pid, pipe_fd[1]});
            handle = pid;
        } else {
            close(pipe_fd[1]);
        }
    }
    call.handle = handle;
    calls.push_back(call);
    return handle;
}

bool ProcessStarter::send_keys(int64_t handle, const std::string& keys) {
    calls.push_back({"keys", {}, {keys}, handle});
    if (simulate) return handle > 0;
    auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.pid == handle; });
    if (it == children_.end() || it->stdin_fd < 0) return false;
    std::string bytes = console_keys(keys);
    // Writing to a pipe whose reader has gone raises SIGPIPE; ignore it for this write only.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    ssize_t n = write(it->stdin_fd, bytes.data(), bytes.size());
    // The failed write left SIGPIPE pending; it is taken off here, or restoring the mask would
    // deliver it.
    if (n < 0 && errno == EPIPE) {
        timespec zero{0, 0};
        sigtimedwait(&block, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The pipe does not block, so a full one may take only part of the keys or none; that counts
    // as failure.
    return n == static_cast<ssize_t>(bytes.size());
}

bool ProcessStarter::running(int64_t handle) {
    if (simulate) return simulated_running_.count(handle) != 0;
    reap_finished();
    return std::any_of(children_.begin(), children_.end(), [&](const Child& c) { return c.pid == handle; });
}

bool ProcessStarter::stop(int64_t handle) {
    calls.push_back({"stop", {}, {}, handle});
    if (simulate) return simulated_running_.erase(handle) != 0;
    reap_finished();
    auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.pid == handle; });
    if (it == children_.end()) return false;
    const auto pid = static_cast<pid_t>(it->pid);
    if (it->stdin_fd >= 0) close(it->stdin_fd);
    // Removed before the wait: if work run by the pump reaps children meanwhile, it must not
    // collect this one, whose id was copied out above.
    children_.erase(it);
    kill(pid, SIGTERM);
    int status = 0;
    const int32_t deadline = Clock::after(pump_.clock().tick(), kStopWaitMs);
    while (!Clock::reached(deadline, pump_.clock().tick())) {
        if (waitpid(pid, &status, WNOHANG) != 0) return true;
        // The child's end is an outside input: looked for again after the input-poll period.
        pump_.clock().poll_inputs();
        pump_.process_pending();
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait after it collects the child and
    // leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return true;
}

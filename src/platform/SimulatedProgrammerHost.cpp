#include "platform/SimulatedProgrammerHost.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kLookMs = 100;
constexpr size_t kCommandLimit = 4096;  // far beyond any command line

std::string upper_trimmed(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from]))) ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1]))) --to;
    std::string out = text.substr(from, to - from);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string two_digits(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

}  // namespace

SimulatedProgrammerHost::SimulatedProgrammerHost(Pump& pump, Programmers programmers, Options options)
    : pump_(pump), programmers_(std::move(programmers)), options_(options), random_(options.seed) {
    timer_.interval = kLookMs;
    timer_.handler = [this] { look(); };
    pump_.add(timer_);
    pump_.enable(timer_, true);
}

SimulatedProgrammerHost::~SimulatedProgrammerHost() { pump_.remove(timer_); }

// One entry per socket up to the highest one started: a result for each started socket.
std::string SimulatedProgrammerHost::results(int sockets_mask) {
    std::string report;
    int highest = 0;
    for (int k = 1; k <= 4; ++k)
        if (sockets_mask & (1 << (k - 1))) highest = k;
    for (int k = 1; k <= highest; ++k) {
        if (!(sockets_mask & (1 << (k - 1)))) {
            report += "EMPTY\r\n";
            continue;
        }
        const int r = static_cast<int>(random_() % 100);
        if (r < options_.pass_percent)
            report += "PASS 1\r\n";
        else if (r < options_.pass_percent + options_.contact_fail_percent)
            report += "FAIL 16\r\n";
        else
            report += r % 2 ? "FAIL 26\r\n" : "FAIL 27\r\n";
    }
    return report;
}

void SimulatedProgrammerHost::finish(const Programmer& p, size_t n) {
    const Work work = *work_[n];
    work_[n].reset();
    std::error_code ec;
    // The answer is complete before the command goes: remote.bat present means "still busy".
    // Whole files, but never flushed: the host's own disk is none of the machine's business, and
    // the stand-in runs on the machine's thread, whose window must not wait for a flush.
    if (replace_file(p.handshake_dir / "remote.rpt", work.report) != 0) return;
    fs::remove(p.handshake_dir / "remote.bat", ec);
    if (work.programmed < 0 || p.job_report.empty()) return;
    // The order report takes default.rpt away; the count then starts again.
    if (!fs::exists(p.job_report, ec)) programmed_[n] = 0;
    programmed_[n] += work.programmed;
    write_job_report(p, n);
}

void SimulatedProgrammerHost::keep_job_report(const Programmer& p, size_t n) {
    std::error_code ec;
    if (p.job_report.empty() || fs::exists(p.job_report, ec)) return;
    // The order report took it away: the count starts again, and none programmed is a report too.
    programmed_[n] = 0;
    write_job_report(p, n);
}

void SimulatedProgrammerHost::write_job_report(const Programmer& p, size_t n) {
    const DateTime d = pump_.clock().now();
    const std::string report =
        "Device PROM, simulated programmer " + std::to_string(n) + "\r\nDate: " + two_digits(d.day) + "." +
        two_digits(d.month) + "." + std::to_string(d.year) +
        "\r\nChecksum: none (simulated)\r\nTotal\r\nprogrammed devices : " + std::to_string(programmed_[n]) +
        "\r\nESC Key\r\n";
    replace_file(p.job_report, report);
}

void SimulatedProgrammerHost::look() {
    const std::vector<Programmer> list = programmers_();
    const size_t count = list.size() + 1;
    if (work_.size() < count) {
        work_.resize(count);
        programmed_.resize(count, 0);
        taken_.resize(count);
    }
    const int32_t now = pump_.clock().tick();
    for (size_t n = 1; n < count; ++n) {
        const Programmer& p = list[n - 1];
        keep_job_report(p, n);
        if (work_[n]) {
            if (Clock::reached(work_[n]->done_at, now)) finish(p, n);
            continue;
        }
        std::string command;
        if (read_whole_file(p.handshake_dir / "remote.bat", command, kCommandLimit) != 0 || command.empty()) continue;
        taken_[n].push_back(command);
        const std::string c = upper_trimmed(command);
        Work work;
        work.done_at = now;
        work.programmed = -1;
        if (c == "QUIT") {
            work.report = "PASS 0\r\n";
        } else if (c.rfind("PROM", 0) == 0 || c.rfind("PAL", 0) == 0) {
            work.report = c.rfind("PAL", 0) == 0 ? "PASS PAL\r\n" : "PASS PROM\r\n";
        } else if (c.rfind("CONTINUE", 0) == 0) {
            const std::string mask_text = upper_trimmed(c.substr(8));
            const int mask = mask_text.empty() ? 1 : std::atoi(mask_text.c_str()) & 15;
            work.report = results(mask);
            work.done_at = Clock::after(now, options_.programming_ms);
            work.programmed = 0;
            for (size_t at = 0; (at = work.report.find("PASS 1", at)) != std::string::npos; ++at) ++work.programmed;
        } else {
            // A command this host does not know: taken, with nothing to answer.
            std::error_code ec;
            fs::remove(p.handshake_dir / "remote.bat", ec);
            continue;
        }
        work_[n] = work;
        if (Clock::reached(work.done_at, now)) finish(p, n);
    }
}

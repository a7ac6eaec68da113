#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Pump.h"

// Stands in for the programmers' host software on the share, for demonstrations: the machine's
// programmer interface runs its real file handshake against it. Each programmer's command is
// taken from remote.bat; a start of its sockets takes the programming time, then the host
// leaves remote.rpt (one entry per socket) and removes remote.bat, as the host does when a
// command is done. Beside it the host keeps the programmer's default.rpt, whose count of
// programmed devices the order report takes: one is there whenever the host looks, so that
// every gathering of the reports finds every programmer, one that programmed nothing since the
// last gathering included.
class SimulatedProgrammerHost {
public:
    struct Options {
        int32_t programming_ms = 2000;  // from taking a start until its report
        int pass_percent = 90;          // the others: contact fails first, then program fails
        int contact_fail_percent = 4;
        uint32_t seed = 1;  // the same results on every run
    };
    // Where programmer n (1..P) keeps its files: the handshake directory (remote.bat, remote.rpt)
    // and its report default.rpt (none when empty). Asked anew at every look, so the list may
    // change.
    struct Programmer {
        std::filesystem::path handshake_dir;
        std::filesystem::path job_report;
    };
    using Programmers = std::function<std::vector<Programmer>()>;

    SimulatedProgrammerHost(Pump& pump, Programmers programmers, Options options);
    SimulatedProgrammerHost(const SimulatedProgrammerHost&) = delete;
    SimulatedProgrammerHost& operator=(const SimulatedProgrammerHost&) = delete;
    ~SimulatedProgrammerHost();

    // Looks once at every programmer's files (the host's timer does this every 100 ms).
    void look();
    // The commands taken so far, by programmer (1..P), as the files held them.
    const std::vector<std::vector<std::string>>& taken() const { return taken_; }

private:
    struct Work {
        std::string report;  // written once the work is done
        int32_t done_at = 0;
        int programmed = 0;  // devices that passed
    };
    std::string results(int sockets_mask);
    void finish(const Programmer& p, size_t n);
    // Writes default.rpt anew, with a count from 0, when it is not there.
    void keep_job_report(const Programmer& p, size_t n);
    void write_job_report(const Programmer& p, size_t n);

    Pump& pump_;
    Programmers programmers_;
    Options options_;
    MachineTimer timer_;
    std::mt19937 random_;
    std::vector<std::optional<Work>> work_;
    std::vector<int> programmed_;  // since default.rpt was last taken
    std::vector<std::vector<std::string>> taken_;
};

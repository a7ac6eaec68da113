#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "core/Canvas.h"

// How a simulated lot is set up.
struct LotOptions {
    int io_mode = 0;     // record 101
    char variant = 'A';  // Orvel_MODE
    int32_t chips = 30;  // the job's quantity
    int16_t pass_percent = 80;
    int32_t programming_s = 2;  // simulated programming time of every programmer
    // Changes the machine's settings, package and job once they are read, before the machine's
    // objects are made (a marker, a labeller, the tape output unit).
    std::function<void(Machine&)> configure;
    // The program directory in memory where the system has one: for many restarts.
    bool in_memory = false;
};

// The bundled demo directory in hardware and programmer simulation on a virtual clock: its job,
// its package and four programmer sites. run_lot presses the run window's Run until the lot has
// ended; the scripted operator confirms the lot start's checklist.
class WholeLot {
public:
    explicit WholeLot(const LotOptions& options);
    ~WholeLot();
    WholeLot(const WholeLot&) = delete;
    WholeLot& operator=(const WholeLot&) = delete;

    // A new program on the same directory and clock, as after a crash: the package is saved as
    // the lot has it, the program's start sequence runs (hardware simulation, the image loaded)
    // and the lot's counters come back. The next Run asks whether the lot goes on. while_down
    // runs while no program holds the directory, to lay out what a power loss left: the package
    // is then as it lays it out. before_start runs once the active job is read, before the
    // start-up, as the start window's Load Task does.
    void restart(const std::function<void()>& while_down = nullptr,
                 const std::function<void(Machine&)>& before_start = nullptr);

    // Runs the lot and, at the first moment when `when` holds (asked every ms from `from_ms` of
    // simulated time on), copies the program directory into kept, as a kill then leaves it, and
    // presses Stop. The lot's counters at that moment, if it came.
    std::optional<LotCounters> run_until_copied(const std::filesystem::path& kept, const std::function<bool()>& when,
                                                int32_t from_ms = 1);

    // True when the lot ended (the quantity delivered and the machine empty).
    bool run_lot(int max_runs = 5);
    bool lot_ended() const;

    // Chips delivered to the PASS or to the FAIL outputs, as the deck shows them.
    int delivered(bool pass) const;
    // The job status file as it stands.
    std::string job_status_file() const;

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    NullCanvas picture;
    std::unique_ptr<Machine> machine;
    Machine& m() const { return *machine; }
    std::vector<std::string> diags;
    int runs = 0;
    int64_t loop_passes = 0;  // of every run of run_lot

private:
    void read_settings(Machine& mm);
    void set_up_programmers(Machine& mm);
    static void cache_options(Machine& mm);
    LotOptions options_;
};

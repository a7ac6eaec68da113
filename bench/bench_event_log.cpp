/*
 * Measures appending one event to a full day log and reading such a log back into rows, on SQLite
 * files in a temporary program directory. Both benchmarks copy the demo template and fill it
 * through SQLite directly before the timed loop. Snapshots from io_calls() on either side of the
 * loop give the read and write counters, so the setup does not count in them.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "BenchSupport.h"
#include "core/LogFileView.h"

namespace {

// One event appended to a day file of 600 records: the file then swings between 600 and 601,
// so every other call also deletes the two oldest records.
void BM_LogEventOnAFullDayFile(benchmark::State& state) {
    TempDir dir;
    VirtualClock clock;  // a Monday: log2.MDB
    Pump pump(clock);
    ScriptedOperator op;
    Machine m({clock, pump, op, dir.path()});
    m.diag = [](const std::string&) {};

    const auto log_dir = dir.path() / "log";
    // The directory must exist first, because copy_file creates no missing parents.
    std::filesystem::create_directories(log_dir);
    const auto tmpl = source_dir() / "demo" / "log" / "log.BAK";
    std::filesystem::copy_file(tmpl, log_dir / "log.BAK");
    std::filesystem::copy_file(tmpl, log_dir / "log2.MDB");
    sqlite3* db = nullptr;
    sqlite3_open((log_dir / "log2.MDB").c_str(), &db);
    // One transaction around all 600 inserts; otherwise SQLite would commit each row separately,
    // which makes the setup far slower.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 600; ++i)
        sqlite3_exec(db,
                     ("INSERT INTO history VALUES ('2026-01-05 07:00:00', " + std::to_string(i) +
                      ", 'Motion Error on SMAC Cup1 Z1 Axis.', 'Error')")
                         .c_str(),
                     nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Closed before the loop so that the seeding connection holds no lock while events are logged.
    sqlite3_close(db);

    int32_t id = 0;
    const IoCalls io_before = io_calls();
    // The loop never advances the clock itself, so the events keep the Monday date that belongs to
    // log2.MDB.
    for (auto _ : state) m.event_log.log_event(clock.now(), ++id, "Run started ", "Normal");
    const IoCalls io_after = io_calls();
    // kAvgIterations divides the total by the iterations: 5000 calls over 1000 iterations show as
    // 5.
    state.counters["read_calls"] =
        benchmark::Counter(static_cast<double>(io_after.reads - io_before.reads), benchmark::Counter::kAvgIterations);
    state.counters["write_calls"] =
        benchmark::Counter(static_cast<double>(io_after.writes - io_before.writes), benchmark::Counter::kAvgIterations);
    // Messages collected by the scripted operator turn the result into an error, so a failing
    // append is not reported as a timing.
    if (!op.shown.empty()) state.SkipWithError("the log showed a message");
}
BENCHMARK(BM_LogEventOnAFullDayFile)->Unit(benchmark::kMicrosecond);

// The viewer reading a day file at its largest, 601 records, into its rows.
void BM_ViewAFullDayFile(benchmark::State& state) {
    TempDir dir;
    VirtualClock clock;
    Pump pump(clock);
    ScriptedOperator op;
    Machine m({clock, pump, op, dir.path()});
    m.diag = [](const std::string&) {};

    const auto day_file = dir.path() / "log" / "log2.MDB";
    std::filesystem::create_directories(day_file.parent_path());
    std::filesystem::copy_file(source_dir() / "demo" / "log" / "log.BAK", day_file);
    sqlite3* db = nullptr;
    sqlite3_open(day_file.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 601; ++i)
        sqlite3_exec(db,
                     ("INSERT INTO history VALUES ('2026-01-05 07:00:00', " + std::to_string(i) +
                      ", 'Motion Error on SMAC Cup1 Z1 Axis.', 'Error')")
                         .c_str(),
                     nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);

    // Built once outside the loop, so its construction is not timed.
    LogFileView view(m);
    const IoCalls io_before = io_calls();
    for (auto _ : state) {
        auto rows = view.read(day_file);
        // The null test comes first, since size() may only be asked of a result that exists; a
        // count other than the 601 seeded rows is an error too.
        if (!rows || rows->size() != 601) state.SkipWithError("the file did not read whole");
        benchmark::DoNotOptimize(rows);
    }
    const IoCalls io_after = io_calls();
    state.counters["read_calls"] =
        benchmark::Counter(static_cast<double>(io_after.reads - io_before.reads), benchmark::Counter::kAvgIterations);
    state.counters["write_calls"] =
        benchmark::Counter(static_cast<double>(io_after.writes - io_before.writes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ViewAFullDayFile)->Unit(benchmark::kMillisecond);

}  // namespace

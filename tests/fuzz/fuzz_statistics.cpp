// End-of-job totals. The input: a job record (its first 1276 bytes) and what follows it.
//
// Cut short: any job record and progress record (what follows) beside it are finished or set
// aside without harm. A whole record of a plain device code (the program's own rule) is always
// finished, and then neither it nor its progress record stays, and every period file it made
// holds the job once; any other record is told and kept under a name that says so, and nothing
// of it is added.
//
// Closed and killed: the job status file holding a whole record is closed into period files that
// hold what follows the record (cut or padded to a record), and the program is killed before any
// one of the changes of names on the disk that the close makes; the next start finishes the
// close (or the job is closed again when the kill came before the close had begun, maybe on the
// next day). Then each of the four period files of the close's day holds its old counts plus
// the job's, once, unless a sum leaves 32 bits (that file is left as it was), no other file
// changed and only temporary files of the writes the kill cut short are left beside them.
//
// A kill leaves on the disk what was written before it and nothing after, whatever the process
// held: the statistics directory is taken as it stands at that change of names, the close runs
// on to its end, and the directory is then put back as the kill left it, for a next start with
// a job of its own. (A child process killed for each input copied the fuzzer's whole memory:
// the harness ran at a fifth of this speed.)
#include <dlfcn.h>

#include <map>
#include <set>

#include "FuzzMachine.h"
#include "FuzzPeriods.h"

namespace fs = std::filesystem;

// The kill: the statistics directory as the changes of names on the disk left before it leave it.
namespace {
int changes_before_kill = -1;
fs::path killed_in;
std::optional<std::map<fs::path, std::string>> left_by_kill;

void change_of_names() {
    if (changes_before_kill < 0) return;
    if (changes_before_kill-- == 0) left_by_kill = fuzz::files_below(killed_in);
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto call = real<int (*)(const char*, const char*)>("rename");
    change_of_names();
    return call(from, to);
}
extern "C" int unlink(const char* path) {
    static const auto call = real<int (*)(const char*)>("unlink");
    change_of_names();
    return call(path);
}
extern "C" int unlinkat(int dir, const char* path, int flags) {
    static const auto call = real<int (*)(int, const char*, int)>("unlinkat");
    change_of_names();
    return call(dir, path, flags);
}
extern "C" int remove(const char* path) {
    static const auto call = real<int (*)(const char*)>("remove");
    change_of_names();
    return call(path);
}

namespace {

std::optional<std::string> file_bytes(const fs::path& p) {
    if (!fs::exists(p)) return std::nullopt;
    return fuzz::read_bytes(p);
}

void cut_short(fuzz::MachineRig& rig, std::string_view record, std::string_view progress) {
    const fs::path stat = rig.native("M:\\STAT");
    fs::remove_all(stat);
    fs::create_directories(stat);
    const fs::path closing = stat / "F.STX.closing";
    fuzz::put(closing, record);
    if (!progress.empty()) fuzz::put(stat / "F.STX.closing.progress", progress);

    rig.m.CStdJob->Statistic.finish_interrupted_updates();

    FUZZ_CHECK(!fs::exists(closing));
    FUZZ_CHECK(!fs::exists(stat / "F.STX.closing.progress"));
    const auto left = fuzz::files_below(stat);
    if (record.size() != fuzz::kStatRecord || !fuzz::plain_code(fuzz::device_code(record))) {
        FUZZ_CHECK(rig.op.shown.size() == 1);
        FUZZ_CHECK(left.size() == 1 && left.begin()->first == stat / "F.STX.damaged");
        FUZZ_CHECK(left.begin()->second == record);
        return;
    }
    // Added into no period file twice, nor into a file that was not there (all were new).
    const std::optional<std::string> once = fuzz::period_with_job("", record);
    for (const auto& [path, bytes] : left) FUZZ_CHECK(bytes == once);
}

void killed_and_started_again(fuzz::MachineRig& rig, std::string_view record, std::string_view base, int changes,
                              bool next_day) {
    const std::string d = fuzz::device_code(record);
    if (!fuzz::plain_code(d) || base.size() > share::kReadLimit) return;

    const fs::path stat = rig.native("M:\\STAT");
    fs::remove_all(stat);
    fs::create_directories(stat);
    const DateTime today = rig.clock.now();
    const DateTime tomorrow = DateTime::from_epoch_seconds(today.epoch_seconds() + 24 * 3600);
    const std::string stem = d + ".";
    std::set<std::string> names;
    for (const auto& endings : {fuzz::kRigDayPeriods, fuzz::kNextDayPeriods})
        for (const std::string& ending : endings) names.insert(stem + ending);
    for (const std::string& name : names)
        if (!base.empty()) fuzz::put(stat / name, base);
    fuzz::put(stat / "F.STX", record);
    rig.m.CStdJob->Statistic.set_STATFILE("M:\\STAT\\F.STX");

    changes_before_kill = changes;
    killed_in = stat;
    left_by_kill.reset();
    rig.m.CStdJob->Statistic.UpdateStatistiks();
    changes_before_kill = -1;
    if (left_by_kill) {
        fs::remove_all(stat);
        fs::create_directories(stat);
        for (const auto& [path, bytes] : *left_by_kill) fuzz::put(path, bytes);
    }
    // The next start knows nothing of the killed program but its files.
    rig.reset();
    CStatistic& statistic = rig.m.CStdJob->Statistic;
    statistic.set_STATFILE("M:\\STAT\\F.STX");

    if (next_day) rig.clock.set_date(tomorrow);
    const bool begun = !fs::exists(stat / "F.STX");
    statistic.finish_interrupted_updates();
    if (!begun) FUZZ_CHECK(statistic.UpdateStatistiks() != 0);
    std::set<std::string> closed;
    for (const std::string& ending : begun || !next_day ? fuzz::kRigDayPeriods : fuzz::kNextDayPeriods)
        closed.insert(stem + ending);
    rig.clock.set_date(today);

    // Temporary files of writes the kill cut short aside (".<name>.XXXXXX").
    for (const auto& [path, bytes] : fuzz::files_below(stat))
        FUZZ_CHECK(path.filename().string().starts_with(".") || names.count(path.filename().string()));
    for (const std::string& name : names) {
        const std::optional<std::string> was = base.empty() ? std::nullopt : std::optional<std::string>(base);
        std::optional<std::string> now = file_bytes(stat / name);
        if (!closed.count(name)) {
            FUZZ_CHECK(now == was);
            continue;
        }
        // Compared as records: a file the job added nothing to may stay as it was, even absent.
        const std::optional<std::string> added = fuzz::period_with_job(base, record);
        if (!added)
            FUZZ_CHECK(now == was);
        else
            FUZZ_CHECK(fuzz::as_period(now.value_or("")) == *added);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        rig.install_event_log();  // a record set aside is logged
        const DateTime now = rig.clock.now();
        FUZZ_CHECK(now.year == 2026 && now.month == 12 && now.day == 13);  // the period endings' day
        return true;
    }();
    (void)ready;
    const std::string_view in = fuzz::text(data, size);
    const std::string_view record = in.substr(0, std::min(in.size(), fuzz::kStatRecord));
    const std::string_view rest = in.substr(record.size());

    cut_short(rig, record, rest);
    rig.reset();
    if (record.size() == fuzz::kStatRecord) {
        uint32_t pick = 0;
        for (size_t i = 0; i < size; i += 7) pick = pick * 31 + data[i];
        killed_and_started_again(rig, record, rest, static_cast<int>(pick % 16), (pick >> 4) % 2 != 0);
        rig.reset();
    }
    return 0;
}

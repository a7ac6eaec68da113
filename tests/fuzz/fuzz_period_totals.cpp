// The period totals a closed job is added into, as the close adds it. The input: the job status
// file's record (its first 1276 bytes) and a period file of any bytes (what follows; none when
// nothing does). The four period files of the day (day, week, month, year) start from that
// file as it is, from nothing, from its first half, and from it twice over (or, when its length
// is odd, from it followed by more than a period file may hold).
//
// Each period file then holds its first record (cut or padded with zero bytes), its first 28
// bytes kept and each of the 312 counters grown by the job's, once; a file where a sum leaves
// 32 bits is left as it was. The job status file is gone, and nothing else is left. A record
// whose device code is no plain name adds nothing and stays where it was. A period file too
// large to be read takes nothing, nor do those after it: the job's record is kept aside, with
// what has been added, for the next start to finish.
#include <algorithm>
#include <array>
#include <set>

#include "FuzzMachine.h"
#include "FuzzPeriods.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        const DateTime now = rig.clock.now();
        // The period endings named below are those of this day.
        FUZZ_CHECK(now.year == 2026 && now.month == 12 && now.day == 13);
        return true;
    }();
    (void)ready;
    if (size < fuzz::kStatRecord) return 0;
    rig.reset();
    CStatistic& statistic = rig.m.CStdJob->Statistic;
    statistic.set_STATFILE("M:\\STAT\\F.STX");
    const std::string_view in = fuzz::text(data, size);
    const std::string_view record = in.substr(0, fuzz::kStatRecord), file = in.substr(fuzz::kStatRecord);

    const fs::path stat = rig.native("M:\\STAT");
    fs::remove_all(stat);
    fs::create_directories(stat);
    fuzz::put(stat / "F.STX", record);
    const std::string code = fuzz::device_code(record);
    const std::array<std::string, 4>& endings = fuzz::kRigDayPeriods;
    const std::string year = file.size() % 2 == 0 ? std::string(file) + std::string(file)
                                                  : std::string(file) + std::string(share::kReadLimit, 'x');
    const std::array<std::string, 4> starts{std::string(file), "", std::string(file.substr(0, file.size() / 2)), year};
    std::map<fs::path, std::string> before{{stat / "F.STX", std::string(record)}};
    if (fuzz::plain_code(code))
        for (size_t i = 0; i < 4; ++i)
            if (!starts[i].empty()) {
                before[stat / (code + "." + endings[i])] = starts[i];
                fuzz::put(stat / (code + "." + endings[i]), starts[i]);
            }

    const bool closed = statistic.UpdateStatistiks() != 0;
    const std::map<fs::path, std::string> after = fuzz::files_below(stat);

    if (!fuzz::plain_code(code)) {
        FUZZ_CHECK(!closed && after == before);
        return 0;
    }
    // The periods are added in their order; one too large to be read stops the close there.
    size_t stop = 0;
    while (stop < 4 && starts[stop].size() <= share::kReadLimit) ++stop;
    FUZZ_CHECK(closed == (stop == 4));
    std::set<fs::path> names;
    for (size_t i = 0; i < 4; ++i) {
        const fs::path period = stat / (code + "." + endings[i]);
        names.insert(period);
        const std::optional<std::string> added = fuzz::period_with_job(starts[i], record);
        FUZZ_CHECK(after.count(period));
        FUZZ_CHECK(after.at(period) == (i < stop && added ? *added : starts[i]));
    }
    if (!closed) {
        FUZZ_CHECK(after.count(stat / "F.STX.closing") && after.at(stat / "F.STX.closing") == record);
        names.insert(stat / "F.STX.closing");
        names.insert(stat / "F.STX.closing.progress");
    }
    for (const auto& [path, bytes] : after) FUZZ_CHECK(names.count(path));
    return 0;
}

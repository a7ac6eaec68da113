// A period totals file of any bytes (what follows the first 1276 bytes, the job record that is
// added; no file when nothing follows) takes the job's counts without harm. Its first record
// (cut or padded with zero bytes) with each of the 312 counters grown by the job's is written
// in its place, the first 28 bytes kept; a sum that leaves 32 bits leaves the file as it was,
// and so does a file too large to be read.
#include "FuzzMachine.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    if (size < JobStatRecord::kSize) return 0;
    const std::string_view in = fuzz::text(data, size);
    JobStatRecord job{};
    std::copy_n(in.begin(), JobStatRecord::kSize, job.bytes.begin());
    const std::string_view before = in.substr(JobStatRecord::kSize);

    const fs::path file = rig.native("M:\\STAT\\P.347");
    fs::remove(file);
    if (!before.empty()) fuzz::put(file, before);
    rig.m.CStdJob->Statistic.AccumulateStatFile(job, "M:\\STAT\\P.347");

    JobStatRecord period{};
    std::copy_n(before.begin(), std::min(before.size(), JobStatRecord::kSize), period.bytes.begin());
    bool fits = before.size() <= share::kReadLimit;
    for (int i = 0; i < JobStatRecord::kCounters && fits; ++i) {
        const int64_t sum = int64_t{period.counter_at(i)} + job.counter_at(i);
        fits = sum >= INT32_MIN && sum <= INT32_MAX;
        period.set_counter_at(i, static_cast<int32_t>(sum));
    }
    const bool there = fs::exists(file);
    const std::string after = there ? fuzz::read_bytes(file) : std::string();
    if (!fits) {
        FUZZ_CHECK(there == !before.empty() && after == before);
        return 0;
    }
    FUZZ_CHECK(there && after == std::string(period.bytes.begin(), period.bytes.end()));
    return 0;
}

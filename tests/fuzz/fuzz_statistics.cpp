// End-of-job totals cut short: any job record and progress record beside it are finished or
// set aside without harm. A whole record of a plain device code (the program's own rule) is
// always finished, and then neither it nor its progress record stays; any other record is told
// and kept under a name that says so, and nothing of it is added.
#include "FuzzMachine.h"
#include "jobs/JobHelpers.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        rig.install_event_log();  // a record set aside is logged
        return true;
    }();
    (void)ready;
    const fs::path stat = rig.native("M:\\STAT");
    // The job record is the first 1276 bytes; what follows is the progress record.
    const std::string_view in = fuzz::text(data, size);
    const std::string_view record = in.substr(0, std::min<size_t>(in.size(), JobStatRecord::kSize));
    const std::string_view progress = in.substr(record.size());
    fs::remove_all(stat);
    fs::create_directories(stat);
    const fs::path closing = stat / "F.STX.closing";
    fuzz::put(closing, record);
    if (!progress.empty()) fuzz::put(stat / "F.STX.closing.progress", progress);

    rig.m.CStdJob->Statistic.finish_interrupted_updates();

    JobStatRecord r{};
    std::copy(record.begin(), record.end(), r.bytes.begin());
    FUZZ_CHECK(!fs::exists(closing));
    FUZZ_CHECK(!fs::exists(stat / "F.STX.closing.progress"));
    if (record.size() != JobStatRecord::kSize || !jobs::is_plain_name(r.device_code().substr(0, 6))) {
        FUZZ_CHECK(rig.op.shown.size() == 1);
        const auto left = fuzz::files_below(stat);
        FUZZ_CHECK(left.size() == 1 && left.begin()->first == stat / "F.STX.damaged");
        FUZZ_CHECK(left.begin()->second == record);
    }
    rig.reset();
    return 0;
}

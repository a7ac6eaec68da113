// End-of-job totals cut short: any job record and progress record beside it are finished or
// kept without harm; a whole record of a plain device code is always finished, and then
// neither it nor its progress record stays.
#include "FuzzMachine.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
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
    const std::string code = r.device_code().substr(0, 6);
    bool plain = !code.empty() && code.find_first_of("/\\:") == std::string::npos && code != "." && code != "..";
    for (unsigned char c : code) plain = plain && c >= 0x20 && c != 0x7f;
    if (record.size() == JobStatRecord::kSize && plain) {
        FUZZ_CHECK(!fs::exists(closing));
        FUZZ_CHECK(!fs::exists(stat / "F.STX.closing.progress"));
    }
    rig.reset();
    return 0;
}

// End-of-job totals cut short: any job record and progress record beside it are finished or
// kept without harm; a whole record of a plain device code is always finished, and then
// neither it nor its progress record stays.
#include "FuzzSupport.h"
#include "core/Machine.h"
#include "core/ScriptedOperator.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/Clock.h"
#include "platform/Pump.h"

namespace {

namespace fs = std::filesystem;

struct Rig {
    VirtualClock clock{{2026, 12, 13, 10, 0, 0}};
    Pump pump{clock};
    ScriptedOperator op;
    Machine m{MachineEnv{clock, pump, op, fuzz::scratch_dir()}};
    fs::path stat;
    Rig() {
        fuzz::put(fuzz::scratch_dir() / "winorvel.ini", "[Orvel]\r\nProgrammerManufactury=Pexo\r\n");
        m.diag = [](const std::string&) {};
        m.settings.ProgrammerManufactury = "Pexo";
        m.settings.NetWorkDirectory = "M:";
        m.settings.last_area = 20;
        m.new_job();
        stat = share::native(m, "M:\\STAT");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig rig;
    // The job record is the first 1276 bytes; what follows is the progress record.
    const std::string_view in = fuzz::text(data, size);
    const std::string_view record = in.substr(0, std::min<size_t>(in.size(), JobStatRecord::kSize));
    const std::string_view progress = in.substr(record.size());
    fs::remove_all(rig.stat);
    fs::create_directories(rig.stat);
    const fs::path closing = rig.stat / "F.STX.closing";
    fuzz::put(closing, record);
    if (!progress.empty()) fuzz::put(rig.stat / "F.STX.closing.progress", progress);

    rig.m.CStdJob->Statistic.finish_interrupted_updates();

    JobStatRecord r{};
    std::copy(record.begin(), record.end(), r.bytes.begin());
    const std::string code = r.device_code().substr(0, 6);
    bool plain = !code.empty() && code.find_first_of("/\\:") == std::string::npos && code != "." && code != "..";
    for (unsigned char c : code) plain = plain && c >= 0x20 && c != 0x7f;
    if (record.size() == JobStatRecord::kSize && plain) {
        FUZZ_CHECK(!fs::exists(closing));
        FUZZ_CHECK(!fs::exists(rig.stat / "F.STX.closing.progress"));
    }
    rig.op.shown.clear();
    rig.op.unexpected.clear();
    return 0;
}

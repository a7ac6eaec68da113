// Programmer 1's default.job as a start without an active-job file reads it: any bytes without
// harm. Its first line (up to the first CR or LF) is the device code, and its first character
// chooses the start command: a digit 6 to 9 keeps the PROM command, anything else (an empty
// code too) gives the PAL command. A code that is no plain name is refused with a message and
// nothing of it is taken. The order number is "default.job" and the job ini lies beside it.
#include "FuzzMachine.h"
#include "platform/LegacyValues.h"

namespace fs = std::filesystem;

namespace {

bool plain(std::string_view s) {
    if (s.find("..") != std::string_view::npos || s == ".") return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    rig.reset();
    const std::string_view bytes = fuzz::text(data, size);
    fs::remove(rig.native("M:\\AktJob.txt"));
    const fs::path job_file = rig.native("M:\\PROG1\\default.job");
    fuzz::put(job_file, bytes);

    CStdJob& job = *rig.m.CStdJob;
    const std::string order = job.ReadActJobFile();

    const std::string code = bytes.empty() ? std::string() : std::string(bytes.substr(0, bytes.find_first_of("\r\n")));
    if (!plain(trim_spaces(code))) {
        FUZZ_CHECK(order.empty());
        FUZZ_CHECK(rig.op.shown.size() == 1);
        FUZZ_CHECK(job.Pexo_DevCode().empty());
        return 0;
    }
    FUZZ_CHECK(rig.op.shown.empty());
    FUZZ_CHECK(order == "default.job" && job.OrderNumber() == "default.job");
    FUZZ_CHECK(job.Pexo_DevCode() == code);
    const bool prom = !code.empty() && code[0] >= '6' && code[0] <= '9';
    FUZZ_CHECK(job.PGMRStartCMD() == (prom ? "PROM -MS:\\DEFAULT.JOB" : "PAL -MS:\\DEFAULT.JOB"));
    return 0;
}

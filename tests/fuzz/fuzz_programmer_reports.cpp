// Programmers' reports. The result report's entries are split without harm: never more than
// asked for, and outside quotes never across a comma or a line end. A report gathered into the
// order report is removed only once the order report holds it; a checksum is looked up in any
// report without harm.
#include "FuzzMachine.h"
#include "programmers/M_Pexo.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    rig.reset();
    const std::string bytes(fuzz::text(data, size));

    const auto entries = mod::M_Pexo::report_entries(bytes, 4);
    FUZZ_CHECK(entries.size() <= 4);
    if (bytes.find('"') == std::string::npos)
        for (const std::string& e : entries) FUZZ_CHECK(e.find_first_of(",\r\n") == std::string::npos);

    const fs::path report = rig.native("M:\\PROG1\\default.rpt"), order = rig.native("M:\\REPORT\\Default.txt");
    fs::remove(order);
    fuzz::put(report, bytes);
    rig.m.CStdJob->checkCKSM(0);
    rig.m.MReport.write_report();
    if (!fs::exists(report)) {
        std::ifstream in(order, std::ios::binary);
        const std::string gathered(std::istreambuf_iterator<char>(in), {});
        FUZZ_CHECK(gathered.starts_with("Programmer 1:\r\n"));
    }
    return 0;
}

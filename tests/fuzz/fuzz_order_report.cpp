// The order report of any bytes is read and added to without harm: a report that is read is
// only ever added to (what it held stays as it was, and a programmer's report gathered into it
// goes), and one that is not read (too large) is left as it is, with the programmer's report.
#include "FuzzMachine.h"
#include "jobs/MReport.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    rig.reset();
    Machine& m = rig.m;
    const fs::path order = rig.native("M:\\REPORT\\Default.txt");
    const fs::path programmer = rig.native(m.CStdJob->programmer_file(1, "default.rpt"));
    const std::string old(fuzz::text(data, size));
    fuzz::put(order, old);
    fuzz::put(programmer,
              "PEXO PROM V5\r\nDate: 13.12.2026\r\nDevice AMD_AM29F010\r\nChecksum 3A4F\r\nTotal\r\n"
              "programmed devices : 6\r\nESC Key\r\n");

    m.MReport.count_programmed_devices("Default");
    m.MReport.write_report();

    const std::string now = fuzz::read_bytes(order);
    if (old.size() > share::kOrderReportLimit) {
        FUZZ_CHECK(now == old);
        FUZZ_CHECK(fs::exists(programmer));
        return 0;
    }
    FUZZ_CHECK(now.size() > old.size() && now.compare(0, old.size(), old) == 0);
    FUZZ_CHECK(now.find("Programmer 1:\r\n", old.size()) != std::string::npos);
    FUZZ_CHECK(!fs::exists(programmer));
    return 0;
}

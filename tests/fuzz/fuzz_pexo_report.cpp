// A programmer's report remote.rpt of any bytes is applied to its sockets without harm: only
// the sockets that have an entry change, each to a status a report can give, and the job's
// totals grow by at most one result per entry. A report of the entries the host writes is
// applied as written.
#include <algorithm>

#include "FuzzMachine.h"
#include "areas/AreaTypes.h"
#include "core/Morvel.h"
#include "jobs/StatRecords.h"
#include "platform/LegacyValues.h"
#include "programmers/CProgrammer.h"
#include "programmers/M_Pexo.h"

namespace fs = std::filesystem;

namespace {

int64_t job_total(const fs::path& stx) {
    const std::string bytes = fuzz::read_bytes(stx);
    JobStatRecord r;
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.bytes.size()), r.bytes.begin());
    int64_t sum = 0;
    for (int s = 1; s <= 4; ++s)
        for (auto c : {ResultClass::Pass, ResultClass::Continuity, ResultClass::BlankCheck, ResultClass::Program,
                       ResultClass::Verify, ResultClass::IdCheck})
            sum += r.counter(s, c, 0);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        Machine& m = rig.m;
        // Site 1 has four sockets, so that every entry of a report has its socket.
        m.settings.flash_sites[1] = m.settings.flash_sites_by_area[17] = VB_TRUE;
        m.Morvel.create_programmer_sites();
        m.CProgrammer = std::make_unique<CProgrammer>(m);
        m.CProgrammer->SetMaxSockets(4);
        m.CProgrammer->SetNetWorkDirectory("M:");
        m.CProgrammer->SetProgrammerManufactury("Pexo");
        fs::create_directories(rig.native("M:\\prog1\\handshak"));
        return true;
    }();
    (void)ready;
    rig.op.shown.clear();
    Machine& m = rig.m;
    ProgrammerState& t = m.programmers;
    const fs::path stx = fuzz::scratch_dir() / "job.STX";
    const JobStatRecord fresh = JobStatRecord::fresh("612345");
    fuzz::put(stx, std::string(fresh.bytes.begin(), fresh.bytes.end()));
    m.CStdJob->Statistic.set_STATFILE(stx.string());
    for (int k = 1; k <= 4; ++k) {
        t.set_status(1, k, PROGRAMMING);
        t.set_reported(1, k, 0);
    }
    const fs::path handshake = rig.native("M:\\prog1\\handshak");
    fs::remove(handshake / "remote.bat");
    const std::string bytes(fuzz::text(data, size));
    fuzz::put(handshake / "remote.rpt", bytes);

    m.M_Pexo.read_report(1);

    // An empty report is no report yet: no chip leaves its socket.
    if (bytes.empty()) {
        for (int k = 1; k <= 4; ++k) FUZZ_CHECK(t.status(1, k) == PROGRAMMING);
        return 0;
    }
    const std::vector<std::string> entries = mod::M_Pexo::report_entries(bytes, 4);
    const int16_t statuses[] = {PROGRAMMING,     FAIL_16,  PASS, JOB_LOADED_PROM, JOB_LOADED_PAL,
                                FAIL_CONTINUITY, FAIL_255, FAIL, NOT_TESTED};
    bool as_written = true;
    for (int k = 1; k <= 4; ++k) {
        const int16_t s = t.status(1, k).value_or(-1);
        if (static_cast<size_t>(k) > entries.size()) {
            FUZZ_CHECK(s == PROGRAMMING && t.reported(1, k) == 0);
            continue;
        }
        FUZZ_CHECK(std::find(std::begin(statuses), std::end(statuses), s) != std::end(statuses));
        const std::string_view e = trim_spaces(entries[static_cast<size_t>(k - 1)]);
        as_written = as_written && (e == "PASS 1" || e == "ACTIVE");
    }
    FUZZ_CHECK(job_total(stx) <= static_cast<int64_t>(entries.size()));
    if (as_written)
        for (size_t k = 1; k <= entries.size(); ++k)
            FUZZ_CHECK(t.status(1, static_cast<int>(k)) ==
                       (trim_spaces(entries[k - 1]) == "PASS 1" ? PASS : NOT_TESTED));
    return 0;
}

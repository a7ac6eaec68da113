// A programmer's report remote.rpt of any bytes is applied to its sockets without harm: only
// the sockets that have an entry change, each to a status a report can give, and each entry
// counts at most one result into the job's totals, in its own socket. Entries of the forms the
// host writes ("PASS 1", "FAIL n", "ACTIVE", "EMPTY") are applied as written: each socket gets
// the status its entry names and the job status file, once the next delivered chip has written
// it, counts the results the entries give, once each.
#include <algorithm>

#include "FuzzMachine.h"
#include "FuzzReports.h"
#include "areas/AreaTypes.h"
#include "machine/MachineObjects.h"
#include "jobs/StatRecords.h"
#include "platform/LegacyValues.h"
#include "programmers/CProgrammer.h"
#include "programmers/M_Pexo.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSockets = 4;

// What an entry of one of the host's own forms does to its socket: the status it leaves there
// and whether it counts a result (a PASS or FAIL number of a result class: 1 passed, 16 to 36
// failed in one of the programmer's steps). Nothing for an entry of any other form.
struct Effect {
    int16_t status;
    bool counted;
};
std::optional<Effect> host_entry(std::string_view e) {
    if (e == "PASS 1") return Effect{PASS, true};
    if (e == "ACTIVE") return Effect{NOT_TESTED, false};
    if (e == "EMPTY") return Effect{PROGRAMMING, false};
    const std::string_view digits = e.substr(std::min<size_t>(e.size(), 5));
    if (!e.starts_with("FAIL ") || digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const int n = std::stoi(std::string(digits));
    const int16_t status = e.find("16") != std::string_view::npos    ? FAIL_CONTINUITY
                           : e.find("255") != std::string_view::npos ? FAIL_255
                                                                     : FAIL;
    return Effect{status, n == 1 || (n >= 16 && n <= 36)};
}

// The results a job status file counts for a socket in one programmer slot: the job record's
// counters follow its 28 bytes of head, 13 slots a result class, six classes a socket.
int64_t counted(const std::string& job_file, size_t socket, size_t slot) {
    int64_t sum = 0;
    for (size_t c = 0; c < 6; ++c) sum += fuzz::le32(job_file, 28 + 4 * (slot + 13 * c + 78 * (socket - 1)));
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        Machine& m = rig.m;
        // Site 1 has four sockets, so that every entry of a report has its socket.
        m.settings.flash_sites[1] = m.settings.flash_sites_by_area[PROGRAMMER_1] = VB_TRUE;
        m.machine_objects.create_programmer_sites();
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
    // A fresh job status file, read anew: the last input's counts are let go of first.
    CStatistic& statistic = m.CStdJob->Statistic;
    const fs::path stx = fuzz::scratch_dir() / "job.STX";
    statistic.set_STATFILE("");
    const JobStatRecord fresh = JobStatRecord::fresh("612345");
    const std::string fresh_bytes(fresh.bytes.begin(), fresh.bytes.end());
    fuzz::put(stx, fresh_bytes);
    statistic.set_STATFILE(stx.string());
    for (int k = 1; k <= 4; ++k) {
        t.set_status(1, k, PROGRAMMING);
        t.set_reported(1, k, 0);
    }
    const fs::path handshake = rig.native("M:\\prog1\\handshak");
    fs::remove(handshake / "remote.bat");
    const std::string bytes(fuzz::text(data, size));
    fuzz::put(handshake / "remote.rpt", bytes);

    m.M_Pexo.read_report(1);
    statistic.write_changed_files();  // as the next delivered chip writes it
    const std::string job_file = fuzz::read_bytes(stx);

    // An empty report is no report yet, and one too large is none: no chip leaves its socket.
    if (bytes.empty() || bytes.size() > mod::M_Pexo::kReportLimit) {
        for (int k = 1; k <= 4; ++k) FUZZ_CHECK(t.status(1, k) == PROGRAMMING);
        FUZZ_CHECK(job_file == fresh_bytes);
        return 0;
    }
    const std::vector<std::string> entries = fuzz::report_fields(bytes, kSockets);
    const int16_t statuses[] = {PROGRAMMING,     FAIL_16,  PASS, JOB_LOADED_PROM, JOB_LOADED_PAL,
                                FAIL_CONTINUITY, FAIL_255, FAIL, NOT_TESTED};
    FUZZ_CHECK(job_file.size() == JobStatRecord::kSize);
    bool as_written = true;  // every entry up to this one of the host's own forms
    for (size_t k = 1; k <= kSockets; ++k) {
        const int socket = static_cast<int>(k);
        const int16_t s = t.status(1, socket).value_or(-1);
        // Counted in the job's slot (0) and in the programmer's own (1) alike.
        const int64_t results = counted(job_file, k, 0);
        FUZZ_CHECK(counted(job_file, k, 1) == results);
        if (k > entries.size()) {
            FUZZ_CHECK(s == PROGRAMMING && t.reported(1, socket) == 0);
            FUZZ_CHECK(results == 0);
            continue;
        }
        FUZZ_CHECK(std::find(std::begin(statuses), std::end(statuses), s) != std::end(statuses));
        FUZZ_CHECK(results == 0 || results == 1);
        const std::optional<Effect> e = host_entry(trim_spaces(entries[k - 1]));
        as_written = as_written && e.has_value();
        if (as_written) FUZZ_CHECK(s == e->status && results == (e->counted ? 1 : 0));
    }
    return 0;
}

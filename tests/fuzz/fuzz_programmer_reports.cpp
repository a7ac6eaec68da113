// Programmers' reports. The result report's entries are split without harm, as the host writes
// its fields: never more than asked for, and outside quotes never across a comma or a line end.
// A report gathered into the order report is removed only once the order report holds it. The
// checksum check answers from the first line that names a checksum: the text after its first
// colon, blanks aside, equals the job's checksum in any letter case (a job without one takes it
// and passes); a report without such a line, or whose line has no colon, fails. The input: the
// report, a NUL, the job's checksum.
#include <cctype>

#include "FuzzMachine.h"
#include "FuzzReports.h"
#include "programmers/M_Pexo.h"

namespace fs = std::filesystem;

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string without_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

struct Checksum {
    bool passes = false;
    std::string job_checksum;  // after the check
};

// The check on the report's own terms: lines end at CR LF, CR or LF.
Checksum expected_check(std::string_view report, const std::string& job_checksum) {
    Checksum c{false, job_checksum};
    for (size_t pos = 0; pos < report.size();) {
        const size_t end = std::min(report.find_first_of("\r\n", pos), report.size());
        const std::string_view line = report.substr(pos, end - pos);
        pos = end + 1;
        if (end < report.size() && report[end] == '\r' && pos < report.size() && report[pos] == '\n') ++pos;
        if (upper(line).find("HECKSUM") == std::string::npos) continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return c;
        const std::string value = without_blanks(line.substr(colon + 1));
        if (without_blanks(job_checksum).empty()) c.job_checksum = value;
        c.passes = upper(value) == upper(without_blanks(c.job_checksum));
        return c;
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    rig.reset();
    const std::vector<std::string> in = fuzz::parts(fuzz::text(data, size), 2);
    const std::string& bytes = in[0];

    const auto entries = mod::M_Pexo::report_entries(bytes, 4);
    FUZZ_CHECK(entries.size() <= 4);
    FUZZ_CHECK(entries == fuzz::report_fields(bytes, 4));
    if (bytes.find('"') == std::string::npos)
        for (const std::string& e : entries) FUZZ_CHECK(e.find_first_of(",\r\n") == std::string::npos);

    // The job's checksum as a restart reads it from the active-job file (refused when it is no
    // plain name: the job then has none).
    CStdJob& job = *rig.m.CStdJob;
    fuzz::put(rig.native("M:\\AktJob.txt"), "M:\\JOB\\L\r\nM:\\STAT\\L.STX\r\n612345\r\n" + in[1] + "\r\n");
    job.ReadActJobFile();
    rig.op.shown.clear();
    const std::string job_checksum = job.CKSM();

    const std::string order_name = job.OrderNumber().empty() ? "Default" : job.OrderNumber();
    const fs::path report = rig.native("M:\\PROG1\\default.rpt"),
                   order = rig.native("M:\\REPORT\\" + order_name + ".txt");
    fs::remove(order);
    fuzz::put(report, bytes);
    const Checksum expected = expected_check(bytes, job_checksum);
    FUZZ_CHECK((job.checkCKSM(0) != 0) == expected.passes);
    FUZZ_CHECK(job.CKSM() == expected.job_checksum);

    rig.m.MReport.write_report();
    if (!fs::exists(report)) {
        std::ifstream in_order(order, std::ios::binary);
        const std::string gathered(std::istreambuf_iterator<char>(in_order), {});
        FUZZ_CHECK(gathered.starts_with("Programmer 1:\r\n"));
    }
    return 0;
}

// Writes each fuzz harness's seeds into <directory>/<harness>/: files of the harness's own
// format, made by the program's own writers wherever the program writes that file, and inputs of
// every form that the rule of the harness's reader names (signs, decimal points, exponents, the
// widest numbers, quotes opened and not closed, empty fields), so that a fault of the reader in
// one of them is found at once. The demo program directory's files seed the harnesses as they
// are (scripts/fuzz.sh).
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "FuzzMachine.h"
#include "core/EventLog.h"
#include "jobs/MReport.h"
#include "jobs/StatRecords.h"
#include "platform/DirectoryLock.h"
#include "platform/JournalFile.h"

namespace fs = std::filesystem;

namespace {

std::string nul_joined(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : std::string(1, '\0')) + p;
    return out;
}

// A command line as the harness takes it: sixteen arguments parted by NUL, the missing ones
// empty, so that an empty last one would name the program directory. Qt's -reverse, which the
// reading leaves to Qt, fills the places before the program directory, the last argument.
std::string command_line(std::initializer_list<std::string> args) {
    std::vector<std::string> all(args);
    while (all.size() < 16) all.insert(all.end() - 1, "-reverse");
    std::string out;
    for (const std::string& a : all) out += (out.empty() ? "" : std::string(1, '\0')) + a;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const fs::path out = argv[1];
    const auto seed = [&](const std::string& harness, const std::string& name, const std::string& bytes) {
        fs::create_directories(out / harness);
        fuzz::put(out / harness / name, bytes);
    };
    fuzz::MachineRig rig;
    Machine& m = rig.m;
    CStdJob& job = *m.CStdJob;

    // runtime.dta: the whole table of travel times, as the program saves it.
    for (int a = 1; a <= areas::kLastArea; ++a)
        for (int b = 1; b <= areas::kLastArea; ++b) m.core.set_travel_time(a, b, 150 + (a * 37 + b * 11) % 900);
    const fs::path travel = fuzz::scratch_dir() / "runtime.dta";
    if (!m.MWzAdds.save_travel_times(travel.string())) return 1;
    seed("fuzz_travel_times", "runtime.dta", fuzz::read_bytes(travel));
    // Lines of every form the travel times' rule names: the ends of 16 bits and one beyond them,
    // signs, leading zeros, points, exponents, blanks, and lines without a digit or empty.
    seed("fuzz_travel_times", "number-forms",
         "32767\r\n-32768\r\n32768\r\n-32769\r\n99999\r\n00007\r\n+5\r\n-0\r\n1.5\r\n2.5\r\n1e3\r\n1E+2\r\n5E\r\n"
         "\r\n  12  \r\nabc\r\n-\r\n");
    // Section lines of every form the help file's rule names: signs, the ends of 32 bits and one
    // beyond them, leading zeros, no digit, no closing bracket.
    seed("fuzz_help", "section-numbers",
         "[1] One\r\ntext\r\n[-1] Minus\r\nx\r\n[2147483647] Widest\r\ny\r\n[-2147483648] Least\r\nz\r\n"
         "[2147483648] Beyond\r\nw\r\n[-2147483649] Below\r\nv\r\n[] Empty\r\n[-] Sign\r\n[+5] Plus\r\n[007] Zeros\r\n"
         "[5 Unclosed\r\nu\r\n");
    // Settings of every form the profile rules name: values quoted, a quote opened and not
    // closed, empty values, blanks around them, keys in other letters, numbers with signs,
    // points and exponents.
    seed("fuzz_settings", "value-forms",
         "[Orvel]\r\nTotalProgrammers=+2.5E0\r\nProgrammerManufactury=\"Pexo\r\nNetWorkDirectory=\"M:\"\r\n"
         "VisionSystem=''\r\nOrvel_MODE=\r\nprecisorinstalled=\"TRUE\"\r\nUseTrayClamps= TRUE \r\n"
         "InkMarkerInstalled='TRUE\r\nLangId=-1000\r\nDoorCloseTimer=99999\r\n");
    for (int choice = 0; choice < 12; ++choice)
        seed("fuzz_profile", "value-forms-" + std::to_string(choice),
             std::string(1, static_cast<char>(choice)) +
                 "[Orvel]\r\nautoanr=\r\nStatus1=\"x\r\nLastDone= '7' \r\n[job]\r\nstatus1=\"\"\r\nAutoAnr=-5\r\n"
                 "[LotInfo]\r\nLastDone=1.5E3\r\nR032=\r\nr032=second\r\n");
    // First lines of every form the default job's rule names: signs and points before a digit,
    // a digit at the ends of the PROM range, empty.
    for (const char* code : {"", "\r\n", "+7AB\r\n", "-7AB\r\n", ".7\r\n", "6\r\n", "9\r\n", "5X", " 6X"})
        seed("fuzz_default_job", std::string("code-") + std::to_string(std::hash<std::string>{}(code) % 100000), code);

    // The job status file and the socket counter file as the statistics object writes them, and
    // an end-of-job record (a whole job status record) with the progress record beside it.
    job.set_Package("044PLCC");
    job.Statistic.InitDeviceStatisticFile("M:\\STAT\\F.STX", "612345");
    job.InitSocketStatisticFile();
    for (int16_t code : {0, 1, 0, 17, 0, 27}) job.UpdateCounters(code, 1, 1, "Running");
    job.set_response(0, 3);
    job.set_response(1, 1);
    job.set_response(2, 22);
    job.UpdateJobStatistic(2, 2);
    job.Statistic.write_changed_files();  // as the next delivered chip writes them
    const std::string status = fuzz::read_bytes(rig.native("M:\\STAT\\F.STX"));
    const std::string sockets = fuzz::read_bytes(rig.native(job.Statistic.socket_file()));
    if (status.size() != JobStatRecord::kSize || sockets.size() != SocketStatRecord::kSize) return 1;
    // The record harness takes the length of the job status file first (two bytes).
    const auto stat_records = [&](const std::string& socket_file) {
        return std::string{static_cast<char>(status.size() & 0xff), static_cast<char>(status.size() >> 8)} + status +
               socket_file;
    };
    seed("fuzz_stat_records", "records", stat_records(sockets));
    // Each file one byte short of a whole record.
    {
        const std::string short_status = status.substr(0, status.size() - 1);
        seed("fuzz_stat_records", "job-record-one-byte-short",
             std::string{static_cast<char>(short_status.size() & 0xff), static_cast<char>(short_status.size() >> 8)} +
                 short_status + sockets);
        seed("fuzz_stat_records", "socket-record-one-byte-short", stat_records(sockets.substr(0, sockets.size() - 1)));
    }
    // The same with the counter that the harness counts into (a pass of programmer 3 in socket 2)
    // at the top of its range and one below it.
    for (const auto& [name, passes] :
         {std::pair{"records-counter-at-top", INT32_MAX}, std::pair{"records-counter-below-top", INT32_MAX - 1}}) {
        SocketStatRecord edge;
        std::copy(sockets.begin(), sockets.end(), edge.bytes.begin());
        edge.set_counter(2, ResultClass::Pass, 3, passes);
        seed("fuzz_stat_records", name, stat_records(std::string(edge.bytes.begin(), edge.bytes.end())));
    }
    seed("fuzz_statistics", "record", status);
    // A record one byte short of whole, which is never taken for one.
    seed("fuzz_statistics", "record-one-byte-short", status.substr(0, status.size() - 1));
    seed("fuzz_statistics", "record-and-progress", status + "347 W50 L26 _26\r\n1 0123456789abcdef\r\n");
    // A period file as the totals make it: two closes of the job added into it.
    for (int close = 0; close < 2; ++close) {
        fuzz::put(rig.native("M:\\STAT\\F.STX"), status);
        if (!job.Statistic.UpdateStatistiks()) return 1;
    }
    const std::string period = fuzz::read_bytes(rig.native("M:\\STAT\\612345.347"));
    if (period.size() != JobStatRecord::kSize) return 1;
    seed("fuzz_statistics", "record-and-period", status + period);
    seed("fuzz_period_totals", "record-and-period", status + period);
    seed("fuzz_period_totals", "record-and-no-file", status);
    // A record whose device code holds a control character, which names no file: it is added
    // nowhere.
    std::string damaged = status;
    damaged[10] = '\x01';
    seed("fuzz_statistics", "damaged-code", damaged);
    seed("fuzz_period_totals", "damaged-code-and-period", damaged + period);
    // Counters whose sums reach the ends of 32 bits exactly and go one beyond them.
    for (const auto& [name, job_counter, period_counter] :
         {std::tuple{"sum-at-top", INT32_MAX - 1, 1}, std::tuple{"sum-beyond-top", INT32_MAX, 1},
          std::tuple{"sum-at-bottom", INT32_MIN + 1, -1}, std::tuple{"sum-beyond-bottom", INT32_MIN, -1}}) {
        JobStatRecord job_record{}, period_record{};
        std::copy(status.begin(), status.end(), job_record.bytes.begin());
        std::copy(period.begin(), period.end(), period_record.bytes.begin());
        job_record.set_counter_at(5, job_counter);
        period_record.set_counter_at(5, period_counter);
        const std::string both = std::string(job_record.bytes.begin(), job_record.bytes.end()) +
                                 std::string(period_record.bytes.begin(), period_record.bytes.end());
        seed("fuzz_period_totals", name, both);
        seed("fuzz_statistics", name, both);
    }

    // The demo package's listing cut short where a reading could go wrong: inside its first line,
    // after its header, inside a record's line, after the line before the last record's and
    // inside that line; and cut just after the last record's line, whole.
    {
        const std::string listing = fuzz::read_bytes(fuzz::source_file("demo/package/044PLCC.txt"));
        const size_t first_record = listing.find("\r\n#0 ") + 2, last_record = listing.find("\r\n#365 ") + 2;
        const size_t last_ends = listing.find('\r', last_record);
        if (first_record < 2 || last_record < 2 || last_ends == std::string::npos) return 1;
        const std::pair<const char*, size_t> cuts[] = {
            {"in-first-line", 20},
            {"after-header", first_record},
            {"in-record-line", listing.find("\r\n#100 ") + 12},
            {"before-last-record", last_record},
            {"in-last-record", last_record + 30},
            {"last-record-unended", last_ends},
            {"last-record-ended", last_ends + 1},
        };
        for (const auto& [name, cut] : cuts) seed("fuzz_package_load", name, listing.substr(0, cut));
    }
    // Record lines of every form the package reader's number rule names: signs, decimal points
    // (halves to the even number), exponents (E and D, signed, without digits), blanks within a
    // number, the widest values and one beyond them, record numbers at and beyond the table's
    // ends and with signs, and values left empty.
    const std::pair<const char*, const char*> package_values[] = {
        {"signs", "#5      +7 plus\r\n#6      -7 minus\r\n#7      -0 zero\r\n"},
        {"decimal-points",
         "#5      12.5 half\r\n#6      13.5 half\r\n#7      -2.5 half\r\n#8      .75 fraction\r\n#9      7. point\r\n"
         "#10     -7.25 negative\r\n"},
        {"exponents",
         "#5      1E3 e\r\n#6      25D-1 d\r\n#7      -1.5e+2 signed\r\n#8      7E none\r\n#9      2e-5 small\r\n"},
        {"blanks-within", "#5      1\t2 tab\r\n#6      -\t5 sign apart\r\n"},
        {"widest", "#5      2147483647 top\r\n#6      -2147483648 bottom\r\n#7      2147483647.4 rounds\r\n"},
        {"beyond-widest", "#5      7\r\n#6      2147483648 over\r\n"},
        {"ten-digits", "#5      7\r\n#6      9999999999 ten digits\r\n"},
        {"nine-digits", "#5      -123456789 minus\r\n#6      999999999 widest\r\n"},
        {"nine-digits-other-forms",
         "#5      -123456789.4 point\r\n#6      -0123456789 zero\r\n"
         "#7      +999999999 plus\r\n#8      -9.99999999E8 exponent\r\n"},
        {"below-widest", "#5      7\r\n#6      -2147483649 under\r\n"},
        {"record-numbers", "#0      1\r\n#364    2\r\n#365    3\r\n#366    4\r\n"},
        {"record-number-forms", "#+5     1\r\n#1.5    2\r\n#9E9    3\r\n"},
        {"record-number-below", "#5      7\r\n#-1     5\r\n"},
        {"empty-values", "#5\r\n#6      \r\n#7      8\r\n"},
    };
    for (const auto& [name, lines] : package_values)
        for (const char* harness : {"fuzz_package_load", "fuzz_package_file"}) seed(harness, name, lines);

    // A programmer's report, its entries in remote.rpt, and the order report gathered from it.
    const std::string report =
        "PEXO PROM V5\r\nDate: 13.12.2026\r\nDevice AMD_AM29F010\r\nChecksum : 3A4F\r\nTotal\r\n"
        "programmed devices : 6\r\nESC Key\r\n";
    fuzz::put(rig.native(job.programmer_file(1, "default.rpt")), report);
    m.MReport.write_report();
    seed("fuzz_order_report", "Default.txt", fuzz::read_bytes(rig.native("M:\\REPORT\\Default.txt")));
    seed("fuzz_programmer_reports", "default.rpt", report);
    // The report, a NUL, the job's checksum: the same in other letters, and another one.
    seed("fuzz_programmer_reports", "default-same-checksum.rpt", report + '\0' + "3a4f");
    seed("fuzz_programmer_reports", "default-other-checksum.rpt", report + '\0' + "3A4E");
    const std::pair<const char*, const char*> reports[] = {
        {"results", "PASS 1\r\nFAIL 16\r\nPASS 1 PROM\r\nEMPTY\r\n"},
        {"active", "ACTIVE\r\nPASS 1\r\nACTIVE\r\nFAIL 3\r\n"},
        // The ends of the failures a chip counts as: 16 to 36.
        {"failures-low-end", "FAIL 2\r\nFAIL 15\r\nFAIL 16\r\nFAIL 17\r\n"},
        {"failures-high-end", "FAIL 35\r\nFAIL 36\r\nFAIL 37\r\nFAIL 255\r\n"},
    };
    for (const auto& [name, entries] : reports) {
        seed("fuzz_pexo_report", name, entries);
        seed("fuzz_programmer_reports", std::string("remote-") + name + ".rpt", entries);
    }
    // Entries of every form the report's field rule names: quoted (over a comma), a quote opened
    // and not closed, text after a closing quote, empty fields and fields of blanks.
    const std::pair<const char*, const char*> quoted_reports[] = {
        {"quote-unclosed", "\"PASS 1"},
        {"quote-unclosed-last", "PASS 1,\"FAIL 17"},
        {"quoted", "\"PASS 1\",\"FAIL, 17\"\r\n\"EMPTY\"x,ACTIVE"},
        {"empty-fields", ",,PASS 1,"},
        {"blank-fields", "  ,\t\r\n PASS 1  \r\n"},
    };
    for (const auto& [name, entries] : quoted_reports) {
        seed("fuzz_pexo_report", name, entries);
        seed("fuzz_programmer_reports", std::string("remote-") + name + ".rpt", entries);
    }
    // Checksum lines of every form the check names: blanks and letter case around the value, no
    // colon, nothing after the colon, a second colon in the value (the job has no checksum and
    // takes it), a second checksum line.
    const std::pair<const char*, std::string> checksums[] = {
        {"checksum-blanks-and-case", "Checksum :   3a4f  \r\n" + std::string(1, '\0') + " 3A4F "},
        {"checksum-no-colon", "Checksum 3A4F\r\n" + std::string(1, '\0') + "3A4F"},
        {"checksum-empty", "Checksum :\r\n" + std::string(1, '\0') + "3A4F"},
        {"checksum-second-colon", "CHECKSUM: 3A:4F\r\n" + std::string(1, '\0')},
        {"checksum-first-line-counts", "checksum : 3A4F\r\nChecksum : 0000\r\n" + std::string(1, '\0')},
    };
    for (const auto& [name, input] : checksums) seed("fuzz_programmer_reports", name, input);

    // The tape output unit's replies (error number, NUL, data memory), the laser's answer in
    // pieces after the labeller's status, the lock file a run leaves.
    seed("fuzz_serial_replies", "no-error", nul_joined({"00\r\n", "00\r\n"}));
    seed("fuzz_serial_replies", "memory-error", nul_joined({"E7\r\n", "20\r\n"}));
    // Every other data memory reply that has a text of its own, and the ends of the hardware
    // errors' range (50 to 54).
    for (const char* memory : {"CC", "30", "40", "49", "50", "54", "55"})
        seed("fuzz_serial_replies", std::string("memory-") + memory,
             nul_joined({"E7\r\n", memory + std::string("\r\n")}));
    seed("fuzz_marker_replies", "done", nul_joined({"\x02-", "MARK", "ING\r\nDo", "nE\r\n"}));
    seed("fuzz_marker_replies", "no-labels", nul_joined({"\x02P  ", "done"}));
    // The serial labeller's status replies, in the pieces they arrive in.
    seed("fuzz_labeller_replies", "ready", "s-000000Y\r");
    seed("fuzz_labeller_replies", "send-layout", nul_joined({"s-00", "000 N\r\n"}));
    seed("fuzz_labeller_replies", "after-line-feed", nul_joined({"\n", "sE000000Y", "\r"}));
    seed("fuzz_labeller_replies", "piston",
         "s\x80"
         "000000Y\n");
    seed("fuzz_labeller_replies", "too-short", "s\r");

    // Command lines, and the device choices they carry.
    seed("fuzz_command_line", "simulation", command_line({"--hardware-simulation", "demo"}));
    seed("fuzz_command_line", "devices",
         command_line({"--io-board=sim:silent", "--motion-card=sim:init=7,stall=0", "--vision=sim:score=50",
                       "--programmer-host=sim", "demo"}));
    seed("fuzz_command_line", "qt-and-ports",
         command_line({"-platform", "offscreen", "--serial-port=2:/dev/ttyUSB0", "-reverse", "demo"}));
    seed("fuzz_command_line", "help", "--help");
    // "--" before the program directory, before a name that would be an option, and as a Qt
    // option's value; values that must reach the error output escaped.
    seed("fuzz_command_line", "options-ended", command_line({"--hardware-simulation", "--", "demo"}));
    seed("fuzz_command_line", "options-ended-before-dash", command_line({"-platform", "offscreen", "--", "-reverse"}));
    seed("fuzz_command_line", "qt-value-dashes", command_line({"-style", "--", "--", "--help", "demo"}));
    seed("fuzz_command_line", "option-escaped", command_line({"-x\x1b]0;T\a\r\n\t\x7f\xc2\x9b\xff", "demo"}));
    // Serial port numbers of every form the option's rule names: the ends of the range and one
    // beyond them, signs, leading zeros, a number too wide for any integer, and empty parts.
    for (const char* port : {"255", "256", "0", "1", "-1", "+1", "007", "99999999999"})
        seed("fuzz_command_line", std::string("serial-port-") + port,
             command_line({std::string("--serial-port=") + port + ":/dev/ttyUSB0", "demo"}));
    seed("fuzz_command_line", "serial-port-empty", command_line({"--serial-port=1:", "--serial-port=:x", "demo"}));
    seed("fuzz_device_choices", "board", "sim:silent,no-air,open-error=2C000002");
    seed("fuzz_device_choices", "card", "sim:init=7,stall=0,error-limit=2");
    seed("fuzz_device_choices", "vision", "sim:no-library,no-start,task-0,score=20.5");
    // Scores at the ends of a float's range: one step further is a number out of range.
    seed("fuzz_device_choices", "vision-largest-score", "sim:score=3.4e38");
    seed("fuzz_device_choices", "vision-smallest-score", "sim:score=1.4e-45");
    seed("fuzz_device_choices", "program", "program:/usr/local/bin/vision");
    // Numbers of every form the choices' rules name: signs, leading zeros, the ends of a code's
    // and an axis's ranges and one beyond them, hexadecimal codes of eight and nine digits, scores
    // with signs, points and exponents, and values left empty.
    for (const char* choice : {"sim:init=-32768",
                               "sim:init=32767",
                               "sim:init=32768",
                               "sim:init=-32769",
                               "sim:init=000000000000007",
                               "sim:init=+7",
                               "sim:init=",
                               "sim:stall=7",
                               "sim:stall=8",
                               "sim:stall=65536",
                               "sim:stall=-1",
                               "sim:error-limit=4294967296",
                               "sim:open-error=FFFFFFFF",
                               "sim:open-error=100000000",
                               "sim:open-error=0",
                               "sim:open-error=",
                               "sim:score=-0.5",
                               "sim:score=.5",
                               "sim:score=5.",
                               "sim:score=1e39",
                               "sim:score=+5",
                               "sim:score=",
                               "sim:,",
                               "sim:"})
        seed("fuzz_device_choices", std::string("number-") + std::to_string(std::hash<std::string>{}(choice) % 100000),
             choice);
    seed("fuzz_device_choices", "hardware", "hardware");

    // Runs of saves of the demo deck: one byte a save (delivery, autosave, durable save), then
    // where the journal is cut and what else the power loss took.
    seed("fuzz_journal_load", "deliveries", std::string{0, 0, 0, '\xff', 0});
    seed("fuzz_journal_load", "autosave-lost", std::string{0, 1, 0, 0, '\x80', 1});
    seed("fuzz_journal_load", "durable-then-more", std::string{0, 2, 0, 1, 0, '\xc0', '\x41'});
    // Power losses that keep a share of the journal, and that cut the record of the last of three
    // deliveries at its last byte.
    seed("fuzz_journal_load", "half-kept", std::string{0, 1, 0, 1, 0, '\x40', 0});
    seed("fuzz_journal_load", "record-cut-at-its-end", std::string{0, 0, 0, '\x91', 0});
    const fs::path program = fuzz::scratch_dir() / "program";
    fs::create_directories(program);
    DirectoryLock lock;
    lock.lock(program);
    seed("fuzz_lock_file", "orvel.lock", fuzz::read_bytes(program / DirectoryLock::kFileName));
    lock.release();

    // The demo job's files, parted by NUL as the job-file harness takes them.
    const fs::path demo_job = fuzz::source_file("demo/share/JOB/DEMO4711");
    std::vector<std::string> job_files;
    for (const char* ending : {".ini", ".job", ".ser", ".sn"})
        job_files.push_back(fuzz::read_bytes(demo_job.string() + ending));
    seed("fuzz_job_definition", "DEMO4711", nul_joined({job_files[0], job_files[1], job_files[2], job_files[3]}));
    // The amount in every form its rule names: signs, points, exponents, the widest values the
    // field holds and one beyond, empty.
    for (const char* amount : {"+12345678", "-5", "12.5", "9.9999E8", "1D8", "999999999", "1E9", "", "-"}) {
        std::string ini = job_files[0];
        const size_t at = ini.find("Amount=");
        if (at == std::string::npos) return 1;
        ini.replace(at, ini.find_first_of("\r\n", at) - at, std::string("Amount=") + amount);
        seed("fuzz_job_definition", std::string("amount-") + std::to_string(std::hash<std::string>{}(amount) % 100000),
             nul_joined({ini, job_files[1], job_files[2], job_files[3]}));
    }

    // A lot file as the job saves it.
    fuzz::put(rig.native("M:\\AktJob.txt"), "M:\\JOB\\L\r\nM:\\STAT\\L.STX\r\n612345\r\n");
    if (job.ReadActJobFile() != "L") return 1;
    fs::create_directories(fuzz::scratch_dir() / "lot");
    job.set_TmpToDo(250);
    job.SaveLotInfo();
    job.SaveSettings();
    seed("fuzz_job_files", "L.Lot", fuzz::read_bytes(rig.native(job.ActJobLOT())));
    // Active-job files whose amount (the fifth line) takes every form its rule names: the widest
    // plain amounts, signs, a point, an exponent, empty.
    for (const char* amount : {"999999999", "-999999999", "123456789", "+12345678", "12.5", "1E9", ""})
        seed("fuzz_job_files",
             std::string("AktJob-amount-") + std::to_string(std::hash<std::string>{}(amount) % 100000),
             std::string("M:\\JOB\\L\r\nM:\\STAT\\L.STX\r\n612345\r\n3A4F\r\n") + amount +
                 "\r\n044PLCC\r\nProgrammierung\r\nAM29F010\r\n0\r\n");
    // The lot's numbers in every form their rule names: signs, points, exponents, the widest
    // numbers and one beyond, empty values.
    seed("fuzz_job_files", "L-number-forms.Lot",
         "[LotInfo]\r\nPackage=\r\nChipsToDo=+2147483647\r\nLastDone=12.5\r\nLastFail=1E3\r\n"
         "[Settings]\r\nuseTapeout=\r\n");
    seed("fuzz_job_files", "L-beyond.Lot",
         "[LotInfo]\r\nChipsToDo=2147483648\r\nLastDone=-2147483649\r\nLastFail=-\r\n");
    // The widest counts in a form the writer does not write, so that its own form is read back.
    seed("fuzz_job_files", "L-widest-signed.Lot",
         "[LotInfo]\r\nChipsToDo=+2147483647\r\nLastDone=+2147483647\r\nLastFail=+1000000000\r\n");
    seed("fuzz_job_files", "L-ten-digits.Lot",
         "[LotInfo]\r\nChipsToDo=1500000000\r\nlastdone=2000000000\r\nLastFail=-1500000000\r\n");
    seed("fuzz_job_files", "L-widest-other-forms.Lot",
         "[LotInfo]\r\nChipsToDo=2.147483647E9\r\nLastDone=02147483647\r\nLastFail=-2147483648.0\r\n");
    // Item lines of every form the image reader's rule names: signs, the widest numbers and one
    // beyond them, points, empty items.
    seed("fuzz_image", "number-forms",
         "+5\r\n-5\r\n+-5\r\n2147483647\r\n-2147483648\r\n2147483648\r\n1.5\r\n\r\n,x\r\n");
    // The widest numbers in a form the writer does not write, where the harness reads a number
    // (every third item), so that the writer's own form of them is read back.
    seed("fuzz_image", "widest-signed-forms",
         "+2147483647\r\nx\r\nx\r\n+1000000000\r\nx\r\nx\r\n-2147483648\r\nx\r\nx\r\n+0999999999\r\n");
    // The demo's image with its lot counters in every form the image reader's rule names: signs,
    // the widest numbers in a form the writer does not write, leading zeros.
    {
        const std::string image = fuzz::read_bytes(fuzz::source_file("demo/machstat.img"));
        const std::vector<std::string> counters[] = {
            {"+2147483647", "-2147483648", "+1000000000", "007", "-0"},
            {"2147483647", "+2147483647", "-2147483647", "+5", "0000000005"},
            // Eleven characters read, ten digits written: the second reading sees the writer's form.
            {"01500000000", "+01500000000", "-01500000000", "02147483647", "-02147483648"},
        };
        int n = 0;
        for (const auto& forms : counters) {
            std::string out = image.substr(0, image.find("\r\n") + 2);
            size_t at = out.size();
            for (const std::string& form : forms) {
                out += " " + form + " \r\n";
                at = image.find("\r\n", at) + 2;
            }
            seed("fuzz_image_load", "counter-forms-" + std::to_string(++n), out + image.substr(at));
        }
    }

    // The journal beside the image as a lot writes it: the image it follows, three deliveries,
    // the last with the socket counter file.
    {
        JournalFile journal(fuzz::scratch_dir() / "machstat.jnl");
        if (journal.restart("I123456789 4000") != 0 || journal.append("S044PLCC\r\n 0 \r\n") != 0 ||
            journal.append("S044PLCC\r\n 1 \r\n") != 0 ||
            journal.append("C" +
                           journal::with_file({"/m/pgmr/044P.sts", std::string(40, '\0')}, "044PLCC\r\n 2 \r\n")) != 0)
            return 1;
    }
    seed("fuzz_journal", "machstat.jnl", fuzz::read_bytes(fuzz::scratch_dir() / "machstat.jnl"));

    // A day file of the event log that holds events, as the log writes them (the template
    // seeds the empty one).
    {
        auto logged = std::make_unique<fuzz::MachineRig>();
        logged->install_event_log();
        for (int i = 0; i < 3; ++i)
            logged->m.event_log.log_event(logged->clock.now(), 7 + i, "Event " + std::to_string(i), "OK");
        logged.reset();  // closes the day file
        seed("fuzz_event_log", "log1-with-events.MDB", fuzz::read_bytes(fuzz::scratch_dir() / "log" / "log1.MDB"));
    }
    return 0;
}

// Writes each fuzz harness's seeds into <directory>/<harness>/: files of the harness's own
// format, made by the program's own writers wherever the program writes that file. The demo
// program directory's files seed the harnesses as they are (scripts/fuzz.sh).
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "FuzzMachine.h"
#include "core/Morvel.h"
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

    // Command lines, their arguments parted by NUL, and the device choices they carry.
    seed("fuzz_command_line", "simulation", nul_joined({"--hardware-simulation", "demo"}));
    seed("fuzz_command_line", "devices",
         nul_joined({"--io-board=sim:silent", "--motion-card=sim:init=7,stall=0", "--vision=sim:score=50",
                     "--programmer-host=sim", "demo"}));
    seed("fuzz_command_line", "qt-and-ports",
         nul_joined({"-platform", "offscreen", "--serial-port=2:/dev/ttyUSB0", "-reverse", "demo"}));
    seed("fuzz_command_line", "help", "--help");
    seed("fuzz_device_choices", "board", "sim:silent,no-air,open-error=2C000002");
    seed("fuzz_device_choices", "card", "sim:init=7,stall=0,error-limit=2");
    seed("fuzz_device_choices", "vision", "sim:no-library,no-start,task-0,score=20.5");
    // Scores at the ends of a float's range: one step further is a number out of range.
    seed("fuzz_device_choices", "vision-largest-score", "sim:score=3.4e38");
    seed("fuzz_device_choices", "vision-smallest-score", "sim:score=1.4e-45");
    seed("fuzz_device_choices", "program", "program:/usr/local/bin/vision");
    seed("fuzz_device_choices", "hardware", "hardware");

    // Runs of saves of the demo deck: one byte a save (delivery, autosave, durable save), then
    // where the journal is cut and what else the power loss took.
    seed("fuzz_journal_load", "deliveries", std::string{0, 0, 0, '\xff', 0});
    seed("fuzz_journal_load", "autosave-lost", std::string{0, 1, 0, 0, '\x80', 1});
    seed("fuzz_journal_load", "durable-then-more", std::string{0, 2, 0, 1, 0, '\xc0', '\x41'});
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

    // A lot file as the job saves it.
    fuzz::put(rig.native("M:\\AktJob.txt"), "M:\\JOB\\L\r\nM:\\STAT\\L.STX\r\n612345\r\n");
    if (job.ReadActJobFile() != "L") return 1;
    fs::create_directories(fuzz::scratch_dir() / "lot");
    job.set_TmpToDo(250);
    job.SaveLotInfo();
    job.SaveSettings();
    seed("fuzz_job_files", "L.Lot", fuzz::read_bytes(rig.native(job.ActJobLOT())));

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
            logged->m.Morvel.log_event(logged->clock.now(), 7 + i, "Event " + std::to_string(i), "OK");
        logged.reset();  // closes the day file
        seed("fuzz_event_log", "log1-with-events.MDB", fuzz::read_bytes(fuzz::scratch_dir() / "log" / "log1.MDB"));
    }
    return 0;
}

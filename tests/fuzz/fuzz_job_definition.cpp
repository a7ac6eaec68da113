// A job's files (.ini, .job, .ser and .sn, parted by NUL bytes): a job of any bytes is loaded or
// refused with a message. A refused job writes nothing; a loaded one hands every programmer its
// file as it stands, and names itself in the active-job file so that a restart reads the same
// job back, and starts the programmers with the PROM command when its device code begins with
// a digit 6 to 9 and with the PAL command else.
#include "FuzzMachine.h"
#include "jobs/JobHelpers.h"

namespace fs = std::filesystem;

namespace {

// Every file but the event log's.
std::map<fs::path, std::string> share_files() {
    auto files = fuzz::files_below(fuzz::scratch_dir());
    std::erase_if(files, [](const auto& f) { return fuzz::below(f.first, fuzz::scratch_dir() / "log"); });
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    static const bool ready = [] {
        for (const char* d : {"M:\\PROG3", "M:\\PROG4"}) fs::create_directories(rig.native(d));
        return true;
    }();
    (void)ready;
    rig.reset();
    Machine& m = rig.m;
    m.settings.marker_system_code = 99;  // no label system: the load writes no label files
    m.settings.language_offset = 1000;   // its messages in English, as they are matched below
    for (const char* d : {"M:\\JOB", "M:\\STAT", "M:\\PROG1", "M:\\PROG2", "M:\\PROG3", "M:\\PROG4", "M:\\BATCH"}) {
        fs::remove_all(rig.native(d));
        fs::create_directories(rig.native(d));
    }
    fs::remove(rig.native("M:\\AktJob.txt"));
    const std::vector<std::string> files = fuzz::parts(fuzz::text(data, size), 4);
    const char* const endings[] = {".ini", ".job", ".ser", ".sn"};
    for (size_t i = 0; i < 4; ++i) fuzz::put(rig.native(std::string("M:\\JOB\\F") + endings[i]), files[i]);

    const auto before = share_files();
    CStdJob& job = *m.CStdJob;
    job.LoadJob("M:\\JOB\\F.job");
    bool refused = false, failed = false;
    for (const Prompt& p : rig.op.shown) {
        refused = refused || p.text.starts_with("Job refused") || p.text.starts_with("Job file not found");
        failed = failed || p.text.find("is not loaded") != std::string::npos;
    }
    if (refused) {
        FUZZ_CHECK(share_files() == before);
        return 0;
    }
    if (failed) return 0;

    for (int n = 1; n <= 4; ++n) {
        const std::string sent = fuzz::read_bytes(rig.native(job.programmer_file(n, "default.job")));
        if (n == job.UseSerialNumber()) {
            FUZZ_CHECK(sent == files[2]);
            FUZZ_CHECK(fuzz::read_bytes(rig.native(job.programmer_file(n, "serfile.sn"))) == files[3]);
        } else {
            FUZZ_CHECK(sent == files[1]);
        }
    }
    const std::string order = job.OrderNumber(), package = job.Package(), code = jobs::trim(job.Pexo_DevCode());
    const std::string checksum = job.CKSM();
    const int32_t amount = job.TotalChipsToDo();
    rig.m.new_job();
    CStdJob& again = *rig.m.CStdJob;
    FUZZ_CHECK(again.ReadActJobFile() == order);
    FUZZ_CHECK(again.Package() == package);
    FUZZ_CHECK(again.Pexo_DevCode() == code);
    const bool prom = !code.empty() && code[0] >= '6' && code[0] <= '9';
    FUZZ_CHECK(again.PGMRStartCMD() == (prom ? "PROM -MS:\\DEFAULT.JOB" : "PAL -MS:\\DEFAULT.JOB"));
    FUZZ_CHECK(again.CKSM() == checksum);
    FUZZ_CHECK(again.TotalChipsToDo() == amount);
    return 0;
}

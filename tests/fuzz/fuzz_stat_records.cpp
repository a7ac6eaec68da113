// The job status file and the socket counter file of any bytes (the first two bytes give the
// length of the job status file, the socket counter file follows it):
// the statistics window takes a record read whole as it stands and saves it back the same, and
// from a file that is not a whole record takes nothing (its buffers and grid stay). A count
// added to a whole record changes that counter alone, in the file once the next delivered chip
// has written it.
#include "FuzzMachine.h"
#include "jobs/StatisticsView.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MachineRig rig;
    rig.reset();
    Machine& m = rig.m;
    CStdJob& job = *m.CStdJob;
    CStatistic& stat = job.Statistic;
    job.set_Package("044PLCC");
    stat.SetPgmrStatusFile();
    const std::string job_file = "M:\\STAT\\F.STX", socket_file = stat.socket_file();
    stat.set_STATFILE(job_file);
    fs::remove_all(rig.native("M:\\STAT"));
    fs::create_directories(rig.native("M:\\STAT"));
    // The window as an earlier whole job record left it.
    JobStatRecord earlier = JobStatRecord::fresh("612345");
    for (int i = 0; i < JobStatRecord::kCounters; ++i) earlier.set_counter_at(i, 1000 + i);
    fuzz::put(rig.native(job_file), std::string(earlier.bytes.begin(), earlier.bytes.end()));
    StatisticsView view(m);
    view.select_view(1);
    const auto earlier_grid = view.grid;

    const std::string_view in = fuzz::text(data, size);
    const size_t job_length = in.size() < 2 ? 0 : static_cast<size_t>(data[0] | data[1] << 8);
    const std::string_view rest = in.substr(std::min<size_t>(in.size(), 2));
    const std::vector<std::string> files{std::string(rest.substr(0, job_length)),
                                         std::string(rest.substr(std::min(rest.size(), job_length)))};
    fuzz::put(rig.native(job_file), files[0]);
    fuzz::put(rig.native(socket_file), files[1]);
    // A file is read when it holds a whole record and is no larger than the share's files are.
    const auto whole = [](const std::string& f, size_t record) {
        return f.size() >= record && f.size() <= share::kReadLimit;
    };
    const int16_t job_read = stat.LoadStatBuffer(VB_FALSE, job_file);
    FUZZ_CHECK((job_read == 0) == whole(files[0], JobStatRecord::kSize));
    const int16_t socket_read = stat.LoadStatBuffer(VB_TRUE, socket_file);
    FUZZ_CHECK((socket_read == 0) == whole(files[1], SocketStatRecord::kSize));

    view.select_view(1);
    if (job_read != 0) {
        FUZZ_CHECK(view.grid == earlier_grid);
    } else {
        // Socket 1's passes of programmer 1: the job record's second counter, after its 28
        // bytes of head.
        FUZZ_CHECK(view.grid[1][1] == std::to_string(fuzz::le32(files[0], 32)));
    }
    view.select_view(0);
    if (socket_read == 0) {
        // Saved from the window and read again, the record is the same.
        view.save();
        const std::string saved = fuzz::read_bytes(rig.native(socket_file));
        FUZZ_CHECK(saved.size() == SocketStatRecord::kSize && files[1].compare(0, saved.size(), saved) == 0);

        // A pass of programmer 3 in socket 2: its counter (socket 2's block of 468 bytes after
        // the 10 bytes of head, the passes' 13 counters after the 13 of the count) grows by one
        // and stops at the top of its range; the state word before it says "Running".
        std::string expected = saved;
        constexpr size_t kCounter = 10 + 468 + 52 + 4 * 3;
        const int32_t passes = fuzz::le32(saved, kCounter);
        fuzz::put_le32(expected, kCounter, passes == INT32_MAX ? passes : passes + 1);
        expected.replace(0, 8, std::string("Running\0", 8));
        stat.UpdateCounters(1, 3, 2, "Running");
        stat.write_changed_files();  // as the next delivered chip writes it
        FUZZ_CHECK(fuzz::read_bytes(rig.native(socket_file)) == expected);
    }
    return 0;
}

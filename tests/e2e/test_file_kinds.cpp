#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "EventLogRows.h"
#include "WholeProgram.h"
#include "machine/StartWindow.h"
#include "platform/SimulatedProgrammerHost.h"

namespace {

namespace fs = std::filesystem;
using whole_program::WholeProgramTest;

// The whole program on the demo directory where a file it reads or writes is something else.
class FileKindsTest : public WholeProgramTest {
protected:
    // The demo directory anew, and nothing told yet.
    void fresh_demo() {
        setup.reset();
        start.reset();
        machine.reset();
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        install_demo(dir.path());
        op.shown.clear();
        op.script.clear();
        op.unexpected.clear();
        diags.clear();
    }

    // The program's start: the start window's load and Start, on to the set-up window.
    void start_up() {
        restart();
        // As the program's start: the language a settings file that cannot be read leaves is
        // English, the default one.
        m().settings.language_offset = 1000;
        start = std::make_unique<StartWindow>(m());
        start->load(place);
        m().show_setup_window = [] {};
        start->start();
    }

    // SIGTERM, and the end it leads to: whether the program ended in order.
    bool end_by_signal() {
        m().start_and_shut_down.on_termination_signal(SIGTERM);
        const bool ended = m().start_and_shut_down.run_requested_shut_down();
        m().start_and_shut_down.end_program();
        return ended;
    }

    // Everything told since the demo was laid out: the prompts, the diagnostics and the event
    // log's rows, one a line.
    std::string told() {
        std::string all;
        for (const Prompt& p : op.shown) all += p.caption + ": " + p.text + "\n";
        for (const std::string& line : diags) all += line + "\n";
        for (const auto& [event, comment] : event_log_rows(dir.path())) all += event + " | " + comment + "\n";
        return all;
    }

    // Today's day file of the event log.
    std::string day_file() { return "log/log" + std::to_string(clock.now().weekday()) + ".MDB"; }
};

// What is put in a file's place, and how it is told.
struct Kind {
    const char* what;
    std::string told;  // what follows "<name> is "
    // Makes it at file; what is to be watched for opens (nothing for what cannot be counted).
    std::function<std::optional<fs::path>(const fs::path& file, const fs::path& elsewhere)> make;
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"a pipe", "not a regular file (a pipe)",
         [](const fs::path& f, const fs::path&) -> std::optional<fs::path> {
             if (::mkfifo(f.c_str(), 0644) != 0) throw fs::filesystem_error("mkfifo", f, std::error_code());
             return f;
         }},
        {"a link to a pipe in another directory", "not a regular file (a symbolic link to a pipe)",
         [](const fs::path& f, const fs::path& elsewhere) -> std::optional<fs::path> {
             const fs::path pipe = elsewhere / f.filename();
             if (::mkfifo(pipe.c_str(), 0644) != 0) throw fs::filesystem_error("mkfifo", pipe, std::error_code());
             fs::create_symlink(pipe, f);
             return pipe;
         }},
        {"a directory", "a directory",
         [](const fs::path& f, const fs::path&) -> std::optional<fs::path> {
             fs::create_directory(f);
             return std::nullopt;
         }},
        {"a socket", "not a regular file (a socket)",
         [](const fs::path& f, const fs::path&) -> std::optional<fs::path> {
             make_socket(f);
             return std::nullopt;
         }},
        {"a link to /dev/zero", "not a regular file (a symbolic link to a device)",
         [](const fs::path& f, const fs::path&) -> std::optional<fs::path> {
             fs::create_symlink("/dev/zero", f);
             return std::nullopt;
         }},
    };
    return all;
}

// Every file the program reads at its start, each in turn a pipe, a link to a pipe elsewhere, a
// directory, a socket and a link to /dev/zero, through the start window's load, Start and
// SIGTERM. Before, the readers opened a pipe (waking the writer waiting on it) and the database
// engine opened one in the day file's place; the template log.BAK was told as "File not found",
// a directory or a socket in the place of machstat.img, the package file or the job ini as
// "Path/File access error", the day file as "unable to open database file", naming neither file
// nor cause, the settings file as "unreadable: not a file", the journal and the active-job file
// as "a pipe or a device, say" whatever they were.
TEST_F(FileKindsTest, NothingThatIsNoRegularFileIsOpenedOrHoldsTheProgramAndEachIsToldByNameWithWhatItIs) {
    const struct File {
        std::string path;  // in the program directory
        // What is told of it: its name and what it is, or where another routine tells it, its
        // name.
        bool kind_told;
        std::function<void()> besides;  // what else its reading needs
    } files[] = {
        {"winorvel.ini", true, {}},
        // Beside no journal: one beside it would be loaded in its place.
        {"machstat.img", true, [this] { fs::remove(dir / "machstat.jnl"); }},
        {"package/044PLCC.txt", true, {}},
        // Read when today's day file is to be made from it.
        {"log/log.BAK", true, [this] { fs::remove(dir / day_file()); }},
        {day_file(), true, {}},
        {"share/JOB/DEMO4711.ini", true, {}},
        {"machstat.jnl", true, {}},
        {"share/AktJob.txt", true, {}},
    };
    claim_diag("");
    op.default_button = 1;
    for (const File& f : files) {
        for (const Kind& k : kinds()) {
            SCOPED_TRACE(f.path + " as " + k.what);
            fresh_demo();
            TempDir elsewhere;
            const fs::path file = dir / f.path;
            std::error_code ec;
            fs::remove(file, ec);
            if (f.besides) f.besides();
            const std::optional<fs::path> watched = k.make(file, elsewhere.path());
            bool ended = false;
            const auto run = [&] {
                start_up();
                ended = end_by_signal();
            };
            if (watched) {
                EXPECT_EQ(opens_while(*watched, run), 0) << "the program opened it";
            } else {
                run();
            }
            EXPECT_TRUE(ended) << "SIGTERM did not end the program in order";
            const std::string name = file.filename().string();
            const bool link = std::string(k.what).find("link") != std::string::npos;
            // The day file as a link is refused as one, and replaced from the template.
            const std::string what = f.path == day_file() && link ? "a symbolic link" : k.told;
            const std::string all = told();
            // A directory in the journal's place is told when the journal is written.
            const bool written_later = f.path == "machstat.jnl" && k.told == "a directory";
            if (f.kind_told && !written_later) {
                EXPECT_NE(all.find(name + " is " + what), std::string::npos) << all;
            } else {
                EXPECT_NE(all.find(name), std::string::npos) << all;
            }
        }
    }
}

// Links in the place of every file the program writes, each to a set-user-ID file in another
// directory (or one set-user-ID, set-group-ID and writable by all), through a whole session: the
// start, the set-up window's Run, a lot stopped after 12 chips, the Exits that keep it, and
// SIGTERM. Before, the ini writer replaced what the link led to, there: the settings file, the
// job's ini file on the share and the lot file came back as new files of mode 0755 (0777) in the
// other directory, made by the program's user, and nothing was told.
TEST_F(FileKindsTest, NoWriteFollowsALinkOutOfItsFolderAndEachProfileLinkReplacedIsToldByName) {
    // The names the demo's job gives its files.
    start_up();
    const fs::path socket_file = native(m().CStdJob->Statistic.socket_file());
    const fs::path order_report = native(m().CStdJob->REPORT_PATH() + "\\DEMO4711.txt");
    ASSERT_TRUE(end_by_signal());
    fresh_demo();
    fs::create_directories(dir / "lot");

    const struct Written {
        fs::path file;
        bool told;  // a link replaced is told by name
    } files[] = {
        {dir / "winorvel.ini", true},
        {dir / "share" / "JOB" / "DEMO4711.ini", true},
        {dir / "lot" / "DEMO4711.LOT", true},
        {dir / "lot" / "DEMO4711.IMG", false},
        {dir / day_file(), false},
        {dir / "machstat.img", false},
        {dir / "machstat.jnl", false},
        {dir / "machstat.jn2", false},
        {dir / "remote.sts", false},
        {dir / "share" / "PROG1" / "handshak" / "remote.bat", false},
        {order_report, false},
        {socket_file, false},
    };
    TempDir elsewhere;
    struct Target {
        fs::path path;
        std::string bytes;
        unsigned mode;
    };
    std::vector<Target> targets;
    for (const Written& w : files) {
        // What the link leads to holds what the file holds, so that every reading through the
        // link goes on as with the file.
        Target t{elsewhere / (std::to_string(targets.size()) + "-" + w.file.filename().string()),
                 fs::exists(w.file) ? read_file(w.file) : std::string("not the program's\r\n"),
                 targets.size() % 2 == 0 ? 04755u : 06777u};
        if (w.file.filename() == "machstat.jnl" || w.file.filename() == "machstat.jn2") t.bytes.clear();
        write_file(t.path, t.bytes);
        ASSERT_EQ(::chmod(t.path.c_str(), t.mode), 0);
        std::error_code ec;
        fs::remove(w.file, ec);
        fs::create_symlink(t.path, w.file);
        targets.push_back(t);
    }

    claim_diag("");
    op.default_button = 1;
    restart();
    SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
    op.expect("You have loaded a different Package File.", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    const Session run = session(12);
    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(op.script.empty());
    EXPECT_GE(run.chips, 12) << "the lot did not run";
    ASSERT_TRUE(end_by_signal());

    const std::string all = told();
    for (size_t i = 0; i < targets.size(); ++i) {
        const Target& t = targets[i];
        SCOPED_TRACE(files[i].file.string());
        EXPECT_EQ(read_file(t.path), t.bytes) << "what the link led to was written";
        struct stat st {};
        ASSERT_EQ(::lstat(t.path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, t.mode) << "what the link led to changed its mode";
        if (files[i].told) {
            EXPECT_FALSE(fs::is_symlink(fs::symlink_status(files[i].file)));
            EXPECT_NE(all.find(files[i].file.string() + " was a symbolic link to " + t.path.string()),
                      std::string::npos)
                << all;
        }
    }
    // Nothing was made beside what the links led to.
    size_t there = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(elsewhere.path())) ++there;
    EXPECT_EQ(there, targets.size());
}

// The start with the settings file a link to /dev/zero: its failure, longer than the event
// log's comment field, is logged with the comment's last characters, as an event too long is.
// Before, the log refused the comment ("Can't edit History Table. E#18 the field Comments is too
// small for the value") and the event was stored without it.
TEST_F(FileKindsTest, AStartFailureLongerThanTheCommentFieldIsLoggedCutNeverDropped) {
    claim_diag("");
    op.default_button = 1;
    fresh_demo();
    fs::remove(dir / "winorvel.ini");
    fs::create_symlink("/dev/zero", dir / "winorvel.ini");
    start_up();
    EXPECT_TRUE(end_by_signal());
    for (const Prompt& p : op.shown) EXPECT_EQ(p.text.find("Can't edit History Table."), std::string::npos) << p.text;
    const std::string failed = "Failed: not a regular file (a symbolic link to a device)";
    ASSERT_GT(failed.size(), 50u);
    int failures = 0;
    for (const auto& [event, comment] : event_log_rows(dir.path()))
        if (event == "Reading IniFile, Lot File and Password: " && comment != "OK") {
            ++failures;
            EXPECT_EQ(comment, failed.substr(failed.size() - 50));
        }
    EXPECT_EQ(failures, 1) << told();
}

// The status snapshot remote.sts as a pipe and as a directory through a lot stopped after 12
// chips and SIGTERM: the pipe is never opened, and each is told by name with what it is, once
// while it stands there. Before, nothing was told.
TEST_F(FileKindsTest, TheStatusSnapshotThatIsNoFileIsToldOnceThroughALot) {
    for (const Kind& k : kinds()) {
        if (std::string(k.what) != "a pipe" && std::string(k.what) != "a directory") continue;
        SCOPED_TRACE(k.what);
        fresh_demo();
        const fs::path file = dir / "remote.sts";
        fs::remove(file);
        const std::optional<fs::path> watched = k.make(file, dir.path());
        claim_diag("");
        op.default_button = 1;
        bool ended = false;
        Session lot;
        const auto run = [&] {
            restart();
            SimulatedProgrammerHost host(pump, [this] { return m().M_Pexo.host_places(); }, {});
            op.expect("You have loaded a different Package File.", 2);
            op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
            lot = session(12);
            ended = end_by_signal();
        };
        if (watched) {
            EXPECT_EQ(opens_while(*watched, run), 0) << "the program opened it";
        } else {
            run();
        }
        EXPECT_TRUE(ended);
        EXPECT_TRUE(lot.stopped);
        EXPECT_GE(lot.chips, 12) << "the lot did not run";
        const std::string what = "Status snapshot not written, the outside monitor is not told: " + file.string() +
                                 ": remote.sts is " + k.told;
        EXPECT_EQ(std::count(diags.begin(), diags.end(), what), 1) << told();
        bool logged = false;
        for (const auto& [event, comment] : event_log_rows(dir.path())) logged = logged || event == as_logged(what);
        EXPECT_TRUE(logged) << told();
    }
}

}  // namespace

/*
 * Tests the service menu: which buttons it shows, its captions, what it logs and where its window
 * stands while another one is open. A typical test sets equipment or language, calls load() to
 * bring the menu in line with it, and then open() for a button. open() writes the log entry before
 * it runs the callback in show[], or, where a test sets none, ends at the machine's window hook or
 * a note that the window is not built. Callbacks can thus look at the log and at the fake window
 * position at the moment a window would appear.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "FakeFormPlace.h"
#include "core/LogFileView.h"
#include "machine/ServiceMenu.h"

namespace {

namespace fs = std::filesystem;
using B = ServiceMenu::Button;

// The menu on the simulated board with main air on and an event log in place.
class ServiceMenuTest : public BoardTest {
protected:
    void SetUp() override {
        start_board();
        board.set_main_air(true);
        m().settings.language_offset = 1000;
        m().settings.Orvel_MODE = 'B';
        m().settings.VisionSystem = "COGNEX";
        m().setup.cached_options.has_shuttle = VB_TRUE;
        fs::create_directories(dir.path() / "log");
        fs::copy_file(source_dir() / "demo" / "log" / "log.BAK", dir.path() / "log" / "log.BAK");
        // Serves as the day's log file. It holds no entries at the start, which the count of 10
        // further down relies on.
        fs::copy_file(source_dir() / "demo" / "log" / "log.BAK", dir.path() / "log" / "log2.MDB");
    }

    // Event and comment of every entry of today's log (Monday's file).
    std::vector<std::string> log() {
        std::vector<std::string> out;
        const fs::path day = dir.path() / "log" / "log2.MDB";
        if (!fs::exists(day)) return out;
        LogFileView view(m());
        // Columns 2 and 3 are event and comment; 0 is the time and 1 the run number. A file that
        // cannot be read counts as an empty log.
        for (const auto& r : view.read(day).value_or(std::vector<LogFileView::Row>{})) out.push_back(r[2] + " " + r[3]);
        return out;
    }

    ServiceMenu menu{m()};
    // The menu's window on a screen of 12000 x 9000 twips.
    FakeFormPlace place{1000, 2000, {4000, 3000}, {12000, 9000}};
};

// The three rules do not depend on one another: the loaders follow the variant, vision the text of
// its setting, the shuttle its cached option. One menu object is loaded again for each row, so
// load() also has to bring back buttons that the row before had hidden.
TEST_F(ServiceMenuTest, ButtonsOfMissingEquipmentAreHidden) {
    struct Case {
        char variant;
        std::string vision;
        bool shuttle;
        bool loaders, vision_shown, shuttle_shown;
    };
    const std::vector<Case> cases{
        {'A', "COGNEX", true, false, true, true},
        {'B', "COGNEX", false, true, true, false},
        {'B', "NONE", true, true, false, true},
        {'B', "cognex", true, true, false, true},      // the search minds case
        {'B', "MY_COGNEX_2", true, true, true, true},  // anywhere in the setting
        {'a', "", false, true, false, false},          // only "A" exactly is variant A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.variant) + " " + c.vision);
        m().settings.Orvel_MODE = c.variant;
        m().settings.VisionSystem = c.vision;
        m().setup.cached_options.has_shuttle = vb(c.shuttle);
        menu.load();
        EXPECT_EQ(menu.shown(B::TrayLoader), c.loaders);
        EXPECT_EQ(menu.shown(B::TrayUnloader), c.loaders);
        EXPECT_EQ(menu.shown(B::Vision), c.vision_shown);
        EXPECT_EQ(menu.shown(B::Shuttle), c.shuttle_shown);
        for (B always : {B::Gantry, B::Programmer, B::MiscIO, B::Quibo, B::Servos, B::PackageFile, B::LogFile})
            EXPECT_TRUE(menu.shown(always)) << ServiceMenu::kButtons[always].name;
    }
}

TEST_F(ServiceMenuTest, CaptionsComeFromTheTextTable) {
    menu.load();
    EXPECT_EQ(menu.caption(), "SYSTEM");
    EXPECT_EQ(menu.frame_caption(ServiceMenu::Adjust), "Adjust");
    EXPECT_EQ(menu.frame_caption(ServiceMenu::Interfaces), "Interfaces");
    EXPECT_EQ(menu.frame_caption(ServiceMenu::Hardware), "Hardware");
    EXPECT_EQ(menu.frame_caption(ServiceMenu::Files), "Files");
    // Listed in button order, since the loop below uses one index for both. The ampersand marks
    // the access key.
    const std::vector<std::string> captions{"&Gantry", "Tray Loa&der",     "&Tray Unloader", "&Programmer",
                                            "&Vision", "Shuttle/&Options", "Misc.&I/O",      "Q&uibo",
                                            "&Servos", "Package &File",    "&Log File"};
    for (int b = 0; b < ServiceMenu::kButtonCount; ++b) EXPECT_EQ(menu.button_caption(B(b)), captions[size_t(b)]);
    EXPECT_EQ(menu.help_caption(), "&Help");
    EXPECT_EQ(menu.exit_caption(), "E&xit");
}

TEST_F(ServiceMenuTest, MainAirOffWarnsAndTheMenuOpensAllTheSame) {
    board.set_main_air(false);
    op.expect("Main Air is off; please check!!!", 1);
    menu.load();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].caption, "**** Alarm ****");
    EXPECT_EQ(op.shown[0].style, 1);
    EXPECT_EQ(menu.caption(), "SYSTEM");
    EXPECT_TRUE(menu.shown(B::Gantry));

    // With the air back on, loading again adds no message, so the count stays at 1.
    board.set_main_air(true);
    menu.load();
    EXPECT_EQ(op.shown.size(), 1u);
}

// Eleven buttons give ten entries. The I/O panel writes none, so its callback still finds the
// shuttle entry as the last one, and that text stands twice in the expected list.
TEST_F(ServiceMenuTest, EveryWindowButTheIoPanelIsLoggedOnceBeforeItOpens) {
    m().core.run_number = 42;
    menu.load();
    std::vector<std::string> opened;
    for (int b = 0; b < ServiceMenu::kButtonCount; ++b) {
        menu.show[b] = [&] {
            // The entry is written before the window shows.
            const auto entries = log();
            // back() needs at least one entry, so an empty log is recorded as a dash.
            opened.push_back(entries.empty() ? "-" : entries.back());
        };
    }
    const std::vector<std::string> expected{
        "SYSTEM:&Gantry OK",          "SYSTEM:Tray Loa&der OK",     "SYSTEM:&Tray Unloader OK", "SYSTEM:&Programmer OK",
        "SYSTEM:&Vision OK",          "SYSTEM:Shuttle/&Options OK",
        "SYSTEM:Shuttle/&Options OK",  // the I/O panel: nothing new
        "SYSTEM:Q&uibo OK",           "SYSTEM:&Servos OK",          "SYSTEM:Package &File OK",  "SYSTEM:&Log File OK",
    };
    for (int b = 0; b < ServiceMenu::kButtonCount; ++b) menu.open(B(b), place);
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(log().size(), 10u);

    LogFileView view(m());
    const auto rows = view.read(dir.path() / "log" / "log2.MDB");
    ASSERT_TRUE(rows);
    for (const auto& r : *rows) {
        // The run number set at the top has to be in each entry.
        EXPECT_EQ(r[1], "42");
        EXPECT_EQ(r[0].substr(0, 10), "2026-01-05");
    }
}

// Offset 0 selects the German texts. The entry takes the caption as shown, ampersand included, so
// the log follows the language of the menu.
TEST_F(ServiceMenuTest, GermanCaptionsGoIntoTheLog) {
    m().settings.language_offset = 0;
    menu.load();
    menu.show[B::Shuttle] = [] {};
    menu.show[B::Gantry] = [] {};
    menu.open(B::Shuttle, place);
    menu.open(B::Gantry, place);
    EXPECT_EQ(log(), (std::vector<std::string>{"SYSTEM:Transfer/&Optionen OK", "SYSTEM:&Portal OK"}));
}

// Vision puts the menu 20 twips inside the screen's lower right corner: 12000 - 20 = 11980 and
// 9000 - 20 = 8980. The servo window then finds it at 1000, 2000, so it had returned before the
// second open().
TEST_F(ServiceMenuTest, OnlyTheVisionWindowParksTheMenu) {
    menu.load();
    std::vector<std::pair<float, float>> seen;
    for (int b = 0; b < ServiceMenu::kButtonCount; ++b) menu.show[b] = [&] { seen.push_back({place.l, place.t}); };
    menu.open(B::Vision, place);
    menu.open(B::Servos, place);
    EXPECT_EQ(seen, (std::vector<std::pair<float, float>>{{11980, 8980}, {1000, 2000}}));
    EXPECT_EQ(place.l, 1000);
    EXPECT_EQ(place.t, 2000);
    // The parking is matched by its return, which leaves nothing on the stack.
    EXPECT_EQ(m().window_places.park_stack.count, 0);
}

TEST_F(ServiceMenuTest, WindowsBuiltElsewhereOpenThroughTheMachineHooks) {
    std::vector<std::string> calls;
    std::vector<std::string> notes;
    m().diag = [&](const std::string& s) { notes.push_back(s); };
    menu.load();
    // Nothing installed: each is noted once as not built, and the menu goes on.
    for (B b : {B::Gantry, B::Programmer, B::Shuttle, B::Gantry}) menu.open(b, place);
    EXPECT_EQ(notes.size(), 3u);
    for (const char* w : {"FGantry", "FProgInterface", "FLaser"}) EXPECT_EQ(m().not_built_calls().count(w), 1u) << w;

    auto& hooks = m().service_windows;
    hooks.FGantry = [&] { calls.push_back("FGantry"); };
    hooks.FProgInterface = [&] { calls.push_back("FProgInterface"); };
    hooks.FLaser = [&] { calls.push_back("FLaser"); };
    // The same buttons now run the installed hooks, in the order they are opened, and the notes
    // stay at three.
    for (B b : {B::Shuttle, B::Programmer, B::Gantry}) menu.open(b, place);
    EXPECT_EQ(calls, (std::vector<std::string>{"FLaser", "FProgInterface", "FGantry"}));
    EXPECT_EQ(notes.size(), 3u);
}

// A button whose window nobody installed is told on the diagnostics instead of doing nothing.
TEST_F(ServiceMenuTest, AButtonWithoutItsWindowIsNotedAsNotBuilt) {
    std::vector<std::string> notes;
    m().diag = [&](const std::string& s) { notes.push_back(s); };
    menu.load();
    menu.open(B::Quibo, place);
    EXPECT_EQ(notes, (std::vector<std::string>{"not built yet: Fquibo"}));
    // Besides the note, the window's name is kept in the machine's own record of such calls.
    EXPECT_EQ(m().not_built_calls().count("Fquibo"), 1u);
}

TEST_F(ServiceMenuTest, HelpShowsItsTopic) {
    // Called without load(): the topic does not depend on the state of the menu.
    menu.help();
    const auto& engine = dynamic_cast<RecordingHelpEngine&>(m().ContextIDs.engine());
    // An ASSERT, because back() below needs at least one recorded call.
    ASSERT_FALSE(engine.calls.empty());
    EXPECT_EQ(engine.calls.back().data, 170);
}

}  // namespace

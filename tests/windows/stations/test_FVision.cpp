/*
 * Drives the vision service window with clicks and typed text, then checks what it shows against
 * what reached the simulated camera, the I/O board, the package table and file, and the event log.
 * Qt Test runs init() before and cleanup() after each test slot, so a test starts from the same
 * reference pose and a limit of 80. Tests change the scene, the records or the link first and then
 * open the window, and an answer to a question has to be queued with op.expect() before the click
 * that raises it. The simulator's call list grows from init() on, so tests that judge a single
 * action clear it or search in it.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "EventLogRows.h"
#include "EveryControl.h"
#include "WindowRig.h"
#include "core/PackageRecords.h"
#include "windows/core/QtHelpEngine.h"
#include "jobs/CStdJob.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedVision.h"
#include "stations/CVisionSystem.h"
#include "windows/stations/FVision.h"

namespace {
using Lines = std::vector<std::string>;
}

// A machine with the vision program "COGNEX" running on the simulated camera, the I/O board,
// English texts, the event log and the job's package VIS.txt; and the window.
class TestFVision : public QObject, WindowRig<FVision> {
    Q_OBJECT
    std::unique_ptr<SimulatedVision> sim;

    // Usable only once init() has built the link; the reference stays good until the machine lets
    // go of it.
    CVisionSystem& link() { return *m->vision_link; }

    std::vector<QString> texts(std::initializer_list<const char*> names) {
        std::vector<QString> out;
        for (const char* n : names) out.push_back(box(n)->text());
        return out;
    }
    // Reads a record's number from the saved file, not from the table in memory, so it proves that
    // a save took place. The line break before "#" and the blank after the number make the match
    // exact: record 24 finds neither 124 nor 240. A missing record gives nullopt, which differs
    // from a stored 0.
    std::optional<long> in_package_file(int record) {
        const std::string file = read_file(dir() / "package" / "VIS.txt");
        const std::string key = "\n#" + std::to_string(record) + " ";
        const size_t at = file.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtol(file.c_str() + at + key.size(), nullptr, 10);
    }
    // Today's event-log entries (Monday's) as "event | comment".
    Lines log_entries() { return event_log_entries(dir(), 2); }
    // Matches the whole text of a call anywhere in the list; how often or when it was made does
    // not count.
    bool called(const std::string& call) {
        return std::find(sim->calls.begin(), sim->calls.end(), call) != sim->calls.end();
    }

private slots:
    // The rig's own init() comes first because everything after it works on the machine, the clock
    // and the folder it provides.
    void init() {
        WindowRig::init();
        m->settings.VisionSystem = "COGNEX";
        with_board();
        clock.set_date({2026, 1, 5, 8, 0, 0});  // a Monday: log2.MDB
        std::filesystem::create_directories(dir() / "package");
        std::filesystem::create_directories(dir() / "log");
        // Each target gets the same log, so the day file chosen by the clock exists before the
        // first event is written. log.BAK is also the source from which a test can restore a day
        // file.
        for (const char* name :
             {"log.BAK", "log1.MDB", "log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB", "log6.MDB", "log7.MDB"})
            std::filesystem::copy_file(source_dir() / "demo" / "log" / "log.BAK", dir() / "log" / name);
        m->CStdJob->set_Package("VIS.txt");
        // The limit that the inspection scores of 80 and 81 are measured against, and the text
        // expected in Text8.
        m->PackageTable.set(rec::vision_min_score, 80);
        // The machine gets a bare pointer to the simulator while the test keeps ownership, so the
        // simulator has to outlive whatever calls through that pointer.
        sim = std::make_unique<SimulatedVision>(m->paths);
        // The number comes back as vision_task_id once start_vision() has taken over the running
        // program.
        sim->program_runs(4100);
        m->vision_library = sim.get();
        m->vision_link = std::make_unique<CVisionSystem>(*m);
        // References are given in thousandths: 250 shows as 0.250, -500 as -0.500 and 1500 as
        // 1.500.
        link().ASIGN_Ref_WorldPosition(0, 250);
        link().ASIGN_Ref_WorldPosition(1, -500);
        link().ASIGN_Ref_WorldPosition(2, 1500);
        link().set_ProjectFile("job1.prj");
    }

    // The rig is taken down while the simulator still exists, because the machine's library
    // pointer leads to it.
    void cleanup() {
        WindowRig::cleanup();
        sim.reset();
    }

    void loadsItsCaptionsAndShowsTheLinkWhenPainted() {
        open();
        QCOMPARE(w->windowTitle(), QString("VISION SYSTEM"));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
        const std::pair<const char*, const char*> labels[] = {{"Label2(0)", "Reference Position:"},
                                                              {"Label2(1)", "Position:"},
                                                              {"Label2(2)", "Vision-Light"},
                                                              {"Label2(3)", "Result:"},
                                                              {"Label2(4)", "Tolerance:"},
                                                              {"Label2(5)", "Project-File:"},
                                                              {"Label1", "%"},
                                                              {"Label3", "job1.prj"}};
        for (const auto& [name, text] : labels) QCOMPARE(label(name), QString(text));
        const std::pair<const char*, const char*> buttons[] = {{"SSCommand5", "&Teach"},      {"SSCommand6", "&Find"},
                                                               {"SSCommand9", "&Inspection"}, {"SSCommand3", "&Help"},
                                                               {"SSCommand1", "E&xit"},       {"SSRibbon1", "OFF"}};
        for (const auto& [name, text] : buttons) QCOMPARE(button(name)->text(), QString(text));
        QCOMPARE(texts({"Text7(0)", "Text7(1)", "Text7(2)"}),
                 (std::vector<QString>{"X: 0.250", "Y: -0.500", "A: 1.500"}));
        QCOMPARE(box("Text8")->text(), QString("80"));
        QVERIFY(!box("Text5")->isVisible());
        for (int i = 0; i < 6; ++i) QVERIFY(!button(QString("SSCommand2(%1)").arg(i))->isVisible());
        QVERIFY(!button("SSRibbon1")->isChecked());  // the light's state is not shown

        // The display takes its service format, and every paint places and redraws it.
        QCOMPARE(sim->calls.front(), std::string("AcuSetFormat(objMan.display, 0)"));
        QVERIFY(called("AcuSetPosition(ObjMan.Display, 20, 20)"));
        QVERIFY(called("AcuRefresh(ObjMan.Display, 0)"));
        QCOMPARE(sim->display_x, 20);
        QCOMPARE(m->ContextIDs.help_owner, QtHelpEngine::handle_of(w.get()));
        // The limit shown is the one stored: nothing was written.
        QVERIFY(log_entries().empty());
        save_screenshot("FVision");
    }

    // Filling the field on paint runs the same change handling as typing, so a limit of 75 is
    // written to the file although nobody touched it. A limit of 0 leaves the field empty, and 20
    // and 101 are shown but not saved; the table keeps its value in each case.
    void paintingPutsTheStoredLimitIntoTheFieldAndSavesItWhenInRange() {
        struct Case {
            int32_t limit;
            const char* shown;
            bool saved;
        } cases[] = {{75, "75", true}, {0, "", false}, {20, "20", false}, {101, "101", false}};
        for (const Case& c : cases) {
            m->PackageTable.set(rec::vision_min_score, c.limit);
            open();
            QCOMPARE(box("Text8")->text(), QString(c.shown));
            QCOMPARE(m->PackageTable[rec::vision_min_score], c.limit);
            QCOMPARE(log_entries(), c.saved ? Lines{"File saved: VIS.txt | OK"} : Lines{});
            if (c.saved) QCOMPARE(in_package_file(rec::vision_min_score), std::optional<long>(c.limit));
            // The window goes before its day file is replaced, and the next case opens a new one.
            // Without the swap, the entry of the 75 case would still be counted in the cases that
            // expect none.
            w.reset();
            // A fresh day file, without the write-ahead log the running log keeps beside the old one.
            for (const char* side : {"", "-wal", "-shm"})
                std::filesystem::remove(dir() / "log" / ("log2.MDB" + std::string(side)));
            // copy_file() fails on an existing target, so the old day file must be removed first.
            std::filesystem::copy_file(dir() / "log" / "log.BAK", dir() / "log" / "log2.MDB");
        }
    }

    // The cases build on each other: each starts from the value the one before left, which is why
    // "101" still expects 85. Saves are counted per keystroke, and a repeated value is saved
    // again. "30.5" saves once because 3, 30 and "30." are not above 30, while the full text is
    // and rounds to 30. "100.5" saves at 100, at "100." and at the end.
    void aTypedLimitIsStoredOnEveryChangeWithinItsRange() {
        open();
        struct Case {
            const char* typed;
            int32_t stored;
            size_t saves;
        } cases[] = {
            {"8", 80, 0},      {"85", 85, 1}, {"101", 85, 0},  // 1 and 10 are too small, 101 too large
            {"30.5", 30, 1},                                   // 30.5 stores 30, halves to even
            {"100.5", 100, 3},                                 // 100 (above 30), 100. and 100.5
            {"90 %", 90, 3},                                   // 90, "90 " and "90 %"
            {"abc", 90, 0},
        };
        for (const Case& c : cases) {
            // The log keeps growing through the loop, so only the difference belongs to the
            // current case.
            const size_t before = log_entries().size();
            type("Text8", c.typed);
            QCOMPARE(box("Text8")->text(), QString(c.typed));
            QCOMPARE(m->PackageTable[rec::vision_min_score], c.stored);
            QCOMPARE(log_entries().size() - before, c.saves);
        }
        // The file holds the 90 from the case before last, since "abc" stored nothing.
        QCOMPARE(in_package_file(rec::vision_min_score), std::optional<long>(90));
    }

    void findShowsTheWorldPose() {
        // The fourth number shows up as S in Text5 and the fifth as V in Text4, so the two fields
        // are not in the order of the pose.
        sim->world_scene = {0.5f, -0.25f, 1.5f, 1.0f, 91.25f, 0.0f};
        open();
        // Drops the calls made while opening, leaving those from the click onward.
        sim->calls.clear();
        click("SSCommand6");
        QCOMPARE(texts({"Text1", "Text2", "Text3", "Text4", "Text5"}),
                 (std::vector<QString>{"X: 0.500", "Y: -0.250", "A: 1.500", "V: 91.250", "S: 1.000"}));
        // Paints of the click may come first.
        const auto at = std::find(sim->calls.begin(), sim->calls.end(), "AcuAcquire(Search00.image, -1)");
        // Protects the range at + 8 below. If the acquire call was not found, the distance is 0
        // and the test ends here instead of reading past the list.
        QVERIFY(sim->calls.end() - at >= 8);
        // Eight calls in a row are compared, so an extra, missing or swapped call among them
        // fails. The pose is read once before and once after AcuWorld.
        QCOMPARE(Lines(at, at + 8),
                 (Lines{"AcuAcquire(Search00.image, -1)", "AcuRun(Search00, Find)", "AcuGetPose(Search00)",
                        "AcuWorld(Search00)", "AcuGetPose(Search00)", "AcuShow(Search00, 1)",
                        "AcuSetPosition(ObjMan.Display, 20, 20)", "AcuRefresh(ObjMan.Display, 0)"}));
        QVERIFY(op.shown.empty());
    }

    void teachAsksAndSavesTheFoundPoseAsTheReference() {
        // 0.0625 and 0.5625 are exact in binary, so in thousandths they fall exactly on a half:
        // 62.5 is stored as 62 and 562.5 as 562. The fields show 0.063 and 0.563, so they follow
        // the pose and not the rounded record.
        sim->world_scene = {0.0625f, 1.5f, 0.5625f, 1.0f, 90.0f, 0.0f};
        open();
        // No: the pose is shown, the reference stays.
        op.expect("Value changed.\rSave?", 2);
        click("SSCommand5");
        // The camera has been taught even though the answer was No; the answer decides only about
        // the reference.
        QCOMPARE(sim->teach_count, 1);
        QCOMPARE(op.shown.back().caption, std::string("Attention"));
        QCOMPARE(op.shown.back().style, 2);
        QCOMPARE(box("Text1")->text(), QString("X: 0.063"));
        QCOMPARE(box("Text7(0)")->text(), QString("X: 0.250"));
        QCOMPARE(link().reference_pose[0], 0.25f);
        QVERIFY(log_entries().empty());

        // Yes: the reference, its records and the package file, and the event.
        op.expect("Value changed.\rSave?", 1);
        click("SSCommand5");
        QCOMPARE(sim->teach_count, 2);
        QCOMPARE(texts({"Text7(0)", "Text7(1)", "Text7(2)"}),
                 (std::vector<QString>{"X: 0.063", "Y: 1.500", "A: 0.563"}));
        QCOMPARE(in_package_file(rec::vision_ref_x), std::optional<long>(62));
        QCOMPARE(in_package_file(rec::vision_ref_y), std::optional<long>(1500));
        QCOMPARE(in_package_file(rec::vision_ref_angle), std::optional<long>(562));
        QCOMPARE(log_entries(), (Lines{"File saved: VIS.txt | OK", "VISION SYSTEM:&Teach | OK"}));
    }

    void inspectionShowsTheVerdictAndKeepsTheLastOffsetsOnAFail() {
        open();
        // Offsets are world pose minus reference. X: 0.3125 - 0.25 = 0.0625, or 62.5 thousandths,
        // cut to 62. Y: -0.4921875 + 0.5 = 0.0078125, cut from 7.8 to 7. For the angle, 91.5 - 1.5
        // = 90 gives 250. The last case mirrors this with -7.8 cut to -7 and -90 giving -250.
        struct Case {
            std::array<float, 3> world;
            float score;
            std::vector<QString> shown;
        } cases[] = {
            {{0.3125f, -0.4921875f, 91.5f}, 95.0f, {"PASS", "X=62", "Y=7", "A=250"}},
            {{0.3125f, -0.4921875f, 91.5f}, 80.0f, {"FAIL", "X=62", "Y=7", "A=250"}},        // not above the limit
            {{0.2421875f, -0.5078125f, -88.5f}, 81.0f, {"PASS", "X=-7", "Y=-7", "A=-250"}},  // cut toward zero
        };
        for (const Case& c : cases) {
            sim->world_scene = {c.world[0], c.world[1], c.world[2], 1.0f, c.score, 0.0f};
            // The score goes into both scenes so that the world and pixel poses agree on it.
            sim->pixel_scene[4] = c.score;
            click("SSCommand9");
            QCOMPARE(texts({"Text6(0)", "Text6(1)", "Text6(2)", "Text6(3)"}), c.shown);
            // The pose fields show the find the inspection made.
            QCOMPARE(box("Text4")->text(),
                     QString::fromStdString("V: " + std::to_string(static_cast<int>(c.score)) + ".000"));
        }
        QVERIFY(op.shown.empty());
        save_screenshot("FVision-inspection");
    }

    void inSimulationNothingReachesTheCameraAndTheOldPosesAreJudged() {
        // Set before the window opens, since otherwise the first paint would already place and
        // refresh the display through the library.
        m->core.hardware_simulation = VB_TRUE;
        // With the camera out of play the poses are put straight into the link. The score of 99 is
        // above the limit of 80 and passes, and 0.375 - 0.25 gives X=125.
        link().world_pose = {0.375f, -0.5f, 1.5f, 1.0f, 99.0f, 0.0f};
        link().pixel_pose = link().world_pose;
        open();
        click("SSCommand6");
        // The question comes in simulation too. No keeps the reference at 0.25, which the X=125
        // below depends on.
        op.expect("Value changed.\rSave?", 2);
        click("SSCommand5");
        click("SSCommand9");
        QCOMPARE(texts({"Text6(0)", "Text6(1)", "Text6(2)", "Text6(3)"}),
                 (std::vector<QString>{"PASS", "X=125", "Y=0", "A=0"}));
        QCOMPARE(box("Text1")->text(), QString("X: 0.375"));
        QCOMPARE(sim->teach_count, 0);
        // Only the window's own format calls reach the library.
        QCOMPARE(sim->calls, (Lines{"AcuSetFormat(objMan.display, 0)"}));
    }

    void theLightSwitchHelpAndExit() {
        open();
        click("SSRibbon1");
        QVERIFY(!board->line_high(94));
        QCOMPARE(button("SSRibbon1")->text(), QString("ON"));
        click("SSRibbon1");
        QVERIFY(board->line_high(94));
        // A close request from outside is refused; the window goes away only through its exit
        // button, below.
        w->close();  // no control box
        QVERIFY(w->isVisible());
        click("SSCommand3");
        QCOMPARE(m->ContextIDs.recorder.calls.back().data, int32_t{130});
        sim->calls.clear();
        click("SSCommand1");
        QVERIFY(!w->isVisible());
        // Leaving gives the display format 2, where opening had set 0, and this is the last call
        // to the library.
        QCOMPARE(sim->calls.back(), std::string("AcuSetFormat(objMan.display, 2)"));
        QCOMPARE(sim->display_format, 2);
        QVERIFY(!m->ContextIDs.recorder.open);
    }

    // The teach waits for the camera, letting the window's messages in; find and inspection
    // let none in. Every control clicked meanwhile: there is none to click, nothing is saved
    // but the taught reference, and the window works after it.
    void whileTheTeachRunsNothingElseOfTheWindowActs() {
        sim->world_scene = {0.0625f, 1.5f, 0.5625f, 1.0f, 90.0f, 0.0f};
        open();
        op.expect("Value changed.\rSave?", 1);
        // Differs from the text expected at the end, so the test fails if the callback never ran
        // or did not find the window busy.
        QString reached = "not inside";
        // Scheduled before the click, because the click returns only when the teach is over.
        at(50, [&] {
            if (!w->logic().busy) return;
            reached = every_control::click_each_and_try_to_close(w.get());
        });
        click("SSCommand5");
        stop_later();
        QVERIFY(w->isVisible());
        QCOMPARE(sim->teach_count, 1);
        QVERIFY(board->line_high(94));  // the light stays off
        QVERIFY(m->ContextIDs.recorder.calls.empty());
        QCOMPARE(in_package_file(rec::vision_ref_x), std::optional<long>(62));
        // The teach saves the package file, so this shows that the limit came through the clicks
        // unchanged.
        QCOMPARE(in_package_file(rec::vision_min_score), std::optional<long>(80));
        QCOMPARE(log_entries(), (Lines{"File saved: VIS.txt | OK", "VISION SYSTEM:&Teach | OK"}));
        QCOMPARE(reached, QString());

        // The window works again.
        QVERIFY(every_control::enabled().size() >= 6);
        sim->world_scene = {0.5f, -0.25f, 1.5f, 1.0f, 91.25f, 0.0f};
        click("SSCommand6");
        QCOMPARE(box("Text1")->text(), QString("X: 0.500"));
    }

    // Calls the window's methods directly instead of clicking, and in an order that matters: the
    // two exit_vision() calls behave differently because start_vision() lies between them.
    void theOperationsNoControlCalls() {
        open();
        sim->calls.clear();
        w->snapshot();
        // Only the first two calls are compared; what follows them, such as a repaint, is left
        // open.
        QCOMPARE(Lines(sim->calls.begin(), sim->calls.begin() + 2),
                 (Lines{"AcuAcquire(Search00.image, 1)", "AcuSave(Search00.proces, C:\\acuwin95\\test\\test.bmp)"}));
        // The DOS path is turned into the place where the machine really keeps the file.
        QVERIFY(std::filesystem::exists(m->paths.to_native("C:\\acuwin95\\test\\test.bmp")));
        QVERIFY(!get<QLabel>("Image1")->pixmap().isNull());
        save_screenshot("FVision-snapshot");

        w->load_project();
        QVERIFY(called("AcuLoadProject(c:\\acuWin95\\Test\\job1.prj)"));
        // The complete list is compared, so the snapshot before it left no event.
        QCOMPARE(log_entries(), (Lines{"VISION SYSTEM:job1.prj | loaded"}));

        w->exit_vision();  // the program was running before: no task of ours
        QVERIFY(sim->program_running());
        // The program is already running, so its task number 4100 is taken over. From then on
        // exit_vision() has a task to end, and the second call stops the program.
        w->start_vision();
        QCOMPARE(link().vision_running(), VB_TRUE);
        QCOMPARE(m->vision_task_id, 4100.0);
        w->exit_vision();
        QVERIFY(!sim->program_running());
        QVERIFY(op.shown.empty());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestFVision)
#include "test_FVision.moc"

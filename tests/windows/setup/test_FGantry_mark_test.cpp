#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <string>

#include "DemoDirectory.h"
#include "TopWindows.h"
#include "WindowRig.h"
#include "app/ProgramWindows.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "machine/Machine.h"
#include "motion_io/Cservor.h"
#include "platform/ProfileFile.h"
#include "run/RunState.h"
#include "setup/MarkTest.h"
#include "stations/CLabel_Pro_Automation.h"
#include "stations/CLaserLoader.h"
#include "windows/machine/Forvel.h"
#include "windows/machine/Fsystem.h"
#include "windows/setup/FGantry.h"
#include "windows/setup/Fsetup.h"

using top_windows::visible_top;
using top_windows::when_modal;

Q_DECLARE_METATYPE(std::string)

// The teach window's marking test on a fresh copy of the bundled program directory in hardware
// simulation, as an operator reaches it (the start window's Start, the set-up window's System,
// the service menu's Gantry, the marking tab, its test button), with marking on in the package
// and each marking station: the marker shuttle under a serial laser or a digital labeller, and
// the label station on the deck. Every click goes through the window system; the machine's clock
// is virtual, so the test's times are the machine's, not the computer's.
class TestFGantryMarkTest : public QObject, WindowRig<Forvel> {
    Q_OBJECT

    FGantry* g = nullptr;

    static void click(QWidget* c) {
        QWidget* top = c->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, c->mapTo(top, c->rect().center()));
    }
    void click(const QString& name) {
        auto* c = g->findChild<QWidget*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        click(c);
    }
    void click_tab(int index) {
        QTabBar* bar = g->findChild<QTabWidget*>("SSTab1")->tabBar();
        QWidget* top = bar->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, bar->mapTo(top, bar->tabRect(index).center()));
    }

    // The teach window opened as the program opens it; body runs in it, and Exit closes it after.
    void in_teach_window(const std::function<void()>& body) {
        open();
        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);  // Start
        Fsetup* setup = nullptr;
        QTRY_VERIFY((setup = visible_top<Fsetup>()) != nullptr);
        QObject watch;
        bool ran = false;
        when_modal<Fsystem>(&watch, [&](Fsystem* menu) {
            when_modal<FGantry>(&watch, [&](FGantry* teach) {
                g = teach;
                body();
                ran = true;
                QTest::mouseClick(teach->findChild<QPushButton*>("SSCommand1(0)"), Qt::LeftButton);
                g = nullptr;
            });
            QTest::mouseClick(menu->findChild<QPushButton*>("SSCommand2"), Qt::LeftButton);  // Gantry
            QTest::mouseClick(menu->findChild<QPushButton*>("SSCommand1(0)"), Qt::LeftButton);
        });
        QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(1)"), Qt::LeftButton);  // System
        QVERIFY(ran);
    }

    bool label_station() const { return m->settings.InkMarkerInstalled != 0; }
    // The test's chip: cup 2 of the shuttle, or the label station's place.
    int16_t chip_status() const {
        CArray* area = label_station() ? m->label_area.get() : m->shuttle_cups_area.get();
        return area ? area->Getstatus(label_station() ? 1 : 2) : int16_t{-1};
    }
    int16_t cycle_state() const {
        return label_station() ? m->run.label_station_cycle_state : m->run.shuttle_cycle_state;
    }
    // The station is at work on the chip: the shuttle marks it (the digital labeller has begun
    // its simulated label), the label station's lift lowers it.
    bool at_work() const {
        if (label_station()) return cycle_state() != number(LabelStationState::Idle);
        constexpr int16_t kSimulatedLabel = 21;
        const auto* labeller = m->shuttle->LaserSystem.get<CLabel_Pro_Automation>();
        return cycle_state() == number(ShuttleState::Marking) &&
               (!labeller || labeller->label_step() == kSimulatedLabel);
    }

    // Each station, with marking on in the package or as the bundled package has it (off).
    static void stations_data(bool marking = true) {
        QTest::addColumn<std::string>("marker");
        QTest::addColumn<bool>("label_station");
        QTest::addColumn<bool>("marking");
        QTest::newRow("marker shuttle under the serial laser") << std::string("LASERMARK") << false << marking;
        QTest::newRow("marker shuttle under the digital labeller") << std::string("PRO_AUTOMATION") << false << marking;
        QTest::newRow("label station") << std::string("ETMA") << true << marking;
    }

private slots:
    void init() {
        WindowRig::init([](const std::filesystem::path& to) {
            install_demo(to);
            QFETCH(std::string, marker);
            QFETCH(bool, label_station);
            QFETCH(bool, marking);
            const std::filesystem::path ini = to / "winorvel.ini";
            profile::write(ini, "Orvel", "MarkerSystem", marker);
            if (label_station) profile::write(ini, "Orvel", "InkMarkerInstalled", "TRUE");
            // Marking off: the job says so (the demo job asks for it) and the package has it off.
            if (!marking) {
                profile::write(to / "share" / "JOB" / "DEMO4711.ini", "Job", "UseMarker", "0");
                return;
            }
            // Marking on in the package: record 69.
            const std::filesystem::path package = to / "package" / "044PLCC.txt";
            std::string text = read_file(package);
            const size_t at = text.find("\n#69 ");
            QVERIFY(at != std::string::npos);
            text[text.find_first_not_of(' ', at + 4)] = '1';
            write_file(package, text);
        });
        clock.jump_to_deadlines = true;
        install_windows(*m);
    }
    void cleanup() {
        release_windows(*m);
        WindowRig::cleanup();
    }

    // The test runs one whole cycle of the station on its chip and ends with it: the chip is
    // marked (or labelled) while it runs, nothing is told, and the station stands as the test
    // leaves it (the shuttle's cup 2 at its get-chip position with its vacuum off, the label
    // station's vacuum off) with the test's chip gone from the deck. Before, the set-up window
    // switched marking off for the order the start had restored, whose job had not said so,
    // the station never took the chip up and the test ended after two minutes with "did not
    // finish its cycle".
    void theTestRunsTheStationsCycleToItsEnd_data() { stations_data(); }
    void theTestRunsTheStationsCycleToItsEnd() {
        in_teach_window([&] {
            bool marked = false;
            every(1, [&] {
                marked = marked || chip_status() == PASS;
                return false;
            });
            const int32_t start = clock.tick();
            click_tab(2);
            click("SSCommand41");
            stop_later();
            const int32_t took = Clock::elapsed(start, clock.tick());
            QVERIFY(!g->logic().AutoFuncRunning);
            QVERIFY2(marked, "the station never marked the test's chip");
            QCOMPARE(m->Mrunning.station.station_cycle_done, VB_TRUE);
            QCOMPARE(cycle_state(), int16_t{0});
            QCOMPARE(chip_status(), int16_t{EMPTY});
            // The cycle ended it, not the test's limit.
            QVERIFY2(took < MarkTest::kLimitMs / 4, qPrintable(QString("%1 ms").arg(took)));
            QVERIFY(!g->logic().SSRibbon6.pressed);  // the station's vacuum
            if (!label_station()) QVERIFY(m->shuttle->IsAtCup2GetChipPosition());
        });
    }

    // Exit pressed while the station works on the chip ends the test at the next look at the
    // cycle: the station takes no further step, the chip is not marked after the press, and the
    // test is over within the time of the station's way back. The station is at rest again as
    // the test found it, so the test pressed once more runs a whole cycle, its marking from the
    // start. Before, the moment
    // never came (the station never took the chip up), and a cycle left part-way stayed so.
    void exitDuringTheCycleEndsItWithinAStep_data() { stations_data(); }
    void exitDuringTheCycleEndsItWithinAStep() {
        in_teach_window([&] {
            bool pressed = false, marked_after = false;
            int16_t state = -1;
            int steps_after = 0;
            int32_t pressed_at = 0;
            every(1, [&] {
                if (!g->logic().AutoFuncRunning) return false;
                if (!pressed) {
                    if (!at_work()) return false;
                    pressed = true;
                    state = cycle_state();
                    pressed_at = clock.tick();
                    click("SSCommand1(0)");  // Exit
                    return false;
                }
                marked_after = marked_after || chip_status() == PASS;
                if (cycle_state() != state) {
                    ++steps_after;
                    state = cycle_state();
                }
                return false;
            });
            click_tab(2);
            click("SSCommand41");
            stop_later();
            QVERIFY2(pressed, "the station never worked on the chip");
            const int32_t took = Clock::elapsed(pressed_at, clock.tick());
            QVERIFY(!g->logic().AutoFuncRunning);
            QVERIFY2(!marked_after, "the chip was marked after Exit");
            QVERIFY2(steps_after <= 1, qPrintable(QString("%1 steps after Exit").arg(steps_after)));
            // The shuttle's way back from its mark position takes 1.7 s here.
            QVERIFY2(took < 3000, qPrintable(QString("%1 ms after Exit").arg(took)));
            QCOMPARE(chip_status(), int16_t{EMPTY});
            QCOMPARE(cycle_state(), int16_t{0});
            QCOMPARE(m->run.label_apply_state, int16_t{0});
            QVERIFY(!g->logic().SSRibbon6.pressed);

            // The marking begins afresh: the chip is under the marker for a whole marking (the
            // digital labeller's simulated label), not for what the one left by Exit had still to go.
            bool marked = false;
            int32_t under_marker = 0;
            every(1, [&] {
                if (!marked && !label_station() && cycle_state() == number(ShuttleState::Marking)) ++under_marker;
                marked = marked || chip_status() == PASS;
                return false;
            });
            click("SSCommand41");
            stop_later();
            QVERIFY2(marked, "the test pressed again never marked its chip");
            if (auto* labeller = label_station() ? nullptr : m->shuttle->LaserSystem.get<CLabel_Pro_Automation>())
                QVERIFY2(under_marker >= labeller->simulated_time(), qPrintable(QString("%1 ms").arg(under_marker)));
            QCOMPARE(m->Mrunning.station.station_cycle_done, VB_TRUE);
            QCOMPARE(cycle_state(), int16_t{0});
        });
    }

    // With marking off the station's cycle never takes the chip up: the test says so before
    // anything moves (neither the gantry nor the shuttle), and does not start. Before, the
    // gantry parked, the shuttle carried its cup, and after two minutes "did not finish its
    // cycle".
    void withMarkingOffTheTestTellsWhyBeforeItMoves_data() { stations_data(false); }
    void withMarkingOffTheTestTellsWhyBeforeItMoves() {
        op.expect("Marking is off", 1);
        in_teach_window([&] {
            const double x = m->axis_x->Current_Position(), y = m->axis_y->Current_Position();
            const double shuttle = m->shuttle ? m->shuttle->LaserCurrentPosition() : 0;
            const int32_t start = clock.tick();
            click_tab(2);
            click("SSCommand41");
            QVERIFY(!g->logic().AutoFuncRunning);
            QCOMPARE(m->axis_x->Current_Position(), x);
            QCOMPARE(m->axis_y->Current_Position(), y);
            if (m->shuttle) QCOMPARE(m->shuttle->LaserCurrentPosition(), shuttle);
            QCOMPARE(cycle_state(), int16_t{0});
            QCOMPARE(chip_status(), int16_t{EMPTY});
            QVERIFY(Clock::elapsed(start, clock.tick()) < 1000);
        });
        QVERIFY(op.script.empty());
    }
};

QTEST_MAIN(TestFGantryMarkTest)
#include "test_FGantry_mark_test.moc"

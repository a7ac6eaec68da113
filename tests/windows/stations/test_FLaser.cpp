#include <QTabWidget>

#include <filesystem>
#include <memory>
#include <vector>

#include "EveryControl.h"
#include "ShuttleRecords.h"
#include "WindowRig.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "stations/CLaserLoader.h"
#include "windows/stations/FLaser.h"

// The marker service window over the shuttle in hardware simulation with the Synrad laser and
// English texts.
class TestFLaser : public QObject, WindowRig<FLaser> {
    Q_OBJECT

private slots:
    void init() {
        WindowRig::init();
        m->settings.LabelSensor = "NONE";
        m->settings.marker_system_code = 5;
        m->core.hardware_simulation = VB_TRUE;
        set_sample_shuttle_records(m->PackageTable);
        m->shuttle = std::make_unique<CLaserLoader>(*m);
        m->shuttle->SetMarkerType(5);
        std::filesystem::create_directories(dir() / "package");
        install_event_log(dir());
        m->CStdJob->set_Package("S.txt");
    }
    void cleanup() { WindowRig::cleanup(); }

    void loadsThePositionsAndTheMarkersControls() {
        open();
        QCOMPARE(w->windowTitle(), QString("Shuttle/Options"));
        QCOMPARE(box("Text3(0)")->text(), QString("2.500"));
        QCOMPARE(box("Text3(2)")->text(), QString("5.500"));
        QVERIFY(!button("SSCommand4")->isEnabled());
        QVERIFY(!get<QWidget>("Frame1")->isVisible());
        QVERIFY(m->service_windows.FLaser_FormIsActive != 0);
        save_screenshot("FLaser");
        FLaser::install(*m);
        QVERIFY(static_cast<bool>(m->service_windows.FLaser));
    }

    void goSelectsAPositionThatTheJogsThenChangeAndSaveStores() {
        open();
        QTest::mouseClick(button("Command1(1)"), Qt::LeftButton);
        QVERIFY(button("SSCommand4")->isEnabled());
        QTest::mouseClick(button("SSCommand8(1)"), Qt::LeftButton);  // +0.01
        QCOMPARE(box("Text3(1)")->text(), QString("4.010"));
        op.expect("Previous Values", 1);
        QTest::mouseClick(button("SSCommand5"), Qt::LeftButton);
        QCOMPARE(m->PackageTable[rec::shuttle_cup1_mark], 4010);
        save_screenshot("FLaser_cup1_mark");
        QTest::mouseClick(button("SSCommand1"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(m->service_windows.FLaser_FormIsActive, VB_FALSE);
    }

    // Cup 1's mark typed into the window and saved, answering Yes: a position beyond the
    // shuttle's travel (-0.2 to 12 in) is told, held, shown as held, and the distance between
    // the cups and cup 1's get-chip place come from it as held.
    void saveHoldsATypedMarkAndShowsWhatIsHeld_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");  // empty: nothing
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("distance");  // record 235
        QTest::addColumn<int>("cup1_get");  // record 236
        QTest::newRow("far beyond") << "99999"
                                    << "Upper Limit #247"
                                    << "12.000" << 65000 << 9000;
        QTest::newRow("beyond what the distance's record holds") << "300000"
                                                                 << "Upper Limit #247"
                                                                 << "12.000" << 65000 << 9000;
        QTest::newRow("below") << "-99999"
                               << "Lower Limit #247"
                               << "-0.200" << 57000 << 8200;
        QTest::newRow("within") << "2"
                                << ""
                                << "2" << 35000 << 6000;
    }
    void saveHoldsATypedMarkAndShowsWhatIsHeld() {
        QFETCH(QString, typed);
        QFETCH(QString, told);
        QFETCH(QString, shown);
        QFETCH(int, distance);
        QFETCH(int, cup1_get);
        open();
        type("Text3(1)", typed);
        op.expect("Previous Values", 1);
        if (!told.isEmpty()) op.expect(told.toStdString(), 1);
        click("SSCommand5");
        QCOMPARE(box("Text3(1)")->text(), shown);
        QCOMPARE(m->PackageTable[rec::shuttle_cup_distance], distance);
        QCOMPARE(m->PackageTable[rec::shuttle_cup1_get_chip], cup1_get);
        QCOMPARE(m->shuttle->Cup1_MarkPosition(), m->PackageTable[rec::shuttle_cup1_mark] / 1000.0);
        QVERIFY(std::filesystem::exists(dir() / "package" / "S.txt"));
    }

    // Each function of the window that lets window messages in, on the simulated card and
    // board, with every control of the window clicked while it runs: there is none to click,
    // nothing is saved, switched or taught but by the function, and the window works after it.
    // (A jog lets none in.)
    void whileAFunctionRunsNothingElseOfTheWindowActs_data() {
        QTest::addColumn<QString>("first");  // clicked before, to enable the function
        QTest::addColumn<QString>("start");
        QTest::newRow("home") << ""
                              << "SSCommand2";
        QTest::newRow("go") << ""
                            << "Command1(1)";
        QTest::newRow("cycle") << ""
                               << "SSCommand6";
        QTest::newRow("marker test") << "Command1(1)"
                                     << "SSCommand4";
    }
    void whileAFunctionRunsNothingElseOfTheWindowActs() {
        QFETCH(QString, first);
        QFETCH(QString, start);
        m->core.hardware_simulation = VB_FALSE;
        with_board();
        with_card();
        board->set_input(16, true);  // the doors closed
        open();
        if (!first.isEmpty()) click(first);
        CLaserLoader& l = *m->shuttle;
        const std::vector<double> positions{l.Cup2_GetchipPosition(), l.Cup1_MarkPosition(), l.Cup2_MarkPosition(),
                                            l.Cup2_SendChipPosition()};
        const auto outputs = [this] {
            std::vector<bool> out;
            for (int16_t point : {53, 54, 55, 57}) out.push_back(board->line_high(point));
            return out;
        };
        const std::vector<bool> outputs_before = outputs();
        const int16_t selected = w->logic().selected_position;
        QString reached = "not inside";
        at(50, [&] {
            if (!w->logic().busy()) return;
            reached = every_control::click_each_and_try_to_close(w.get());
        });
        click(start);
        stop_later();
        QVERIFY(w->isVisible());
        QVERIFY(m->service_windows.FLaser_FormIsActive != 0);
        QCOMPARE((std::vector<double>{l.Cup2_GetchipPosition(), l.Cup1_MarkPosition(), l.Cup2_MarkPosition(),
                                      l.Cup2_SendChipPosition()}),
                 positions);
        QCOMPARE(outputs(), outputs_before);
        QVERIFY(!std::filesystem::exists(dir() / "package" / "S.txt"));
        QVERIFY(m->ContextIDs.recorder.calls.empty());
        if (start != "SSCommand6" && !start.startsWith("Command1")) QCOMPARE(w->logic().selected_position, selected);
        QCOMPARE(reached, QString());

        // The window works again.
        QVERIFY(every_control::enabled().size() > 20);
        click("Command1(2)");
        QCOMPARE(w->logic().selected_position, int16_t{2});
        QVERIFY(button("SSCommand4")->isEnabled());
        click("SSRibbon7");
        QVERIFY(!board->line_high(54));
    }

    // The digital-I/O labeller's page: Print/Apply shows the labeller's two signals on their
    // lamps while the (simulated) label is made.
    void printApplyLightsTheSignalLamps() {
        m->settings.marker_system_code = 8;
        m->shuttle->SetMarkerType(8);
        open();
        const auto shown = [this](int n) { return !get<QLabel>(QString("Shape%1").arg(n))->isHidden(); };
        QVERIFY(!shown(1) && shown(2) && !shown(3) && shown(4));
        bool print_apply_seen = false, busy_seen = false;
        every(20, [&] {
            print_apply_seen = print_apply_seen || (shown(1) && !shown(2));
            busy_seen = busy_seen || (shown(3) && !shown(4));
            return false;
        });
        click("Command2");
        stop_later();
        QVERIFY(print_apply_seen);
        QVERIFY(busy_seen);
        QVERIFY(!shown(1) && shown(2) && !shown(3) && shown(4));
    }
};

QTEST_MAIN(TestFLaser)
#include "test_FLaser.moc"

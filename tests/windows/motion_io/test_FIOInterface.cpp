/*
 * Drives the I/O panel of the machine against a simulated board and checks both directions: what
 * the panel shows of the board, settings and package records, and what its controls do to them.
 * Tests put the machine into a state first and then call open(), because captions, layout and
 * switch positions are taken at load, while the sensor column fills in later from a timer. Time
 * passes only as far as a test lets it, through run_for() or through a panel function that waits.
 * Outputs are active low throughout: a line that is not high is switched on.
 */
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "EveryControl.h"
#include "ShuttleRecords.h"
#include "WindowRig.h"
#include "core/PackageRecords.h"
#include "windows/core/QtHelpEngine.h"
#include "jobs/CStdJob.h"
#include "windows/motion_io/FIOInterface.h"
#include "platform/SimulatedBoard.h"
#include "stations/CLaserLoader.h"

// QObject has to be the first base for moc, and the rig is a private base that brings the window
// w, the machine m, the clock and the event pump. Qt Test runs the private slots as tests, except
// init() and cleanup(), which it calls around each of them, and the _data() slot, which supplies
// rows.
class TestFIOInterface : public QObject, WindowRig<FIOInterface> {
    Q_OBJECT

    // Not hidden by the panel; a control on a tab that is not showing still counts.
    bool shown(const QString& name) { return !get<QWidget>(name)->isHidden(); }
    // item() gives null for a cell that was never filled, so this may be asked only for cells the
    // panel has given an item, even one with empty text.
    QString cell(int row, int column) { return w->Grid1->item(row, column)->text(); }
    // Press and release are apart so that a test can look at the board while a button is held;
    // click() would show only the state after letting go.
    void press(const QString& name) { QTest::mousePress(button(name), Qt::LeftButton); }
    void release(const QString& name) { QTest::mouseRelease(button(name), Qt::LeftButton); }
    // Processes events until at least ms have passed on the rig's clock, so that the panel's
    // timers come due inside the call. The time is measured from one start tick, so a long pass is
    // not counted short.
    void run_for(int32_t ms) {
        const int32_t start = clock.tick();
        while (Clock::elapsed(start, clock.tick()) < ms) pump.process_pending();
    }
    // The file a save of the package produces. init() makes the folder but not the file, so its
    // mere existence tells that something was saved.
    std::filesystem::path package() const { return dir() / "package" / "PANEL.TXT"; }

private slots:
    // Runs before each test and each data row. The rig must be set up first, since the lines after
    // it use its machine and its directory. Variant A is the default here; a test that needs B
    // sets it before open().
    void init() {
        WindowRig::init();
        m->settings.Orvel_MODE = 'A';
        with_board();
        m->CStdJob->set_Package("PANEL.TXT");
        std::filesystem::create_directories(dir() / "package");
        // Without the recursive option this copies the files directly inside the folder and leaves
        // out its subfolders. It throws when the source is missing.
        std::filesystem::copy(source_dir() / "demo" / "log", dir() / "log");
    }

    // Qt Test finds this slot by name in the test class itself, so the rig's own function needs
    // this forwarder. It runs after a failed test too.
    void cleanup() { WindowRig::cleanup(); }

    // One pass over a freshly opened panel. Everything up to open() is the state it has to pick
    // up; the values are chosen to differ from one another so that a mixed-up control shows.
    void opensWithItsCaptionsLayoutAndTheOutputsAsTheyRead() {
        // The index is the feeder's number: entry 2 takes away SSRibbon11 and its label, although
        // output 92 is on.
        m->settings.TubeFeederDisabled[2] = VB_TRUE;
        m->settings.marker_system_code = 0;  // M&R: the label settings are shown, no shuttle
        m->settings.LabelTimer = 1500;
        m->PackageTable.set(rec::tube_settle_time, 1250);
        m->PackageTable.set(rec::labels_in_loop, 6);
        m->PackageTable.set(rec::door_contacts, 1);
        m->Mquibo.io_bit(51, 0);  // cup vacuum on
        m->Mquibo.io_bit(91, 0);  // feeder 1 on
        m->Mquibo.io_bit(92, 0);  // feeder 2 on, but disabled: not read
        m->Mquibo.io_bit(64, 0);  // unloader clamp on, its frame hidden
        board->set_input(11, true);
        board->set_input(15, true);
        open();

        QCOMPARE(w->windowTitle(), QString("I/O INTERFACE"));
        QCOMPARE(w->size(), QSize(557, 370));
        QCOMPARE(w->pos(), QPoint(83, 135));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(w->SSFrame1->title(), QString("Sensors"));
        QCOMPARE(w->SSTab1->count(), 4);
        const char* tabs[] = {"Cup, Tubes", "Trays, Tape", "Lamps", "Label"};
        for (int i = 0; i < 4; ++i) QCOMPARE(w->SSTab1->tabText(i), QString(tabs[i]));
        QCOMPARE(w->SSCommand2->text(), QString("Apply &Label"));
        QCOMPARE(w->SSCommand1->text(), QString("E&xit"));
        QCOMPARE(w->SSCommand8->text(), QString("&Help"));
        QCOMPARE(w->SSCheck7->text(), QString("ignore SafetyContacts"));
        QCOMPARE(label("Label2(0)"), QString("Opener"));
        QCOMPARE(label("Label2(15)"), QString("Tape Advance"));
        QCOMPARE(label("Label1"), QString("Beeper"));
        QCOMPARE(label("Label3"), QString("Printed Labels in Loop"));
        QCOMPARE(label("Label7"), QString("cup 2"));

        // The grid: captions by the variant, sized in fifths, states after the first refresh.
        QCOMPARE(w->Grid1->rowCount(), 17);
        QCOMPARE(w->Grid1->columnCount(), 2);
        // A total of 210 in fifths of 42: four for the caption, 4 * 42 = 168, and one for the
        // state.
        QCOMPARE(w->Grid1->columnWidth(0), 168);
        QCOMPARE(w->Grid1->columnWidth(1), 42);
        QCOMPARE(w->Grid1->rowHeight(16), 20);
        QCOMPARE(cell(0, 0), QString("SMAC Vacuum"));
        QCOMPARE(cell(5, 0), QString("Tray 3 found"));
        // Rows 7 and 11 have no sensor with these settings. They keep an empty caption, and their
        // state must stay empty after the refresh as well.
        QCOMPARE(cell(7, 0), QString());
        QCOMPARE(cell(11, 0), QString());
        QCOMPARE(cell(1, 1), QString());
        // The state column is blank until the refresh timer has run, and 301 ms is enough for
        // that. In these first rows, row r shows input 10 + r: input 11 turns row 1 On, input 15
        // turns row 5 On, and input 10, not set, leaves row 0 Off.
        run_for(301);
        QCOMPARE(cell(0, 1), QString("Off"));
        QCOMPARE(cell(1, 1), QString("On"));
        QCOMPARE(cell(5, 1), QString("On"));
        QCOMPARE(cell(7, 1), QString());
        QCOMPARE(cell(16, 1), QString());

        // Switches: variant A has no tray loader frames; disabled feeders are gone.
        QVERIFY(!shown("SSFrame6"));
        QVERIFY(!shown("SSFrame4"));
        QVERIFY(shown("SSRibbon21"));
        QVERIFY(button("SSRibbon1")->isChecked());
        QVERIFY(!button("SSRibbon6")->isChecked());
        QVERIFY(button("SSRibbon10")->isChecked());
        QVERIFY(!shown("SSRibbon11"));
        QVERIFY(!button("SSRibbon11")->isEnabled());
        QVERIFY(!shown("Label2(10)"));
        QVERIFY(!button("SSRibbon11")->isChecked());
        QVERIFY(button("SSRibbon7")->isChecked());  // read whether or not its frame is shown
        QVERIFY(!shown("SSRibbon27"));

        // Settings.
        QVERIFY(shown("Slider1"));
        // The slider counts tenths of a second and the rest is cut off: 1250 ms gives 12, shown as
        // 1.2sec. Writing that position back would turn the record into 1200, which the check on
        // the record below rules out.
        QCOMPARE(w->Slider1->value(), 12);
        QCOMPARE(w->Slider1->toolTip(), QString("1.2sec."));
        QCOMPARE(m->PackageTable[rec::tube_settle_time], 1250);  // opening the panel changes nothing
        QCOMPARE(w->Slider2->value(), 15);
        QCOMPARE(w->Text1->text(), QString("6"));
        // The box is the reverse of the record: door_contacts 1 means the contacts are heeded, so
        // it is not ticked. It is disabled here, where service_mode is not set.
        QVERIFY(!w->SSCheck7->isChecked());
        QVERIFY(!w->SSCheck7->isEnabled());
        QVERIFY(!std::filesystem::exists(package()));  // filling the field writes nothing

        QCOMPARE(m->ContextIDs.help_owner, QtHelpEngine::handle_of(w.get()));
        click("SSCommand8");
        QCOMPARE(m->ContextIDs.recorder.calls.back().data, 140);
        save_screenshot("FIOInterface");
        w->SSTab1->setCurrentIndex(3);
        save_screenshot("FIOInterface_marker_tab");
    }

    // Three kinds of button are told apart: those that toggle with each click, the lamp colours
    // that exclude one another, and those that act only while held.
    void switchesLampsAndLightsActOnTheBoard() {
        open();
        w->SSTab1->setCurrentIndex(0);
        click("SSRibbon6");
        QVERIFY(button("SSRibbon6")->isChecked());
        QVERIFY(!board->line_high(50));
        click("SSRibbon6");
        QVERIFY(board->line_high(50));
        click("SSRibbon20");
        QVERIFY(!board->line_high(95));

        // The tower lamp keeps one of its three colours down; Lamps OFF only while held.
        w->SSTab1->setCurrentIndex(2);
        // One digit per lamp button in the order red, green, yellow, off, so "0100" means that
        // green alone is down. Comparing the whole string also catches a second button left down.
        auto down = [this] {
            QString s;
            for (const char* n : {"SSRibbon3", "SSRibbon4", "SSRibbon5", "SSRibbon18"})
                s += button(n)->isChecked() ? '1' : '0';
            return s;
        };
        click("SSRibbon3");
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Red);
        QCOMPARE(down(), QString("1000"));
        click("SSRibbon4");
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Green);
        QCOMPARE(down(), QString("0100"));
        click("SSRibbon4");
        QCOMPARE(down(), QString("0100"));  // a second press leaves it down
        click("SSRibbon5");
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Yellow);
        // Holding Lamps OFF also lifts the colour that was down. Letting go does not bring it
        // back, so the string ends as "0000".
        press("SSRibbon18");
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Off);
        QCOMPARE(down(), QString("0001"));
        release("SSRibbon18");
        QCOMPARE(down(), QString("0000"));

        press("SSRibbon26");
        QVERIFY(board->blue_lamp());
        QVERIFY(button("SSRibbon26")->isChecked());
        release("SSRibbon26");
        QVERIFY(!board->blue_lamp());
        QVERIFY(!button("SSRibbon26")->isChecked());

        save_screenshot("FIOInterface_lamps");
        click("SSRibbon9");
        QVERIFY(!board->line_high(90));
        click("SSRibbon9");
        QVERIFY(board->line_high(90));
        click("SSRibbon19");
        QVERIFY(!board->line_high(94));
        click("SSRibbon19");
        QVERIFY(board->line_high(94));

        w->SSTab1->setCurrentIndex(1);
        // Works only while held: the line is low between press and release, and the button does
        // not stay down.
        press("SSRibbon21");
        QVERIFY(!board->line_high(77));
        QVERIFY(button("SSRibbon21")->isChecked());
        release("SSRibbon21");
        QVERIFY(board->line_high(77));
        QVERIFY(!button("SSRibbon21")->isChecked());
    }

    // The two outputs are switched on before open(), as the switches take their position at load.
    // Against variant A, row 5 loses its tray caption and both loader frames appear; marker system
    // 5 fills the rows from 11 on and hides the label timer and the loop count.
    void variantBWithTheLabelStationShowsItsRowsAndLoaderFrames() {
        m->settings.Orvel_MODE = 'B';
        m->settings.InkMarkerInstalled = VB_TRUE;
        m->settings.marker_system_code = 5;
        m->Mquibo.io_bit(71, 0);
        m->Mquibo.io_bit(70, 0);
        open();
        QCOMPARE(w->SSTab1->tabText(3), QString("Laser"));
        QCOMPARE(w->SSCommand2->text(), QString("Laser &Mark"));
        QVERIFY(shown("SSFrame6"));
        QVERIFY(shown("SSFrame4"));
        QCOMPARE(w->SSFrame6->title(), QString("Tray Loader"));
        QCOMPARE(cell(5, 0), QString());
        QCOMPARE(cell(10, 0), QString("Tray Transfer Pos. 2"));
        QCOMPARE(cell(11, 0), QString("Labeler UP"));
        QCOMPARE(cell(15, 0), QString("Labeling DONE"));
        QVERIFY(!shown("Slider2"));
        QVERIFY(!shown("Text1"));
        // The label station's switches: vacuum read at load, the first column not.
        QVERIFY(button("SSRibbon23")->isChecked());
        QVERIFY(!button("SSRibbon22")->isChecked());
        QVERIFY(!shown("SSRibbon25"));
        w->SSTab1->setCurrentIndex(3);
        click("SSRibbon24");
        QVERIFY(!board->line_high(72));
        w->SSTab1->setCurrentIndex(1);
        save_screenshot("FIOInterface_variant_B");
    }

    // Marker system 6 gives rows 11 to 15 to the shuttle and shows the extra cup 1 controls that
    // stay hidden with system 5.
    void shuttleRowsServeBothCups() {
        m->settings.marker_system_code = 6;
        m->Mquibo.io_bit(53, 0);
        m->Mquibo.io_bit(57, 0);
        board->set_input(42, true);
        open();
        QCOMPARE(cell(11, 0), QString("Shuttle Cup1 Vacuum"));
        QCOMPARE(cell(15, 0), QString("Laser Shutter closed"));
        run_for(301);
        QCOMPARE(cell(13, 1), QString("Off"));  // the ready line is low
        // This row shows a number instead of On or Off.
        QCOMPARE(cell(14, 1), QString("1"));
        for (const char* cup1 : {"SSRibbon27", "SSRibbon25", "SSRibbon28", "Label8"}) QVERIFY(shown(cup1));
        QVERIFY(button("SSRibbon25")->isChecked());
        QVERIFY(button("SSRibbon24")->isChecked());
        QVERIFY(!button("SSRibbon23")->isChecked());
        QVERIFY(!button("SSRibbon27")->isChecked());
        w->SSTab1->setCurrentIndex(3);
        click("SSRibbon28");
        QVERIFY(!board->line_high(55));
        click("SSRibbon27");  // the shuttle is not made yet: nothing moves, nothing breaks
        QVERIFY(button("SSRibbon27")->isChecked());
        save_screenshot("FIOInterface_shuttle");
    }

    // Follows each setting to its place: the package table in memory, the settings file or the
    // package file. service_mode is set because the safety contacts box is clicked at the end.
    void settingsAreWrittenWhereTheyBelong() {
        m->settings.service_mode = VB_TRUE;
        m->settings.marker_system_code = 0;
        m->PackageTable.set(rec::door_contacts, 1);
        // The stored 2500 differs from anything the slider is set to below, so an early write
        // would change the file and be noticed.
        write_file(dir() / "winorvel.ini", "[Orvel]\r\nLabelTimer=2500\r\n");
        open();
        w->activateWindow();
        // Qt gives the keyboard focus to a control only in the active window, so this wait has to
        // come before setFocus().
        QVERIFY(QTest::qWaitForWindowActive(w.get()));

        // Pick-up delay: moves store whole tenths at once, in memory.
        w->SSTab1->setCurrentIndex(0);
        w->Slider1->setFocus();
        // One step from 0 to 1, stored as 1 * 100 ms.
        QTest::keyClick(w->Slider1, Qt::Key_Right);
        QCOMPARE(m->PackageTable[rec::tube_settle_time], 100);
        QCOMPARE(m->core.pickup_delay, 100);
        w->Slider1->setValue(33);
        QCOMPARE(m->PackageTable[rec::tube_settle_time], 3300);
        QTest::mouseMove(w->Slider1);
        QCOMPARE(w->Slider1->toolTip(), QString("3.3sec."));

        // Label time: in memory on every move, into the settings file as the mouse lets go.
        w->SSTab1->setCurrentIndex(3);
        w->Slider2->setValue(4);
        QCOMPARE(m->settings.LabelTimer, int16_t(400));
        QCOMPARE(read_file(dir() / "winorvel.ini"), std::string("[Orvel]\r\nLabelTimer=2500\r\n"));
        QTest::mouseClick(w->Slider2, Qt::LeftButton);
        // A click on the slider can itself move the handle, so the position is read afterwards and
        // the expected text built from it: a position of 7 would have to give LabelTimer=700.
        const int at_release = w->Slider2->value();
        QCOMPARE(m->settings.LabelTimer, int16_t(at_release * 100));
        QCOMPARE(read_file(dir() / "winorvel.ini"),
                 "[Orvel]\r\nLabelTimer=" + std::to_string(at_release * 100) + "\r\n");
        QCOMPARE(w->Slider2->toolTip(), QString::fromStdString(IoPanel::slider_tooltip(at_release)));

        // Labels in loop: each keystroke stores the number and saves the package.
        w->Text1->selectAll();
        // The typed text replaces the selected content, and the trailing letter must not spoil the
        // number: 12 is stored.
        QTest::keyClicks(w->Text1, "12x");
        QCOMPARE(m->PackageTable[rec::labels_in_loop], 12);
        QVERIFY(std::filesystem::exists(package()));

        // Ignoring the safety contacts needs the warning first, in memory only.
        op.expect("Safety Contacts should never be ignored !!!", 1);
        QTest::mouseClick(w->SSCheck7, Qt::LeftButton);
        QCOMPARE(m->PackageTable[rec::door_contacts], 0);
        // Heeding the contacts again asks nothing. Of the three clicks only the first and third
        // bring the warning, hence two messages in the end.
        QTest::mouseClick(w->SSCheck7, Qt::LeftButton);
        QCOMPARE(m->PackageTable[rec::door_contacts], 1);
        op.expect("Safety Contacts should never be ignored !!!", 1);
        QTest::mouseClick(w->SSCheck7, Qt::LeftButton);
        QCOMPARE(m->PackageTable[rec::door_contacts], 0);
        QCOMPARE(op.shown.size(), size_t(2));
    }

    void testPulseRunsWhileTheGridGoesOnRefreshing() {
        m->settings.marker_system_code = 0;
        open();
        QCOMPARE(w->SSTab1->tabText(3), QString("Label"));
        QCOMPARE(w->SSCommand2->text(), QString("Apply &Label"));
        w->SSTab1->setCurrentIndex(3);
        // Stops short of the first refresh, as the blank cell below confirms. The pulse adds at
        // least 250 ms, so the clock reaches 400 ms or more and the refresh comes due while the
        // pulse is still waiting.
        run_for(150);
        board->set_input(10, true);
        const int32_t before = clock.tick();
        QCOMPARE(cell(0, 1), QString());
        click("SSCommand2");
        QVERIFY(Clock::elapsed(before, clock.tick()) >= 250);
        QVERIFY(board->line_high(76));
        QCOMPARE(cell(0, 1), QString("On"));  // refreshed during the pulse
    }

    // The test pulse and a shuttle move wait, letting window messages in. Every control of
    // the panel clicked meanwhile: there is none to click, nothing is saved, set or switched
    // but by the function, and the panel works after it.
    void whileAFunctionWaitsNothingElseOfThePanelActs_data() {
        QTest::addColumn<int>("marker_system");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("output");  // the function's own (the pulse, the servo power), not compared
        QTest::newRow("test pulse") << 0 << "SSCommand2" << 76;
        QTest::newRow("shuttle move") << 5 << "SSRibbon22" << 56;
    }
    // Runs once per data row. The click on the start button returns only when the function has
    // ended; the clicks on all other controls happen inside it, from the callback set for 50 ms.
    void whileAFunctionWaitsNothingElseOfThePanelActs() {
        QFETCH(int, marker_system);
        QFETCH(QString, start);
        QFETCH(int, output);
        m->settings.marker_system_code = marker_system;
        // Known values in memory, so that a stray slider move or keystroke during the wait would
        // show in the checks after it.
        m->PackageTable.set(rec::tube_settle_time, 700);
        m->PackageTable.set(rec::labels_in_loop, 6);
        with_card();
        board->set_input(16, true);  // the doors closed
        set_sample_shuttle_records(m->PackageTable);
        m->shuttle = std::make_unique<CLaserLoader>(*m);
        m->shuttle->SetMarkerType(static_cast<int16_t>(marker_system));
        open();
        w->SSTab1->setCurrentIndex(3);
        // Lists the outputs from 10 to 99 that are on, apart from the function's own: with only 51
        // low the result is "51". Comparing two such lists names the output that was switched.
        const auto outputs = [this, output] {
            QStringList on;
            for (int16_t point = 10; point < 100; ++point)
                if (point != output && !board->line_high(point)) on << QString::number(point);
            return on.join(' ');
        };
        const QString before = outputs();
        const int16_t lamp = m->core.lamp_state;
        const int16_t label_time = m->settings.LabelTimer;
        // Stays as it is if the callback never finds the panel busy, so the last comparison fails
        // instead of passing without a single click having been tried. An empty string means that
        // no control could be reached.
        QString reached = "not inside";
        at(50, [&] {
            if (!w->panel.busy()) return;
            reached = every_control::click_each_and_try_to_close(w.get());
        });
        click(start);
        stop_later();
        QVERIFY(w->isVisible());
        QCOMPARE(w->SSTab1->currentIndex(), 3);
        QVERIFY(!std::filesystem::exists(package()));
        QVERIFY(!std::filesystem::exists(dir() / "winorvel.ini"));
        QCOMPARE(m->PackageTable[rec::tube_settle_time], 700);
        QCOMPARE(m->PackageTable[rec::labels_in_loop], 6);
        QCOMPARE(m->settings.LabelTimer, label_time);
        QCOMPARE(m->core.lamp_state, lamp);
        QCOMPARE(outputs(), before);
        // The test for empty comes first because back() needs at least one call in the list.
        QVERIFY(m->ContextIDs.recorder.calls.empty() ||
                m->ContextIDs.recorder.calls.back().command != HelpEngine::HELP_CONTEXT);
        QCOMPARE(reached, QString());

        // The panel works again.
        for (QWidget* c : std::initializer_list<QWidget*>{w->SSCommand1, w->SSCommand8, w->SSCommand2, w->Text1})
            QVERIFY(c->isEnabled());
        w->SSTab1->setCurrentIndex(0);
        click("SSRibbon1");
        QVERIFY(!board->line_high(51));
    }

    // Leaving by Exit is what writes the package; no setting is changed here. System 99 also shows
    // the third caption of the label button, while the tab keeps its name.
    void exitWritesThePackageFileAndCloses() {
        m->PackageTable.set(rec::tube_settle_time, 700);
        m->settings.marker_system_code = 99;
        open();
        QCOMPARE(w->SSTab1->tabText(3), QString("Label"));
        QCOMPARE(w->SSCommand2->text(), QString("apply label"));  // neither a label system nor a laser
        w->close();
        QVERIFY(w->isVisible());  // no close box
        click("SSCommand1");
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(std::filesystem::exists(package()));
        QCOMPARE(m->ContextIDs.recorder.calls.back().command, HelpEngine::HELP_QUIT);
        // A timer still running would go on refreshing a closed panel.
        QVERIFY(!w->panel.Timer1.enabled());
    }
};

// The test class is declared in a .cpp file, so moc's output is included below it; without that
// the program does not link.
QTEST_MAIN(TestFIOInterface)
#include "test_FIOInterface.moc"

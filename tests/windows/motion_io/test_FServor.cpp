#include <QGroupBox>
#include <QToolButton>

#include <csignal>
#include <filesystem>

#include "TopWindows.h"
#include "EveryControl.h"
#include "GantryAxes.h"
#include "WindowRig.h"
#include "platform/TerminationSignals.h"
#include "windows/core/WindowEvents.h"
#include "windows/machine/ShutdownWatch.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/motion_io/FServor.h"

class TestFServor : public QObject, WindowRig<FServor> {
    Q_OBJECT

    void spin(int index, bool up) {
        auto* s = get<SpinButton>(QString("SpinButton1(%1)").arg(index));
        QTest::mouseClick(up ? s->up : s->down, Qt::LeftButton);
    }
    double card_inches(int16_t axis, double per_inch) { return card->actual(axis) / per_inch; }

private slots:
    void init() {
        WindowRig::init();
        with_board();
        with_card();
        board->set_input(11, true);  // the socket opener is up
        m->Mquibo.io_bit(56, 0);     // servo power on
        gantry_axes::create_all(*m);
        card->forget_calls();
    }
    void cleanup() { WindowRig::cleanup(); }

    void loadsWithZSelectedAndItsControlsInPlace() {
        open();
        QCOMPARE(w->windowTitle(), QString("Servo Motors"));
        QCOMPARE(w->size(), QSize(518, 390));
        QCOMPARE(w->pos(), QPoint(130, 95));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(get<QLabel>("Label4")->text(),
                 QString("CAUTION: Avoid colliding with the TrayLoader when moving the Gantry!"));
        const char* labels[] = {"X", "Y", "Z1", "R1"};
        for (int i = 0; i < 4; ++i) QCOMPARE(get<QLabel>(QString("Label3(%1)").arg(i))->text(), QString(labels[i]));
        QCOMPARE(get<QLabel>("Label1(1)")->text(), QString("Move to (inchs)"));
        QCOMPARE(get<QLabel>("Label1(0)")->text(), QString("Current Position:"));
        QCOMPARE(get<QLabel>("Label2(1)")->text(), QString("Power"));
        QCOMPARE(box("Text1")->parentWidget(), get<QGroupBox>("SSFrame1"));
        for (int i = 0; i < 8; ++i) QVERIFY(box(QString("Text6(%1)").arg(i)));

        QVERIFY(button("SSRibbon5")->isChecked());
        QCOMPARE(w->service.selected_servo, m->axis_z.get());
        QCOMPARE(w->service.selected_axis, int16_t{2});
        QCOMPARE(box("Text1")->text(), QString("0"));
        QVERIFY(button("SSRibbon2")->isChecked());  // the power reads on
        // Service mode is off: no moves, homing only.
        QVERIFY(!button("SSCommand6")->isEnabled());
        QVERIFY(!button("SSCommand7")->isEnabled());
        QVERIFY(button("SSCommand2")->isEnabled());
        // Every amplifier off, then Z prepared on the card.
        for (int16_t a = 0; a < 8; ++a)
            QCOMPARE(card->calls_of("set_amp_enable", a).at(0).args, std::vector<double>{0});
        QCOMPARE(card->commands_of(2).back(), std::string("set_home_action"));
        QCOMPARE(m->ContextIDs.help_owner, QtHelpEngine::handle_of(w.get()));

        // The timer shows the home input of Z and the limit input of X and Y.
        card->wiring(2) = {-1, 100, 1, {}, {}};  // Z stands on its sensor
        for (int i = 0; i < 150; ++i) pump.process_pending();
        QCOMPARE(box("Text5")->text(), QString("axis:2    Home Senser:1"));
        card->wiring(0).positive_limit_at = -10.0;
        click("SSRibbon3");
        QCOMPARE(w->service.selected_servo, m->axis_x.get());
        for (int i = 0; i < 150; ++i) pump.process_pending();
        QCOMPARE(box("Text5")->text(), QString("axis:0    Home Senser:1"));
        click("SSRibbon5");
        for (int i = 0; i < 150; ++i) pump.process_pending();
        QCOMPARE(box("Text5")->text(), QString("axis:2    Home Senser:1"));
        save_screenshot("FServor");
    }

    void homesZFirstThenTheOthersAndMovesOnTheSimulatedCard() {
        m->settings.service_mode = VB_TRUE;
        open();
        QVERIFY(button("SSCommand6")->isEnabled());

        // Y before Z is refused.
        click("SSRibbon4");
        op.expect("Please home Z1-Axis first!!", 1);
        click("SSCommand2");
        QCOMPARE(op.shown.size(), size_t{1});
        QCOMPARE(op.shown[0].caption, std::string("Attention"));
        QVERIFY(card->calls_of("v_move", 1).empty());

        click("SSRibbon5");
        click("SSCommand2");
        QCOMPARE(m->axis_z->Get_Homed(), int16_t{1});
        QCOMPARE(w->service.homed_here[2], int16_t{1});
        QCOMPARE(box("Text2")->text(), QString("0.0000"));
        QCOMPARE(box("Text6(0)")->text(), QString("ID_NONE"));
        QCOMPARE(box("Text6(3)")->text(), QString("position:  0"));

        click("SSRibbon4");
        click("SSCommand2");
        QCOMPARE(m->axis_y->Get_Homed(), int16_t{1});
        QCOMPARE(box("Text2")->text(), QString("0.5000"));
        QCOMPARE(card->actual(1), -4000.0);

        // Type a target, move there.
        box("Text1")->setText("3.25");
        QCOMPARE(w->service.move_target, 3.25);
        click("SSCommand6");
        QCOMPARE(m->axis_y->Current_Position(), 3.25);
        QCOMPARE(card_inches(1, -8000), 3.25);
        QCOMPARE(box("Text2")->text(), QString("3.25"));
        QCOMPARE(box("Text6(3)")->text(), QString("position:  -26000"));

        // Z by the spin buttons: 0 -> 0.1 -> 0.11 -> 0.109
        click("SSRibbon5");
        box("Text1")->setText("0");
        spin(2, true);
        spin(1, true);
        spin(0, false);
        QCOMPARE(box("Text1")->text(), QString("0.109"));
        click("SSCommand6");
        QCOMPARE(m->axis_z->Current_Position(), 0.109);
        save_screenshot("FServor-after-moves");
        QVERIFY(op.unexpected.empty());
    }

    void spinButtonsStepTheTargetFromItsLeadingNumber() {
        open();
        spin(0, false);
        QCOMPARE(box("Text1")->text(), QString("-0.001"));
        spin(3, true);
        QCOMPARE(box("Text1")->text(), QString("0.999"));
        box("Text1")->setText("2.5 in");
        QCOMPARE(w->service.move_target, 2.5);
        spin(2, false);
        QCOMPARE(box("Text1")->text(), QString("2.4"));
        box("Text1")->setText("abc");
        QCOMPARE(w->service.move_target, 0.0);
        spin(1, true);
        QCOMPARE(box("Text1")->text(), QString("0.01"));
    }

    void backAndForthRunsUntilStoppedAndNeedsTheAxisHomedHere() {
        m->settings.service_mode = VB_TRUE;
        open();
        // Not homed in this window: nothing.
        click("SSCommand7");
        QVERIFY(card->calls_of("start_move", 2).empty());

        click("SSCommand2");
        box("Text1")->setText("1");
        // Stop after a while: the pair under way ends first, at the start point.
        at(3000, [this] { click("SSCommand4"); });
        const int32_t start = clock.tick();
        click("SSCommand7");
        QVERIFY(Clock::elapsed(start, clock.tick()) >= 3000);
        const size_t moves = card->calls_of("start_move", 2).size();
        QVERIFY(moves >= 2);
        QCOMPARE(moves % 2, size_t{0});
        QCOMPARE(m->axis_z->Current_Position(), 0.0);
        QCOMPARE(box("Text1")->text(), QString("0.0000"));

        // Switching the power forgets every homing of this window.
        click("SSRibbon2");
        QVERIFY(board->line_high(56));
        click("SSRibbon2");
        QVERIFY(!board->line_high(56));
        card->forget_calls();
        box("Text1")->setText("1");
        click("SSCommand7");
        QVERIFY(card->calls_of("start_move", 2).empty());
    }

    void stopDuringHomingLeavesTheAxisNotHomed() {
        open();
        at(50, [this] { click("SSCommand4"); });
        click("SSCommand2");
        QCOMPARE(m->axis_z->Get_Homed(), int16_t{0});
        QCOMPARE(w->service.homed_here[2], int16_t{0});
        QCOMPARE(m->axis_z->P_H_Cycle(), int16_t{0});
    }

    void aShutdownAskedForEndsTheLoops() {
        m->settings.service_mode = VB_TRUE;
        open();
        click("SSCommand2");
        box("Text1")->setText("1");
        at(500, [this] { m->core.request_shut_down(VB_FALSE, VB_TRUE); });
        click("SSCommand7");
        QVERIFY(m->core.shutdown_request.pending);
        // Nothing moves any more.
        card->forget_calls();
        click("SSCommand6");
        QVERIFY(card->calls_of("start_move").empty());
    }

    void theMoveWaitEndsWhenTheAxisDoesNotFinishOrTheMachineGoesDown() {
        open();
        // A move the card carries out is waited for to its end.
        box("Text1")->setText("0.5");
        w->service.begin_move_and_wait();
        QCOMPARE(m->axis_z->Current_Position(), 0.5);
        QCOMPARE(card->calls_of("start_move", 2).back().args.at(0), 10000.0);
        QVERIFY(op.shown.empty());

        // A stalled axis is stopped after its completion time and the technician told.
        card->stall(2, true);
        box("Text1")->setText("1");
        op.expect("SMAC Cup1 Z: the move did not finish in time", 1);
        int32_t start = clock.tick();
        w->service.begin_move_and_wait();
        const int32_t waited = Clock::elapsed(start, clock.tick());
        QVERIFY2(waited > 4000 && waited < 5000, qPrintable(QString::number(waited)));
        QCOMPARE(op.shown.size(), size_t{1});
        QCOMPARE(op.shown[0].caption, std::string("**** Alarm ****"));
        QCOMPARE(card->axis_state(2), int16_t{MotionCard::E_STOP_EVENT});

        // A shutdown asked for meanwhile ends the wait at once.
        card->clear_status(2);
        box("Text1")->setText("0.25");
        at(100, [this] { m->core.request_shut_down(VB_FALSE, VB_TRUE); });
        start = clock.tick();
        w->service.begin_move_and_wait();
        QVERIFY(Clock::elapsed(start, clock.tick()) < 1000);
        QCOMPARE(op.shown.size(), size_t{1});
    }

    // Each of the window's loops, with every other control of the window clicked while it
    // runs: only Stop and Close are there to click, the loop ends as it would have, and the
    // window works after it.
    void whileALoopRunsOnlyStopAndCloseTakeClicks_data() {
        QTest::addColumn<QString>("loop");
        QTest::newRow("home") << "SSCommand2";
        QTest::newRow("move") << "SSCommand6";
        QTest::newRow("back and forth") << "SSCommand7";
    }
    void whileALoopRunsOnlyStopAndCloseTakeClicks() {
        QFETCH(QString, loop);
        m->settings.service_mode = VB_TRUE;
        open();
        click("SSCommand2");  // Z homed in this window
        box("Text1")->setText("1");
        const double target = loop == "SSCommand2" ? 0.0 : 1.0;
        bool inside = false;
        QString reached;
        at(20, [&] {
            inside = w->service.busy();
            reached =
                every_control::click_each_and_try_to_close(w.get(), {button("SSCommand4"), button("SSCommand1(0)")});
            // Back and forth runs until stopped: the pair under way ends first.
            if (loop == "SSCommand7") click("SSCommand4");
        });
        click(loop);
        QVERIFY(inside);
        QVERIFY(w->isVisible());
        QVERIFY(op.unexpected.empty());
        // The loop kept to Z, its target and the power.
        QCOMPARE(w->service.selected_axis, int16_t{2});
        QCOMPARE(m->axis_z->Get_Homed(), int16_t{1});
        QCOMPARE(m->axis_z->Current_Position(), loop == "SSCommand7" ? 0.0 : target);
        QVERIFY(!board->line_high(56));
        QVERIFY(std::filesystem::is_empty(dir()));
        QCOMPARE(reached, QString());

        // Every control works again: Y is homed and moved.
        for (const char* name : {"SSRibbon4", "SSCommand2", "SSCommand6", "SSCommand7", "SSRibbon2", "SSCommand5"})
            QVERIFY2(button(name)->isEnabled(), name);
        QVERIFY(box("Text1")->isEnabled());
        click("SSRibbon4");
        click("SSCommand2");
        QCOMPARE(m->axis_y->Get_Homed(), int16_t{1});
        box("Text1")->setText("2");
        click("SSCommand6");
        QCOMPARE(m->axis_y->Current_Position(), 2.0);
    }

    void closeDuringAMoveClosesTheWindowOnceTheMoveHasEnded() {
        m->settings.service_mode = VB_TRUE;
        open();
        box("Text1")->setText("1");
        bool shown_after_close = false;
        at(20, [&] {
            click("SSCommand1(0)");
            shown_after_close = w->isVisible() && w->service.busy();
        });
        click("SSCommand6");
        QVERIFY(shown_after_close);
        // The move went to its end, as Close does not stop a move; then the window closed.
        QCOMPARE(m->axis_z->Current_Position(), 1.0);
        QVERIFY(!w->isVisible());
        QVERIFY(w->service.stop_requested);
        QVERIFY(!m->ContextIDs.recorder.open);
    }

    // SIGTERM while the window, shown modally as the service menu shows it, homes an axis or
    // moves it: the loop ends at its next pass, the window's loop and the program's with it,
    // and the shutdown runs.
    void aSignalEndsTheLoopsAndTheWindowAtOnce_data() {
        QTest::addColumn<QString>("loop");
        QTest::newRow("home") << "SSCommand2";
        QTest::newRow("move") << "SSCommand6";
    }
    void aSignalEndsTheLoopsAndTheWindowAtOnce() {
        QFETCH(QString, loop);
        // The program's own loop, run and ended as the end of an earlier row left it, so that
        // this row's loops begin afresh.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        m->settings.service_mode = VB_TRUE;
        install_event_log(dir());
        termination_signals::install();
        install_window_events(pump);
        ShutdownWatch watch(*m);
        open();
        click("SSCommand2");  // Z homed first
        // An axis not homed yet: the move homes it first.
        click(loop == "SSCommand2" ? "SSRibbon3" : "SSRibbon4");
        box("Text1")->setText("10");
        bool started = false;
        QTimer::singleShot(0, [&] {
            at(20, [&] {
                started = w->service.busy();
                std::raise(SIGTERM);
            });
            click(loop);
        });
        const top_windows::LoopGuard guard(30000);
        w->exec();
        QVERIFY(started);
        QVERIFY(!guard.fired());
        QVERIFY(!w->service.busy());
        QVERIFY(m->core.program_ending());
        QCOMPARE((loop == "SSCommand2" ? m->axis_x : m->axis_y)->Get_Homed(), int16_t{0});
        watch.finish();
        QVERIFY(m->core.shutdown_request.done != 0);
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    void mainAirOffIsToldAtLoadAndCloseEndsTheWindow() {
        board->set_main_air(false);
        op.expect("Main Air is off; please check!!!", 1);
        open();
        QCOMPARE(op.shown.size(), size_t{1});
        QCOMPARE(op.shown[0].caption, std::string("**** Alarm ****"));
        QVERIFY(w->isVisible());
        w->close();  // no control box: only its close button closes it
        QVERIFY(w->isVisible());
        click("SSCommand5");
        QCOMPARE(m->ContextIDs.recorder.calls.back().data, int32_t{40});
        click("SSCommand1(0)");
        QVERIFY(!w->isVisible());
        QVERIFY(w->service.stop_requested);
        QVERIFY(!m->ContextIDs.recorder.open);
    }
};

QTEST_MAIN(TestFServor)
#include "test_FServor.moc"

/*
 * Runs whole lots through the run window by pressing its buttons, and checks the window, the saved
 * files and the chip counts against the machine. open builds a WholeLot with its machine and
 * virtual clock, hooks Qt's event processing into the pump, and shows the window. A press of Run
 * returns only when that run has stopped, so what has to be seen or pressed during a run happens
 * in the handler of the watch timer, which the pump calls from inside the loop. cleanup then takes
 * the timer, the window and the lot down in that order.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "HookNames.h"
#include "EventLogRows.h"
#include "IdleWakes.h"
#include "WholeLot.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "machine/Machine.h"
#include "run/ProductionLoop.h"
#include "windows/run/FRunTimeStatus.h"
#include "windows/run/Frunning.h"

// The run window over the demo machine in hardware and programmer simulation: Run carries a
// lot to its end on the virtual clock, Stop ends a run with nothing lost, and the picture
// repaints only what changed. Pictures of the window mid-run go to $ORVEL_SCREENSHOT_DIR.
class FrunningTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WholeLot> lot;
    std::unique_ptr<Frunning> w;
    MachineTimer watch;  // looks at the window while the loop runs

    Machine& m() { return lot->m(); }
    template <class T>
    T* get(const char* name) {
        T* c = w->findChild<T*>(name);
        if (!c) qFatal("no control %s", name);
        return c;
    }
    QPushButton* button(const char* name) { return get<QPushButton>(name); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }

    void open(int32_t chips) {
        LotOptions o;
        o.chips = chips;
        lot = std::make_unique<WholeLot>(o);
        // The run loop holds the thread while it works, so Qt's events are handled from inside the
        // pump; without this, repaints and single-shot timers would wait until the run is over.
        lot->pump.gui_events = [] { QCoreApplication::processEvents(); };
        lot->pump.add(watch);
        w = std::make_unique<Frunning>(m());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Watches the window every `ms` of virtual time while a loop runs.
    void watch_every(int32_t ms, std::function<void()> fn) {
        watch.interval = ms;
        watch.handler = std::move(fn);
        lot->pump.enable(watch, true);
    }
    // Presses Run until the lot has ended (a run may end early, as at a full output).
    bool run_to_lot_end(int max_runs = 3) {
        // Each press blocks until its run stops, so the loop counts runs, not polls; ended is
        // asked before each press, and no press follows the one that finished the lot.
        for (int i = 0; i < max_runs && !ended(); ++i) click("SSCommand3");
        return ended();
    }
    bool ended() {
        const RunState& r = m().run;
        // All three are needed: the sequencer is at rest, the quantity flag is set, and the good
        // chips have reached the job's total. A run stopped with 8 of 30 chips done fails the last
        // one.
        return r.RunCycle == 0 && r.quantity_reached == 1 && m().lot.chips_done >= m().CStdJob->TotalChipsToDo();
    }
    void pump_for(int32_t ms) {
        const int32_t start = lot->clock.tick();
        while (Clock::elapsed(start, lot->clock.tick()) < ms) lot->pump.process_pending();
    }
    int not_tested_on_input_trays() {
        int n = 0;
        for (int k = 1; k <= m().settings.tray_count; ++k) {
            CArray* t = m().trays[static_cast<size_t>(k)].get();
            if (!t || t->GetFunction() != TRAY_INPUT) continue;
            for (int p = 1; p <= t->TotalDevice(); ++p) n += t->Getstatus(p) == NOT_TESTED ? 1 : 0;
        }
        return n;
    }
    // Chips in the sockets, the cup and on the precisor; a failed chip waits in its socket too.
    int chips_in_machine() {
        int n = 0;
        for (int16_t area = PROGRAMMER_1; area <= m().settings.last_area; ++area) {
            for (int16_t k = 1; k <= m().sites[static_cast<size_t>(area)]->TotalDevice(); ++k) {
                const int16_t s = m().deck.get_area_status(area, k);
                // The disabled, vacuum-error and job-loaded states count as sockets without a
                // chip. Each status not named here counts as one chip, so a new chipless status
                // has to be added to this list or the balance in the Stop test breaks.
                const bool no_chip = s == EMPTY || s == DISABLED || s == DISABLED_9 || s == ERROR_VACUUM ||
                                     s == JOB_LOADED_PROM || s == JOB_LOADED_PAL;
                n += no_chip ? 0 : 1;
            }
        }
        n += m().gantry->cup_status(1) != EMPTY ? 1 : 0;
        n += m().precisor_area->Getstatus(1) != EMPTY ? 1 : 0;
        return n;
    }
    void save_screenshot(const QString& name) {
        const QString out = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(out);
        QVERIFY(w->grab().save(out + "/" + name + ".png"));
    }

private slots:
    void cleanup() {
        if (lot) {
            // The timer is a member and outlives the lot, so it leaves the pump while the pump
            // still exists. Its handler may also refer to locals of a test that has already
            // returned, which is why it is disabled before anything else.
            lot->pump.enable(watch, false);
            lot->pump.remove(watch);
        }
        // The window refers to the machine inside the lot and must go first; with the lot still
        // alive, the check below can see that the window has cleared run_picture.
        w.reset();
        if (lot) QVERIFY2(m().core.run_picture == nullptr, "the picture left with its window");
        lot.reset();
    }

    // Each button of the window reads otherwise than every other, in every language: in German
    // Finish and Exit both read "Beenden" before.
    void everyButtonHasACaptionOfItsOwnInEveryLanguage() {
        open(6);
        for (const int16_t language : {0, 1000, 2000}) {
            // A fresh window is built for each language, with the offset set before its
            // construction: 0 is German, 1000 English and 2000 French.
            w.reset();
            m().settings.language_offset = language;
            w = std::make_unique<Frunning>(m());
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QStringList captions;
            for (const QPushButton* b : w->findChildren<QPushButton*>()) {
                QString caption = b->text();
                // The mnemonic mark is taken out, so that two captions differing only in the
                // underlined letter, such as E&xit and Exit, count as the same.
                caption.remove('&');
                if (caption.isEmpty()) continue;
                QVERIFY2(!captions.contains(caption),
                         qPrintable(QString("%1 twice in language %2: ").arg(caption).arg(language) + b->objectName()));
                captions << caption;
            }
            QVERIFY(captions.size() >= 8);
        }
        m().settings.language_offset = 1000;
    }

    void anUnexpectedErrorIsShownToTheOperatorAndLogged() {
        open(6);
        m().show_statistics_window = [] { throw std::runtime_error("the statistics window failed"); };
        lot->op.expect("the statistics window failed", 1);
        click("SSCommand4");
        QVERIFY2(lot->op.script.empty(), "the operator was told");
        bool logged = false;
        for (const auto& [event, comment] : event_log_rows(lot->dir.path()))
            logged = logged || (event == "Frunning Statistics: the statistics window failed" && comment == "Error");
        QVERIFY(logged);
        QVERIFY(w->isVisible());
    }

    void beforeRunTheWindowWakesOnlyForItsTimers() {
        open(6);
        IdleWakes wakes(lot->pump);
        // This passes real time, not virtual, with the Qt event loop running. Timer events may not
        // outnumber the passes in which a machine timer was due.
        QTest::qWait(300);
        QVERIFY2(wakes.qt_timer_events <= wakes.due_passes, "woken with no machine timer due");
    }

    void aSmallLotRunsToItsEndFromRun() {
        open(10);
        QVERIFY(w->windowTitle().startsWith("RUN | Package:"));
        QVERIFY(button("SSCommand3")->isEnabled());
        QVERIFY(!button("SSCommand81")->isEnabled());
        QVERIFY2(!button("SSCommand5")->isVisible(), "variant A has no tray stacks");
        QVERIFY2(button("SSCommand4")->isVisible(), "the file-handshake make");
        QVERIFY(get<QPushButton>("SSRibbon1")->isVisible());

        bool checked_running = false;
        bool shot = false;
        watch_every(500, [&] {
            if (!m().run.run_loop_active) return;
            if (!checked_running) {
                // The flag makes the check run once, and it is verified after the run; without
                // that, a handler that never saw the loop active would pass unnoticed.
                checked_running = true;
                QVERIFY(!button("SSCommand3")->isEnabled());
                QVERIFY(!button("SSCommand1")->isEnabled());
                QVERIFY(!button("SSCommand7")->isEnabled());
                QVERIFY(button("SSCommand2")->isEnabled());
                QVERIFY(button("SSCommand81")->isEnabled());
            }
            // Chips done, failed, in the sockets and still to come.
            if (!shot && m().lot.chips_done >= 4 && m().lot.chips_failed >= 1) {
                shot = true;
                w->show_run_time_status();
                QCoreApplication::processEvents();
                save_screenshot("Frunning_mid_run");
            }
        });
        QVERIFY(run_to_lot_end());
        QVERIFY(checked_running);
        QVERIFY(shot);

        // The idle refresh shows the figures every fourth second.
        pump_for(5000);
        const RunState& r = m().run;
        QCOMPARE(m().lot.chips_done, 10);
        const QString counters = get<QLabel>("Label1")->text();
        // Totals counts good chips only: ten are done whatever the number of failures, so with two
        // failed the text reads Totals:10, PASS:10 and FAIL:2.
        QVERIFY2(counters.contains("Totals:10\nPASS:10  FAIL:" + QString::number(m().lot.chips_failed)),
                 qPrintable(counters));
        QCOMPARE(get<QProgressBar>("Gauge1")->value(), 100);
        QVERIFY(get<QProgressBar>("Gauge2")->value() > 0);
        QVERIFY(get<QLabel>("Label2")->text().contains("100%"));
        QCOMPARE(lot->delivered(true), 10);
        QCOMPARE(lot->delivered(false), m().lot.chips_failed);
        QCOMPARE(r.run_loop_active, VB_FALSE);

        QVERIFY(button("SSCommand3")->isEnabled());
        QVERIFY(button("SSCommand1")->isEnabled());
        QVERIFY(button("SSCommand7")->isEnabled());
        QVERIFY(!button("SSCommand81")->isEnabled());
        save_screenshot("Frunning_lot_ended");
    }

    // The run-time status window holds the lot while it is open: however long it stays, no
    // chip is done and the sequencer stands; after Close the lot runs on to its end.
    void theRunTimeStatusWindowHoldsTheLotUntilClose() {
        open(10);
        FRunTimeStatus::install(m());
        bool held = false;
        watch_every(200, [&] {
            if (held || !m().run.run_loop_active || m().lot.chips_done < 3) return;
            // Flag and timer are dealt with before the window opens, since pump_for below passes
            // the pump again while this handler has not yet returned; a second entry would try to
            // open the window twice.
            held = true;
            lot->pump.enable(watch, false);
            // Queued ahead of the double click, which does not return while the modal window
            // stands. The lambda runs in that window's event loop and ends by closing it, which
            // lets the lot go on.
            QTimer::singleShot(0, [&] {
                auto* status = qobject_cast<FRunTimeStatus*>(QApplication::activeModalWidget());
                QVERIFY(status);
                const RunState& r = m().run;
                const auto done = m().lot.chips_done, failed = m().lot.chips_failed;
                // RunState is held by reference, so the cycles are copied here; read through r
                // alone, each value would be compared with itself.
                const auto run_cycle = r.RunCycle, chip_cycle = r.ChipCycle;
                pump_for(30000);
                QCOMPARE(m().lot.chips_done, done);
                QCOMPARE(m().lot.chips_failed, failed);
                QCOMPARE(r.RunCycle, run_cycle);
                QCOMPARE(r.ChipCycle, chip_cycle);
                QTest::mouseClick(status->SSCommand1_0, Qt::LeftButton);
            });
            QTest::mouseDClick(get<QProgressBar>("Gauge2"), Qt::LeftButton);
        });
        QVERIFY(run_to_lot_end());
        QVERIFY(held);
        QCOMPARE(m().lot.chips_done, 10);
    }

    void stopEndsARunAfterThePresentPassWithNothingLost() {
        open(30);
        // -1 stands for not yet counted. The count is taken at the first watch in which RunCycle
        // has left 0, and is the base of the balance below: if 13 places have been emptied since,
        // the done, failed and in-machine chips must add up to 13.
        int input_before = -1;
        bool stopped = false;
        watch_every(100, [&] {
            if (!m().run.run_loop_active) return;
            if (input_before < 0 && m().run.RunCycle != 0) input_before = not_tested_on_input_trays();
            if (!stopped && m().lot.chips_done >= 8) {
                // The press comes from inside the loop, and the present pass is still finished, so
                // chips_done can go past 8 before the run ends; hence the test only asks for fewer
                // than 30.
                stopped = true;
                click("SSCommand2");
                QVERIFY(!button("SSCommand81")->isEnabled());
                save_screenshot("Frunning_stop_pressed");
            }
        });
        click("SSCommand3");
        QVERIFY(stopped);
        QVERIFY(input_before > 0);
        const RunState& r = m().run;
        QVERIFY2(m().lot.chips_done < 30, "the run ended before the lot");
        QCOMPARE(r.run_loop_active, VB_FALSE);
        QVERIFY(button("SSCommand3")->isEnabled());

        // The image the run saved at its end is the machine as it stands.
        const std::string saved = read_file(lot->dir.path() / "machstat.img");
        // The image is written again from the idle machine and compared byte for byte, so state
        // changed after the run's own save would show as a difference.
        m().Morvel.save_machine_image();
        QVERIFY(saved == read_file(lot->dir.path() / "machstat.img"));

        // Every chip taken from the input is counted, or still in the machine.
        QCOMPARE(input_before - not_tested_on_input_trays(),
                 m().lot.chips_done + m().lot.chips_failed + chips_in_machine());

        // The next Run goes on with the same lot to its end.
        lot->pump.enable(watch, false);
        QVERIFY(run_to_lot_end());
        QCOMPARE(m().lot.chips_done, 30);
        QCOMPARE(input_before - not_tested_on_input_trays(), m().lot.chips_done + m().lot.chips_failed);
        QCOMPARE(lot->delivered(true), 30);
    }

    void thePictureRepaintsOnlyWhatChanged() {
        open(10);
        Canvas* picture = m().core.run_picture;
        QVERIFY(picture != nullptr);
        // flush returns the rectangle that changed since the last call and takes it as seen. The
        // first call here clears the drawing done at opening, so the next one starts without
        // pending changes.
        w->Picture1->flush();
        QCoreApplication::processEvents();
        QVERIFY(w->Picture1->flush().isEmpty());

        // One place of tray 2 changes.
        m().deck.show_area_device(*picture, 2, 1, PASS);
        const QRect changed = w->Picture1->flush();
        QVERIFY(!changed.isEmpty());
        QVERIFY2(changed.width() < w->Picture1->width() / 10 && changed.height() < w->Picture1->height() / 10,
                 qPrintable(QString("%1x%2").arg(changed.width()).arg(changed.height())));
        // Painting comes later through the event loop, so the comparison is retried until the
        // paint event has covered exactly the rectangle that flush returned.
        QTRY_COMPARE(w->Picture1->last_painted, changed);
        QVERIFY(w->Picture1->flush().isEmpty());

        // The whole deck drawn again as it was is no change at all.
        QVERIFY(m().Frunning.figures_on(*picture).has_value());
        // Redrawing touches pixels without altering them, so flush has to go by the picture's
        // content and not by the drawing calls made.
        QVERIFY(w->Picture1->flush().isEmpty());
    }

    // The picture is compared only after a drawing: each kind of drawing must be seen (the
    // deck's scale: inches, y upwards from the top edge).
    void everyKindOfDrawingReachesTheScreen() {
        open(10);
        Canvas* picture = m().core.run_picture;
        QVERIFY(picture != nullptr);
        w->Picture1->flush();
        const Rgb white{255, 255, 255};
        const std::vector<std::pair<const char*, std::function<void(Canvas&)>>> drawings = {
            {"clear",
             [](Canvas& c) {
                 c.clear({1, 2, 3});
             }},
            {"line", [&](Canvas& c) { c.line(1, -1, 20, -15, white); }},
            {"box", [&](Canvas& c) { c.box(3, -3, 9, -9, white); }},
            {"filled box", [&](Canvas& c) { c.filled_box(10, -10, 14, -13, white); }},
            {"circle", [&](Canvas& c) { c.circle(30, -20, 3, white); }},
            {"arc", [&](Canvas& c) { c.arc(35, -20, 4, 0, 3, white); }},
            {"text",
             [](Canvas& c) {
                 c.set_text_color({255, 255, 0});
                 c.print(20, -5, "Orvel");
             }},
        };
        for (const auto& [name, draw] : drawings) {
            draw(*picture);
            // The drawings pile up on one picture, so each must set pixels that the earlier ones
            // left otherwise; a new entry drawn in white over white would come back empty. The
            // second flush shows that the first consumed the change.
            QVERIFY2(!w->Picture1->flush().isEmpty(), name);
            QVERIFY2(w->Picture1->flush().isEmpty(), name);
        }
    }

    void exitClosesTheWindowAndTakesItsPictureAlong() {
        open(10);
        QCOMPARE(hook_names(m().Frunning.window_hooks_not_installed()), QString());
        click("SSCommand1");
        QVERIFY(!w->isVisible());
        QVERIFY(m().core.run_picture == nullptr);
        // The hooks must be gone with the window, because the machine lives on and the headless
        // lot below would otherwise call into a closed window.
        QVERIFY(!m().Frunning.Timer2_Timer.installed());
        QVERIFY(!m().Frunning.show_run_time_status.installed());
        // A headless run afterwards finds no window to call.
        QVERIFY(lot->run_lot());
    }

    void theSetUpWindowOpensItModally() {
        open(10);
        // The window from open goes first, so that the modal window built through the hook is the
        // only one on the machine's hooks and picture.
        w.reset();
        Frunning::install(m());
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* run = qobject_cast<Frunning*>(QApplication::activeModalWidget());
            if (!run) return;
            seen = run->isVisible();
            QTest::mouseClick(run->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
        });
        m().show_run_window();
        QVERIFY(seen);
        QVERIFY(m().core.run_picture == nullptr);
    }
};

QTEST_MAIN(FrunningTest)
#include "test_Frunning.moc"

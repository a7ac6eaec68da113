#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

#include "TopWindows.h"
#include "WindowRig.h"
#include "windows/core/WindowEvents.h"
#include "windows/machine/ShutdownWatch.h"
#include "platform/TerminationSignals.h"

// The watch is no window: the rig gives it its machine and checks prompts and diagnostics.
class TestShutdownWatch : public QObject, WindowRig<ShutdownWatch> {
    Q_OBJECT

    bool shut_down_called() const { return m->core.shutdown_request.done != 0; }
    void watch() { w = std::make_unique<ShutdownWatch>(*m); }

private slots:
    void init() {
        WindowRig::init();
        // The end of the program notes itself in the event log.
        install_event_log(dir());
    }
    void cleanup() { WindowRig::cleanup(); }

    void aRequestToEndTheProgramEndsEveryLoopThenShutsDown() {
        watch();
        bool inner_returned = false, outer_returned = false;
        QEventLoop outer;
        QTimer::singleShot(0, [&] {
            // A modal window's loop inside the application's.
            QEventLoop inner;
            QTimer::singleShot(10, [&] {
                m->core.request_shut_down(VB_FALSE, VB_TRUE);
                QVERIFY(!shut_down_called());  // not from inside the loops
            });
            inner.exec();
            inner_returned = true;
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &outer, &QEventLoop::quit);
        guard.start(5000);
        outer.exec();
        outer_returned = true;
        QVERIFY(guard.isActive());  // ended by the request, not by the guard
        QVERIFY(inner_returned);
        QVERIFY(outer_returned);
        w->finish();
        QVERIFY(shut_down_called());
    }

    // SIGTERM while a start-up message is open, before the application's loop has begun: the
    // message ends unanswered, and a wait of the start-up that processes events afterwards takes
    // the request to end the loops. The application's loop must end all the same; before, it
    // began and waited for good.
    void aSignalBeforeTheApplicationsLoopBeganEndsTheProgram() {
        termination_signals::install();
        install_window_events(pump);
        watch();
        op.expect("A message of the start-up", 1, 1 << 30);  // nobody answers it
        at(100, [] { std::raise(SIGTERM); });
        QCOMPARE(m->MWzAdds.message_box("A message of the start-up", MB_STYLE_OK, "Attention"), int16_t{0});
        QVERIFY(m->core.program_ending());
        m->pump.process_pending();
        m->pump.process_pending();

        const top_windows::LoopGuard guard(5000);
        QCOMPARE(w->exec(), 0);
        QVERIFY(!guard.fired());
        w->finish();
        QVERIFY(shut_down_called());
        claim_diag("message not shown");
    }

    // The request reaches the loops through the machine's hook only while the watch is there.
    void theWatchHoldsTheRequestHookWhileItWatches() {
        QVERIFY(!m->core.on_shutdown_request.installed());
        watch();
        QVERIFY(m->core.on_shutdown_request.installed());
        w.reset();
        QVERIFY(!m->core.on_shutdown_request.installed());
    }

    void nothingHappensWithoutARequest() {
        watch();
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
        w->finish();
        QVERIFY(!shut_down_called());
    }
};

QTEST_MAIN(TestShutdownWatch)
#include "test_ShutdownWatch.moc"

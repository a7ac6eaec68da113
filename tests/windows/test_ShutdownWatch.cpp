/*
 * Runs real Qt event loops to check that a shut-down request ends nested loops first, and that the
 * shutdown has been carried out by the time finish() returns. Each test builds the watch on its
 * machine before entering a loop and calls finish() after the loop has returned. A run without a
 * request must leave the shutdown undone.
 */
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "TestMachine.h"
#include "core/windows/ShutdownWatch.h"

class TestShutdownWatch : public QObject {
    Q_OBJECT

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;

    static bool shut_down_called(const Machine& m) { return m.core.shutdown_request.done != 0; }

private slots:
    void aRequestToEndTheProgramEndsEveryLoopThenShutsDown() {
        Machine m({clock, pump, op, dir.path()});
        m.diag = [](const std::string&) {};
        ShutdownWatch watch(m);
        bool inner_returned = false, outer_returned = false;
        QEventLoop outer;
        QTimer::singleShot(0, [&] {
            // A modal window's loop inside the application's.
            QEventLoop inner;
            QTimer::singleShot(10, [&] {
                m.Morvel.request_shut_down(VB_FALSE, VB_TRUE);
                QVERIFY(!shut_down_called(m));  // not from inside the loops
            });
            inner.exec();
            inner_returned = true;
        });
        QTimer guard;
        // A single-shot timer turns inactive once it fires, so isActive() after the loop tells
        // whether the 5000 ms ran out.
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &outer, &QEventLoop::quit);
        guard.start(5000);
        outer.exec();
        outer_returned = true;
        QVERIFY(guard.isActive());  // ended by the request, not by the guard
        QVERIFY(inner_returned);
        QVERIFY(outer_returned);
        watch.finish();
        QVERIFY(shut_down_called(m));
    }

    void nothingHappensWithoutARequest() {
        Machine m({clock, pump, op, dir.path()});
        m.diag = [](const std::string&) {};
        ShutdownWatch watch(m);
        QEventLoop loop;
        // The loop turns for 150 ms, so a shutdown begun without a request has time to show.
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
        watch.finish();
        QVERIFY(!shut_down_called(m));
    }
};

QTEST_MAIN(TestShutdownWatch)
#include "test_ShutdownWatch.moc"

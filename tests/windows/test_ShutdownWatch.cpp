#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

#include "TestMachine.h"
#include "core/windows/ShutdownWatch.h"

class TestShutdownWatch : public QObject {
    Q_OBJECT

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;

    // The machine's shutdown as the watch calls it: its arguments, once per call.
    struct ShutDownCall {
        vbool with_programmers, end_program;
        bool operator==(const ShutDownCall&) const = default;
    };
    std::vector<ShutDownCall> calls;
    ShutdownWatch::ShutDown record() {
        calls.clear();
        return [this](vbool with_programmers, vbool end_program) { calls.push_back({with_programmers, end_program}); };
    }

private slots:
    void aRequestToEndTheProgramEndsEveryLoopThenShutsDown() {
        Machine m({clock, pump, op, dir.path()});
        m.diag = [](const std::string&) {};
        ShutdownWatch watch(m, record());
        bool inner_returned = false, outer_returned = false;
        QEventLoop outer;
        QTimer::singleShot(0, [&] {
            // A modal window's loop inside the application's.
            QEventLoop inner;
            QTimer::singleShot(10, [&] {
                m.Morvel.request_shut_down(VB_TRUE, VB_TRUE);
                m.Morvel.request_shut_down(VB_FALSE, VB_TRUE);  // the first request holds
                QVERIFY(calls.empty());                         // not from inside the loops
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
        QVERIFY(calls.empty());
        watch.finish();
        QVERIFY(calls == (std::vector<ShutDownCall>{{VB_TRUE, VB_TRUE}}));
    }

    void nothingHappensWithoutARequest() {
        Machine m({clock, pump, op, dir.path()});
        m.diag = [](const std::string&) {};
        ShutdownWatch watch(m, record());
        QEventLoop loop;
        QTimer::singleShot(3 * ShutdownWatch::kIntervalMs, &loop, &QEventLoop::quit);
        loop.exec();
        watch.finish();
        QVERIFY(calls.empty());
    }
};

QTEST_MAIN(TestShutdownWatch)
#include "test_ShutdownWatch.moc"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>

#include "DemoDirectory.h"
#include "TopWindows.h"
#include "WindowRig.h"
#include "windows/machine/Forvel.h"
#include "areas/AreaTypes.h"
#include "jobs/CStdJob.h"
#include "platform/SimulatedProgrammerHost.h"
#include "programmers/CProgrammer.h"
#include "windows/run/Frunning.h"
#include "windows/setup/Fsetup.h"

using top_windows::visible_top;

// The demonstration through the program's own windows, as the README tells it: a fresh copy of
// the bundled directory, the programmers' host software simulated on its share, and the plain
// clicks Start, Run, No to the package question, Run and OK. The order runs to its end.
class TestDemoLot : public QObject, WindowRig<Forvel> {
    Q_OBJECT

private slots:
    void init() { WindowRig::init(install_demo); }
    void cleanup() {
        m->show_setup_window = nullptr;
        m->show_run_window = nullptr;
        WindowRig::cleanup();
    }

    void theDemoOrderRunsToItsEndWithThePlainClicks() {
        clock.jump_to_deadlines = true;
        SimulatedProgrammerHost host(pump, [this] { return m->M_Pexo.host_places(); }, {});
        Fsetup::install(*m);
        Frunning::install(*m);
        op.expect("Do you want to adjust the Opener?", 2);
        op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
        open();

        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);  // Start
        Fsetup* setup = nullptr;
        QTRY_VERIFY((setup = visible_top<Fsetup>()) != nullptr);

        QString counters, gauge;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* run = qobject_cast<Frunning*>(QApplication::activeModalWidget());
            if (!run) return;
            QTest::mouseClick(run->findChild<QPushButton*>("SSCommand3"),
                              Qt::LeftButton);  // Run: the lot runs in the click
            ran = true;
            counters = run->findChild<QLabel*>("Label1")->text();
            gauge = QString::number(run->findChild<QProgressBar*>("Gauge1")->value());
            save_screenshot("demo_lot_end", run);
            QTest::mouseClick(run->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);  // Exit
        });
        QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(3)"), Qt::LeftButton);  // Run

        QVERIFY(ran);
        QCOMPARE(m->core.programmer_simulation, VB_FALSE);
        QCOMPARE(m->lot.chips_done, 30);
        QCOMPARE(m->run.RunCycle, int16_t{0});
        QVERIFY2(counters.contains("Totals:30"), qPrintable(counters));
        QVERIFY2(counters.contains("PASS:30"), qPrintable(counters));
        QCOMPARE(gauge, QString("100"));
        for (int16_t n = 1; n <= 4; ++n) QCOMPARE(m->CProgrammer->Getstatus(n, 1), int16_t{EMPTY});
    }
};

QTEST_MAIN(TestDemoLot)
#include "test_demo_lot.moc"

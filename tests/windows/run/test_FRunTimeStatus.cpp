/*
 * Drives the run-time status window with mouse clicks against a machine in hardware simulation
 * whose time is a virtual clock. A test builds a fresh machine through make_machine, opens the
 * window on it directly or through the hook that the run window calls, clicks a control, and then
 * reads both the widgets and the machine's state. Diagnostic lines of these machines collect in
 * one DiagLines member, and cleanup fails a test that leaves a line unclaimed, so an expected line
 * has to be claimed inside the test that causes it.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "HookNames.h"
#include "GantryAxes.h"
#include "TestMachine.h"
#include "WindowRig.h"
#include "devices/Cgantry.h"
#include "run/RunTimeStatus.h"
#include "windows/run/FRunTimeStatus.h"

class TestFRunTimeStatus : public QObject {
    Q_OBJECT

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    // Outlives each test's machine, so that what it says while it goes is checked too.
    DiagLines diags;

    // A machine in hardware simulation with its gantry and axes.
    std::unique_ptr<Machine> make_machine() {
        auto m = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
        // Attached before the axes and the gantry are built, so that lines said during their
        // construction count as well.
        diags.attach(*m);
        m->core.hardware_simulation = VB_TRUE;
        gantry_axes::create_all(*m);
        m->gantry = std::make_unique<Cgantry>(*m);
        return m;
    }
    void save_screenshot(QWidget* w, const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }

private slots:
    void cleanup() { QVERIFY2(diags.check(), "diagnostic lines that the test did not claim"); }

    void theControlsCarryTheirNamesWithTheSequencerLeftmost() {
        auto m = make_machine();
        m->run.RunCycle = 4;
        FRunTimeStatus w(*m);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("Run  Time  Status"));
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
        for (int i = 0; i < 5; ++i) QVERIFY(w.findChild<QLabel*>(QString("SSPanel1(%1)").arg(i)));
        for (const char* name : {"SSCommand2", "SSCommand1(0)", "SSRibbon1"}) QVERIFY(w.findChild<QPushButton*>(name));
        // Positions on the screen are compared because the index order is not the screen order:
        // panel 4 stands left of panel 0.
        auto* sequencer = w.findChild<QLabel*>("SSPanel1(4)");
        auto* gantry = w.findChild<QLabel*>("SSPanel1(0)");
        QVERIFY(sequencer->x() < gantry->x());
        QVERIFY(sequencer->text().startsWith("M:RunCycle=4\nM:ChipCycle=0\n"));
        QVERIFY(gantry->text().startsWith("G:MoveCycle="));
        QCOMPARE(w.findChild<QPushButton*>("SSRibbon1")->toolTip(), QString("SingleStep"));
        save_screenshot(&w, "FRunTimeStatus");
    }

    void stepCallsTheDispatcherAndTheSwitchFollowsTheGantry() {
        auto m = make_machine();
        m->run.RunCycle = 50;  // no step of its own: the dispatcher takes it as 21, and says so
        diags.claim("RunCycle 50 has no step; taken as 21");
        FRunTimeStatus w(*m);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.SSCommand2, Qt::LeftButton);
        QCOMPARE(m->run.RunCycle, int16_t{21});
        QVERIFY(w.SSPanel1[4]->text().startsWith("M:RunCycle=21\n"));

        QTest::mouseClick(w.SSRibbon1, Qt::LeftButton);
        QVERIFY(w.SSRibbon1->isChecked());
        QCOMPARE(m->gantry->state().single_step_mode, VB_TRUE);
        // Closing also takes single step off again, so the mode does not outlast the window that
        // switched it on.
        QTest::mouseClick(w.SSCommand1_0, Qt::LeftButton);
        QCOMPARE(m->gantry->state().single_step_mode, VB_FALSE);
        QVERIFY(!w.isVisible());
    }

    void theWindowInstallsTheHookOfItsLogicWhileItIsOpen() {
        auto m = make_machine();
        auto w = std::make_unique<FRunTimeStatus>(*m);
        w->show();
        // An empty string means that no hook is missing; on a failure the comparison prints the
        // names of the missing ones.
        QCOMPARE(hook_names(w->logic().window_hooks_not_installed()), QString());
    }

    void theRunWindowOpensItModally() {
        auto m = make_machine();
        FRunTimeStatus::install(*m);
        QVERIFY(m->Frunning.show_run_time_status_window);
        bool was_modal = false;
        // Queued before the window opens, because the modal call below does not return until the
        // window closes; the window's own event loop then runs this lambda, which presses Close
        // from inside.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<FRunTimeStatus*>(QApplication::activeModalWidget());
            if (!w) return;
            was_modal = true;
            QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);
        });
        m->Frunning.show_run_time_status_window();
        QVERIFY(was_modal);
    }
};

QTEST_MAIN(TestFRunTimeStatus)
#include "test_FRunTimeStatus.moc"

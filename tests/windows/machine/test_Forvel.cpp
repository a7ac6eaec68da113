/*
 * Drives the start window with real mouse clicks on a demo directory set up before each test, then
 * checks the window, the machine object m and the files on disk. Where a test clicks Start, it
 * first puts its own function in m->show_setup_window, so control comes straight back to the test.
 * The shut-down is reached by a direct call or by Exit, and its traces are the event log and the
 * SystemAborted entry. Qt Test runs the slots in the order they are declared, which the last test
 * depends on.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "HookNames.h"
#include "DemoDirectory.h"
#include "EventLogRows.h"
#include "WindowRig.h"
#include "core/SettingsFile.h"
#include "windows/machine/Forvel.h"
#include "windows/machine/ShutdownWatch.h"
#include "platform/ProfileFile.h"

// QObject has to stay the first base class, because moc requires it there when a class has several
// bases.
class TestForvel : public QObject, WindowRig<Forvel> {
    Q_OBJECT
    bool logged(const std::string& event) {
        // The log is read anew on each call, so entries written since the last check count. Only
        // the first field of a row is compared, and it must match in full.
        const auto rows = event_log_rows(dir());
        return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == event; });
    }
    // Read from the ini file and not from the machine in memory: it holds TRUE once Start has been
    // clicked and FALSE after Exit.
    std::string system_aborted() { return profile::read(dir() / "winorvel.ini", "Orvel", "SystemAborted", "", 10); }

private slots:
    void init() { WindowRig::init(install_demo); }
    void cleanup() { WindowRig::cleanup(); }

    void startReachesTheSetUpWindowAndTheProgramEndsThroughTheShutDown() {
        bool setup_shown = false;
        m->show_setup_window = [&] { setup_shown = true; };
        ShutdownWatch watch(*m);
        open();
        QCOMPARE(w->windowTitle(), QString("Nuvex "));
        QCOMPARE(w->Label7->text(), QString("DEMO4711"));
        QCOMPARE(w->Label2->text(), QString("V 1.0.0"));
        QCOMPARE(w->SSCommand1_0->text(), QString("&Start"));
        QCOMPARE(w->Combo1->count(), 4);
        QVERIFY(w->SSCommand4->isVisible());
        QVERIFY(w->SSCommand1_0->isEnabled());
        save_screenshot("Forvel");

        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);

        QVERIFY(setup_shown);
        QVERIFY(!w->isVisible());
        QCOMPARE(m->core.initialised, VB_TRUE);
        QCOMPARE(m->core.hardware_simulation, VB_TRUE);
        QCOMPARE(w->StatusBar1->currentMessage(), QString::fromStdString(m->MWzAdds.res_text(117)));
        QCOMPARE(system_aborted(), std::string("TRUE"));

        // The event loop has returned: the program's end.
        watch.finish();
        m->start_and_shut_down.end_program();
        QVERIFY(logged(m->MWzAdds.res_text(333)));
        // ShutDown must be the newest entry, so anything that logs after it during the program's
        // end breaks this check.
        const auto rows = event_log_rows(dir());
        QCOMPARE(rows.back().first, std::string("ShutDown"));
        QVERIFY(!m->gantry);
        QVERIFY(!m->CProgrammer);
    }

    // Shown again after the set-up window's Exit has shut the machine down, the start window
    // says so, not the last step of the start.
    void shownAgainAfterTheShutDownItSaysSo() {
        m->show_setup_window = [] {};
        open();
        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);
        QCOMPARE(m->core.initialised, VB_TRUE);
        m->start_and_shut_down.shut_down(VB_TRUE, VB_FALSE);  // as the set-up window's Exit does
        // Only the window is destroyed here. The machine m lives on, and the second window has to
        // take its status text from what the shut-down left there.
        w.reset();
        open();
        QCOMPARE(w->StatusBar1->currentMessage(), QString("Machine shut down"));
        QVERIFY(w->SSCommand1_0->isEnabled());
    }

    // The open window installs its logic's hooks and the machine's status notifier; the
    // notifier goes with the window.
    void theOpenWindowInstallsEveryHookOfItsLogic() {
        open();
        QCOMPARE(hook_names(w->logic.window_hooks_not_installed()), QString());
        w.reset();
        QVERIFY(!m->start_status_changed.installed());
    }

    // The stored word is "Service", yet " SERVICE " is accepted, so neither case nor surrounding
    // blanks count. The wrong word comes first, to show that a refusal does not block a later try.
    void serviceModeNeedsThePassword() {
        QVERIFY(ini::write_setting(*m, "PassWord", "Service"));
        open();
        for (const char* typed : {"wrong", " SERVICE "}) {
            if (std::string(typed) == "wrong") op.expect("Please Enter Your Correct Pass Word First!!", 1);
            // Queued before the double click because the password dialog is modal: sendEvent
            // returns only after the dialog closes, so the answer has to come from inside the
            // dialog's own event loop.
            QTimer::singleShot(0, [typed] {
                auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QCOMPARE(dialog->objectName(), QString("PasswordDialog"));
                dialog->setTextValue(typed);
                dialog->accept();
            });
            const QPointF at(10, 10);
            QMouseEvent click(QEvent::MouseButtonDblClick, at, w->Label3->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w->Label3, &click);
        }
        QCOMPARE(m->settings.service_mode, VB_TRUE);
        QCOMPARE(w->windowTitle(), QString("Nuvex  ** ServiceMode **"));
        QVERIFY(logged("Service mode on"));
    }

    // PackageTable[54] holds the site counted from one, with 0 for off. Ticking the box with the
    // last of the four entries selected gives 4, list index 1 gives 2, and unticking gives 0.
    void theSerialSiteFollowsTheTickBoxAndTheList() {
        open();
        QVERIFY(!w->Check1->isChecked());
        QTest::mouseClick(w->Check1, Qt::LeftButton);
        QVERIFY(w->Check1->isChecked());
        QVERIFY(w->Combo1->isEnabled());
        QCOMPARE(m->PackageTable[54], 4);  // the last site is selected
        w->Combo1->setCurrentIndex(1);
        // Qt sends activated only for a choice made by the user, so after setCurrentIndex the test
        // has to emit it itself.
        emit w->Combo1->activated(1);
        QCOMPARE(m->PackageTable[54], 2);
        QTest::mouseClick(w->Check1, Qt::LeftButton);
        QCOMPARE(m->PackageTable[54], 0);
        QVERIFY(!w->Combo1->isEnabled());
    }

    // Last: once the application was told to exit, no later event loop runs.
    void exitEndsEveryLoopThenShutsDown() {
        ShutdownWatch watch(*m);
        open();
        QEventLoop loop;
        // The click is queued so that it lands while loop.exec() is running, as Exit has to end a
        // loop that is already under way.
        QTimer::singleShot(0, [&] { QTest::mouseClick(w->SSCommand1_1, Qt::LeftButton); });
        // Keeps a failed Exit from hanging the test: after 5000 ms it quits the loop. A
        // single-shot timer that has fired is no longer active, which is how the check below tells
        // the two endings apart.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(5000);
        loop.exec();
        QVERIFY(guard.isActive());  // ended by Exit, not by the guard
        QVERIFY(!w->isVisible());
        QCOMPARE(system_aborted(), std::string("FALSE"));
        watch.finish();
        QVERIFY(m->core.shutdown_request.done);
        QCOMPARE(event_log_rows(dir()).back().first, std::string("ShutDown"));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp file and not
// in a header.
QTEST_MAIN(TestForvel)
#include "test_Forvel.moc"

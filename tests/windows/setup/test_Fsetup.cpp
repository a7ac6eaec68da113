/*
 * Checks the set-up window on a real machine object that runs on a copy of the bundled demo
 * directory, with a virtual clock and a scripted operator in place of a person. Each test gets a
 * new directory, operator and machine from init, starts the machine through the start window's
 * logic, then drives the window by mouse clicks or by calls into its logic. What would block or
 * open another window is mostly replaced by a counter, so a test reads what was asked for. After
 * each test cleanup fails it if a prompt was unexpected, a scripted one never came, or a
 * diagnostic line was left unclaimed.
 */
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "HookNames.h"
#include "DemoDirectory.h"
#include "EventLogRows.h"
#include "IdleWakes.h"
#include "TestMachine.h"
#include "WindowRig.h"
#include "core/SettingsFile.h"
#include "machine/StartWindow.h"
#include "windows/core/Fkeyboard.h"
#include "windows/core/QtFormPlace.h"
#include "jobs/CStdJob.h"
#include "platform/ProfileFile.h"
#include "windows/setup/Fsetup.h"

class TestFsetup : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir;
    // The pump keeps to this clock and the machine is built on both, so the declaration order
    // matters: members are destroyed in reverse, window first, then machine, operator, pump and
    // clock.
    VirtualClock clock;
    Pump pump{clock};
    std::unique_ptr<ScriptedOperator> op;
    std::unique_ptr<Machine> m;
    std::unique_ptr<Fsetup> w;
    DiagLines diags;
    int service_menus = 0, run_windows = 0, start_windows = 0;
    std::vector<std::string> standard_messages;

    // Does nothing unless ORVEL_SCREENSHOT_DIR is set, so an ordinary run writes no pictures.
    void save_screenshot(const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }
    template <class T>
    T* get(const QString& name) {
        // The search goes by object name and by widget class together, so a control of the right
        // name but the wrong kind also ends the run here.
        T* c = w->findChild<T*>(name);
        if (!c) qFatal("no control %s of that kind", qPrintable(name));
        return c;
    }
    // The machine started from the start window's logic, its set-up window not yet shown.
    void start_machine() {
        StartWindow start(*m);
        QWidget placeholder;
        QtFormPlace place(&placeholder);
        start.load(place);
        // An empty hook keeps Start from opening a set-up window of its own; the tests make theirs
        // afterwards.
        m->show_setup_window = [] {};
        start.start();
    }
    // The machine started from the start window's logic, then the set-up window over it, with
    // the modal shows replaced so that nothing blocks.
    void open(const char* variant) {
        // Written before the machine starts, so that the start already runs with this variant.
        QVERIFY(ini::write_setting(*m, "Orvel_MODE", variant));
        start_machine();
        QCOMPARE(m->core.initialised, VB_TRUE);
        m->show_run_window = [this] { ++run_windows; };
        m->show_start_window = [this] { ++start_windows; };
        w = std::make_unique<Fsetup>(*m);
        // Set after the window is constructed, because the window installs its own hooks and these
        // have to replace them.
        w->logic.show_service_menu = [this] { ++service_menus; };
        w->logic.standard_message = [this](const std::string& text) { standard_messages.push_back(text); };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    void init() {
        dir = std::make_unique<TempDir>();
        install_demo(dir->path());
        // Replacing the operator destroys the previous one, which the previous machine refers to;
        // that machine must be gone by now, and cleanup sees to it.
        op = std::make_unique<ScriptedOperator>();
        m = std::make_unique<Machine>(MachineEnv{clock, pump, *op, dir->path()});
        diags.attach(*m);
        // One test object serves all test functions, so counts left from the last one would carry
        // over.
        service_menus = run_windows = start_windows = 0;
        standard_messages.clear();
    }
    void cleanup() {
        for (const auto& p : op->unexpected) qWarning() << "unexpected prompt:" << QString::fromStdString(p.text);
        // Judged first but verified last: a failing QVERIFY2 returns at once, and the window,
        // machine and directory have to be released before that, in this order.
        const bool clean = op->unexpected.empty() && op->script.empty();
        w.reset();
        m.reset();
        dir.reset();
        QVERIFY2(clean, "prompts did not go as scripted");
        QVERIFY2(diags.check(), "diagnostic lines that the test did not claim");
    }

    void everyControlIsThereByNameAndKindAndShowsTheJob() {
        open("A");
        QVERIFY(w->isVisible());
        get<QTabWidget>("SSTab1");
        for (const char* name :
             {"Text1(0)", "Text1(1)", "Text1(2)", "Text1(3)", "Text11", "Text4", "Text5", "Text8", "Text9"})
            get<QLineEdit>(name);
        for (const char* name : {"Label1(0)", "Label1(1)", "Label1(2)", "Label1(3)", "Label1(4)", "Label1(5)",
                                 "Label1(6)", "Label17", "Label10", "Label11"})
            get<QLabel>(name);
        for (const char* name : {"SSRibbon1", "SSCommand4", "SSCommand5", "SSCommand7", "SSCommand1(0)",
                                 "SSCommand1(1)", "SSCommand1(3)", "SSCommand3"})
            get<QPushButton>(name);
        get<QGroupBox>("SSFrame6");
        get<QListWidget>("File1");
        get<QPlainTextEdit>("Text6");
        get<QStatusBar>("StatusBar1");
        QVERIFY(!w->findChild<QWidget*>("SSCommand1(2)"));  // the array has no item 2

        QCOMPARE(w->windowTitle(), QString("OrvelA  SETUP  - DEMO"));  // activated when shown
        QCOMPARE(get<QPushButton>("SSCommand1(3)")->text(), QString("&Run"));
        QCOMPARE(get<QLabel>("Label1(1)")->text(), QString("Password:"));
        QCOMPARE(get<QLineEdit>("Text1(3)")->text(), QString("30"));
        QCOMPARE(get<QLineEdit>("Text1(1)")->echoMode(), QLineEdit::Password);
        QCOMPARE(get<QListWidget>("File1")->count(), 1);
        QCOMPARE(w->StatusBar1->currentMessage(), QString("Previous Jobsettings not found"));
        QCOMPARE(w->StatusBar1_Panel2->text(), QString("Orvel 1.0.0"));
        QCOMPARE(w->SSTab1->tabText(1), QString("Task Info."));
        QVERIFY(!w->SSTab1->isTabVisible(3));
        QVERIFY(!w->SSTab1->isTabVisible(4));
        QVERIFY(!w->SSFrame6->isVisibleTo(w.get()));  // no serial laser
    }

    void screenshotsOfBothVariants() {
        for (const char* variant : {"A", "B"}) {
            // The framework's init has already run, so each pass tears that state down and builds
            // a new one for its variant. This also checks the prompts of variant A before variant
            // B begins.
            cleanup();
            init();
            // The demo's image is of its variant-A deck: the deck of variant B cannot take it.
            if (std::string(variant) == "B") op->expect("Type mismatch", 1);
            open(variant);
            // Programmers in several states, for the panels.
            const int16_t states[] = {2, 3, 6, 9};
            // Sites count from 1 and the array from 0: site 1 gets 2, site 2 gets 3, site 3 gets 6
            // and site 4 gets 9. The four timer ticks below then cover all four.
            for (int site = 1; site <= 4; ++site) m->programmers.set_status(site, 1, states[site - 1]);
            w->logic.activate();
            for (int tick = 0; tick < 4; ++tick) w->logic.Timer1_Timer();  // the status timer, one site a tick
            w->show_controls();
            QCOMPARE(w->windowTitle(), QString("Orvel%1  SETUP  - DEMO").arg(variant));
            // The job display's rule for the tray loader reaches the options page's switch.
            const bool b = std::string(variant) == "B";
            // isHidden asks for the control's own hidden flag, so the answer holds even while its
            // tab page is not the current one.
            QCOMPARE(get<QPushButton>("SSRibbon5wz")->isHidden(), !b);
            QCOMPARE(get<QLabel>("Label9")->isHidden(), !b);
            QVERIFY(!w->logic.controls.count("SSRibbon5wz"));
            for (int tab : {0, 1, 2}) {
                w->SSTab1->setCurrentIndex(tab);
                save_screenshot(QString("Fsetup_%1_tab%2").arg(variant).arg(tab));
            }
        }
    }

    void thePasswordComesThroughTheKeyboardAndOpensTheServiceMenu() {
        // The stored password has a capital letter and the typed one below has none; the menu
        // still opens, so case does not count.
        QVERIFY(ini::write_setting(*m, "PassWord", "Service"));
        open("A");
        // The on-screen keyboard, shown without blocking: the operator types and confirms.
        w->logic.show_keyboard = [this] {
            Fkeyboard keyboard(*m, w.get());
            keyboard.show();
            QVERIFY(QTest::qWaitForWindowExposed(&keyboard));
            keyboard.Text1->setText("service");
            QTest::mouseClick(keyboard.SSCommand1[1], Qt::LeftButton);
        };
        // The click on the field calls the keyboard hook above; the text is then awaited, as it
        // may arrive only after further events.
        QTest::mouseClick(get<QLineEdit>("Text1(1)"), Qt::LeftButton);
        QTRY_COMPARE(get<QLineEdit>("Text1(1)")->text(), QString("service"));
        QCOMPARE(w->logic.typed_password, std::string("service"));

        QTest::mouseClick(get<QPushButton>("SSCommand1(1)"), Qt::LeftButton);
        QCOMPARE(service_menus, 1);
        // The password is good for one opening: the field is emptied, so the second press is
        // refused with the single standard message and the menu count stays at 1.
        QCOMPARE(get<QLineEdit>("Text1(1)")->text(), QString());
        QVERIFY(get<QPushButton>("SSCommand1(1)")->isEnabled());
        QTest::mouseClick(get<QPushButton>("SSCommand1(1)"), Qt::LeftButton);
        QCOMPARE(service_menus, 1);
        QCOMPARE(standard_messages.size(), size_t{1});
    }

    void runAndExitFromTheButtons() {
        open("A");
        // The run window is expected even though this prompt is answered with 2.
        op->expect("Do you want to adjust the Opener?", 2);
        QTest::mouseClick(get<QPushButton>("SSCommand1(3)"), Qt::LeftButton);
        QCOMPARE(run_windows, 1);

        // Work left: No keeps the window.
        op->expect("Task is not done.", 2);
        QTest::mouseClick(get<QPushButton>("SSCommand1(0)"), Qt::LeftButton);
        QVERIFY(w->isVisible());
        QCOMPARE(start_windows, 0);

        // With every chip done Exit has nothing to ask. Were the prompt to come again, it would be
        // unscripted and cleanup would fail the test.
        m->lot.chips_done = m->CStdJob->TotalChipsToDo();
        QTest::mouseClick(get<QPushButton>("SSCommand1(0)"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(start_windows, 1);
        QCOMPARE(profile::read(dir->path() / "winorvel.ini", "Orvel", "SystemAborted", "", 10), std::string("FALSE"));
        QCOMPARE(event_log_rows(dir->path()).back().first, std::string("ShutDown"));
    }

    void exitLocksTheWindowAtOnceAndKeepsTheStatusTimerOffThroughTheShutdown() {
        open("A");
        // An ActivationChange event does not say which way the change went, so the window must
        // really be active when the one below is sent.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        m->lot.chips_done = m->CStdJob->TotalChipsToDo();
        // Real programmers of the file-handshake make: the shutdown waits for their reports, and
        // the window's events are processed meanwhile.
        m->core.hardware_simulation = VB_FALSE;
        pump.gui_events = [] { QCoreApplication::processEvents(); };
        // These start as true, the failing value, so the test also fails if the shutdown ends
        // before the timers have looked.
        bool exit_enabled = true, system_enabled = true, run_enabled = true;
        MachineTimer during;
        during.interval = 1000;
        during.handler = [&] {
            // A machine timer repeats, so the handler switches itself off first and runs once.
            pump.enable(during, false);
            exit_enabled = get<QPushButton>("SSCommand1(0)")->isEnabled();
            system_enabled = get<QPushButton>("SSCommand1(1)")->isEnabled();
            run_enabled = get<QPushButton>("SSCommand1(3)")->isEnabled();
            // The window comes back to the front, and the operator presses Exit and Run again.
            QEvent activation(QEvent::ActivationChange);
            QApplication::sendEvent(w.get(), &activation);
            // Presses on locked buttons must have no effect; the counts and the single ShutDown
            // row at the end prove it.
            QTest::mouseClick(get<QPushButton>("SSCommand1(0)"), Qt::LeftButton);
            QTest::mouseClick(get<QPushButton>("SSCommand1(3)"), Qt::LeftButton);
        };
        bool timer_on = true;
        // Looks at 3000 ms, two seconds after the activation at 1000 ms, which must not have
        // switched the status timer on again.
        MachineTimer later;
        later.interval = 3000;
        later.handler = [&] {
            pump.enable(later, false);
            timer_on = w->logic.Timer1.enabled();
        };
        for (MachineTimer* t : {&during, &later}) {
            pump.add(*t);
            pump.enable(*t, true);
        }
        // The click returns only when the shutdown is through, so both timers fire inside it.
        QTest::mouseClick(get<QPushButton>("SSCommand1(0)"), Qt::LeftButton);
        pump.gui_events = nullptr;
        // The pump outlives these local timers, so they are taken out before the checks, any of
        // which may leave the function early.
        pump.remove(during);
        pump.remove(later);

        QVERIFY(!exit_enabled);
        QVERIFY(!system_enabled);
        QVERIFY(!run_enabled);
        QVERIFY(!timer_on);
        QCOMPARE(start_windows, 1);
        QCOMPARE(run_windows, 0);
        const auto rows = event_log_rows(dir->path());
        QCOMPARE(std::count(rows.begin(), rows.end(), std::make_pair(std::string("ShutDown"), std::string("OK"))), 1);
    }

    void waitingForTheOperatorWakesOnlyForTheStatusTimer() {
        open("A");
        QVERIFY(w->logic.Timer1.enabled());
        IdleWakes wakes(pump);
        QTest::qWait(300);
        // Each Qt timer event must be matched by a pass in which a machine timer was due; more
        // events than passes would mean idle polling.
        QVERIFY2(wakes.qt_timer_events <= wakes.due_passes, "woken with no machine timer due");

        // With the status timer off nothing wakes the window.
        w->logic.deactivate();
        const int before = wakes.qt_timer_events;
        QTest::qWait(300);
        QCOMPARE(wakes.qt_timer_events, before);
    }

    // The window as the program opens it, none of its hooks replaced.
    void theOpenWindowInstallsEveryHookOfItsLogic() {
        // The helper open is not used here, since it replaces hooks and would hide one that the
        // window forgot to install.
        start_machine();
        w = std::make_unique<Fsetup>(*m);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(hook_names(w->logic.window_hooks_not_installed()), QString());
    }

    void installOpensTheWindowAfterStart() {
        Fsetup::install(*m);
        QVERIFY(m->show_setup_window);
        // Start is run by hand because start_machine would overwrite the hook just installed.
        StartWindow start(*m);
        QWidget placeholder;
        QtFormPlace place(&placeholder);
        start.load(place);
        start.start();
        // The hook makes the window itself and w stays empty, so it has to be looked for among the
        // application's top-level widgets.
        auto opened = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<Fsetup*>(top) && top->isVisible()) return true;
            return false;
        };
        QVERIFY(!opened());  // not inside Start: the start window goes first
        QTRY_VERIFY(opened());
        // Done while the machine still exists, since cleanup resets only w and does not know this
        // window.
        m->show_setup_window = nullptr;  // the window goes with its hook
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestFsetup)
#include "test_Fsetup.moc"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DemoDirectory.h"
#include "TopWindows.h"
#include "WindowRig.h"
#include "app/ProgramWindows.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/TerminationSignals.h"
#include "windows/core/QtOperator.h"
#include "windows/core/WindowEvents.h"
#include "windows/machine/Forvel.h"
#include "windows/machine/Fsystem.h"
#include "windows/machine/ShutdownWatch.h"
#include "windows/setup/FGantry.h"
#include "windows/setup/Fsetup.h"

using top_windows::visible_top;
using top_windows::when_modal;

// SIGTERM while a function of the teach window runs, in the program's windows as main() makes
// them: the prompts on the screen, the window events in the pump and the signal through the
// shutdown watch, on a copy of the bundled program directory in hardware simulation. The
// function's loop ends and every modal window's loop with it, nothing half-done is written, and
// the program shuts down. Before, the socket teach went on site after site and Get Movetimes to
// its end.
class TestFGantrySignal : public QObject, WindowRig<Forvel, QtOperator> {
    Q_OBJECT

    std::unique_ptr<ShutdownWatch> watch;
    std::string package_before, runtime_before;

    std::string package_file() { return read_file(dir() / "package" / "044PLCC.txt"); }
    std::string runtime_dta() { return read_file(share::native(*m, m->CStdJob->PGMRSTATUSPATH() + "\\runtime.dta")); }
    // The text of the prompt on the screen, empty when none is.
    std::string prompt_shown() {
        return op.window() && op.window()->isVisible() ? m->core.message_box_text : std::string();
    }
    void answer_yes() { QTest::mouseClick(op.window()->findChild<QPushButton*>("SSCommand2"), Qt::LeftButton); }

    // Starts the program's windows up to the teach window (prepare runs once the machine has
    // started) and presses function there; returns
    // once every loop has ended. The signal must end them: were it lost, a guard ends them
    // after a minute and the test fails.
    void press_in_teach_window(const QString& function, const std::function<void()>& prepare = {}) {
        open();
        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);  // Start
        Fsetup* setup = nullptr;
        QTRY_VERIFY((setup = visible_top<Fsetup>()) != nullptr);
        if (prepare) prepare();
        package_before = package_file();
        runtime_before = runtime_dta();
        QObject on;
        bool pressed = false;
        when_modal<Fsystem>(&on, [&](Fsystem* menu) {
            when_modal<FGantry>(&on, [&](FGantry* teach) {
                pressed = true;
                QTest::mouseClick(teach->findChild<QPushButton*>(function), Qt::LeftButton);
            });
            QTest::mouseClick(menu->findChild<QPushButton*>("SSCommand2"), Qt::LeftButton);  // Gantry
        });
        const top_windows::LoopGuard guard(60000);
        QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(1)"), Qt::LeftButton);  // System
        QVERIFY(pressed);
        QVERIFY(!guard.fired());
        QVERIFY(m->core.program_ending());
        QVERIFY(!visible_top<FGantry>());
        QVERIFY(!visible_top<Fsystem>());
        watch->finish();
        QVERIFY(m->core.shutdown_request.done);
    }

private slots:
    void init() {
        WindowRig::init(install_demo);
        clock.jump_to_deadlines = true;
        termination_signals::install();
        install_window_events(pump);
        install_windows(*m);
        watch = std::make_unique<ShutdownWatch>(*m);
    }
    void cleanup() {
        stop_later();
        watch.reset();
        release_windows(*m);
        WindowRig::cleanup();
        // The request told every loop of the application to end: the next test's begin afresh.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    void aSignalWhileASavePromptIsOpenEndsTheSocketTeach() {
        int saves_asked = 0;
        every(1, [&] {
            const std::string prompt = prompt_shown();
            if (prompt.find("One Chip in Cup") != std::string::npos) answer_yes();
            if (prompt.find("Previous Values will be overwritten.") == std::string::npos) return false;
            ++saves_asked;
            std::raise(SIGTERM);
            return true;
        });
        press_in_teach_window("SSCommand12");
        QCOMPARE(saves_asked, 1);
        QCOMPARE(package_file(), package_before);  // the open prompt went unanswered
        QCOMPARE(m->setup.teach_place_name, std::string("PROGRAMMER_1"));
    }

    void aSignalEndsGetMovetimesWithoutItsSave() {
        every(1, [&] {
            if (prompt_shown().find("really ALL Positions saved?") != std::string::npos) answer_yes();
            if (m->setup.teach_place_name != "PROGRAMMER_2") return false;
            std::raise(SIGTERM);
            return true;
        });
        press_in_teach_window("SSCommand11", [this] {
            // A stored time from P1 to Tray 1 (the file's line 641) that the measure gives
            // otherwise, so that a save would show.
            const std::filesystem::path runtime = share::native(*m, m->CStdJob->PGMRSTATUSPATH() + "\\runtime.dta");
            const std::string stored = read_file(runtime);
            size_t line = 0;
            for (int n = 1; n < 641; ++n) line = stored.find('\n', line) + 1;
            write_file(runtime, stored.substr(0, line) + "1" + stored.substr(stored.find('\r', line)));
        });
        QCOMPARE(runtime_dta(), runtime_before);
        QCOMPARE(package_file(), package_before);
        QCOMPARE(m->setup.teach_place_name, std::string("PROGRAMMER_1"));  // no further target
    }
};

QTEST_MAIN(TestFGantrySignal)
#include "test_FGantry_signal.moc"

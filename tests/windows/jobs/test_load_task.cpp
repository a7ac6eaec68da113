#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <map>
#include <string>

#include "DemoDirectory.h"
#include "TopWindows.h"
#include "WindowRig.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/SimulatedProgrammerHost.h"
#include "programmers/CProgrammer.h"
#include "windows/jobs/FJobInterface.h"
#include "windows/machine/Forvel.h"
#include "windows/run/Frunning.h"
#include "windows/setup/Fsetup.h"

using top_windows::visible_top;

namespace fs = std::filesystem;

// Load Task on the start window of the demo, the job's path typed into the file dialog as an
// operator types it: a job outside the job directory is refused as a later start would refuse
// it, before anything is written; a job in it loads and its lot runs to the end.
class TestLoadTask : public QObject, WindowRig<Forvel> {
    Q_OBJECT

    fs::path native(const std::string& text) { return share::native(*m, text); }

    static std::map<std::string, std::string> files_below(const fs::path& root) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out[e.path().string()] = read_file(e.path());
        return out;
    }

    // Load Task, and the path typed into the job dialog's file name and accepted.
    void load_task(const QString& typed) {
        bool typed_in = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<FJobInterface*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* name = dialog->FileDialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name) return dialog->reject();
            name->setText(typed);
            QMetaObject::invokeMethod(dialog->FileDialog, "accept");
            typed_in = true;
        });
        QTest::mouseClick(w->SSCommand4, Qt::LeftButton);
        QVERIFY(typed_in);
    }

private slots:
    void init() { WindowRig::init(install_demo); }
    void cleanup() {
        m->show_setup_window = nullptr;
        m->show_run_window = nullptr;
        WindowRig::cleanup();
    }

    void aJobOutsideTheJobDirectoryIsRefusedAndOneInItRuns() {
        clock.jump_to_deadlines = true;
        SimulatedProgrammerHost host(pump, [this] { return m->M_Pexo.host_places(); }, {});
        Fsetup::install(*m);
        Frunning::install(*m);
        // A copy of the demo's job outside the job directory, and one in it.
        const fs::path elsewhere = dir() / "elsewhere";
        fs::create_directories(elsewhere);
        for (const char* ending : {".job", ".ini", ".ser", ".sn"}) {
            fs::copy_file(native(std::string("M:\\JOB\\DEMO4711") + ending),
                          elsewhere / ("OUTSIDE" + std::string(ending)));
            fs::copy_file(native(std::string("M:\\JOB\\DEMO4711") + ending),
                          native(std::string("M:\\JOB\\DEMO4712") + ending));
        }
        open();
        QCOMPARE(w->Label7->text(), QString("DEMO4711"));
        const auto outside_before = files_below(elsewhere);
        const auto share_before = files_below(native("M:\\"));

        const std::string outside = (elsewhere / "OUTSIDE.job").string();
        op.expect("Job refused: the job file " + outside + " does not lie in the job directory M:\\JOB.", 1);
        load_task(QString::fromStdString(outside));
        QVERIFY(op.script.empty());
        QCOMPARE(op.shown.back().text,
                 "Job refused: the job file " + outside + " does not lie in the job directory M:\\JOB.");
        QVERIFY(files_below(native("M:\\")) == share_before);
        QCOMPARE(m->CStdJob->OrderNumber(), std::string("DEMO4711"));
        QCOMPARE(w->Label7->text(), QString("DEMO4711"));

        // A job in the job directory, typed by its name: it loads and its lot runs.
        load_task("DEMO4712.job");
        QCOMPARE(w->Label7->text(), QString("DEMO4712"));
        QVERIFY(read_file(native("M:\\AktJob.txt")).starts_with("M:\\JOB\\DEMO4712\r\n"));
        op.expect("Do you want to adjust the Opener?", 2);
        op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);  // Start
        Fsetup* setup = nullptr;
        QTRY_VERIFY((setup = visible_top<Fsetup>()) != nullptr);
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* run = qobject_cast<Frunning*>(QApplication::activeModalWidget());
            if (!run) return;
            QTest::mouseClick(run->findChild<QPushButton*>("SSCommand3"), Qt::LeftButton);  // Run
            ran = true;
            QTest::mouseClick(run->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);  // Exit
        });
        QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(3)"), Qt::LeftButton);  // Run
        QVERIFY(ran);
        QCOMPARE(m->CStdJob->OrderNumber(), std::string("DEMO4712"));
        QCOMPARE(m->lot.chips_done, 30);
        QCOMPARE(m->run.RunCycle, int16_t{0});
        QVERIFY(read_file(native("M:\\JOB\\DEMO4712.ini")).find("Status=Running") != std::string::npos);
        QVERIFY(files_below(elsewhere) == outside_before);
    }
};

QTEST_MAIN(TestLoadTask)
#include "test_load_task.moc"

/*
 * Runs the dialog that loads a job against a temporary folder standing for the network drive M:. A
 * job is picked by typing its name, the choice is cancelled, or a stored order is loaded without a
 * question, and the results are read back from CStdJob and from the files. init() builds a new
 * folder, machine and set of job files for each test.
 */
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "TestMachine.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "jobs/windows/FJobInterface.h"

class TestFJobInterface : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir;
    VirtualClock clock;
    // Holds on to the clock, so the clock must be declared before it.
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<Machine> m;

    // Resolves a DOS path through the current machine's settings, so it works only after init()
    // has created the machine and set the network directory.
    std::filesystem::path native(const std::string& text) { return share::native(*m, text); }

    void save_screenshot(QWidget* w, const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        // Without the environment variable no picture is taken, and ordinary runs write nothing
        // outside their folder.
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }

private slots:
    void init() {
        dir = std::make_unique<TempDir>();
        m = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir->path()});
        m->diag = [](const std::string&) {};
        write_file(dir->path() / "winorvel.ini", "[Orvel]\r\n");
        m->settings.ProgrammerManufactury = "Pexo";
        m->settings.NetWorkDirectory = "M:";
        m->settings.last_area = 18;
        m->settings.NetIsNetware = VB_TRUE;
        m->new_job();
        for (const char* d : {"M:\\PROG1", "M:\\PROG2", "M:\\STAT", "M:\\BATCH"}) std::filesystem::create_directories(native(d));
        // The number inside is the device code and the file name is the order number; amount and
        // package come from the .ini of the same name.
        write_file(native("M:\\JOB\\4711.job"), "612345\r\n");
        write_file(native("M:\\JOB\\4711.ini"), "[Job]\r\nAmount=50\r\nPackage=DEMO_PLCC44\r\n");
        // The upper-case extension tests the filter on case-sensitive file systems, and notes.txt
        // must be left out, so two files remain.
        write_file(native("M:\\JOB\\4712.JOB"), "512345\r\n");
        write_file(native("M:\\JOB\\notes.txt"), "not a job\r\n");
    }
    // The machine goes before the folder its files lie in.
    void cleanup() {
        m.reset();
        dir.reset();
    }

    void operatorPicksAJobInTheJobDirectory() {
        // Set beforehand so that the check after opening proves that the dialog clears it.
        m->CStdJob->set_VerifyOnly(VB_TRUE);
        FJobInterface w(*m);
        w.open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("load Job"));
        QCOMPARE(m->CStdJob->VerifyOnly(), 0);
        auto* fd = w.findChild<QFileDialog*>("FileDialog");
        QVERIFY(fd);
        QVERIFY(fd->isVisible());
        // The file dialog sits inside the window as a child and does not open on its own.
        QVERIFY(!fd->isWindow());
        QCOMPARE(std::filesystem::path(fd->directory().absolutePath().toStdString()), native("M:\\JOB"));
        QCOMPARE(fd->nameFilters(), QStringList{"*.job *.JOB *.Job"});
        QTRY_VERIFY(fd->directory().entryList(fd->nameFilters().first().split(' '), QDir::Files).size() == 2);
        save_screenshot(&w, "FJobInterface");

        // The operator types the name of the job.
        auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText("4711.job");
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(m->CStdJob->OrderNumber(), std::string("4711"));
        QCOMPARE(m->CStdJob->ActJobINI(), std::string("M:\\JOB\\4711.ini"));
        QCOMPARE(m->CStdJob->TotalChipsToDo(), 50);
        // Loading also copies the job file to PROG2 as default.job, with the content of 4711.job.
        QCOMPARE(read_file(native("M:\\PROG2\\default.job")), std::string("612345\r\n"));
    }

    void cancelLoadsNothing() {
        FJobInterface w(*m);
        w.open();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Rejecting the inner file dialog has to close the window around it.
        w.FileDialog->reject();
        QVERIFY(!w.isVisible());
        QCOMPARE(m->CStdJob->OrderNumber(), std::string());
        QVERIFY(!std::filesystem::exists(native("M:\\AktJob.txt")));
    }

    void automaticReloadLoadsTheStoredOrderWithoutAsking() {
        m->CStdJob->set_AutoLoadJob(VB_TRUE);
        m->CStdJob->set_AutoAnr("4712");
        FJobInterface w(*m);
        // exec() must return by itself here, as nothing in the test would answer the dialog.
        w.exec();
        QCOMPARE(m->CStdJob->OrderNumber(), std::string("4712"));
        QCOMPARE(m->CStdJob->Pexo_DevCode(), std::string("512345"));
        // The request is used up by the load, so a later opening asks again.
        QCOMPARE(m->CStdJob->AutoLoadJob(), 0);
    }
};

QTEST_MAIN(TestFJobInterface)
#include "test_FJobInterface.moc"

/*
 * Runs the job window against a small job directory on the share: picking a job by name,
 * cancelling, and the automatic reload that asks nothing. init() lays out the share and a fresh
 * job object; share::native turns the program's M: paths into real ones. The tests then look at
 * what the window left in CStdJob and in the files on the share.
 */
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "WindowRig.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "windows/jobs/FJobInterface.h"

class TestFJobInterface : public QObject, WindowRig<FJobInterface> {
    Q_OBJECT

    std::filesystem::path native(const std::string& text) { return share::native(*m, text); }

    // The window as the program opens it: the dialog's own open, not a plain show.
    void open_dialog() {
        // open() returns at once, unlike exec(), so the test can go on to work the dialog itself.
        w = std::make_unique<FJobInterface>(*m);
        w->open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    void init() {
        WindowRig::init();
        write_file(dir() / "winorvel.ini", "[Orvel]\r\n");
        m->settings.ProgrammerManufactury = "Pexo";
        m->settings.NetWorkDirectory = "M:";
        m->settings.last_area = 18;
        m->settings.NetIsNetware = VB_TRUE;
        m->new_job();
        for (const char* d : {"M:\\PROG1", "M:\\PROG2", "M:\\STAT", "M:\\BATCH"})
            std::filesystem::create_directories(native(d));
        write_file(native("M:\\JOB\\4711.job"), "612345\r\n");
        write_file(native("M:\\JOB\\4711.ini"), "[Job]\r\nAmount=50\r\nPackage=DEMO_PLCC44\r\n");
        write_file(native("M:\\JOB\\4712.JOB"), "512345\r\n");
        write_file(native("M:\\JOB\\notes.txt"), "not a job\r\n");
    }
    void cleanup() { WindowRig::cleanup(); }

    void operatorPicksAJobInTheJobDirectory() {
        // Set beforehand so that the check below can see the window clear it on opening.
        m->CStdJob->set_VerifyOnly(VB_TRUE);
        open_dialog();
        QCOMPARE(w->windowTitle(), QString("load Job"));
        QCOMPARE(m->CStdJob->VerifyOnly(), 0);
        auto* fd = w->findChild<QFileDialog*>("FileDialog");
        QVERIFY(fd);
        QVERIFY(fd->isVisible());
        QVERIFY(!fd->isWindow());
        QCOMPARE(std::filesystem::path(fd->directory().absolutePath().toStdString()), native("M:\\JOB"));
        QCOMPARE(fd->nameFilters(), QStringList{"*.job *.JOB *.Job"});
        // The directory holds four files; the .ini and the .txt must not match, which leaves the
        // two jobs with their differently written endings.
        QTRY_VERIFY(fd->directory().entryList(fd->nameFilters().first().split(' '), QDir::Files).size() == 2);
        save_screenshot("FJobInterface");

        // The operator types the name of the job.
        auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText("4711.job");
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(m->CStdJob->OrderNumber(), std::string("4711"));
        QCOMPARE(m->CStdJob->ActJobINI(), std::string("M:\\JOB\\4711.ini"));
        QCOMPARE(m->CStdJob->TotalChipsToDo(), 50);
        // Loading also puts the job file's content into the site's program directory.
        QCOMPARE(read_file(native("M:\\PROG2\\default.job")), std::string("612345\r\n"));
    }

    void cancelLoadsNothing() {
        open_dialog();
        w->FileDialog->reject();
        QVERIFY(!w->isVisible());
        QCOMPARE(m->CStdJob->OrderNumber(), std::string());
        QVERIFY(!std::filesystem::exists(native("M:\\AktJob.txt")));
    }

    void automaticReloadLoadsTheStoredOrderWithoutAsking() {
        m->CStdJob->set_AutoLoadJob(VB_TRUE);
        m->CStdJob->set_AutoAnr("4712");
        w = std::make_unique<FJobInterface>(*m);
        // Nobody answers here: exec() returns only because the window ends by itself.
        w->exec();
        QCOMPARE(m->CStdJob->OrderNumber(), std::string("4712"));
        QCOMPARE(m->CStdJob->Pexo_DevCode(), std::string("512345"));
        // The reload is good for one time; the flag is cleared once used.
        QCOMPARE(m->CStdJob->AutoLoadJob(), 0);
    }
};

QTEST_MAIN(TestFJobInterface)
#include "test_FJobInterface.moc"

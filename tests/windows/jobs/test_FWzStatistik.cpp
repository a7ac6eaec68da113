/*
 * Runs the statistics window over counter files written for the test. machine() sets the number of
 * sites, with site 2 as a four-socket one, and lays socket counter files and one job file on the
 * share; the window is then read through its combo boxes and grid. The tests cover the socket
 * view, resetting a place and saving it, the job view, missing files and the modal call from the
 * job. A reset changes only what the window holds until Save writes the file, so the tests compare
 * the file before and after.
 */
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "TextFits.h"
#include "WindowRig.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "windows/jobs/FWzStatistik.h"

class TestFWzStatistik : public QObject, WindowRig<FWzStatistik> {
    Q_OBJECT

    std::filesystem::path native(const std::string& text) { return share::native(*m, text); }

    // A socket counter file with PASS, COUNT and a reset date for every slot of every socket.
    static std::string socket_file(int base) {
        SocketStatRecord r;
        r.set_state("Running");
        for (int s = 1; s <= 4; ++s)
            for (int p = 1; p <= 12; ++p) {
                // The figures tell where they came from: place 2, socket 3 of a file with base 0
                // gives 10 * 2 + 3 = 23 passes and a count of 25. The base tells the files apart.
                r.set_counter(s, ResultClass::Pass, p, base + 10 * p + s);
                r.set_counter(s, ResultClass::Continuity, p, 1);
                r.set_counter(s, ResultClass::Count, p, base + 10 * p + s + 2);
            }
        // Only the first place has a reset date; the others stay at day 0, which the grid shows as
        // 12/30/99.
        r.set_reset_date(1, 1, 46000.0);
        return std::string(r.bytes.begin(), r.bytes.end());
    }

    void machine(int sites) {
        write_file(dir() / "winorvel.ini", "[Orvel]\r\n");
        m->settings.ProgrammerManufactury = "Pexo";
        m->settings.NetWorkDirectory = "M:";
        // Programmer areas start at 17, so four sites end at area 20.
        m->settings.last_area = static_cast<int16_t>(16 + sites);
        m->settings.flash_sites[2] = VB_TRUE;
        m->new_job();
        m->CStdJob->set_Package("044PLCC");
        write_file(native("M:\\STAT\\044P.sts"), socket_file(0));
        write_file(native("M:\\STAT\\048T.sts"), socket_file(5000));
        write_file(native("M:\\STAT\\020S.sts"), socket_file(7000));
        // The package list in the socket view is expected to show the other three files and not
        // this one.
        write_file(native("M:\\STAT\\100R.sts"), socket_file(9000));
        JobStatRecord job = JobStatRecord::fresh("612345");
        for (int s = 1; s <= 4; ++s) {
            // Place 0 holds the job's totals. Over the four sockets they add up to 100 + 200 + 300
            // + 400 = 1000 passes and 1 + 2 + 3 + 4 = 10 verify failures, the figures of the
            // Totals row.
            job.set_counter(s, ResultClass::Pass, 0, 100 * s);
            job.set_counter(s, ResultClass::Verify, 0, s);
            job.set_counter(s, ResultClass::Pass, 1, 10 * s);
        }
        write_file(native("M:\\STAT\\4711.STX"), std::string(job.bytes.begin(), job.bytes.end()));
        m->CStdJob->Statistic.set_STATFILE("M:\\STAT\\4711.STX");
    }

    static QStringList items(QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    }
    // A cell without an item reads as an empty text, the same as a blank one.
    static QString cell(QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }
    static QStringList column(QTableWidget* g, int c) {
        QStringList l;
        for (int r = 0; r < g->rowCount(); ++r) l << cell(g, r, c);
        return l;
    }

private slots:
    void init() { WindowRig::init(); }
    void cleanup() { WindowRig::cleanup(); }

    void socketViewListsThePackageFirstAndShowsEveryPlace() {
        machine(4);
        open();
        auto* combo1 = w->findChild<QComboBox*>("Combo1");
        auto* combo3 = w->findChild<QComboBox*>("Combo3");
        auto* grid = w->findChild<QTableWidget*>("Grid1");
        auto* tabs = w->findChild<QTabWidget*>("SSTab1");
        QCOMPARE(w->windowTitle(), QString("Statistics"));  // no access key's mark in a title
        QCOMPARE(w->size(), QSize(610, 395));
        QCOMPARE(items(combo1), (QStringList{"socket counter", "active job"}));
        // The job's package leads the list, though 020SOIC would come before it by name.
        QCOMPARE(items(combo3), (QStringList{"044PLCC", "020SOIC", "048TSOP"}));
        QCOMPARE(combo3->currentIndex(), 0);
        QVERIFY(!tabs->isTabVisible(1));
        QVERIFY(w->findChild<QPushButton*>("SSCommand2")->isEnabled());
        QCOMPARE(w->findChild<QPushButton*>("SSCommand2")->text(), QString("&Save"));
        QCOMPARE(w->findChild<QPushButton*>("SSCommand1")->text(), QString("E&xit"));

        QCOMPARE(grid->columnCount(), 10);
        // Eight rows: the header, three one-socket programmers and four sockets of programmer 2.
        QCOMPARE(column(grid, 0),
                 (QStringList{"", "Prog1", "Prog2 S1", "Prog2 S2", "Prog2 S3", "Prog2 S4", "Prog3", "Prog4"}));
        QStringList header;
        for (int c = 0; c < 10; ++c) header << cell(grid, 0, c);
        QCOMPARE(header, (QStringList{"", "OK", "Continuity", "ID-Check", "BlankCheck", "Program", "Verify", "Totals",
                                      "R-Date", ""}));
        // Programmer 2, socket 3: PASS 23, CONTINUITY 1, COUNT 25, never reset.
        QStringList row4;
        for (int c = 1; c < 10; ++c) row4 << cell(grid, 4, c);
        QCOMPARE(row4, (QStringList{"23", "1", "0", "0", "0", "0", "25", "12/30/99", "Reset"}));
        QCOMPARE(cell(grid, 1, 8), QString("12/09/25"));  // day 46000
        // Their shares of the grid, or wider where a header needs it.
        QVERIFY(grid->columnWidth(0) >= grid->width() / 10);
        QVERIFY(grid->columnWidth(3) >= grid->width() / 11);
        for (int c = 0; c < 10; ++c) QCOMPARE(first_cut_cell(grid, c), -1);
        save_screenshot("FWzStatistik_sockets");

        // Another file.
        combo3->setCurrentIndex(2);
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice by the user, so
        // the test sends it.
        emit combo3->activated(2);
        // Programmer 1 in the file with base 5000: 5000 + 10 * 1 + 1. Save is off here, as this is
        // not the file of the job's package.
        QCOMPARE(cell(grid, 1, 1), QString("5011"));
        QVERIFY(!w->findChild<QPushButton*>("SSCommand2")->isEnabled());
    }

    void resetChangesTheFileOnlyOnSave() {
        machine(4);
        const std::string before = read_file(native("M:\\STAT\\044P.sts"));
        // Fixes the date a reset writes: 5 January 2026 is day 46027, 27 days after the 46000
        // shown as 12/09/25.
        clock.set_date({2026, 1, 5, 9, 0, 0});
        {
            open();
            auto* grid = w->findChild<QTableWidget*>("Grid1");
            // A reset takes a click in column 9 on a row below the header; these two clicks each
            // miss one of the conditions.
            w->view().click_cell(4, 8);  // not the reset column
            w->view().click_cell(0, 9);  // the header row
            QCOMPARE(cell(grid, 4, 1), QString("23"));
            // This click goes through the grid's viewport like the operator's, so the path from
            // the mouse to the reset is tested as well.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(4, 9)).center());
            QStringList row4;
            for (int c = 1; c < 10; ++c) row4 << cell(grid, 4, c);
            QCOMPARE(row4, (QStringList{"0", "0", "0", "0", "0", "0", "0", "01/05/26", "Reset"}));
            // The row above, programmer 2 socket 2, keeps its 22: a reset touches one place only.
            QCOMPARE(cell(grid, 3, 1), QString("22"));
            // Escape does not close a window without a control box; Exit does, without saving.
            QTest::keyClick(w.get(), Qt::Key_Escape);
            QVERIFY(w->isVisible());
            QTest::mouseClick(w->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
            QVERIFY(!w->isVisible());
            // The window is destroyed before the file is compared, so a write on its way out would
            // be noticed too.
            w.reset();
        }
        QCOMPARE(read_file(native("M:\\STAT\\044P.sts")), before);

        w = std::make_unique<FWzStatistik>(*m);
        w->view().click_cell(4, 9);
        QTest::mouseClick(w->findChild<QPushButton*>("SSCommand2"), Qt::LeftButton);
        const std::string after = read_file(native("M:\\STAT\\044P.sts"));
        // The copy into the record's bytes below relies on this: a longer file would run past
        // their end.
        QCOMPARE(after.size(), before.size());
        SocketStatRecord r;
        std::copy(after.begin(), after.end(), r.bytes.begin());
        QCOMPARE(r.counter(3, ResultClass::Pass, 2), 0);
        QCOMPARE(r.counter(3, ResultClass::Count, 2), 0);
        // The date is stored as a whole day; the 9 o'clock of the clock is not in it.
        QCOMPARE(r.reset_date(3, 2), 46027.0);
        QCOMPARE(r.counter(3, ResultClass::Pass, 1), 13);  // the rest is written back as it was
        QCOMPARE(r.counter(2, ResultClass::Pass, 2), 22);
    }

    // Saving the job's own counter file is taken by the journal beside the machine status image:
    // the next load after a crash keeps what was saved instead of bringing back the journal's
    // older copy.
    void aSavedCounterFileOfTheJobIsKeptThroughACrash() {
        machine(4);
        install_event_log(dir());
        m->settings.Orvel_MODE = 'A';
        m->settings.tray_count = 3;
        // Indexed by area, unlike flash_sites: area 18 is site 2, which machine() has already made
        // a four-socket site.
        m->settings.flash_sites_by_area[18] = VB_TRUE;
        for (auto [n, v] : {std::pair{210, 1}, {211, 1}, {249, 1}}) m->PackageTable.set(n, v);
        m->machine_objects.create_trays();
        m->machine_objects.create_tubes();
        m->machine_objects.create_programmer_sites();
        m->machine_objects.create_single_places();
        m->CStdJob->InitSocketStatisticFile();
        // The image is taken before the reset, so it belongs to the old counters; only the save
        // that follows can bring the new ones through the crash.
        m->Morvel.save_machine_image();
        open();
        w->view().click_cell(4, 9);
        QTest::mouseClick(w->findChild<QPushButton*>("SSCommand2"), Qt::LeftButton);
        const std::string saved = read_file(native("M:\\STAT\\044P.sts"));
        w.reset();
        // A crash: the next program loads the image with what the journal holds.
        m->new_job();
        m->CStdJob->set_Package("044PLCC");
        m->CStdJob->InitSocketStatisticFile();
        m->Morvel.load_machine_image(VB_TRUE);
        QVERIFY(read_file(native("M:\\STAT\\044P.sts")) == saved);
    }

    void jobViewShowsTheJobsCountsAndTotals() {
        machine(13);
        open();
        auto* combo1 = w->findChild<QComboBox*>("Combo1");
        auto* grid = w->findChild<QTableWidget*>("Grid1");
        // The second tab, hidden with four sites, is there with thirteen.
        QVERIFY(w->findChild<QTabWidget*>("SSTab1")->isTabVisible(1));
        combo1->setCurrentIndex(1);
        emit combo1->activated(1);
        QCOMPARE(items(w->findChild<QComboBox*>("Combo3")), QStringList{"4711.STX"});
        QVERIFY(!w->findChild<QPushButton*>("SSCommand2")->isEnabled());
        QCOMPARE(grid->columnCount(), 7);
        // The header, twelve one-socket sites, the four sockets of site 2 and the Totals row make
        // 18. Site 2 takes four rows, so from site 3 on a site stands in the row of its number
        // plus 3, Prog13 in row 16.
        QCOMPARE(grid->rowCount(), 1 + 12 + 4 + 1);
        QCOMPARE(cell(grid, 1, 1), QString("10"));  // Prog1
        QCOMPARE(cell(grid, 17, 0), QString("Totals"));
        QCOMPARE(cell(grid, 17, 1), QString("1000"));
        QCOMPARE(cell(grid, 17, 6), QString("10"));
        QCOMPARE(cell(grid, 16, 0), QString("Prog13"));  // sites 13 to 24 have no counts
        QCOMPARE(cell(grid, 16, 1), QString(""));
        w->view().click_cell(2, 9);  // no reset in the job view
        QCOMPARE(cell(grid, 1, 1), QString("10"));
        save_screenshot("FWzStatistik_job");
    }

    void missingFilesShowWhatWasLoadedBefore() {
        machine(4);
        // The directory goes before the window is made, and without a package there is no file to
        // choose either: the list is empty and the counters show 0.
        std::filesystem::remove_all(native("M:\\STAT"));
        m->CStdJob->set_Package("");
        w = std::make_unique<FWzStatistik>(*m);
        auto* combo3 = w->findChild<QComboBox*>("Combo3");
        QCOMPARE(combo3->count(), 0);
        QCOMPARE(cell(w->findChild<QTableWidget*>("Grid1"), 1, 1), QString("0"));
        // Called directly, so the check does not depend on whether the Save button is on.
        w->view().save();  // nothing selected: nothing written
        QVERIFY(!std::filesystem::exists(native("M:\\STAT")));
    }

    void showStatisticsOpensTheWindowModally() {
        machine(4);
        bool shown = false;
        m->show_statistics_window = [&] {
            FWzStatistik win(*m);
            // exec() blocks until the window closes. The timer fires once exec() runs its event
            // loop, notes that the window is visible and clicks Exit; without that click the test
            // would not return.
            QTimer::singleShot(0, [&] {
                shown = win.isVisible();
                QTest::mouseClick(win.findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
            });
            win.exec();
        };
        m->CStdJob->ShowStatistics();
        QVERIFY(shown);
    }
};

QTEST_MAIN(TestFWzStatistik)
#include "test_FWzStatistik.moc"

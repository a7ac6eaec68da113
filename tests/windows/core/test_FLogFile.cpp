#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "WindowRig.h"
#include "TextFits.h"
#include "windows/core/FLogFile.h"
#include "windows/core/QtHelpEngine.h"

namespace fs = std::filesystem;

// QObject has to be the first base, as moc requires. The window w, the machine m, the clock and
// the operator op are not declared here but come from the rig.
class TestFLogFile : public QObject, WindowRig<FLogFile> {
    Q_OBJECT

    QTableWidget* grid() { return get<QTableWidget>("Grid1"); }
    QListWidget* files() { return get<QListWidget>("File1"); }
    // Row 0 of the grid holds the headings as ordinary cells, so records start at row 1. A cell
    // that was never filled has no item and reads as an empty string, which makes a comparison
    // fail instead of crashing.
    QString cell(int row, int col) {
        auto* item = grid()->item(row, col);
        return item ? item->text() : QString();
    }
    fs::path log_dir() { return dir() / "log"; }
    // A day file holding count records, numbered from 1, of the day given.
    void day_file(const std::string& name, int count, int day = 5) {
        const fs::path p = log_dir() / name;
        // The backup is an empty database that already has the history table, so a count of 0
        // gives a valid file without records. Overwriting makes a repeated name start afresh
        // instead of adding to earlier rows.
        fs::copy_file(source_dir() / "demo" / "log" / "log.BAK", p, fs::copy_options::overwrite_existing);
        sqlite3* db = nullptr;
        // Without the create flag a missing file is an error, not a new empty database. A failed
        // QCOMPARE returns from this helper only; the calling test goes on with the failure
        // recorded.
        QCOMPARE(sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        for (int i = 1; i <= count; ++i) {
            // The minute is the last digit of the number: record 9 is stamped 08:09, record 10
            // 08:00 and record 12 08:02. Past nine records the times therefore no longer rise with
            // the numbers.
            const std::string sql = "INSERT INTO history VALUES ('2026-01-" + std::string(day < 10 ? "0" : "") +
                                    std::to_string(day) + " 08:0" + std::to_string(i % 10) + ":00', " +
                                    std::to_string(i) + ", 'event " + std::to_string(i) + "', 'OK')";
            QCOMPARE(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        sqlite3_close_v2(db);
    }
    void choose(const QString& name) {
        const auto found = files()->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        // The item's rectangle is in viewport coordinates, so the row must be scrolled into view
        // first or the click would land outside the visible list.
        files()->scrollToItem(found.first());
        QTest::mouseClick(files()->viewport(), Qt::LeftButton, {}, files()->visualItemRect(found.first()).center());
    }
    // Runs fn on the next modal dialog once it shows.
    void when_modal(std::function<void(QWidget*)> fn) {
        // Arm this before the click that opens the dialog, since that click does not return until
        // the dialog is closed. The timer then fires inside the dialog's own loop, and re-arms
        // itself as long as there is no modal widget or it is the viewer itself.
        QTimer::singleShot(0, this, [this, fn] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == w.get()) return when_modal(fn);
            fn(modal);
        });
    }

    // The window picks and reads today's file while it opens, so the date, the day files and any
    // expected message must be in place before this call.
    void open() {
        w = std::make_unique<FLogFile>(*m);
        w->open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    // QTest runs this before every test function and every data row, so a file changed by one test
    // does not reach the next.
    void init() {
        WindowRig::init();
        fs::create_directories(log_dir());
        fs::copy_file(source_dir() / "demo" / "log" / "log.BAK", log_dir() / "log.BAK");
        // The grid shows one row more than the count, for the headings: 4 rows for log2.MDB, 1 for
        // log3.MDB and 13 for log4.MDB.
        day_file("log2.MDB", 3);
        day_file("log3.MDB", 0);
        day_file("log4.MDB", 12, 6);
        write_file(log_dir() / "log5.MDB", std::string(2048, 'x'));  // damaged
    }
    void cleanup() { WindowRig::cleanup(); }

    void opensWithTheDayFilesAndAnEmptyGrid() {
        clock.set_date({2026, 1, 4, 8, 0, 0});  // a Sunday, whose file log1.MDB is not there
        open();
        QCOMPARE(w->windowTitle(), QString("Log File"));
        QCOMPARE(w->size(), QSize(639, 359));
        QCOMPARE(grid()->geometry(), QRect(4, 6, 629, 254));
        // With no file read, the grid has its heading row and nine blank ones.
        QCOMPARE(grid()->rowCount(), 10);
        QCOMPARE(grid()->columnCount(), 4);
        const QStringList header{cell(0, 0), cell(0, 1), cell(0, 2), cell(0, 3)};
        QCOMPARE(header, (QStringList{"Date,   Time", "M-ID", "Event", "Comment"}));
        // At least their drawn widths (1573, 590, 944 twips); wider where the type needs it.
        QVERIFY(grid()->columnWidth(0) >= 105);
        // At 15 twips to a pixel, 1573 gives 105, 590 gives 39 and 944 gives 63, each rounded.
        QVERIFY(grid()->columnWidth(1) >= 39);
        QVERIFY(grid()->columnWidth(3) >= 63);
        // The event column takes the rest of the grid.
        int total = 0;
        for (int c = 0; c < 4; ++c) total += grid()->columnWidth(c);
        QCOMPARE(total, grid()->viewport()->width());
        for (int c = 0; c < 4; ++c) QCOMPARE(first_cut_cell(grid(), c), -1);
        QStringList listed;
        for (int i = 0; i < files()->count(); ++i) listed << files()->item(i)->text();
        // The log.BAK that init put in the same directory must not be listed.
        QCOMPARE(listed, (QStringList{"log2.MDB", "log3.MDB", "log4.MDB", "log5.MDB"}));
        QCOMPARE(files()->font().pointSize(), 12);
        QVERIFY(files()->font().bold());
        QCOMPARE(get<QGroupBox>("SSFrame1")->title(), QString("Output:"));
        QCOMPARE(get<QPushButton>("SSCommand2(0)")->text(), QString("->&File"));
        QCOMPARE(get<QPushButton>("SSCommand2(1)")->text(), QString("->&Printer"));
        QCOMPARE(get<QPushButton>("SSCommand3")->text(), QString("&Help"));
        QCOMPARE(get<QPushButton>("SSCommand1(1)")->text(), QString("E&xit"));
        QCOMPARE(m->ContextIDs.help_owner, QtHelpEngine::handle_of(w.get()));
    }

    // The list opens on the file the event log writes today (its weekday, Sunday 1), and no
    // name in it shows cut: a row is seen whole or not at all, and its name fits the row.
    void opensOnTodaysFileWithEveryNameWhole_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("today");
        // 5 January 2026 is a Monday, the second day counted from Sunday, hence log2.MDB. An empty
        // name marks the row whose file does not exist.
        QTest::newRow("Monday") << 5 << "log2.MDB";
        QTest::newRow("Wednesday") << 7 << "log4.MDB";
        QTest::newRow("Thursday, a damaged file") << 8 << "log5.MDB";
        QTest::newRow("Sunday, no file yet") << 4 << "";
    }
    void opensOnTodaysFileWithEveryNameWhole() {
        QFETCH(int, day);
        QFETCH(QString, today);
        // A week's files, as the demo ships them.
        day_file("log6.MDB", 1);
        day_file("log7.MDB", 1);
        // With init's four files this makes the full seven; the Sunday row stays at six because
        // its own file has to be absent.
        if (!today.isEmpty()) day_file("log1.MDB", 1);
        clock.set_date({2026, 1, day, 8, 0, 0});
        // The message comes up during open, so it has to be expected beforehand.
        if (today == "log5.MDB") op.expect("Cannot open LogFile (log<x>.?db).", 1);
        open();
        QListWidgetItem* current = files()->currentItem();
        if (today.isEmpty()) {
            // A list can have a current item that is not selected, so both that and no current
            // item count as nothing picked.
            QVERIFY(!current || !current->isSelected());
        } else {
            QVERIFY(current);
            QCOMPARE(current->text(), today);
            QVERIFY(current->isSelected());
            QVERIFY(files()->viewport()->rect().contains(files()->visualItemRect(current)));
        }
        // Picked and read, as a click on it reads it: before, the grid stayed empty under it. The
        // damaged one is told as a click tells it, and the grid stays as the window opened it.
        if (today.isEmpty()) {
            QCOMPARE(w->windowTitle(), QString("Log File"));
            QCOMPARE(grid()->rowCount(), 10);
        } else {
            // The title names the full path even for the damaged file, although none of its
            // content reaches the grid.
            QCOMPARE(w->windowTitle(),
                     "Log File: " + QString::fromStdString((log_dir() / today.toStdString()).string()));
            QCOMPARE(grid()->rowCount(), today == "log2.MDB" ? 4 : today == "log4.MDB" ? 13 : 10);
            if (today != "log5.MDB") QCOMPARE(cell(1, 2), QString("event 1"));
        }
        QCOMPARE(op.shown.size(), size_t{today == "log5.MDB" ? 1u : 0u});
        QVERIFY(op.script.empty());

        const QRect seen = files()->viewport()->rect();
        const QFontMetrics metrics(files()->font());
        // Each file in turn is scrolled to the top, so a row cut at either edge shows up at
        // whichever scroll position causes it. Rows wholly out of view are skipped.
        for (int top = 0; top < files()->count(); ++top) {
            files()->scrollToItem(files()->item(top), QAbstractItemView::PositionAtTop);
            for (int i = 0; i < files()->count(); ++i) {
                QListWidgetItem* item = files()->item(i);
                const QRect r = files()->visualItemRect(item);
                if (!r.intersects(seen)) continue;
                QVERIFY2(seen.contains(r), qPrintable(item->text() + " is cut at the list's edge"));
                QVERIFY2(metrics.horizontalAdvance(item->text()) <= r.width(), qPrintable(item->text()));
            }
        }
        save_screenshot("FLogFile_list");
    }

    void choosingAFileShowsItsRecordsOldestFirst() {
        open();
        choose("log4.MDB");
        QCOMPARE(w->windowTitle(), "Log File: " + QString::fromStdString((log_dir() / "log4.MDB").string()));
        QCOMPARE(grid()->rowCount(), 13);
        // Record 10 bears the earlier time 08:00, yet record 1 comes first and record 12 last: the
        // rows follow the order of writing, not the time stamp.
        QCOMPARE(cell(1, 0), QString("2026-01-06 08:01:00"));
        QCOMPARE(cell(12, 2), QString("event 12"));

        // A smaller file shrinks the grid to its own rows.
        choose("log2.MDB");
        QCOMPARE(grid()->rowCount(), 4);
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(cell(r, 1), QString::number(r));
            QCOMPARE(cell(r, 2), QString("event %1").arg(r));
            QCOMPARE(cell(r, 3), QString("OK"));
        }
        QCOMPARE(cell(0, 2), QString("Event"));
        for (int c : {0, 1, 3}) QCOMPARE(first_cut_cell(grid(), c), -1);
        save_screenshot("FLogFile");

        // A file without records leaves the heading row alone.
        choose("log3.MDB");
        QCOMPARE(grid()->rowCount(), 1);
        QCOMPARE(cell(0, 0), QString("Date,   Time"));
    }

    void aDamagedFileIsReportedOnceAndTheGridKeepsItsRows() {
        open();
        choose("log2.MDB");
        op.expect("Cannot open LogFile (log<x>.?db).", 1);
        choose("log5.MDB");
        QVERIFY(op.script.empty());
        QCOMPARE(op.shown.size(), size_t{1});
        QCOMPARE(op.shown[0].caption, std::string("Attention"));
        QCOMPARE(grid()->rowCount(), 4);
        QCOMPARE(cell(3, 2), QString("event 3"));
        // A file outside the log directory is never read, even when asked for by path.
        fs::copy_file(log_dir() / "log2.MDB", dir() / "outside.MDB");
        op.expect("Cannot open LogFile (log<x>.?db).", 1);
        // The path begins with the log directory but leads out of it through the parent step. The
        // copy is a good database, so the message is due to where the file lies and not to its
        // content.
        w->read_log_file(QString::fromStdString((log_dir() / ".." / "outside.MDB").string()));
        QVERIFY(op.script.empty());
        QCOMPARE(grid()->rowCount(), 4);
    }

    void outputButtonsShowTheirDialogsAndMakeNothing() {
        open();
        choose("log2.MDB");
        const fs::path target = dir() / "export.txt";
        bool save_shown = false;
        when_modal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            save_shown = true;
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            dialog->selectFile(QString::fromStdString(target.string()));
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        click("SSCommand2(0)");
        QVERIFY(save_shown);
        // Accepting the dialog with a file name chosen must still leave no file behind.
        QVERIFY(!fs::exists(target));

        bool printer_shown = false;
        when_modal([&](QWidget* modal) {
            QVERIFY(qobject_cast<QPrintDialog*>(modal));
            printer_shown = true;
            qobject_cast<QDialog*>(modal)->accept();
        });
        click("SSCommand2(1)");
        QVERIFY(printer_shown);
        QVERIFY(w->isVisible());
        QCOMPARE(grid()->rowCount(), 4);
    }

    void helpAndExit() {
        open();
        click("SSCommand3");
        // A reference, so the checks below also see the calls made later, up to the one Exit
        // causes.
        const auto& calls = m->ContextIDs.recorder.calls;
        QCOMPARE(calls.back().command, HelpEngine::HELP_CONTEXT);
        QCOMPARE(calls.back().data, int32_t{110});
        // Another window took the help; the viewer's repaint takes it back.
        m->ContextIDs.set_help_owner(12345);
        // repaint paints at once, without waiting for the event loop, so the owner can be checked
        // on the next line.
        w->repaint();
        QCOMPARE(m->ContextIDs.help_owner, QtHelpEngine::handle_of(w.get()));
        // No control box: Escape does not close the window, Exit does.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        click("SSCommand1(1)");
        QVERIFY(!w->isVisible());
        QCOMPARE(calls.back().command, HelpEngine::HELP_QUIT);
    }
};

QTEST_MAIN(TestFLogFile)
#include "test_FLogFile.moc"

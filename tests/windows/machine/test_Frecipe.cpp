/*
 * Drives the package file editor on a table whose values follow from the record number: record n
 * holds 10 * n and the text "record n". Grid row 0 is the header, so record n stands in row n + 1.
 * Choosing a row copies its record into the two boxes, and Enter in a box writes that field back
 * to the table in memory and to the grid. Only Save writes the file; Exit closes the window and
 * leaves the changes in memory.
 */
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "WindowRig.h"
#include "core/PackageRecords.h"
#include "windows/machine/Frecipe.h"
#include "windows/core/QtHelpEngine.h"
#include "jobs/CStdJob.h"

namespace fs = std::filesystem;

class TestFrecipe : public QObject, WindowRig<Frecipe> {
    Q_OBJECT

    QTableWidget* grid() { return get<QTableWidget>("Grid1"); }
    // Box 0 holds the value and box 1 the description of the chosen record.
    QLineEdit* box(int i) { return get<QLineEdit>(QString("Text1(%1)").arg(i)); }
    QString label() { return get<QLabel>("Label1")->text(); }
    QString cell(int row, int col) {
        auto* item = grid()->item(row, col);
        return item ? item->text() : QString();
    }
    // Scrolls first, because the rectangle of a row outside the viewport lies outside it too and
    // the click would miss.
    void click_row(int row) {
        grid()->scrollToItem(grid()->item(row, 1));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualItemRect(grid()->item(row, 1)).center());
    }
    // Clears the box first so that the text replaces the old content. The Return key is what
    // commits it; typing alone changes no record.
    void type_and_enter(int i, const QString& text) {
        box(i)->clear();
        QTest::keyClicks(box(i), text);
        QTest::keyClick(box(i), Qt::Key_Return);
    }
    // Descriptions come back filled with blanks to 80 characters. Longer text is not cut here.
    static QString padded(const QString& s) { return s.leftJustified(80, ' '); }

    // Hides the rig's open() and waits until the window is exposed, since the tests then click in
    // it and measure its frame.
    void open() {
        w = std::make_unique<Frecipe>(*m);
        w->open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    void init() {
        WindowRig::init();
        const fs::path log = dir() / "log";
        fs::create_directories(log);
        fs::create_directories(dir() / "package");
        // Both log files start as copies of the same demo file, log.BAK.
        for (const char* name : {"log.BAK", "log2.MDB"})
            fs::copy_file(source_dir() / "demo" / "log" / "log.BAK", log / name);
        m->CStdJob->set_Package("EDIT.txt");
        for (int n = 0; n < PackageTable::kRecords; ++n) {
            m->PackageTable.set(n, n * 10);
            m->PackageTable.set_description(n, "record " + std::to_string(n));
        }
        // Must follow the loop, which also fills these two records with ten times their number.
        m->PackageTable.set(rec::shuttle.lower_limit, 0);
        m->PackageTable.set(rec::shuttle.upper_limit, 100000);
    }
    void cleanup() { WindowRig::cleanup(); }

    void opensCentredWithEveryRecordByNumber() {
        open();
        QCOMPARE(w->windowTitle(), QString("Package File: EDIT.txt"));
        QCOMPARE(get<QPushButton>("SSCommand1(0)")->text(), QString("&Save"));
        QCOMPARE(get<QPushButton>("SSCommand1(1)")->text(), QString("E&xit"));
        QCOMPARE(get<QPushButton>("SSCommand3")->text(), QString("&Help"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame = w->frameGeometry();
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);

        // One header row and records 0 to 365 make 367 rows, so the last row, 366, shows record
        // 365 with the value 3650.
        QCOMPARE(grid()->rowCount(), 367);
        QCOMPARE(grid()->columnCount(), 3);
        QCOMPARE(grid()->geometry(), QRect(7, 38, 607, 301));
        QCOMPARE(grid()->columnWidth(0), 53);
        QCOMPARE(grid()->columnWidth(1), 66);
        QCOMPARE(grid()->columnWidth(2), 487);
        QCOMPARE(cell(0, 0), QString("RecNo."));
        QCOMPARE(cell(0, 1), QString("Value"));
        QCOMPARE(cell(0, 2), QString("Description"));
        QCOMPARE(cell(1, 0), QString("0"));
        QCOMPARE(cell(366, 0), QString("365"));
        QCOMPARE(cell(366, 1), QString("3650"));
        QCOMPARE(cell(366, 2), padded("record 365"));
        QCOMPARE(label(), QString());
        QCOMPARE(box(0)->text(), QString());
        QCOMPARE(box(1)->text(), QString());
        QCOMPARE(m->ContextIDs.help_owner, QtHelpEngine::handle_of(w.get()));
    }

    // Row 6 is record 5, hence the value 50. A fraction is cut off, so "12.5" is stored as 12, and
    // text without a number is stored as 0.
    void aChosenRecordIsEditedByEnter() {
        open();
        click_row(6);
        QCOMPARE(label(), QString("5"));
        QCOMPARE(box(0)->text(), QString("50"));
        QCOMPARE(box(1)->text(), padded("record 5"));
        // The header row chooses nothing.
        click_row(0);
        QCOMPARE(label(), QString("5"));

        type_and_enter(0, "12.5");
        QCOMPARE(m->PackageTable[5], 12);
        QCOMPARE(cell(6, 1), QString("12"));
        type_and_enter(0, "x");
        QCOMPARE(m->PackageTable[5], 0);
        // The 90 letters are typed after two blanks, and the first 80 letters are expected back.
        // The blanks must therefore go before the cut; cutting first would keep only 78 letters.
        const QString ninety = QString(45, 'a') + QString(45, 'b');
        type_and_enter(1, "  " + ninety);
        QCOMPARE(QString::fromStdString(std::string(m->PackageTable.description(5))), ninety.left(80));
        QCOMPARE(cell(6, 2), ninety.left(80));
        // Other keys are plain typing.
        QTest::keyClicks(box(0), "77");
        QCOMPARE(m->PackageTable[5], 0);
        save_screenshot("Frecipe");

        // Ctrl+Enter in the grid takes its current row.
        grid()->setCurrentCell(101, 0);
        QTest::keyClick(grid(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(label(), QString("100"));
        QCOMPARE(box(0)->text(), QString("1000"));

        // A value the record cannot hold is refused.
        op.expect("2147483647", 1);
        // The number is above 2147483647, the largest signed 32-bit value. The message must come,
        // and record 100 must keep its 1000.
        type_and_enter(0, "99999999999");
        QCOMPARE(m->PackageTable[100], 1000);
        QVERIFY(op.script.empty());
    }

    void enterBeforeAnyChoiceChangesRecordZero() {
        open();
        type_and_enter(0, "4711");
        QCOMPARE(m->PackageTable[0], 4711);
        QCOMPARE(cell(1, 1), QString("4711"));
        // Record 366 lies just past the last one in the grid and must keep its filled value.
        QCOMPARE(m->PackageTable[366], 3660);
    }

    void saveWritesThePackageAndExitKeepsChangesInMemory() {
        open();
        click_row(1 + rec::park.x);
        type_and_enter(0, "12500");
        click("SSCommand1(0)");
        QVERIFY(fs::exists(dir() / "package" / "EDIT.txt"));
        // Saving also brings the machine's park position up to date, at a thousandth of the
        // record: 12500 becomes 12.5.
        QCOMPARE(m->core.park_x, 12.5);
        QVERIFY(w->isVisible());

        type_and_enter(0, "99");
        click("SSCommand1(1)");
        QVERIFY(!w->isVisible());
        QCOMPARE(m->PackageTable[rec::park.x], 99);
        // Reading the file back replaces the 99 in memory with the saved 12500, which proves that
        // Exit did not write the file. The check for 99 therefore has to come before this line.
        QVERIFY(m->package_files.read_package_file("EDIT.txt") != 0);
        QCOMPARE(m->PackageTable[rec::park.x], 12500);
    }

    void helpShowsItsTopicAndClosingEndsIt() {
        open();
        click("SSCommand3");
        // Held by reference, so the HELP_QUIT call recorded when the window closes is seen through
        // it as well.
        const auto& calls = m->ContextIDs.recorder.calls;
        QCOMPARE(calls.back().command, HelpEngine::HELP_CONTEXT);
        QCOMPARE(calls.back().data, int32_t{60});
        w->close();
        QVERIFY(!w->isVisible());
        QCOMPARE(calls.back().command, HelpEngine::HELP_QUIT);
    }
};

QTEST_MAIN(TestFrecipe)
#include "test_Frecipe.moc"

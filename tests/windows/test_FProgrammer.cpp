/*
 * Checks that the programmer window fills its list from the machine's programmer count and selects
 * the first entry, and that with no programmers the list is empty and disabled. Each test builds
 * its own machine, while folder, clock, pump and operator are shared by the whole class.
 */
#include <QListWidget>
#include <QtTest>

#include <cstdlib>
#include <filesystem>

#include "TestMachine.h"
#include "programmers/windows/FProgrammer.h"

class TestFProgrammer : public QObject {
    Q_OBJECT

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;

    void save_screenshot(QWidget* w, const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }

private slots:
    void listsEveryProgrammerWithTheFirstSelected() {
        Machine m({clock, pump, op, dir.path()});
        m.diag = [](const std::string&) {};
        // Must come before the window is built, which reads the count while constructing its list.
        m.programmers.set_programmer_count(3);
        FProgrammer w(m);
        QCOMPARE(w.windowTitle(), QString("Programmer Interface"));
        auto* list = w.findChild<QListWidget*>("List1");
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QString("Programmer  1"));
        QCOMPARE(list->item(2)->text(), QString("Programmer  3"));
        // Rows count from 0 but programmers from 1, so row 0 goes with selected_programmer 1.
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(list->isEnabled());
        QCOMPARE(m.programmers.selected_programmer, int16_t{1});
        QVERIFY(m.FProgrammer.loaded());
        save_screenshot(&w, "FProgrammer");
    }

    void withoutProgrammersTheListIsDisabled() {
        Machine m({clock, pump, op, dir.path()});
        m.diag = [](const std::string&) {};
        FProgrammer w(m);
        auto* list = w.findChild<QListWidget*>("List1");
        QCOMPARE(list->count(), 0);
        QVERIFY(!list->isEnabled());
        // The selection is 1 even with an empty list, so it does not prove that a programmer
        // exists.
        QCOMPARE(m.programmers.selected_programmer, int16_t{1});
    }
};

QTEST_MAIN(TestFProgrammer)
#include "test_FProgrammer.moc"

/*
 * Opens the programmer list window with three programmers and with none, and checks the list
 * entries, whether the list is enabled and which programmer is selected.
 */
#include <QListWidget>
#include <QtTest>

#include "WindowRig.h"
#include "windows/programmers/FProgrammer.h"

class TestFProgrammer : public QObject, WindowRig<FProgrammer> {
    Q_OBJECT

private slots:
    void init() { WindowRig::init(); }
    void cleanup() { WindowRig::cleanup(); }

    void listsEveryProgrammerWithTheFirstSelected() {
        // The count is set before open, since the list is expected to be complete as soon as the
        // window is up.
        m->programmers.set_programmer_count(3);
        open();
        QCOMPARE(w->windowTitle(), QString("Programmer Interface"));
        auto* list = get<QListWidget>("List1");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->item(0)->text(), QString("Programmer  1"));
        QCOMPARE(list->item(2)->text(), QString("Programmer  3"));
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(list->isEnabled());
        QCOMPARE(m->programmers.selected_programmer, int16_t{1});
        QVERIFY(m->FProgrammer.loaded());
        save_screenshot("FProgrammer");
    }

    // The selected programmer is 1 even with an empty list, so that number alone does not show
    // that a programmer exists.
    void withoutProgrammersTheListIsDisabled() {
        open();
        auto* list = get<QListWidget>("List1");
        QCOMPARE(list->count(), 0);
        QVERIFY(!list->isEnabled());
        QCOMPARE(m->programmers.selected_programmer, int16_t{1});
    }
};

QTEST_MAIN(TestFProgrammer)
#include "test_FProgrammer.moc"

#include <QSpinBox>

#include <memory>

#include "HookNames.h"
#include "WindowRig.h"
#include "windows/stations/FChangeLabel.h"

// The label change dialog over its logic: 10 labels in the loop, 3 accounted for.
class TestFChangeLabel : public QObject, WindowRig<FChangeLabel> {
    Q_OBJECT

private slots:
    void init() {
        WindowRig::init();
        m->PackageTable.set(341, 10);
        m->lot.extra_labels = 3;
        w = std::make_unique<FChangeLabel>(*m);
        w->show();
    }
    void cleanup() { WindowRig::cleanup(); }

    void theDialogInstallsEveryHookOfItsLogic() {
        QCOMPARE(hook_names(w->logic.window_hooks_not_installed()), QString());
    }

    void showsTheNumbersAndKeepsTheEntryInItsLimits() {
        QCOMPARE(w->windowTitle(), QString("Change Labels..."));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(w->findChild<QLabel*>("Label1")->text().startsWith("Task done within 7 Chips."));
        QCOMPARE(w->findChild<QPushButton*>("SSCommand1")->text(), QString("next Task"));
        QCOMPARE(w->findChild<QPushButton*>("SSCommand2")->text(), QString("continue"));
        QCOMPARE(w->findChild<QPushButton*>("SSCommand3")->text(), QString("empty Label"));
        auto* entry = w->findChild<QLineEdit*>("Text1");
        auto* spin = w->findChild<QSpinBox*>("SpinButton1");
        QCOMPARE(entry->text(), QString("3"));
        spin->stepDown();
        QCOMPARE(entry->text(), QString("3"));
        for (int i = 0; i < 12; ++i) spin->stepUp();
        QCOMPARE(entry->text(), QString("11"));
        entry->clear();
        QTest::keyClicks(entry, "15");
        QCOMPARE(entry->text(), QString("11"));
        entry->clear();
        QTest::keyClicks(entry, "5");
        QTest::mouseClick(w->findChild<QPushButton*>("SSCommand2"), Qt::LeftButton);
        QCOMPARE(m->lot.extra_labels, int16_t{5});
        QVERIFY(!w->isVisible());
    }
};

QTEST_MAIN(TestFChangeLabel)
#include "test_FChangeLabel.moc"

/*
 * Checks the label change dialog's texts, the limits of its entry and its behaviour beneath the
 * job dialog. Each test starts with the dialog already shown; record 341 and extra_labels are set
 * before it is constructed, so that it opens on those numbers. Input goes through the widgets or
 * straight to the logic, and the outcome is read back from extra_labels.
 */
#include <QSpinBox>

#include <memory>

#include "EveryControl.h"
#include "HookNames.h"
#include "WindowRig.h"
#include "jobs/CStdJob.h"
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
        // 10 labels less the 3 accounted for leave 7.
        QVERIFY(w->findChild<QLabel*>("Label1")->text().startsWith("Task done within 7 Chips."));
        QCOMPARE(w->findChild<QPushButton*>("SSCommand1")->text(), QString("next Task"));
        QCOMPARE(w->findChild<QPushButton*>("SSCommand2")->text(), QString("continue"));
        QCOMPARE(w->findChild<QPushButton*>("SSCommand3")->text(), QString("empty Label"));
        auto* entry = w->findChild<QLineEdit*>("Text1");
        auto* spin = w->findChild<QSpinBox*>("SpinButton1");
        QCOMPARE(entry->text(), QString("3"));
        // The entry stays between 3 and 11: a step down from 3 changes nothing, twelve steps up
        // would give 15 but stop at 11, and a typed 15 ends at 11 too.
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

    // "next Task" opens the job dialog over this one, which holds every control of this one
    // until it closes: the operator sees them disabled, and the dialog then closes itself.
    void whileTheJobDialogIsOpenNothingOfThisDialogActs() {
        QString reached = "not open";
        bool held = false;
        // Queued before the click, because the click does not return until the job dialog closes;
        // the timer fires in that dialog's event loop. If it finds no such dialog, reached keeps
        // its starting text and held stays false, so the test fails.
        QTimer::singleShot(0, [&] {
            auto* job = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!job || job == w.get()) return;
            // Blocked by the job dialog, and shown so.
            held = every_control::blocked(w.get());
            reached.clear();
            for (QWidget* c : w->findChildren<QWidget*>())
                if (c->window() == w.get() && every_control::is_control(c) && c->isVisible() && c->isEnabled())
                    reached += c->objectName() + " ";
            // A click that arrives anyway.
            w->logic.continue_with_entry();
            w->logic.empty_label();
            w->logic.set_entry("9");
            job->reject();
        });
        QTest::mouseClick(w->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
        QVERIFY(held);
        QCOMPARE(reached, QString());
        QVERIFY(!w->isVisible());
        // Still 3: the direct calls to the logic bypass the disabled widgets, so the logic itself
        // has to ignore them.
        QCOMPARE(m->lot.extra_labels, int16_t{3});
        QCOMPARE(m->CStdJob->LoadLabelOnly(), VB_TRUE);
    }
};

QTEST_MAIN(TestFChangeLabel)
#include "test_FChangeLabel.moc"

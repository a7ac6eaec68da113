/*
 * Checks that a FunctionHold disables a dialog's controls except those it is given, for as long as
 * the object lives, and keeps the dialog open meanwhile. When the hold is destroyed, each control
 * gets back the state it had before. The tests therefore use scopes, or a unique_ptr, to choose
 * the moment at which the hold ends.
 */
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "windows/core/FunctionHold.h"

// A window whose function runs: only the function's own controls take clicks, the window stays
// open, and afterwards every control is as it was before.
class TestFunctionHold : public QObject {
    Q_OBJECT

    struct Window {
        // Declared first because the members below take it as parent while they are initialised;
        // it also owns and deletes them.
        QDialog dialog;
        QGroupBox* frame = new QGroupBox(&dialog);
        QPushButton* stop = new QPushButton("Stop", frame);
        QPushButton* beside_stop = new QPushButton("Other", frame);
        QLineEdit* field = new QLineEdit(&dialog);
        QPushButton* exit = new QPushButton("Exit", &dialog);
        QPushButton* off = new QPushButton("Off", &dialog);
        QGroupBox* tab = new QGroupBox(&dialog);
        QPushButton* in_tab = new QPushButton("In tab", tab);
        // One control is off before any hold, to show that the end of a hold does not simply
        // enable everything.
        Window() { off->setEnabled(false); }
    };

private slots:
    void onlyTheFunctionsControlsTakeClicksAndEveryOtherIsAsItWasAfter() {
        Window w;
        w.dialog.show();
        {
            FunctionHold hold(&w.dialog, {w.stop, w.exit});
            QVERIFY(FunctionHold::holds(&w.dialog));
            QVERIFY(w.stop->isEnabled());
            QVERIFY(w.exit->isEnabled());
            QVERIFY(w.frame->isEnabled());  // it holds the Stop
            for (QWidget* held : {static_cast<QWidget*>(w.beside_stop), static_cast<QWidget*>(w.field),
                                  static_cast<QWidget*>(w.off), static_cast<QWidget*>(w.in_tab)})
                QVERIFY2(!held->isEnabled(), qPrintable(held->metaObject()->className()));
            int clicks = 0;
            connect(w.in_tab, &QPushButton::clicked, [&clicks] { ++clicks; });
            // Qt gives no click to a disabled button, so the counter must stay at 0.
            QTest::mouseClick(w.in_tab, Qt::LeftButton);
            QCOMPARE(clicks, 0);

            // A refresh of the window's controls enables one again: held again.
            w.beside_stop->setEnabled(true);
            // Enabling the group box would let clicks through to its button again, so reapply has
            // to deal with containers as well.
            w.tab->setEnabled(true);
            hold.reapply();
            QVERIFY(!w.beside_stop->isEnabled());
            QVERIFY(!w.in_tab->isEnabled());
        }
        QVERIFY(!FunctionHold::holds(&w.dialog));
        for (QWidget* back : {static_cast<QWidget*>(w.beside_stop), static_cast<QWidget*>(w.field),
                              static_cast<QWidget*>(w.in_tab), static_cast<QWidget*>(w.exit)})
            QVERIFY(back->isEnabled());
        QVERIFY(!w.off->isEnabled());  // disabled before the function: still so
    }

    void theWindowNeitherClosesNorTakesEscapeWhileHeld() {
        Window w;
        w.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
        {
            FunctionHold hold(&w.dialog, {w.stop, w.exit});
            // close() returns false when the window refuses the close event. Escape takes another
            // way, through the dialog's reject(), so it is tried separately.
            QVERIFY(!w.dialog.close());
            QTest::keyClick(&w.dialog, Qt::Key_Escape);
            QVERIFY(w.dialog.isVisible());
            {
                // A hold inside a hold of the same window leaves the outer one holding.
                FunctionHold inner(&w.dialog, {w.stop});
            }
            QVERIFY(FunctionHold::holds(&w.dialog));
            QVERIFY(!w.dialog.close());
        }
        // The same key now closes the dialog, which shows that the hold alone had stopped it.
        QTest::keyClick(&w.dialog, Qt::Key_Escape);
        QVERIFY(!w.dialog.isVisible());
    }

    void aControlDeletedWhileHeldIsPassedOver() {
        Window w;
        auto hold = std::make_unique<FunctionHold>(&w.dialog, std::vector<QWidget*>{w.exit});
        // Deleting a child also takes it out of the dialog, so it is not deleted twice. The hold
        // must pass over it when it ends and still enable the remaining controls.
        delete w.field;
        hold.reset();
        QVERIFY(w.in_tab->isEnabled());
    }
};

QTEST_MAIN(TestFunctionHold)
#include "test_function_hold.moc"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <string>

#include "windows/core/ControlBinder.h"

// Controls that a logic sets by name, shown through the shared binder: each widget takes only
// what its rule sets, and the program's own settings raise no operator events.
class TestControlBinder : public QObject {
    Q_OBJECT

    template <class T>
    T* make(QWidget* parent, const char* name) {
        auto* w = new T(parent);
        w->setObjectName(name);
        return w;
    }

private slots:
    void rulesAreShownOnTheWidgetsOfTheirNames() {
        QWidget root;
        auto* page = make<QWidget>(&root, "page");
        auto* field = make<QLineEdit>(page, "Text1(3)");
        auto* label = make<QLabel>(page, "Label11");
        auto* memo = make<QPlainTextEdit>(page, "Text6");
        auto* frame = make<QGroupBox>(page, "SSFrame6");
        auto* toggle = make<QPushButton>(page, "SSRibbon1");
        toggle->setCheckable(true);
        auto* plain = make<QPushButton>(page, "SSCommand1(3)");
        auto* panel = make<QFrame>(page, "Panel");
        field->setText("typed");
        label->setText("as made");
        plain->setText("&Run");

        std::map<std::string, controls::Rule> rules;
        controls::Binder binder;
        binder.named(&root, rules);
        QSignalSpy edits(field, &QLineEdit::textChanged);
        QSignalSpy toggles(toggle, &QPushButton::toggled);

        binder.refresh();  // no rules yet: nothing changes
        QCOMPARE(field->text(), QString("typed"));
        QCOMPARE(label->text(), QString("as made"));

        // Rules made after the binding are shown too; a name without a widget is passed over.
        rules["Text1(3)"].text = "30";
        rules["Label11"].visible = false;
        rules["Text6"].text = "LOADED";
        rules["SSFrame6"].text = "Job test";
        rules["SSFrame6"].enabled = false;
        rules["SSRibbon1"].down = true;
        rules["SSCommand1(3)"].enabled = false;
        rules["Panel"].down = true;
        rules["NoSuchControl"].text = "x";
        binder.refresh();
        QCOMPARE(field->text(), QString("30"));
        QCOMPARE(edits.count(), 0);
        QVERIFY(label->isHidden());
        QCOMPARE(label->text(), QString("as made"));
        QCOMPARE(memo->toPlainText(), QString("LOADED"));
        QCOMPARE(frame->title(), QString("Job test"));
        QVERIFY(!frame->isEnabled());
        QVERIFY(toggle->isChecked());
        QCOMPARE(toggles.count(), 0);
        QVERIFY(!plain->isEnabled());
        QCOMPARE(plain->text(), QString("&Run"));
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);

        // A field that already shows its text is left alone (the cursor stays where it is).
        field->setCursorPosition(1);
        binder.refresh();
        QCOMPARE(field->cursorPosition(), 1);
    }
};

QTEST_MAIN(TestControlBinder)
#include "test_control_binder.moc"

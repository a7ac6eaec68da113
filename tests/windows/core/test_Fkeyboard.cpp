/*
 * Drives the on-screen keyboard window with mouse clicks and key presses against a plain caller
 * window that has four text boxes. Each test calls open_for, which puts the target window's
 * handle, the field number, the password flag and the starting text into m->core and then builds
 * and opens the keyboard. The test then clicks keys and checks the edit line, the caller's boxes
 * and what is left in m->core. The caller has to exist before open_for takes its handle, so init
 * makes it for each test.
 */
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "WindowRig.h"
#include "windows/core/Fkeyboard.h"
#include "windows/core/QtHelpEngine.h"

// A calling window with the text-box array Text1, as the set-up window has.
class Caller : public QWidget {
public:
    Caller() {
        setObjectName("Caller");
        for (int i = 0; i < 4; ++i) {
            // The index here is the field number that the keyboard is aimed at: field 3 is the box
            // named Text1(3). Its first text, "old 3", shows later whether the keyboard wrote to
            // it.
            fields[static_cast<size_t>(i)] = new QLineEdit(QString("old %1").arg(i), this);
            fields[static_cast<size_t>(i)]->setObjectName(QString("Text1(%1)").arg(i));
            fields[static_cast<size_t>(i)]->setGeometry(10, 10 + 30 * i, 200, 24);
        }
        resize(220, 140);
    }
    std::array<QLineEdit*, 4> fields{};
};

class TestFkeyboard : public QObject, WindowRig<Fkeyboard> {
    Q_OBJECT

    std::unique_ptr<Caller> caller;

    // Letters count up from 11 in alphabetical order: A is 11, C is 13, E is 15, S is 29. Key 10
    // types the point and key 37 the space.
    QPushButton* key(int index) { return get<QPushButton>(QString("SSCommand2(%1)").arg(index)); }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    QString edit() { return w->Text1->text(); }

    // The caller aims the keyboard at its field and opens it, as a text box click does.
    void open_for(int16_t field, const std::string& text, bool password) {
        m->core.keyboard_target_window = QtHelpEngine::handle_of(caller.get());
        m->core.keyboard_target_field = field;
        m->core.keyboard_password = password ? VB_TRUE : VB_FALSE;
        // The buffer is kept 40 characters long, filled up with spaces: "  42" gets 36 of them.
        // The text may not be longer than 40, because the subtraction is unsigned.
        m->core.keyboard_text = text + std::string(40 - text.size(), ' ');
        w = std::make_unique<Fkeyboard>(*m);
        w->open();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

private slots:
    void init() {
        WindowRig::init();
        // Offset 0 is the German layout; a test for another language sets its offset before
        // open_for.
        m->settings.language_offset = 0;
        caller = std::make_unique<Caller>();
        caller->show();
        QVERIFY(QTest::qWaitForWindowExposed(caller.get()));
    }
    void cleanup() {
        // The keyboard goes before the caller it points at, and both go before the rig is taken
        // down.
        w.reset();
        caller.reset();
        WindowRig::cleanup();
    }

    void layoutFollowsTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("right_of_t");
        QTest::addColumn<QString>("left_of_x");
        QTest::newRow("German") << 0 << "Z"
                                << "Y";
        QTest::newRow("English") << 1000 << "Y"
                                 << "Z";
        QTest::newRow("French") << 2000 << "Y"
                                << "Z";
    }
    void layoutFollowsTheLanguage() {
        QFETCH(int, language);
        QFETCH(QString, right_of_t);
        QFETCH(QString, left_of_x);
        m->settings.language_offset = static_cast<int16_t>(language);
        open_for(3, "", false);
        QCOMPARE(w->windowTitle(), QString("KEY BOARD"));
        QCOMPARE(w->size(), QSize(617, 353));
        // The keys beside T (30) and X (34) by where they stand, not by their number.
        QPushButton* t = key(30);
        QPushButton* x = key(34);
        // childAt takes a point in the parent frame, as geometry() gives it, so 41 pixels from the
        // centre of T lands on its neighbour. With no button there the cast gives null, which the
        // check below catches.
        QPushButton* beside_t =
            qobject_cast<QPushButton*>(t->parentWidget()->childAt(t->geometry().center() + QPoint(41, 0)));
        QPushButton* beside_x =
            qobject_cast<QPushButton*>(x->parentWidget()->childAt(x->geometry().center() - QPoint(41, 0)));
        QVERIFY(beside_t && beside_x);
        QCOMPARE(beside_t->text(), right_of_t);
        QCOMPARE(beside_x->text(), left_of_x);
        click(beside_t);
        click(beside_x);
        // Each key types the letter it shows: "ZY" in the German row, "YZ" in the other two.
        QCOMPARE(edit(), right_of_t + left_of_x);
        QCOMPARE(get<QPushButton>("SSCommand1(0)")->text(), QString::fromStdString(m->MWzAdds.res_text(8)));
        QCOMPARE(get<QPushButton>("SSCommand4")->text(), QString::fromStdString(m->MWzAdds.res_text(9)));
        QCOMPARE(get<QPushButton>("SSCommand1(1)")->text(), QString("&OK"));
        if (language == 0) save_screenshot("Fkeyboard");
    }

    void typingEditsTheLineAndOkHandsItToTheCaller() {
        open_for(3, "  42", false);
        // Neither the two leading spaces nor the filling spaces of the buffer reach the edit line.
        QCOMPARE(edit(), QString("42"));
        click(key(7));
        QCOMPARE(edit(), QString("427"));
        // SSCommand3 takes off the last character, so "427" is "42" again.
        click(get<QPushButton>("SSCommand3"));
        QCOMPARE(edit(), QString("42"));
        click(key(10));
        click(key(37));
        click(key(11));  // A
        QCOMPARE(edit(), QString("42. A"));
        // A real keyboard types into the same line.
        QTest::keyClicks(w->Text1, "bc");
        QCOMPARE(edit(), QString("42. Abc"));
        // The keys are in their frames at their places.
        QCOMPARE(key(7)->parentWidget(), get<QGroupBox>("Frame1"));
        QCOMPARE(key(27)->parentWidget(), get<QGroupBox>("Frame2"));
        QCOMPARE(key(27)->geometry(), QRect(4, 20, 37, 36));
        QCOMPARE(key(37)->geometry(), QRect(40, 168, 301, 36));

        click(get<QPushButton>("SSCommand1(1)"));
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(caller->fields[3]->text(), QString("42. Abc"));
        QCOMPARE(caller->fields[1]->text(), QString("old 1"));
        // Seven characters and 33 spaces keep the buffer at 40.
        QCOMPARE(m->core.keyboard_text, std::string("42. Abc") + std::string(33, ' '));
        // After OK both target values are -1, so no field is aimed at any more.
        QCOMPARE(m->core.keyboard_target_window, -1);
        QCOMPARE(m->core.keyboard_target_field, int16_t{-1});
    }

    // The 45 letters reach the box whole, while the buffer keeps only the first 40.
    void okWithALongTextGivesTheFieldAllOfIt() {
        const std::string long_text(45, 'Q');
        open_for(2, "", false);
        QTest::keyClicks(w->Text1, QString::fromStdString(long_text));
        click(get<QPushButton>("SSCommand1(1)"));
        QCOMPARE(caller->fields[2]->text().toStdString(), long_text);
        QCOMPARE(m->core.keyboard_text, std::string(40, 'Q'));
    }

    void exitChangesNothing() {
        open_for(3, "7", false);
        // Unlike OK, leaving by SSCommand1(0) keeps the target as it was, and the typed 1 reaches
        // neither the box nor the buffer.
        const int32_t target = m->core.keyboard_target_window;
        click(key(1));
        click(get<QPushButton>("SSCommand1(0)"));
        QVERIFY(!w->isVisible());
        QCOMPARE(caller->fields[3]->text(), QString("old 3"));
        QCOMPARE(m->core.keyboard_text, std::string("7") + std::string(39, ' '));
        QCOMPARE(m->core.keyboard_target_window, target);
        QCOMPARE(m->core.keyboard_target_field, int16_t{3});
        // Escape does not close a window without a control box.
        w->open();
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(w->isVisible());
    }

    void aGoneCallerGetsNothingButTheBufferDoes() {
        open_for(3, "", false);
        // The handle in m->core now belongs to a destroyed window; OK must still fill the buffer
        // and clear the target.
        caller.reset();
        click(key(5));
        click(get<QPushButton>("SSCommand1(1)"));
        QCOMPARE(m->core.keyboard_text.substr(0, 2), std::string("5 "));
        QCOMPARE(m->core.keyboard_target_window, -1);
    }

    void passwordIsMaskedAndHandedOverOnly() {
        open_for(1, "", true);
        for (int k : {29, 15, 13}) click(key(k));  // S E C
        QTest::keyClicks(w->Text1, "ret");
        QCOMPARE(edit(), QString("SECret"));
        QCOMPARE(w->Text1->displayText(), QString("******"));
        save_screenshot("Fkeyboard_password");
        click(get<QPushButton>("SSCommand1(1)"));
        QCOMPARE(caller->fields[1]->text(), QString("SECret"));
        // A password goes to the caller's box alone: the shared buffer stays blank, and the edit
        // line loses its text and its undo history, so undo cannot bring it back.
        QCOMPARE(m->core.keyboard_text, std::string(40, ' '));
        QCOMPARE(w->Text1->text(), QString());
        QVERIFY(!w->Text1->isUndoAvailable());
    }

    void helpShowsItsTopicAndClosingEndsIt() {
        open_for(3, "", false);
        const int32_t handle = QtHelpEngine::handle_of(w.get());
        QCOMPARE(m->ContextIDs.help_owner, handle);
        click(get<QPushButton>("SSCommand4"));
        // A reference to the live list, so back() further down sees the call made on leaving.
        const auto& calls = m->ContextIDs.recorder.calls;
        QCOMPARE(calls.back().command, HelpEngine::HELP_CONTEXT);
        QCOMPARE(calls.back().data, int32_t{30});
        QCOMPARE(calls.back().owner, handle);
        // Another window took the help; the keyboard's repaint takes it back.
        m->ContextIDs.set_help_owner(QtHelpEngine::handle_of(caller.get()));
        // repaint() paints at once, so the owner can be checked without waiting for events.
        w->repaint();
        QCOMPARE(m->ContextIDs.help_owner, handle);
        click(get<QPushButton>("SSCommand1(0)"));
        QCOMPARE(calls.back().command, HelpEngine::HELP_QUIT);
    }
};

QTEST_MAIN(TestFkeyboard)
#include "test_Fkeyboard.moc"

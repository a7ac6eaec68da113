/*
 * Drives the Fquibo window with real mouse clicks and key presses while a simulated board stands
 * behind it, then compares what the boxes show with what the board recorded. Qt Test runs init
 * before each test and cleanup after it, so a test starts with a newly built window and an empty
 * access log and command list. The log holds port reads and writes, while the command list holds
 * the numbers sent as board commands. The tests cover normal use, clicks during a waiting command,
 * refused entries, a board that does not answer, simulation mode and closing.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "EveryControl.h"
#include "WindowRig.h"
#include "windows/core/FunctionHold.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/motion_io/Fquibo.h"
#include "platform/SimulatedBoard.h"

// QObject has to stay the first base class, because moc requires that order. The rig is a private
// base and supplies the window, the board and the message script that the tests use without
// declaring them.
class TestFquibo : public QObject, WindowRig<Fquibo> {
    Q_OBJECT

    template <class T>
    T* get(const char* name) {
        // findChild returns null for a wrong name or a wrong type. qFatal then ends the whole run,
        // so callers can use the result without a check.
        T* c = w->findChild<T*>(name);
        if (!c) qFatal("no control %s", name);
        return c;
    }
    QLineEdit* box(const char* name) { return get<QLineEdit>(name); }
    QComboBox* combo(const char* name) { return get<QComboBox>(name); }
    // Option buttons and check boxes take clicks on their box and caption only: click the box.
    void click(const char* name) {
        auto* b = get<QAbstractButton>(name);
        // A point 6 pixels from the left edge at half height falls on the indicator. The centre of
        // a wide option button can lie beyond its caption, where a click would do nothing. Push
        // buttons take the click at their centre.
        const bool boxed = qobject_cast<QRadioButton*>(b) || qobject_cast<QCheckBox*>(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, boxed ? QPoint(6, b->height() / 2) : b->rect().center());
    }
    QString ret() { return box("Ret")->text(); }
    // Reads are logged too, so a log that is not empty does not prove a write. Tests that allow
    // reads but no change to the board use this instead of checking for an empty log.
    bool wrote_anything() const {
        for (const auto& a : board->log)
            if (a.write) return true;
        return false;
    }
    // The point operation runs on a key press in the port box, with the boxes as they are.
    void point_key() { QTest::keyClick(box("Text3"), Qt::Key_Return); }
    // Sends the number in the editable Combo1 as a board command, since the window acts on a key
    // press there just as it does in the point boxes.
    void xfer_key() { QTest::keyClick(combo("Combo1"), Qt::Key_Return); }

private slots:
    void init() {
        WindowRig::init();
        with_board();
        // Both records are emptied before the window is built, not after, so that whatever loading
        // does to the board still shows up in them. The load test relies on this when it expects
        // an empty log.
        board->log.clear();
        board->commands.clear();
        w = std::make_unique<Fquibo>(*m);
        w->show();
        // Clicks and keys are only sent once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }

    void cleanup() { WindowRig::cleanup(); }

    void loadsWithItsControlsAndStartValues() {
        QCOMPARE(w->windowTitle(), QString("QUIBO "));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        for (const char* name : {"Text1", "Text2", "Text4", "Text6", "Ret"}) QCOMPARE(box(name)->text(), QString());
        QCOMPARE(box("Text3")->text(), QString("1"));
        QCOMPARE(box("Text5")->text(), QString("1"));
        QCOMPARE(combo("Combo2")->count(), 4);
        QCOMPARE(combo("Combo2")->itemText(0), QString("BIT_ON"));
        QCOMPARE(combo("Combo2")->itemText(3), QString("TOGGLE"));
        QCOMPARE(combo("Combo2")->currentText(), QString("BIT_OFF"));
        // The numbers 90 to 120 inclusive make 120 - 90 + 1 = 31 entries, so index 30 is the last.
        QCOMPARE(combo("Combo1")->count(), 31);
        QCOMPARE(combo("Combo1")->itemText(0), QString("90"));
        QCOMPARE(combo("Combo1")->itemText(30), QString("120"));
        QCOMPARE(combo("Combo1")->currentText(), QString("91"));

        const std::pair<const char*, const char*> captions[] = {
            {"Command1", "IN"},
            {"Command2", "OUT"},
            {"REDlamp", "RED"},
            {"GREENlamp", "GREEN"},
            {"YELLOWlamp", "YELLOW"},
            {"Option1", "BLUE"},
            {"BLUElamp", "BLUE OFF"},
            {"Command3", "Check Main Air"},
            {"SSCheck1", "  lights"},
            {"SSCommand1", "&Read Port Dir."},
            {"SSCommand2", "&Auto Set Port Dir."},
            {"SSCommand3", "Qui&bo Status"},
            {"SSCommand4", "&Kill Quibo"},
            {"SSCommand5", "&Exit"},
            {"SSCommand6", "&Help"},
        };
        for (auto [name, caption] : captions) QCOMPARE(get<QAbstractButton>(name)->text(), QString(caption));
        QStringList groups;
        for (auto* g : w->findChildren<QGroupBox*>()) groups << g->title();
        for (const char* g : {"in/out port", "xfer_quibo", "port_bit()", "totem_pole_lamp"})
            QVERIFY(groups.contains(g));
        // The lamp options and the two blue ones choose within their own groups.
        QCOMPARE(get<QWidget>("REDlamp")->parentWidget(), get<QWidget>("YELLOWlamp")->parentWidget());
        // Qt makes option buttons exclusive among those with the same parent. Comparing parents
        // therefore proves that choosing a blue option leaves the choice of red, green or yellow
        // as it was.
        QCOMPARE(get<QWidget>("Option1")->parentWidget(), get<QWidget>("BLUElamp")->parentWidget());
        QVERIFY(get<QWidget>("REDlamp")->parentWidget() != get<QWidget>("Option1")->parentWidget());

        // Loading selects BIT_OFF without switching anything.
        QVERIFY(board->log.empty());
        save_screenshot("Fquibo");
    }

    void clickThroughAgainstTheSimulatedBoard() {
        // raw port: the gantry light is on after start-up
        box("Text1")->setText("9");
        click("Command1");
        QCOMPARE(box("Text2")->text(), QString("FE"));
        box("Text2")->setText("ef");
        // Hexadecimal digits are accepted in lower case. After the write, Text2 shows the result 0
        // instead of the byte sent.
        click("Command2");
        QCOMPARE(board->latch(9), 0xEF);
        QCOMPARE(box("Text2")->text(), QString("0"));
        // 1FE is 510, and 510 - 256 = 254, which is FE. This also pulls bit 0 low again after EF
        // had set it high.
        box("Text2")->setText("1FE");  // a longer number: its low byte
        click("Command2");
        QCOMPARE(board->latch(9), 0xFE);
        QCOMPARE(box("Text2")->text(), QString("0"));

        // one point: port and bit in hexadecimal, operation by its place in the list
        box("Text3")->setText("5");
        box("Text5")->setText("6");
        combo("Combo2")->setCurrentIndex(0);  // BIT_ON
        QCOMPARE(box("Text6")->text(), QString("0"));
        QVERIFY(!board->line_high(56));
        combo("Combo2")->setCurrentIndex(3);  // TOGGLE
        QCOMPARE(box("Text6")->text(), QString("1"));
        QVERIFY(board->line_high(56));
        combo("Combo2")->setCurrentIndex(2);  // STATUS of an input
        box("Text3")->setText("1");
        box("Text5")->setText("3");
        board->set_input(13, true);
        point_key();
        QCOMPARE(box("Text6")->text(), QString("0"));

        // a board command and its reply in hexadecimal
        combo("Combo1")->setEditText("105");
        // The command number is typed in decimal but the reply is shown in hexadecimal, so 10 here
        // means 16.
        xfer_key();
        QCOMPARE(box("Text4")->text(), QString("10"));

        // lamps
        m->core.alarm_level = ALARM_NONE;
        click("REDlamp");
        QCOMPARE(ret(), QString("-1"));
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Red);
        QCOMPARE(m->core.lamp_state, int16_t(1));
        click("YELLOWlamp");
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Yellow);
        // The alarm level is raised first, so that finding ALARM_NONE afterwards can only be the
        // work of the GREEN click.
        m->core.alarm_level = ALARM_ALARM;
        click("GREENlamp");
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Green);
        QCOMPARE(m->core.alarm_level, int16_t(ALARM_NONE));
        QCOMPARE(m->core.lamp_state, int16_t(3));
        // Ret still holds the -1 of the last lamp. Clearing it shows that the BLUE option leaves
        // the box alone, whereas BLUE OFF writes its result there.
        box("Ret")->clear();
        click("Option1");
        QVERIFY(board->blue_lamp());
        QCOMPARE(ret(), QString());
        click("BLUElamp");
        QVERIFY(!board->blue_lamp());
        QCOMPARE(ret(), QString("-1"));

        // main air
        click("Command3");
        QCOMPARE(ret(), QString("ON"));
        board->set_main_air(false);
        click("Command3");
        QCOMPARE(ret(), QString("OFF"));

        // gantry light
        click("SSCheck1");
        QVERIFY(get<QCheckBox>("SSCheck1")->isChecked());
        QVERIFY(!board->line_high(90));
        click("SSCheck1");
        QVERIFY(board->line_high(90));
        QCOMPARE(ret(), QString("0"));

        // port directions
        click("SSCommand1");
        QCOMPARE(ret(), QString("1,2,80,40,0,0,0,0,0"));
        board->set_direction_switches(0x3C);
        board->log.clear();
        click("SSCommand2");
        QCOMPARE(board->control_word(1), uint8_t(0x8B));
        QCOMPARE(board->control_word(2), uint8_t(0x92));
        QCOMPARE(ret(), QString("1,2,80,40,0,0,0,0,0"));  // no display of its own

        // status dump, shown in the message window, then its result
        op.expect("block_mode=1,identity =1234,", 1);
        click("SSCommand3");
        QCOMPARE(ret(), QString("1"));

        // kill
        board->commands.clear();
        // Earlier steps have sent commands too, and the comparison below is for the complete list.
        click("SSCommand4");
        QCOMPARE(ret(), QString("-1"));
        QCOMPARE(board->commands, std::vector<uint8_t>{150});

        // help
        click("SSCommand6");
        QCOMPARE(m->ContextIDs.help_owner, QtHelpEngine::handle_of(w.get()));
        QVERIFY(!m->ContextIDs.recorder.calls.empty());
        QCOMPARE(m->ContextIDs.recorder.calls.back().data, 70);
    }

    // A board command waits for the board's handshake, letting window messages in. Every
    // control clicked meanwhile, with entries that would reach the board: there is none to
    // click, nothing but the command reaches the board, and the window works after it.
    void whileABoardCommandWaitsNothingElseOfTheWindowActs_data() {
        // Each row names the button to click, the exact sequence of commands the board must
        // receive, and the text left in Ret at the end.
        QTest::addColumn<QString>("start");
        QTest::addColumn<std::vector<uint8_t>>("commands");
        QTest::addColumn<QString>("answer");
        // The status dump is the long case, with thirteen commands in a fixed order. A single
        // extra command from another control would break the comparison.
        QTest::newRow("status") << "SSCommand3"
                                << std::vector<uint8_t>{98, 95, 96, 97, 99, 100, 101, 102, 103, 104, 105, 114, 93}
                                << "1";
        QTest::newRow("lamp") << "REDlamp" << std::vector<uint8_t>{106} << "-1";
        QTest::newRow("air") << "Command3" << std::vector<uint8_t>{105} << "ON";
        QTest::newRow("kill") << "SSCommand4" << std::vector<uint8_t>{150} << "-1";
    }
    void whileABoardCommandWaitsNothingElseOfTheWindowActs() {
        QFETCH(QString, start);
        QFETCH(std::vector<uint8_t>, commands);
        QFETCH(QString, answer);
        if (start == "SSCommand3") op.expect("block_mode=1,", 1);
        // These entries are valid on purpose. If OUT were reached it would write 0 to port 1, and
        // if Combo1 were reached it would add a 105 to the commands, so either slip would be
        // noticed.
        box("Text1")->setText("1");
        box("Text2")->setText("0");
        combo("Combo1")->setEditText("105");
        const auto& p = m->Mquibo.port_table;
        // The addresses that a command itself may write: three entries of the port table and the
        // address three above the first of them. A write elsewhere must have come from another
        // control.
        const std::vector<int> channel{p[10], p[11], p[12], p[10] + 3};
        board->log.clear();
        board->commands.clear();
        // Starts with a text that fails the final check, so the test cannot pass when the callback
        // never ran during a wait. Only an empty answer from click_each_and_try_to_close counts as
        // success.
        QString reached = "not inside";
        at(2, [&] {
            // The callback can fire before the window is held. Clicking then would be ordinary use
            // of the window, so it leaves without touching anything.
            if (!FunctionHold::holds(w.get())) return;
            reached = every_control::click_each_and_try_to_close(w.get());
        });
        click(qPrintable(start));
        // The callback refers to local variables of this function, so it must not run after the
        // function has returned.
        stop_later();
        QVERIFY(w->isVisible());
        QCOMPARE(board->commands, commands);
        for (const auto& a : board->log)
            QVERIFY2(!a.write || std::find(channel.begin(), channel.end(), a.address) != channel.end(),
                     qPrintable(QString::number(a.address, 16)));
        QCOMPARE(ret(), answer);
        // 70 is the help topic of this window, so finding it as the last call would mean that the
        // Help button had responded during the wait.
        QVERIFY(m->ContextIDs.recorder.calls.empty() || m->ContextIDs.recorder.calls.back().data != 70);
        QCOMPARE(reached, QString());

        // The window works again.
        QVERIFY(every_control::enabled().size() > 15);
        // Text2 was set to 0 above, so FF proves that a fresh port read took place after the
        // command.
        click("Command1");
        QCOMPARE(box("Text2")->text(), QString("FF"));
    }

    void keyPressesActOnTheBoxesAsTheyWereBeforeTheKey() {
        box("Text3")->clear();
        box("Text5")->setText("4");
        combo("Combo2")->setCurrentIndex(0);  // BIT_ON, on an empty port: nothing
        // The window acts before the character is inserted. The operation therefore sees an empty
        // port and does nothing, and only afterwards does the box read 9.
        QTest::keyClick(box("Text3"), '9');   // still empty when the key comes
        QCOMPARE(box("Text3")->text(), QString("9"));
        QCOMPARE(box("Text6")->text(), QString());
        QVERIFY(board->log.empty());
        QTest::keyClick(box("Text5"), Qt::Key_End);  // not a character: no key press
        QVERIFY(board->log.empty());
        QTest::keyClick(box("Text5"), Qt::Key_Return);
        QCOMPARE(box("Text6")->text(), QString("0"));
        QVERIFY(!board->line_high(94));

        combo("Combo1")->setEditText("10");
        QTest::keyClick(combo("Combo1"), '6');  // sends 10, then the box reads 106
        QCOMPARE(combo("Combo1")->currentText(), QString("106"));
        QCOMPARE(board->commands, std::vector<uint8_t>{10});
        xfer_key();
        // The second key press sends the number completed by the first one. 106 is the command
        // that the RED lamp button sends, hence the red tower.
        QCOMPARE(board->commands, (std::vector<uint8_t>{10, 106}));
        QCOMPARE(board->tower(), SimulatedBoard::Tower::Red);
    }

    void refusesEntriesOutOfRangeWithAMessageAndTouchesNothing() {
        // Each case puts one bad value in one box, then uses one control. The raw port goes up to
        // 12, while the point port is hexadecimal and ends at 9, so A (10) and 10 (16) are both
        // refused.
        struct Case {
            const char* name;
            const char* box;
            const char* value;
            const char* action;  // control clicked or keyed
            const char* message;
        } cases[] = {
            {"IN port 13", "Text1", "13", "Command1", "Port: enter a port number from 1 to 12."},
            {"IN port 0", "Text1", "0", "Command1", "Port: enter a port number from 1 to 12."},
            {"IN port -2", "Text1", "-2", "Command1", "Port: enter a port number from 1 to 12."},
            {"IN port x", "Text1", "x", "Command1", "Port: enter a port number from 1 to 12."},
            {"OUT port 99", "Text1", "99", "Command2", "Port: enter a port number from 1 to 12."},
            {"OUT byte -1", "Text2", "-1", "Command2", "Byte: enter a hexadecimal byte from 0 to FF."},
            {"OUT byte empty", "Text2", "", "Command2", "Byte: enter a hexadecimal byte from 0 to FF."},
            {"OUT byte G", "Text2", "G", "Command2", "Byte: enter a hexadecimal byte from 0 to FF."},
            {"point port A", "Text3", "A", "Text3", "Port: enter a hexadecimal port number from 1 to 9."},
            {"point port 10", "Text3", "10", "Text3", "Port: enter a hexadecimal port number from 1 to 9."},
            {"point port 0", "Text3", "0", "Text3", "Port: enter a hexadecimal port number from 1 to 9."},
            {"point bit 8", "Text5", "8", "Text5", "Bit: enter a bit number from 0 to 7."},
            {"point bit z", "Text5", "z", "Text5", "Bit: enter a bit number from 0 to 7."},
            {"command 256", "Combo1", "256", "Combo1", "xfer: enter a board command number from 0 to 255."},
            {"command -1", "Combo1", "-1", "Combo1", "xfer: enter a board command number from 0 to 255."},
            {"command abc", "Combo1", "abc", "Combo1", "xfer: enter a board command number from 0 to 255."},
        };
        for (const auto& c : cases) {
            // valid neighbours, so only the value under test is wrong
            box("Text1")->setText("5");
            box("Text2")->setText("0F");
            box("Text3")->setText("5");
            box("Text5")->setText("1");
            combo("Combo1")->setEditText("91");
            box("Text4")->setText("keep");
            box("Text6")->setText("keep");
            if (QString(c.box) == "Combo1")
                combo("Combo1")->setEditText(c.value);
            else
                box(c.box)->setText(c.value);
            // Emptied after the boxes are filled, so that the records and messages checked below
            // belong to the action alone.
            board->log.clear();
            board->commands.clear();
            op.shown.clear();
            op.expect(c.message, 1);

            const QString action = c.action;
            // Combo1 does not begin with "Command", so it falls through to the key press branch.
            // The point boxes take the last branch.
            if (action.startsWith("Command"))
                click(c.action);
            else if (action == "Combo1")
                xfer_key();
            else
                QTest::keyClick(box(c.action), Qt::Key_Return);

            // An empty script shows that the expected message came up, and the size check on the
            // next line shows that no second one followed.
            QVERIFY2(op.script.empty(), c.name);
            QVERIFY2(op.shown.size() == 1 && op.shown[0].text == c.message, c.name);
            QVERIFY2(!wrote_anything(), c.name);
            QVERIFY2(board->commands.empty(), c.name);
            QVERIFY2(box("Text4")->text() == "keep" && box("Text6")->text() == "keep", c.name);
            // A refused IN may not even read the port, so here the log must be completely empty
            // and Text2 must keep its value.
            if (action == "Command1") QVERIFY2(board->log.empty() && box("Text2")->text() == "0F", c.name);
        }
    }

    void aSilentBoardShowsNoAnswer() {
        // The board stays busy, so no command gets its handshake. The window then reports FF for a
        // raw command, 0 for lamps, kill and status, and OFF for main air.
        board->hold_busy(true);
        combo("Combo1")->setEditText("93");
        xfer_key();
        QCOMPARE(box("Text4")->text(), QString("FF"));
        for (const char* lamp : {"REDlamp", "GREENlamp", "YELLOWlamp", "BLUElamp"}) {
            // Emptied for each lamp, so a 0 left by the previous one cannot pass as a new result.
            // Option1 is not in the list because it writes nothing to Ret.
            box("Ret")->clear();
            click(lamp);
            QCOMPARE(ret(), QString("0"));
        }
        click("SSCommand4");
        QCOMPARE(ret(), QString("0"));
        click("Command3");
        QCOMPARE(ret(), QString("OFF"));
        op.expect("block_mode=FF,", 1);
        click("SSCommand3");
        QCOMPARE(ret(), QString("0"));
    }

    void inSimulationTheBoardIsLeftAloneExceptForRawPorts() {
        // The flags change while the window is already open, so it has to look at them at each
        // action. Points, commands, lamps, kill and main air then show a result without any access
        // to the board.
        m->core.hardware_simulation = VB_TRUE;
        m->core.io_board_present = VB_FALSE;
        box("Text3")->setText("5");
        box("Text5")->setText("6");
        combo("Combo2")->setCurrentIndex(0);
        QCOMPARE(box("Text6")->text(), QString("0"));
        combo("Combo1")->setEditText("105");
        xfer_key();
        QCOMPARE(box("Text4")->text(), QString("0"));
        click("REDlamp");
        QCOMPARE(ret(), QString("-1"));
        click("SSCommand4");
        QCOMPARE(ret(), QString("-1"));
        click("Command3");
        QCOMPARE(ret(), QString("ON"));
        QVERIFY(board->log.empty());
        QVERIFY(board->commands.empty());

        box("Text1")->setText("9");
        click("Command1");
        QCOMPARE(box("Text2")->text(), QString("FE"));
        click("SSCommand1");
        QCOMPARE(ret(), QString("1,2,80,40,0,0,0,0,0"));
        QVERIFY(!board->log.empty());
    }

    void onlyExitClosesTheWindow() {
        // Escape normally rejects a QDialog, and close() normally hides it. Both must leave this
        // window open.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        w->close();
        QVERIFY(w->isVisible());
        // The count is taken first, so the help call checked at the end is known to come from the
        // Exit click.
        const size_t calls = m->ContextIDs.recorder.calls.size();
        click("SSCommand5");
        QVERIFY(!w->isVisible());
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QVERIFY(m->ContextIDs.recorder.calls.size() > calls);
        QCOMPARE(m->ContextIDs.recorder.calls.back().command, uint32_t(2));  // help closed
    }
};

// Supplies main with a QApplication and runs the private slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFquibo)
#include "test_Fquibo.moc"

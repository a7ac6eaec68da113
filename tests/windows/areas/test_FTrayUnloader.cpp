/*
 * Drives the tray unloader window with clicks and keys on a simulated machine and checks the
 * unloader's values, the package table and file, the card's moves and the board's outputs. Qt Test
 * calls init() and cleanup() around each test and each data row, so no state carries over. What
 * the window shows at load is prepared before open(), and a prompt is scripted before the click
 * that raises it. Clicks return only when the function behind them has ended, with time running on
 * the rig's virtual clock.
 */
#include "TrayWindowRig.h"
#include "windows/areas/FTrayUnloader.h"

// Positions are inches in the unloader and thousandths in the package table: records 74, 75 and 76
// hold park, hold and lift-up, 77 the tray thickness. The unloader's lift is axis 5 of the card.
class TestFTrayUnloader : public QObject {
    Q_OBJECT
    TrayWindowRig<FTrayUnloader> r;

    CTrayUnLoader& unloader() { return *r.m->tray_unloader; }

private slots:
    void init() { r.init(); }
    void cleanup() { r.cleanup(); }

    void loadsWithTheStackFieldsAndItsOwnControls() {
        unloader().StackCounts(4);
        // Outputs are on when their line is low, so writing 0 switches the clamp on; on() inverts
        // the line for the same reason.
        r.m->Mquibo.io_bit(64, 0);  // clamp left on
        r.open();
        QCOMPARE(r.w->windowTitle(), QString("TRAY UNLOADER"));
        const std::pair<const char*, const char*> labels[] = {
            {"h", "Home Sensor"},           {"Label4(6)", "Home Pos."},      {"Label4(0)", "hold:"},
            {"Label4(1)", "lift-up:"},      {"Label4(5)", "Clamp"},          {"Label4(3)", "Stack-Singulate"},
            {"Label4(4)", "Tray Holder"},   {"Label4(2)", "Tray Thickness"}, {"Label4(7)", "Max. Trays in Stack"},
            {"Label4(8)", "Trays in Stack"}};
        for (const auto& [name, text] : labels) QCOMPARE(r.label(name), QString(text));
        const std::pair<const char*, const char*> buttons[] = {
            {"SSCommand4", "Remove Stack"}, {"SSCommand7", "&Loader"},  {"SSCommand6", "&Unloader"},
            {"SSCommand5", "&Save"},        {"SSCommand3(1)", "&Help"}, {"SSCommand1(0)", "E&xit"},
            {"SSCommand2(6)", "&Home"}};
        for (const auto& [name, text] : buttons) QCOMPARE(r.button(name)->text(), QString(text));
        QCOMPARE(r.box("Text3(0)")->text(), QString("0.500"));
        QCOMPARE(r.box("Text3(1)")->text(), QString("5.000"));
        QCOMPARE(r.box("Text3(2)")->text(), QString("9.000"));
        QCOMPARE(r.box("Text2")->text(), QString("0.250"));
        QCOMPARE(r.box("Text5")->text(), QString("4"));
        QCOMPARE(r.box("Text4")->text(), QString("6"));
        // The lift-up position is the one selected after load, here by its record.
        QCOMPARE(r.w->service.SelectedRecord, int16_t{76});
        QVERIFY(r.button("SSRibbon2")->isChecked());
        QVERIFY(!r.button("SSRibbon6")->isChecked());
        QVERIFY(!r.button("SSRibbon1")->isChecked());
        r.save_screenshot("FTrayUnloader");

        const std::pair<const char*, int16_t> switches[] = {{"SSRibbon2", 64}, {"SSRibbon6", 66}, {"SSRibbon1", 65}};
        // Compares with the state before the click, because the clamp starts on and the other two
        // start off.
        for (const auto& [name, point] : switches) {
            const bool was = r.on(point);
            r.click(name);
            QCOMPARE(r.on(point), !was);
        }
    }

    // The rows build on each other: a refused value leaves what the rows before it set, so their
    // order matters.
    void theFieldsTakeOnlyValuesInTheirRanges() {
        r.open();
        struct Case {
            const char* box;
            const char* typed;
            bool enter;
            double thick, limit;
            // An int16_t because the unloader counts whole trays: 2.5 is stored as 2 and -0.4 as
            // 0, while the limit above may be a fraction such as 7.5.
            int16_t count;
        };
        // Starting from 0.25 in, 6 trays, none stacked.
        const Case cases[] = {
            {"Text2", "0.05", false, 0.25, 6, 0}, {"Text2", "0.5", false, 0.25, 6, 0},
            {"Text2", "0.3", false, 0.3, 6, 0},   {"Text4", "12.5", false, 0.3, 6, 0},
            {"Text4", "0", false, 0.3, 6, 0},     {"Text4", "12", false, 0.3, 12, 0},
            {"Text4", "7.5", false, 0.3, 7.5, 0}, {"Text5", "4", false, 0.3, 7.5, 0},
            {"Text5", "12", true, 0.3, 7.5, 12},  {"Text5", "13", true, 0.3, 7.5, 12},
            {"Text5", "-1", true, 0.3, 7.5, 12},  {"Text5", "2.5", true, 0.3, 7.5, 2},
            {"Text5", "-0.4", true, 0.3, 7.5, 0},
        };
        // Each value arrives as one change (pasted); typed key by key, every prefix is a change.
        for (const auto& c : cases) {
            // Names the row in the message, as a bare failure in the loop would not tell which
            // value was typed.
            const QString what = QString("%1 <- %2").arg(c.box, c.typed);
            r.box(c.box)->setText(c.typed);
            // The thickness and the limit are taken on the change itself; the count waits for
            // Return, so the row that types 4 without it leaves 0.
            if (c.enter) QTest::keyClick(r.box(c.box), Qt::Key_Return);
            // Compared with == since QCOMPARE lets doubles differ slightly.
            QVERIFY2(unloader().TrayThick() == c.thick, qPrintable(what));
            QVERIFY2(unloader().MaxNumberOfTrays() == c.limit, qPrintable(what));
            QVERIFY2(unloader().StackCounts() == c.count, qPrintable(what));
            QCOMPARE(r.box(c.box)->text(), QString(c.typed));  // the box keeps what was typed
        }
        // Refused values raise no prompt; they are ignored silently.
        QVERIFY(r.op.shown.empty());
    }

    void saveWritesThePositionsAndTheThickness() {
        r.open();
        r.click_box("Text3(1)");
        r.type("Text3(1)", "4.75");
        r.type("Text2", "0.9");  // out of range for the unit, but saved into its record
        // The answer 1 lets the save go ahead.
        r.op.expect("Previous Values will be overwritten.", 1);
        r.click("SSCommand5");
        QCOMPARE(r.m->PackageTable[74], 500);
        // 4.75 in is stored as 4750 thousandths.
        QCOMPARE(r.m->PackageTable[75], 4750);
        QCOMPARE(r.m->PackageTable[76], 9000);
        QCOMPARE(r.m->PackageTable[77], 900);
        QCOMPARE(r.in_package_file(75), std::optional<long>(4750));
        QCOMPARE(r.in_package_file(77), std::optional<long>(900));
        QCOMPARE(unloader().TrayHoldPosition(), 4.75);
        // The unit keeps 0.25 although record 77 now holds 900: the range check guards the unit,
        // not the record.
        QCOMPARE(unloader().TrayThick(), 0.25);
        QCOMPARE(r.w->service.SelectedPosition, int16_t{2});
        // The record number stays at the thickness, the last of the four, while the selected
        // position is lift-up.
        QCOMPARE(r.w->service.SelectedRecord, int16_t{77});
    }

    void removeStackAndUnloaderShowTheCountAfterwards() {
        r.open();
        r.type("Text5", "3");
        QTest::keyClick(r.box("Text5"), Qt::Key_Return);
        r.op.expect(" \nOutput Traystack is full. \nPlease remove the Trays. \nWhen ready, click OK.", 1);
        r.click("SSCommand4");
        QCOMPARE(unloader().StackCounts(), int16_t{0});
        QCOMPARE(r.box("Text5")->text(), QString("0"));
        // The lift ends at its park position, which is the third of the moves checked below.
        QCOMPARE(unloader().TrayCurrentPosition(), 0.5);
        // The manual sequence laid the stack base down first: hold - 3 x 0.25, then up, then park.
        const auto moves = r.card->calls_of("start_move", 5);
        QCOMPARE(moves.size(), size_t{3});
        // The card counts 4000 steps to the inch: 5.0 - 3 x 0.25 = 4.25 in, or 17000 steps.
        QCOMPARE(moves[0].args.at(0), 4.25 * 4000);
        QCOMPARE(moves[1].args.at(0), 9.0 * 4000);

        // Input 14 reports a tray at position 2, which the unloader needs before it stacks one.
        r.board->set_input(14, true);
        r.click("SSCommand6");
        QCOMPARE(unloader().StackCounts(), int16_t{1});
        QCOMPARE(r.box("Text5")->text(), QString("1"));
        // No tray at position 2: nothing changes.
        r.board->set_input(14, false);
        r.click("SSCommand6");
        QCOMPARE(r.box("Text5")->text(), QString("1"));
    }

    void theLoaderButtonRunsTheLoadersExchange() {
        r.open();
        // Stands in for the inputs the exchange would otherwise wait for, so none has to be set on
        // the board.
        r.m->core.hardware_simulation = VB_TRUE;  // every sensor active
        r.click("SSCommand7");
        QCOMPARE(r.m->tray_loader->TraysMoved, int16_t{2});
        // Step 0 means the exchange has run to its end and is not left half way.
        QCOMPARE(r.m->tray_loader->LoaderStep, int16_t{0});
    }

    // Each function of the window with every other control clicked while it runs: there is
    // none to click, nothing is saved, switched, typed or taught but by the function, and the
    // window works after it.
    void whileAFunctionRunsNothingElseOfTheWindowActs_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("simulated");  // every sensor active, the lift homes at once
        QTest::newRow("home") << "SSCommand2(6)" << false;
        QTest::newRow("park position") << "Text3(0)" << false;
        QTest::newRow("jog") << "SSCommand8(0)" << false;
        QTest::newRow("remove stack") << "SSCommand4" << false;
        QTest::newRow("loader") << "SSCommand7" << true;
        QTest::newRow("unloader") << "SSCommand6" << true;
    }
    // Runs once for each row above. The rig's click comes 50 ms of virtual time after the start,
    // from inside the function's own loop.
    void whileAFunctionRunsNothingElseOfTheWindowActs() {
        QFETCH(QString, start);
        QFETCH(bool, simulated);
        r.m->core.hardware_simulation = vb(simulated);
        // Only this function asks the operator something; a prompt scripted for the others would
        // never come and fail cleanup().
        if (start == "SSCommand4") r.op.expect("Output Traystack is full.", 1);
        r.open();
        const bool outputs[] = {r.on(64), r.on(65), r.on(66)};
        const QString reached = r.click_everything_while(start);
        QVERIFY(r.w->isVisible());
        // 190 is the help context of this window, so a last call with it would mean that Help was
        // clicked through.
        QVERIFY(r.m->ContextIDs.recorder.calls.empty() || r.m->ContextIDs.recorder.calls.back().data != 190);
        // init() writes no package file, so one that exists here came from Save.
        QVERIFY(!std::filesystem::exists(r.package_file()));
        QCOMPARE(unloader().TrayThick(), 0.25);
        QCOMPARE(unloader().MaxNumberOfTrays(), 6.0);
        QCOMPARE(unloader().ParkPosition(), 0.5);
        QCOMPARE(unloader().TrayHoldPosition(), 5.0);
        // The jog itself teaches: +0.1 from the homed position 0 makes the selected lift-up
        // position 0.1.
        QCOMPARE(unloader().LiftUpPosition(), start == "SSCommand8(0)" ? 0.1 : 9.0);
        // Left out where the function may switch these outputs itself.
        if (!simulated && start != "SSCommand4")
            QCOMPARE((std::vector<bool>{r.on(64), r.on(65), r.on(66)}), std::vector<bool>(outputs, outputs + 3));
        // An empty text means the click came while the function was busy and found no control to
        // click; "not inside" would mean it never got in, and the checks above would prove
        // nothing.
        QCOMPARE(reached, QString());

        // The window works again.
        QVERIFY(every_control::enabled().size() > 20);
        r.box("Text4")->setText("8");
        QCOMPARE(unloader().MaxNumberOfTrays(), 8.0);
        r.click("SSCommand8(1)");
        // A jog shows the new position in the box of the selected position, and which one that is
        // depends on the function run before.
        QCOMPARE(r.box(QString("Text3(%1)").arg(r.w->service.SelectedPosition))->text(),
                 QString::number(unloader().TrayCurrentPosition(), 'f', 3));
    }

    void aHomingFaultIsToldWithTheUnloadersName() {
        r.open();
        // Without a home sensor the homing can end only by its time limit, which the next line
        // shortens.
        r.card->wiring(5) = {0, 0, 1, {}, {}};
        r.w->service.homing_limit_ms = 2000;
        r.op.expect("Tray Unloader: Error while homing! ", 1);
        r.click("SSCommand2(6)");
        QCOMPARE(r.op.shown.at(0).caption, std::string("Attention"));
        QCOMPARE(unloader().TrayLoader_Motor->Get_Homed(), int16_t{0});
        // Exactly one emergency stop: the lift is halted when the limit runs out, and not again.
        QCOMPARE(r.card->calls_of("set_e_stop", 5).size(), size_t{1});

        // With the sensor back the same button homes the lift, so the fault does not lock the
        // window.
        r.card->wiring(5) = {1, 1000, 1, {}, {}};
        r.click("SSCommand2(6)");
        QCOMPARE(unloader().TrayLoader_Motor->Get_Homed(), int16_t{1});
        r.click("SSCommand3(1)");
        QCOMPARE(r.m->ContextIDs.recorder.calls.back().data, int32_t{190});
        r.click("SSCommand1(0)");
        QVERIFY(!r.w->isVisible());
    }
};

// Supplies main() with a QApplication. The test class is declared in a .cpp file, so its moc
// output has to be included below it.
QTEST_MAIN(TestFTrayUnloader)
#include "test_FTrayUnloader.moc"

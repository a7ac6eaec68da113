/*
 * Runs the tray loader window against a simulated card and board, from load to exit: teaching
 * positions, saving them, homing, switching outputs and running exchanges. Teaching changes the
 * loader's own positions at once, while the package table and file change only through Save, so
 * the tests check both sides. Functions run in a loop inside the click; r.at() schedules work on
 * the virtual clock to act while such a loop runs. Sensors, wiring and scripted prompts must be in
 * place before the click or the open() that meets them.
 */
#include "TrayWindowRig.h"
#include "windows/areas/FTrayloader.h"
#include "windows/core/QtHelpEngine.h"

// Records 96, 97 and 98 hold park, hold and lift-up in thousandths of an inch, matching Text3(0)
// to Text3(2) and the selected positions 0 to 2. The loader's lift is axis 4 of the card.
class TestFTrayloader : public QObject {
    Q_OBJECT
    TrayWindowRig<FTrayloader> r;

private slots:
    void init() { r.init(); }
    void cleanup() { r.cleanup(); }

    void loadsWithItsCaptionsPositionsAndTheOutputsAsTheyStand() {
        // The last exchange left the clamp and the tray stop on.
        r.m->Mquibo.io_bit(63, 0);
        // Both outputs are set before open(), since the window must show them as they stand and
        // not switch them.
        r.m->Mquibo.io_bit(62, 0);
        r.open();
        auto& w = *r.w;
        QCOMPARE(w.windowTitle(), QString("TRAY LOADER"));
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
        const std::pair<const char*, const char*> labels[] = {{"h", "Home Sensor"},
                                                              {"Label4(6)", "Home Pos."},
                                                              {"Label4(0)", "hold:"},
                                                              {"Label4(1)", "lift-up:"},
                                                              {"Label4(3)", "Stack-Singulate"},
                                                              {"Label4(2)", "transfer"},
                                                              {"Label4(4)", "Tray Stop"},
                                                              {"Label4(5)", "Clamp"}};
        for (const auto& [name, text] : labels) QCOMPARE(r.label(name), QString(text));
        const std::pair<const char*, const char*> buttons[] = {{"SSCommand2(6)", "&Home"}, {"SSCommand4", "&Unloader"},
                                                               {"SSCommand6", "&Loader"},  {"SSCommand5", "&Save"},
                                                               {"SSCommand3(1)", "&Help"}, {"SSCommand1(0)", "E&xit"}};
        for (const auto& [name, text] : buttons) QCOMPARE(r.button(name)->text(), QString(text));
        const char* jogs[] = {"+0.1", "+0.01", "+0.001", "-0.001", "-0.01", "-0.1"};
        for (int k = 0; k < 6; ++k) QCOMPARE(r.button(QString("SSCommand8(%1)").arg(k))->text(), QString(jogs[k]));
        // box() ends the run with the missing name, so a gap among the eight boxes is reported
        // there.
        for (int i = 0; i < 8; ++i) QVERIFY(r.box(QString("Text6(%1)").arg(i)));

        QCOMPARE(r.box("Text3(0)")->text(), QString("0.500"));
        QCOMPARE(r.box("Text3(1)")->text(), QString("3.000"));
        QCOMPARE(r.box("Text3(2)")->text(), QString("6.000"));
        // Lift-up is selected from the start, which is why a jog right after load teaches it.
        QCOMPARE(w.service.SelectedPosition, int16_t{2});
        QCOMPARE(w.service.SelectedRecord, int16_t{98});

        QVERIFY(r.button("SSRibbon2")->isChecked());   // 63
        QVERIFY(r.button("SSRibbon1")->isChecked());   // 62
        QVERIFY(!r.button("SSRibbon6")->isChecked());  // 60
        QVERIFY(!r.button("SSRibbon7")->isChecked());  // 61
        QVERIFY(r.op.shown.empty());
        QCOMPARE(r.m->ContextIDs.help_owner, QtHelpEngine::handle_of(&w));

        // Every 200 ms the lift's home sensor.
        r.card->wiring(4) = {1, -1e9, 1, {}, {}};
        // One millisecond more than the period, so that at least one reading falls into the wait.
        r.pump_for(201);
        QCOMPARE(r.box("Text1")->text(), QString("1"));
        r.card->wiring(4) = {0, 0, 1, {}, {}};
        r.pump_for(201);
        QCOMPARE(r.box("Text1")->text(), QString("0"));
        r.save_screenshot("FTrayloader");
    }

    void mainAirOffIsToldAndTheWindowOpensAllTheSame() {
        r.board->set_main_air(false);
        // Scripted before open(), because the prompt comes while the window loads.
        r.op.expect("Main Air is off; please check!!!", 1);
        r.open();
        QCOMPARE(r.op.shown.at(0).caption, std::string("Attention"));
        QCOMPARE(r.box("Text3(2)")->text(), QString("6.000"));
    }

    void aJogRightAfterLoadTeachesTheLiftUpPosition() {
        r.open();
        CTrayLoader& l = *r.m->tray_loader;
        r.click("SSCommand8(0)");  // +0.1 from where the lift stands: it homes first
        QCOMPARE(l.TrayLoader_Motor->Get_Homed(), int16_t{1});
        // Homing leaves the lift at 0, so the jog ends at 0 + 0.1, and that replaces the old 6.0.
        QCOMPARE(l.LiftUpPosition(), 0.1);
        QCOMPARE(r.box("Text3(2)")->text(), QString("0.100"));
        // At 4000 steps to the inch, 0.1 in is 400 steps.
        QCOMPARE(r.card->calls_of("start_move", 4).back().args.at(0), 400.0);

        // A click on the park box moves there and selects it; the jogs then teach the park.
        r.type("Text3(0)", "7");
        r.click_box("Text3(0)");
        QCOMPARE(r.w->service.SelectedPosition, int16_t{0});
        QCOMPARE(r.w->service.SelectedRecord, int16_t{96});
        QCOMPARE(l.TrayCurrentPosition(), 0.5);
        QCOMPARE(r.box("Text3(0)")->text(), QString("0.500"));
        r.click("SSCommand8(4)");  // -0.01
        r.click("SSCommand8(5)");  // -0.1
        r.click("SSCommand8(2)");  // +0.001
        // 0.5 - 0.01 - 0.1 + 0.001 = 0.391: each jog starts from where the one before ended.
        QCOMPARE(l.ParkPosition(), 0.391);
        QCOMPARE(r.box("Text3(0)")->text(), QString("0.391"));
        QCOMPARE(l.LiftUpPosition(), 0.1);
        // Nothing reaches the package table before Save.
        QCOMPARE(r.m->PackageTable[96], 500);
        r.click_box("Text3(1)");
        QCOMPARE(l.TrayCurrentPosition(), 3.0);
        r.click("SSCommand8(3)");
        // 3.0 - 0.001: the click on the hold box moved the teaching from park to hold.
        QCOMPARE(l.TrayHoldPosition(), 2.999);
    }

    void saveWritesTheThreeBoxesIntoThePackageFile() {
        r.open();
        CTrayLoader& l = *r.m->tray_loader;
        r.click_box("Text3(0)");  // park selected
        // The three texts cover a number with too many places, one that is no number, and one with
        // a space before it and a unit behind it.
        r.type("Text3(0)", "1.2345");
        r.type("Text3(1)", "no number");
        r.type("Text3(2)", " 5.25 in");

        // No keeps everything as it was.
        r.op.expect("Previous Values will be overwritten.\rDo you want to continue ?", 2);
        r.click("SSCommand5");
        QCOMPARE(r.m->PackageTable[96], 500);
        QCOMPARE(l.ParkPosition(), 0.5);
        // The file does not even hold the record, since nothing has been saved yet.
        QVERIFY(!r.in_package_file(96));

        r.op.expect("Previous Values will be overwritten.", 1);
        r.click("SSCommand5");
        QCOMPARE(r.op.shown.back().caption, std::string("Attention"));
        // The record cuts 1234.5 thousandths to 1234, while the loader keeps the full 1.2345 until
        // the positions are read from the table again.
        QCOMPARE(r.m->PackageTable[96], 1234);
        // A text without a number counts as 0 and is saved without a further prompt.
        QCOMPARE(r.m->PackageTable[97], 0);
        QCOMPARE(r.m->PackageTable[98], 5250);
        QCOMPARE(l.ParkPosition(), 1.2345);
        QCOMPARE(l.TrayHoldPosition(), 0.0);
        QCOMPARE(l.LiftUpPosition(), 5.25);
        QCOMPARE(r.in_package_file(96), std::optional<long>(1234));
        QCOMPARE(r.in_package_file(97), std::optional<long>(0));
        QCOMPARE(r.in_package_file(98), std::optional<long>(5250));
        // Record 77 belongs to the unloader and was not touched in this window; 250 is its 0.25 in
        // thickness.
        QCOMPARE(r.in_package_file(77), std::optional<long>(250));  // the whole table
        // The lift-up position is selected afterwards, whatever was selected before.
        QCOMPARE(r.w->service.SelectedPosition, int16_t{2});
        QCOMPARE(r.w->service.SelectedRecord, int16_t{98});
        // One prompt for each click on Save, and none about the texts.
        QCOMPARE(r.op.shown.size(), size_t{2});
    }

    void saveStoresTheTypedDecimalExactly() {
        r.open();
        // As doubles, 1.001 x 1000 and 1.005 x 1000 come out just below 1001 and 1005, so simply
        // cutting the product would store 1000 and 1004.
        r.type("Text3(0)", "1.001");
        r.type("Text3(1)", "1.005");
        r.type("Text3(2)", "-0.0079");
        r.op.expect("Previous Values will be overwritten.", 1);
        r.click("SSCommand5");
        QCOMPARE(r.m->PackageTable[96], 1001);
        QCOMPARE(r.m->PackageTable[97], 1005);
        // -7.9 thousandths become -7: the cut goes towards zero, not down to -8.
        QCOMPARE(r.m->PackageTable[98], -7);  // further places cut off, as ever
        QCOMPARE(r.in_package_file(96), std::optional<long>(1001));
    }

    void aValueNoRecordCanHoldIsRefusedAndNothingIsWritten() {
        r.open();
        // In thousandths this would be 3e12.
        r.type("Text3(1)", "3e9");
        r.op.expect("Previous Values will be overwritten.", 1);
        // The refusal comes after the operator has agreed to overwrite, so the two prompts are
        // scripted in this order.
        r.op.expect("\"3e9\" is too large for the package file.", 1);
        r.click("SSCommand5");
        QCOMPARE(r.m->PackageTable[97], 3000);
        // The loader keeps its old position too, so table and unit still agree.
        QCOMPARE(r.m->tray_loader->TrayHoldPosition(), 3.0);
        QVERIFY(!r.in_package_file(97));
    }

    void homeHomesTheLiftAndShowsTheCardsLines() {
        r.open();
        r.click("SSCommand2(6)");
        QCOMPARE(r.m->tray_loader->TrayLoader_Motor->Get_Homed(), int16_t{1});
        // One homing takes two velocity moves of the lift.
        QCOMPARE(r.card->calls_of("v_move", 4).size(), size_t{2});
        QCOMPARE(r.box("Text6(0)")->text(), QString("ID_NONE"));
        QCOMPARE(r.box("Text6(3)")->text(), QString("position:  0"));
        // Homed already, Home homes again.
        r.card->forget_calls();
        r.click("SSCommand2(6)");
        QVERIFY(!r.card->calls_of("v_move", 4).empty());
        QVERIFY(r.op.shown.empty());
    }

    void aHomingThatNeverEndsStopsTheLiftAndSaysSo() {
        r.open();
        r.card->wiring(4) = {0, 0, 1, {}, {}};  // no sensor anywhere
        r.op.expect("Tray Loader: Error while homing! ", 1);
        // Pins the normal limit before it is shortened to 3000 ms for this test.
        QCOMPARE(r.w->service.homing_limit_ms, 120000);
        r.w->service.homing_limit_ms = 3000;
        const int32_t start = r.clock.tick();
        r.click("SSCommand2(6)");
        // More than the limit must have passed on the virtual clock, so the homing did not give up
        // early.
        QVERIFY(Clock::elapsed(start, r.clock.tick()) > 3000);
        QCOMPARE(r.op.shown.at(0).caption, std::string(" "));
        Cservor& lift = *r.m->tray_loader->TrayLoader_Motor;
        QCOMPARE(lift.Get_Homed(), int16_t{0});
        // The homing cycle is back at 0, so the fault leaves no cycle half done.
        QCOMPARE(lift.P_H_Cycle(), int16_t{0});
        QCOMPARE(r.card->calls_of("set_e_stop", 4).size(), size_t{1});
    }

    void theSwitchesDriveTheirOutputs() {
        r.open();
        const std::pair<const char*, int16_t> switches[] = {
            {"SSRibbon6", 60}, {"SSRibbon7", 61}, {"SSRibbon1", 62}, {"SSRibbon2", 63}};
        // The outputs start off, so the first click switches on and the second off again.
        for (const auto& [name, point] : switches) {
            r.click(name);
            QVERIFY(r.on(point));
            QCOMPARE(r.button(name)->text(), QString("ON"));
            r.click(name);
            QVERIFY(!r.on(point));
        }
    }

    void theLoaderButtonRunsOneExchangeToItsEnd() {
        r.open();
        // Every sensor of a good exchange active, position 2 free.
        for (int point : {13, 20, 21, 22, 23}) r.board->set_input(point, true);
        r.click("SSCommand6");
        CTrayLoader& l = *r.m->tray_loader;
        QCOMPARE(l.LoaderStep, int16_t{0});
        QCOMPARE(l.TraysMoved, int16_t{2});
        // The clamp output stays on after a finished exchange.
        QVERIFY(r.on(63));
        QCOMPARE(l.TrayCurrentPosition(), 0.5);

        // No tray comes to position 1: the exchange moved none and the button's loop ends
        // with it instead of starting the next one.
        r.board->set_input(13, false);
        r.board->set_input(22, false);
        r.card->forget_calls();
        const int32_t start = r.clock.tick();
        r.click("SSCommand6");
        QCOMPARE(l.LoaderStep, int16_t{0});
        QCOMPARE(l.TraysMoved, int16_t{0});
        // A second exchange started by the loop would add three more moves.
        QCOMPARE(r.card->calls_of("start_move", 4).size(), size_t{3});  // one lift cycle
        // Shows that the exchange really waited out the timeout instead of being skipped.
        QVERIFY(Clock::elapsed(start, r.clock.tick()) > CTrayLoader::kTransferTimeoutMs);
        QVERIFY(r.op.shown.empty());
    }

    void whileACycleRunsTheOtherCommandsWait() {
        r.open();
        r.m->core.hardware_simulation = VB_TRUE;  // every sensor active
        CTrayLoader& l = *r.m->tray_loader;
        // Stays -1 if the scheduled clicks never run, which the check of step_then after the click
        // would catch.
        int16_t step_then = -1;
        // Falls into the middle of the exchange, as the click on the loader button below does not
        // return before it ends. The captured references therefore stay valid.
        r.at(1000, [&] {
            step_then = l.LoaderStep;
            r.click("SSCommand6");     // a second exchange inside the first
            r.click("SSCommand5");     // Save
            r.click("SSCommand1(0)");  // Exit
        });
        r.click("SSCommand6");
        QVERIFY(step_then > 0);
        // The counts are those of a single exchange, so the inner click neither restarted nor
        // disturbed it.
        QCOMPARE(l.TraysMoved, int16_t{2});
        QCOMPARE(l.LoaderStep, int16_t{0});
        QVERIFY(r.w->isVisible());
        QVERIFY(r.op.shown.empty());  // Save asked nothing
    }

    // Each function of the window with every other control clicked while it runs: there is
    // none to click, nothing is saved, switched or taught but by the function, and the window
    // works after it.
    void whileAFunctionRunsNothingElseOfTheWindowActs_data() {
        QTest::addColumn<QString>("start");
        // The exchanges need their sensors and run simulated; the other rows use the simulated
        // card as it is wired.
        QTest::addColumn<bool>("simulated");  // every sensor active, the lift homes at once
        QTest::newRow("home") << "SSCommand2(6)" << false;
        QTest::newRow("park position") << "Text3(0)" << false;
        QTest::newRow("jog") << "SSCommand8(0)" << false;
        QTest::newRow("loader") << "SSCommand6" << true;
        QTest::newRow("unloader") << "SSCommand4" << true;
    }
    void whileAFunctionRunsNothingElseOfTheWindowActs() {
        QFETCH(QString, start);
        QFETCH(bool, simulated);
        r.m->core.hardware_simulation = vb(simulated);
        r.open();
        CTrayLoader& l = *r.m->tray_loader;
        // Taken after open() and before the function, to be compared once it has ended.
        const bool outputs[] = {r.on(60), r.on(61)};
        const QString reached = r.click_everything_while(start);
        QVERIFY(r.w->isVisible());
        QVERIFY(r.op.shown.empty());  // Save asked nothing
        // 180 is the help context of this window.
        QVERIFY(r.m->ContextIDs.recorder.calls.empty() || r.m->ContextIDs.recorder.calls.back().data != 180);
        QVERIFY(!std::filesystem::exists(r.package_file()));
        // Only the function moved the lift and taught a position.
        QCOMPARE(l.ParkPosition(), 0.5);
        QCOMPARE(l.TrayHoldPosition(), 3.0);
        // Only the jog row teaches, from the homed 0 to 0.1; the others leave 6.0.
        QCOMPARE(l.LiftUpPosition(), start == "SSCommand8(0)" ? 0.1 : 6.0);
        // A click on the park box also selects it, and the other functions leave lift-up selected.
        QCOMPARE(r.w->service.SelectedPosition, static_cast<int16_t>(start == "Text3(0)" ? 0 : 2));
        if (!simulated) QCOMPARE((std::vector<bool>{r.on(60), r.on(61)}), std::vector<bool>(outputs, outputs + 2));
        // Empty only if the clicks were tried while the function was busy and no control was
        // enabled; otherwise it holds the controls found, or "not inside".
        QCOMPARE(reached, QString());

        // The window works again.
        QVERIFY(every_control::enabled().size() > 20);
        r.click("SSCommand8(1)");
        QCOMPARE(r.box(QString("Text3(%1)").arg(r.w->service.SelectedPosition))->text(),
                 QString::number(l.TrayCurrentPosition(), 'f', 3));
        r.click("SSRibbon7");
        // The click must flip output 61 against its state before the function. A simulated
        // exchange may have switched it itself, so there the comparison says nothing.
        QVERIFY(r.on(61) != outputs[1] || simulated);
    }

    void theUnloaderButtonStacksTheTrayOfPositionTwo() {
        r.open();
        // Tells the unloader that a tray lies at position 2, ready to be stacked.
        r.board->set_input(14, true);
        r.click("SSCommand4");
        QCOMPARE(r.m->tray_unloader->StackCounts(), int16_t{1});
        QCOMPARE(r.m->tray_unloader->UnloaderStep, int16_t{0});
        // The unloader's lift has returned to its park position, 0.5 in.
        QCOMPARE(r.m->tray_unloader->TrayCurrentPosition(), 0.5);
    }

    void helpAndExit() {
        r.open();
        // The window ignores a plain close, so the Exit button is the way out.
        r.w->close();  // no control box
        QVERIFY(r.w->isVisible());
        r.click("SSCommand3(1)");
        QCOMPARE(r.m->ContextIDs.recorder.calls.back().data, int32_t{180});
        r.click("SSCommand1(0)");
        QVERIFY(!r.w->isVisible());
        // Once the window is closed its timer must stop, or it would go on polling the home
        // sensor.
        QVERIFY(!r.w->service.Timer1.enabled());
        // Exit also closes the help that was opened above.
        QVERIFY(!r.m->ContextIDs.recorder.open);
    }
};

// Creates the QApplication the windows need and runs the tests in the order of their declaration.
QTEST_MAIN(TestFTrayloader)
#include "test_FTrayloader.moc"

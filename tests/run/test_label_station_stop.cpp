#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "RunFixture.h"
#include "ScriptedStationPeers.h"
#include "core/PackageRecords.h"
#include "core/Types.h"
#include "devices/MorvelDevices.h"
#include "run/ProductionLoop.h"
#include "run/RunState.h"

// A chip that a label failure keeps on the deck's label station at the end of a run, and one that
// the operator gives up, on the simulated card and board: the station's inputs tell the failure,
// which hardware simulation never does.

namespace {

// The board's points: outputs the program switches, inputs the devices answer on.
constexpr int kOpener = 50, kCupVacuum = 51, kStationDown = 70, kStationVacuum = 71;
constexpr int kCupVacuumIn = 10, kOpenerUp = 11, kOpenerDown = 12;
constexpr int kStationUp = 30, kStationIsDown = 31, kStationVacuumIn = 32, kStationDoor = 33;

// What the operator finds and does at the next Run, which asks again whether the chip was lost.
struct NextRun {
    const char* name;
    bool put_back_before;  // the chip is back on the station before Run; else while the question is open
    bool lost_again;       // the put-back chip drops off the station again as it rises
    int button;            // the answer to that second "Chip lost during labeling !" (Retry 2, Ignore 3)
    int labels;            // labels the station applies to the kept chip in that Run
};

void PrintTo(const NextRun& c, std::ostream* os) { *os << c.name; }

// A lot of two chips, trays to trays, through two sites and the label station (ETMA), every chip
// passing. The devices follow their outputs within 10 ms: the cup holds a chip whenever its
// vacuum is on, the socket opener and the station's lift move as switched, and the station
// holds its chip while its vacuum is on, unless the chip dropped off as the station rose.
class LabelStationOnCardTest : public RunTest {
protected:
    void SetUp() override {
        set_up_machine();
        devices.interval = 10;
        devices.handler = [this] {
            const auto on = [this](int output) { return !board.line_high(output); };
            board.set_input(kCupVacuumIn, on(kCupVacuum));
            board.set_input(kOpenerUp, !on(kOpener));
            board.set_input(kOpenerDown, on(kOpener));
            const bool down = on(kStationDown);
            if (!down && !board.line_high(kStationIsDown) && lose_on_rise) chip_off = true;
            board.set_input(kStationIsDown, down);
            board.set_input(kStationUp, !down);
            board.set_input(kStationVacuumIn, on(kStationVacuum) && !chip_off);
        };
        pump.add(devices);
        pump.enable(devices, true);
        // A run that would never end is stopped at once (six presses) after an hour.
        stall.interval = 3600000;
        stall.handler = [this] {
            for (int i = 0; i < 6; ++i) loop().SSCommand2_Click();
        };
        pump.add(stall);
    }
    // The machine, its deck and the lot's job, as a start of the program makes them.
    void set_up_machine() {
        m().settings.marker_system_code = 3;
        m().settings.InkMarkerInstalled = VB_TRUE;
        m().settings.LabelTimer = 2500;  // as the program start reads it by default
        deck_on_card(2, 2);
        io_mode(0);
        m().PackageTable.set(rec::marking_on, 1);
        m().CStdJob->set_NewJob(VB_TRUE);
        m().CProgrammer->SetProzent(100);
        auto& r = m().Mrunning;
        auto& c = m().setup.cached_options;
        c.marking_enabled = r.marking_enabled();
        c.ink_marker_on = r.ink_marker_on();
        c.labelling_on = r.labelling_on();
        board.set_input(kStationDoor, true);
    }
    ProductionLoop& loop() { return m().Frunning; }
    // Run pressed; the loop's watch runs while it does.
    void run_pressed() {
        pump.enable(stall, true);
        loop().SSCommand3_Click(picture);
        pump.enable(stall, false);
    }
    int chip_lost_prompts() const {
        int n = 0;
        for (const auto& p : op.shown) n += p.text.find("Chip lost during labeling !") != std::string::npos ? 1 : 0;
        return n;
    }
    int on_trays(int16_t status) {
        int n = 0;
        for (int t = 1; t <= 3; ++t)
            for (int k = 1; k <= tray(t).TotalDevice(); ++k) n += tray(t).Getstatus(k) == status ? 1 : 0;
        return n;
    }

    MachineTimer devices, stall;
    bool lose_on_rise = true;
    bool chip_off = false;
};

class LabelStationStopTest : public LabelStationOnCardTest, public ::testing::WithParamInterface<NextRun> {};

// Stop is pressed while the gantry carries the first chip to the label station. The wind-up puts
// it down and labels it, and the chip drops off as the station rises: the question that is due
// needs the operator, so the run ends with the chip on the station, told in the event log. The
// next Run keeps that chip, asks the question again and, once the chip is back, labels it; it
// goes to its output and counts once, and the next chip is not put onto it. Before, the next Run
// set the station EMPTY: the chip was forgotten where it lay, and the lot took a third chip.
TEST_P(LabelStationStopTest, AChipALabelFailureKeptAtAStopIsLabelledAtTheNextRunAndCountedOnce) {
    const NextRun c = GetParam();
    ScriptedLabeller labeller(pump, board);
    labeller.start_ms = 600;
    labeller.busy_ms = 300;
    const std::string kept =
        "run: the chip on the label station was not taken to its output: its label cycle did not end";
    claim_diag(kept);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    bool stopped = false;
    pump.gui_events = [&] {
        if (!stopped && run().run_cycle() == RunCycleState::Move && run().ChipCycle == 5 &&
            run().goto_area == MARKER_2 && g().cup_status(1) != EMPTY) {
            stopped = true;
            loop().SSCommand2_Click();
        }
    };
    run_pressed();
    ASSERT_TRUE(stopped) << "no chip was carried to the label station";
    EXPECT_EQ(g().cup_status(1), EMPTY);
    EXPECT_EQ(labeller.labels, 1);
    EXPECT_EQ(m().label_area->Getstatus(1), NOT_TESTED);
    EXPECT_EQ(run().label_station_cycle_state, number(LabelStationState::VacuumPrompt));
    EXPECT_EQ(chip_lost_prompts(), 0) << "the wind-up asks nobody";
    int told = 0;
    for (const auto& row : log_rows()) told += row.event == kept && row.comment == "Error" ? 1 : 0;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(m().lot.chips_done, 0);

    // The operator puts the chip back onto the station, before Run or while the question left
    // unanswered is asked again, and answers Retry.
    pump.gui_events = nullptr;
    const auto put_back = [&] {
        chip_off = false;
        board.set_input(kStationVacuumIn, !board.line_high(kStationVacuum));
    };
    if (c.put_back_before) put_back();
    lose_on_rise = c.lost_again;
    op.expect("Chip lost during labeling !", 2, 2000);
    if (c.lost_again) op.expect("Chip lost during labeling !", c.button, 2000);
    // The questions as they open: the chip is put back while the first is open (unless it is
    // back already) and while the second is, after which it stays.
    int asked = 0;
    bool open = false;
    pump.gui_events = [&] {
        const bool now_open = m().FMessageBox.loaded() &&
                              m().core.message_box_text.find("Chip lost during labeling !") != std::string::npos;
        if (now_open && !open) {
            ++asked;
            if (asked == 2) lose_on_rise = false;
            if (asked == 2 || !c.put_back_before) put_back();
        }
        open = now_open;
    };
    int16_t station_at_start = -1, cycle_at_start = -1;
    pump.gui_events = [&, chained = pump.gui_events] {
        if (station_at_start < 0 && run().run_loop_active) {
            station_at_start = m().label_area->Getstatus(1);
            cycle_at_start = run().label_station_cycle_state;
        }
        if (chained) chained();
    };
    run_pressed();
    pump.gui_events = nullptr;
    EXPECT_EQ(station_at_start, NOT_TESTED) << "the station's chip at the next Run";
    EXPECT_EQ(cycle_at_start, number(LabelStationState::VacuumPrompt)) << "the question asked again";
    EXPECT_TRUE(op.script.empty()) << "a question that should have come did not";
    EXPECT_EQ(chip_lost_prompts(), c.lost_again ? 2 : 1);
    EXPECT_EQ(labeller.labels, 1 + c.labels + 1);
    EXPECT_EQ(m().lot.chips_done, 2);
    EXPECT_EQ(m().lot.chips_failed, 0);
    EXPECT_EQ(on_trays(PASS), 2);
    EXPECT_EQ(on_trays(NOT_TESTED), 4) << "no third chip taken from the input";
    EXPECT_EQ(m().label_area->Getstatus(1), EMPTY);
    EXPECT_EQ(g().cup_status(1), EMPTY);
}

INSTANTIATE_TEST_SUITE_P(NextRuns, LabelStationStopTest,
                         ::testing::Values(NextRun{"PutBackBeforeRun", true, false, 0, 1},
                                           NextRun{"PutBackWhileAsked", false, false, 0, 1},
                                           NextRun{"LostAgainPutBackAndRetry", true, true, 2, 2},
                                           NextRun{"LostAgainPutBackAndIgnore", true, true, 3, 1}),
                         [](const ::testing::TestParamInfo<NextRun>& i) { return std::string(i.param.name); });

// The chip drops off the label station as the station rises and the operator answers Abort: it is
// gone, and at once from the state a restart finds as well. A kill just after the answer, before
// anything else is noted, and the program's start on the files the kill left: the label station
// is empty. Before, only the station in memory was made empty: the journal's newest record still
// held the chip, and the restart took it on to label, deliver and count it.
TEST_F(LabelStationOnCardTest, AChipLostAsTheStationRisesAndGivenUpIsGoneFromTheStateARestartFinds) {
    namespace fs = std::filesystem;
    ScriptedLabeller labeller(pump, board);
    labeller.start_ms = 600;
    labeller.busy_ms = 300;
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    op.expect("Chip lost during labeling !", 1);  // Abort
    TempDir kept;
    bool killed = false;
    pump.gui_events = [&] {
        if (killed || chip_lost_prompts() == 0 || m().label_area->Getstatus(1) != EMPTY) return;
        killed = true;
        fs::copy(dir.path(), kept.path(), fs::copy_options::recursive);
        lose_on_rise = false;
        loop().SSCommand2_Click();
    };
    run_pressed();
    pump.gui_events = nullptr;
    ASSERT_TRUE(killed) << "no chip was lost on the label station and given up";
    ASSERT_TRUE(fs::exists(kept / "machstat.jnl")) << "the chip's put-down was never noted";

    restart();
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    fs::copy(kept.path(), dir.path(), fs::copy_options::recursive);
    set_up_machine();
    m().Morvel.load_machine_image(VB_TRUE);
    EXPECT_EQ(m().label_area->Getstatus(1), EMPTY) << "the chip given up is back on the label station";
}

}  // namespace

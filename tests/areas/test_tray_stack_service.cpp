/*
 * Checks the service behind the two tray stack windows: showing, teaching and saving the lift
 * positions, homing, the unloader's typed values, and what happens when a command or the program's
 * end arrives in the middle of a running function. The base fixture puts the machine on the
 * simulated card with a package file name in a temporary program directory, and open() builds and
 * loads a service for one row of kUnits. The loop fixture adds a one-shot timer that acts from
 * inside the service's blocking calls. Outcomes are read from the machine's package table, the
 * package file, the card's recorded calls and the messages shown.
 */
#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "TrayStackFixture.h"
#include "areas/TrayStackService.h"
#include "machine/Machine.h"
#include "core/NumberText.h"
#include "jobs/CStdJob.h"

namespace {

// Both units as their windows describe them, with the lift positions of the sample records.
struct UnitCase {
    TrayStackService::Unit unit;
    // Text and caption of the message for a failed homing; they differ between the units, and the
    // loader's caption is a single blank.
    const char* homing_error;
    const char* homing_title;
    std::array<double, 3> positions;  // park, hold, lift-up
};
// The three record numbers in braces stand in the same order as positions, so one index serves for
// both.
const UnitCase kUnits[] = {
    {{"FTrayloader", 449, 4, 180, {96, 97, 98}, 86, 0, false},
     "Tray Loader: Error while homing! ",
     " ",
     {0.5, 3.0, 6.0}},
    {{"FTrayUnloader", 448, 5, 190, {74, 75, 76}, 84, 1, true},
     "Tray Unloader: Error while homing! ",
     "Attention",
     {0.5, 5.0, 9.0}},
};

// The tray stacks on the simulated card, with a package file in the program directory.
class TrayStackServiceTest : public TrayStackTest {
protected:
    // The package directory must exist before a save can write into it. The card's calls are
    // forgotten last, so that counts in the tests cover only what the tests themselves cause.
    TrayStackServiceTest() {
        m().settings.Orvel_MODE = 'B';
        std::filesystem::create_directories(dir.path() / "package");
        m().CStdJob->set_Package("TRAYS.txt");
        on_card();
        create();
        card.forget_calls();
    }

    // Replaces the service opened before, so a reference from an earlier open() is no longer
    // valid. load() fills the position texts and starts the timer that the tests look at.
    TrayStackService& open(const TrayStackService::Unit& unit) {
        s = std::make_unique<TrayStackService>(m(), unit);
        s->load();
        return *s;
    }
    // The value of a record in the package file; nullopt when the file or the record is missing.
    std::optional<long> in_package_file(int record) {
        // A missing file needs no check of its own: nothing is read, the text stays empty and the
        // search below finds no record.
        std::ifstream in(dir.path() / "package" / "TRAYS.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string file = ss.str();
        // The line break in front and the blank behind make the match exact: record 7 does not
        // find "#74 ", nor does a number in the middle of a line count.
        const std::string key = "\n#" + std::to_string(record) + " ";
        const size_t at = file.find(key);
        if (at == std::string::npos) return std::nullopt;
        return std::strtol(file.c_str() + at + key.size(), nullptr, 10);
    }

    // Belongs to the derived fixture, so it is destroyed before the base fixture's members that it
    // works on.
    std::unique_ptr<TrayStackService> s;
};

TEST_F(TrayStackServiceTest, LoadShowsThePositionsAndSelectingOrJoggingTeachesThem) {
    for (const auto& c : kUnits) {
        SCOPED_TRACE(c.unit.window_name);
        TrayStackService& t = open(c.unit);
        EXPECT_EQ(t.position_texts, (std::array<std::string, 3>{numtext::format(c.positions[0], "###0.000"),
                                                                numtext::format(c.positions[1], "###0.000"),
                                                                numtext::format(c.positions[2], "###0.000")}));
        // After loading, the lift-up position is the selected one, so a jog without a selection
        // would teach that.
        EXPECT_EQ(t.SelectedPosition, 2);
        EXPECT_EQ(t.SelectedRecord, c.unit.records[2]);
        EXPECT_TRUE(t.Timer1.enabled());

        // Selecting also drives the lift there: to 3.0 for the loader and 5.0 for the unloader.
        ASSERT_TRUE(t.select_position(1));
        EXPECT_EQ(t.SelectedRecord, c.unit.records[1]);
        EXPECT_EQ(t.lift()->TrayCurrentPosition(), c.positions[1]);
        // The jog moves the lift and teaches the selected position; the package file waits for Save.
        ASSERT_TRUE(t.jog(0));
        ASSERT_TRUE(t.jog(4));
        // Together the two jogs come to 0.09 in, so the loader's hold position goes from 3.0 to
        // 3.09. The tolerance allows for rounding in the added steps.
        EXPECT_NEAR(t.lift()->TrayHoldPosition(), c.positions[1] + 0.09, 1e-9);
        EXPECT_EQ(t.position_texts[1], numtext::format(c.positions[1] + 0.09, "###0.000"));
        // Tests whether the record is present, not its value; a stored 0 would count as present.
        EXPECT_FALSE(in_package_file(c.unit.records[1]));

        t.unload();
        EXPECT_FALSE(t.Timer1.enabled());
    }
}

TEST_F(TrayStackServiceTest, HomingShowsTheCardsLinesAndAHomingThatNeverEndsIsStopped) {
    for (const auto& c : kUnits) {
        SCOPED_TRACE(c.unit.window_name);
        TrayStackService& t = open(c.unit);
        // This first homing succeeds and leaves the lift homed, so the 0 expected further down
        // shows that a failed homing takes that state back.
        t.home();
        EXPECT_EQ(t.lift()->TrayLoader_Motor->Get_Homed(), 1);
        EXPECT_EQ(t.line_texts[0], "ID_NONE");
        EXPECT_EQ(t.line_texts[3], "position:  0");

        card.wiring(c.unit.axis) = {0, 0, 1, {}, {}};  // no sensor anywhere
        EXPECT_EQ(t.homing_limit_ms, TrayStackService::kHomingLimitMs);
        // Shortened only after the default has been checked. The limit counts simulated
        // milliseconds, and homing must run past it before it is given up.
        t.homing_limit_ms = 3000;
        // Messages of the previous unit would otherwise be counted in the size check below.
        op.shown.clear();
        op.expect(c.homing_error, 1);
        const int32_t start = clock.tick();
        t.home();
        EXPECT_GT(Clock::elapsed(start, clock.tick()), 3000);
        ASSERT_EQ(op.shown.size(), 1u);
        EXPECT_EQ(op.shown[0].caption, c.homing_title);
        EXPECT_EQ(t.lift()->TrayLoader_Motor->Get_Homed(), 0);
        EXPECT_EQ(card.calls_of("set_e_stop", c.unit.axis).size(), 1u);
        // The failed homing must release the service too, or every later command would be refused.
        EXPECT_FALSE(t.busy());
    }
}

TEST_F(TrayStackServiceTest, SaveAsksThenWritesEveryRecordOrNothing) {
    const auto& u = kUnits[1];
    TrayStackService& t = open(u.unit);
    // The texts are read up to the first character that is no number and stored in thousandths:
    // "1.001" becomes 1001, "no number" becomes 0 and " 4.75 in" becomes 4750.
    const std::array<std::string, 3> typed{"1.001", "no number", " 4.75 in"};
    const std::vector<TrayStackService::Saved> thickness{{"0.9", 77}};

    // No keeps everything as it was.
    op.expect("Previous Values will be overwritten.\rDo you want to continue ?", 2);
    // The answer 2 is No, so neither the table nor the file may change.
    t.save(typed, thickness);
    EXPECT_EQ(m().PackageTable[74], 500);
    EXPECT_FALSE(in_package_file(74));

    // A value no record can hold: nothing is written.
    op.expect("Previous Values will be overwritten.", 1);
    op.expect("\"3e9\" is too large for the package file.", 1);
    // The three positions could be stored and only the thickness is too large. That record 74
    // still holds 500 shows that all values are checked before the first is written.
    t.save(typed, {{"3e9", 77}});
    EXPECT_EQ(m().PackageTable[74], 500);
    EXPECT_EQ(m().PackageTable[77], 250);
    EXPECT_EQ(t.lift()->ParkPosition(), 0.5);
    EXPECT_FALSE(in_package_file(74));

    op.expect("Previous Values will be overwritten.", 1);
    t.save(typed, thickness);
    EXPECT_EQ(m().PackageTable[74], 1001);
    EXPECT_EQ(m().PackageTable[75], 0);
    EXPECT_EQ(m().PackageTable[76], 4750);
    EXPECT_EQ(m().PackageTable[77], 900);
    EXPECT_EQ(in_package_file(74), std::optional<long>(1001));
    EXPECT_EQ(in_package_file(77), std::optional<long>(900));
    // The lift takes the saved positions over at once, without a new load.
    EXPECT_EQ(t.lift()->ParkPosition(), 1.001);
    EXPECT_EQ(t.lift()->TrayHoldPosition(), 0.0);
    EXPECT_EQ(t.lift()->LiftUpPosition(), 4.75);
    EXPECT_EQ(m().tray_unloader->TrayThick(), 0.25);  // the record only
    EXPECT_EQ(t.SelectedPosition, 2);
    // The selected record is now the thickness record 77, written last, although the selected
    // position is still 2.
    EXPECT_EQ(t.SelectedRecord, 77);
    // One question answered No, one question followed by the "too large" message, and one question
    // for the save that went through.
    EXPECT_EQ(op.shown.size(), 4u);
}

// Something to do from inside whatever loop runs ms of machine time from now.
class TrayStackServiceLoopTest : public TrayStackServiceTest {
protected:
    TrayStackServiceLoopTest() {
        // Switches itself off before calling later_fn, so it fires once even if that function
        // keeps the pump running.
        later.handler = [this] {
            pump.enable(later, false);
            if (later_fn) later_fn();
        };
        pump.add(later);
    }
    // The pump must let go of the timer before this member is destroyed.
    ~TrayStackServiceLoopTest() override { pump.remove(later); }
    // There is one timer, so a second call replaces an action that is still waiting.
    void at(int32_t ms, std::function<void()> fn) {
        later_fn = std::move(fn);
        later.interval = ms;
        pump.enable(later, true);
    }
    // Counts position moves and velocity moves together, since homing drives the lift with v_move.
    size_t lift_motions(int16_t axis) {
        return card.calls_of("start_move", axis).size() + card.calls_of("v_move", axis).size();
    }

    MachineTimer later;
    std::function<void()> later_fn;
};

// While a homing, move or cycle runs, a command that reaches the service anyway does nothing.
TEST_F(TrayStackServiceLoopTest, WhileAFunctionRunsEveryOtherCommandIsRefused) {
    TrayStackService& t = open(kUnits[1].unit);
    board.set_input(14, true);  // a tray at position 2 to stack
    bool inside = false;
    // Fires while run_unloader_stacking() is still in its loop, which is the only way to reach the
    // service during a running function.
    at(50, [&] {
        inside = t.busy();
        EXPECT_FALSE(t.switch_output(CTrayUnLoader::kClamp, !on(CTrayUnLoader::kClamp)));
        t.thickness_typed("0.3");
        t.max_trays_typed("9");
        t.stack_count_entered("5");
        t.save({"1", "2", "3"}, {});
        EXPECT_FALSE(t.select_position(0));
        EXPECT_FALSE(t.jog(0));
        EXPECT_FALSE(t.remove_stack());
        t.home();
        t.show_help();
    });
    t.run_unloader_stacking();
    // Proves that the action really ran during the stacking; without it the checks below could
    // pass with no command ever given.
    EXPECT_TRUE(inside);
    EXPECT_EQ(unloader().TrayThick(), 0.25);
    EXPECT_EQ(unloader().MaxNumberOfTrays(), 6.0);
    // The 1 comes from the stacking itself; the 5 entered meanwhile was refused.
    EXPECT_EQ(unloader().StackCounts(), 1);
    EXPECT_EQ(t.SelectedPosition, 2);
    EXPECT_EQ(t.lift()->ParkPosition(), 0.5);
    EXPECT_FALSE(in_package_file(74));
    // No message at all means that the refused save did not even ask its question.
    EXPECT_TRUE(op.shown.empty());
    EXPECT_TRUE(m().ContextIDs.recorder.calls.empty());
}

// SIGTERM's request ends each function within the step under way: the lift is sent nowhere
// after it, and nothing is taught or saved. Each begins with the lift not homed, so that a
// move homes first and lets the request in.
struct EndCase {
    // Also the suffix of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* function;
    int unit;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*run)(TrayStackService&);
    // Where the function stands when it was cut short.
    bool (*cut)(Machine&, TrayStackService&);
};
bool not_homed(Machine&, TrayStackService& t) { return t.lift()->TrayLoader_Motor->Get_Homed() == 0; }
// A cycle that runs to its end sets its step back to 0, so a step other than 0 shows that it was
// cut short.
const EndCase kEndCases[] = {
    {"home", 0, [](TrayStackService& t) { t.home(); }, not_homed},
    {"position", 1, [](TrayStackService& t) { t.select_position(0); }, not_homed},
    {"jog", 0, [](TrayStackService& t) { t.jog(0); }, not_homed},
    {"loader", 0, [](TrayStackService& t) { t.run_loader_exchange(); },
     [](Machine& m, TrayStackService&) { return m.tray_loader->LoaderStep != 0; }},
    {"unloader", 1, [](TrayStackService& t) { t.run_unloader_stacking(); },
     [](Machine& m, TrayStackService&) { return m.tray_unloader->UnloaderStep != 0; }},
    {"remove_stack", 1, [](TrayStackService& t) { t.remove_stack(); },
     [](Machine& m, TrayStackService&) { return m.tray_unloader->EmptyStep != 0; }},
};

class TrayStackServiceEndTest : public TrayStackServiceLoopTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TrayStackServiceEndTest, TheProgramsEndEndsTheFunctionWithinOneStep) {
    const EndCase& c = GetParam();
    board.set_input(14, true);
    // With 14 above, the deck's sensors all read on and stay so, as no moving transfer is
    // simulated here.
    for (int point : {13, 20, 21, 22, 23}) board.set_input(point, true);
    TrayStackService& t = open(kUnits[c.unit].unit);
    t.lift()->TrayLoader_Motor->set_homed(0);
    const int16_t axis = kUnits[c.unit].unit.axis;
    size_t commanded = 0;
    at(50, [&] {
        m().start_and_shut_down.on_termination_signal(SIGTERM);
        // Notes the lift's motions at the moment of the request, as the measure for those that
        // follow.
        commanded = lift_motions(axis);
    });
    c.run(t);
    // If the function returned before the 50 ms were over, the timer would still be waiting with
    // references to this test's locals.
    pump.enable(later, false);
    EXPECT_TRUE(m().core.program_ending());
    EXPECT_TRUE(c.cut(m(), t));
    // One more motion is allowed, because the step under way may still give its command.
    EXPECT_LE(lift_motions(axis), commanded + 1);
    EXPECT_FALSE(t.busy());
    // The lift-up position is selected after open(), so this is the value that the jog case would
    // have taught.
    EXPECT_EQ(t.lift()->LiftUpPosition(), kUnits[c.unit].positions[2]);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "package" / "TRAYS.txt"));
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, TrayStackServiceEndTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& i) { return std::string(i.param.function); });

TEST_F(TrayStackServiceTest, TheUnloadersValuesTakeOnlyTheirRanges) {
    TrayStackService& t = open(kUnits[1].unit);
    CTrayUnLoader& u = unloader();
    EXPECT_EQ(t.thickness_text(), "0.250");
    EXPECT_EQ(t.max_trays_text(), "6");
    // A pointer to the setter lets one table drive all three. The rows build on each other and
    // must keep their order: each expects the values left by the rows before it.
    struct Case {
        void (TrayStackService::*set)(const std::string&);
        const char* typed;
        double thick, limit;
        int16_t count;
    };
    // Starting from 0.25 in, 6 trays, none stacked.
    const Case cases[] = {
        {&TrayStackService::thickness_typed, "0.05", 0.25, 6, 0},
        {&TrayStackService::thickness_typed, "0.5", 0.25, 6, 0},
        {&TrayStackService::thickness_typed, "0.3", 0.3, 6, 0},
        {&TrayStackService::max_trays_typed, "12.5", 0.3, 6, 0},
        {&TrayStackService::max_trays_typed, "0", 0.3, 6, 0},
        {&TrayStackService::max_trays_typed, "12", 0.3, 12, 0},
        {&TrayStackService::stack_count_entered, "12", 0.3, 12, 12},
        {&TrayStackService::stack_count_entered, "13", 0.3, 12, 12},
        {&TrayStackService::stack_count_entered, "-1", 0.3, 12, 12},
        {&TrayStackService::stack_count_entered, "2.5", 0.3, 12, 2},
    };
    // The count's upper limit is the tray limit in force: 12 is taken and 13 refused only because
    // an earlier row raised the limit from 6 to 12. The 2.5 is accepted and kept as 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        (t.*c.set)(c.typed);
        EXPECT_EQ(u.TrayThick(), c.thick);
        EXPECT_EQ(u.MaxNumberOfTrays(), c.limit);
        EXPECT_EQ(u.StackCounts(), c.count);
    }
    EXPECT_EQ(t.stack_count_text(), "2");
    // Refused values are dropped without a message.
    EXPECT_TRUE(op.shown.empty());
}

}  // namespace

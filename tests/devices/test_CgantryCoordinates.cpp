/*
 * Checks how an area and a position become the gantry's target, and how a go-to uses that target.
 * compute_coordinates takes X and Y from the area's object or from package records, heights and
 * rotation from records, and leaves the result in state().target. goto_device is called again and
 * again: it computes the target, waits out a pause, then moves at travel height until it reports
 * arrival or refusal. The run helper makes those calls and returns their number, or -1 if the
 * limit of calls is reached first.
 */
#include <gtest/gtest.h>

#include "TransferFixture.h"

namespace {

using Target = std::array<double, 7>;

// A target holds X, Y, the height at the place, the second height, the rotation twice, and a last
// value that stays 0 here.
TEST_F(TransferTest, EveryAreaTakesItsPlaceFromItsObjectAndItsRecords) {
    deck_in_simulation();
    struct Case {
        int16_t area, position;
        // An area's records lie in a row: X, Y, drop height, pick height, rotation. For area 7
        // these are 182, 183, 184, 185 and 186, so the table needs only the drop and rotation
        // numbers.
        int drop, rotation;  // records; X and Y come from the area's object
        const char* object;  // "records": X and Y from the records before the drop record
    } cases[] = {
        {1, 1, 134, 136, "tray"},         {2, 4, 139, 141, "tray"},    {3, 6, 144, 146, "tray"},
        {4, 1, 334, 336, "tray"},         {7, 5, 184, 186, "records"}, {8, 3, 194, 196, "records"},
        {9, 2, 159, 161, "shuttle cups"}, {11, 1, 149, 151, "tape"},   {12, 1, 154, 156, "label"},
        {13, 2, 164, 166, "tube"},        {16, 1, 179, 181, "tube"},   {17, 1, 104, 106, "site"},
        {18, 3, 109, 111, "site"},        {22, 1, 129, 131, "site"},   {23, 1, 199, 201, "site"},
        {24, 1, 204, 206, "site"},        {25, 1, 254, 256, "site"},   {40, 1, 329, 331, "site"},
    };
    for (const auto& c : cases) {
        for (int16_t pick : {int16_t{0}, int16_t{-1}}) {
            SCOPED_TRACE(std::to_string(c.area) + (pick ? " pick" : " drop"));
            int16_t position = c.position;
            g().compute_coordinates(c.area, position, 1, pick);
            // The expected X and Y are asked of the object itself, so this checks which object is
            // used and not the geometry inside it.
            double x = 0, y = 0;
            const std::string object = c.object;
            if (object == "records") {
                x = inches(c.drop - 2);
                y = inches(c.drop - 1);
            } else if (object == "tray") {
                tray(c.area).get_coordinates(c.position, x, y);
            } else if (object == "tube") {
                tube(c.area).get_coordinates(c.position, x, y);
            } else if (object == "site") {
                site(areas::programmer_of(c.area)).get_coordinates(c.position, x, y);
            } else {
                const auto& place = c.area == 9 ? m().shuttle_cups_area : c.area == 11 ? m().tape_area : m().label_area;
                place->get_coordinates(c.position, x, y);
            }
            const double r = inches(c.rotation);
            // A pick differs from a drop only in its height, which comes from the next record: 135
            // instead of 134 for area 1.
            EXPECT_EQ(g().state().target, (Target{x, y, inches(c.drop + (pick ? 1 : 0)), kTravel, r, r, 0}));
        }
    }
    // The place records of the areas follow the groups the sites and trays own.
    EXPECT_EQ(group_record(40, 2), 329);
    // Counted from 0, entry 2 of a group is the drop height and entry 4 the rotation, matching 329
    // and 336 in the table above.
    EXPECT_EQ(group_record(4, 4), 336);
}

TEST_F(TransferTest, AnAreaWithoutPlacesLeavesTheGantryWhereItStandsAtTravelHeight) {
    deck_in_simulation();
    ASSERT_GT(move(9.0, 7.0, 0.4, 0.25), 0);
    for (int16_t area : {0, 5, 6, 10, 41, -3}) {
        SCOPED_TRACE(area);
        int16_t position = 1;
        // Fills the target with a real place, so values left over from it would fail the checks
        // below.
        g().compute_coordinates(1, position, 1, 0);  // something else in the target first
        g().compute_coordinates(area, position, 2, -1);
        const Target t = g().state().target;
        EXPECT_EQ(t[0], 9.0);
        EXPECT_EQ(t[1], 7.0);
        // The height is the travel height and not the 0.4 where the cup stands; X, Y and rotation
        // are the current ones.
        EXPECT_EQ(t[2], kTravel);
        EXPECT_EQ(t[3], kTravel);  // cup 2 leaves the second height as it was
        EXPECT_EQ(t[4], 0.25);
        EXPECT_EQ(t[5], 0.25);
    }
}

TEST_F(TransferTest, OnlyCupOneSetsTheSecondHeight) {
    deck_in_simulation();
    int16_t position = 1;
    m().PackageTable.set(46, 300);
    m().Mglobals.update_package_globals();
    // These cups come before cup 1, while the second height still has its initial 0; once cup 1
    // has set it to 0.3 (record 300), they would leave that value standing.
    for (int16_t cup : {0, 2, 3}) {
        g().compute_coordinates(7, position, cup, 0);
        EXPECT_EQ(g().state().target[3], 0.0) << "cup " << cup;
    }
    g().compute_coordinates(7, position, 1, 0);
    EXPECT_EQ(g().state().target[3], 0.3);
}

TEST_F(TransferTest, AMissingAreaObjectEndsTheComputationWithAnError) {
    deck_in_simulation();
    int16_t position = 1;
    // Area 7 works from records alone, so it gives a valid target to compare with; the failing
    // call must not leave it half overwritten.
    g().compute_coordinates(7, position, 1, 0);
    const Target before = g().state().target;
    m().trays[2].reset();
    EXPECT_THROW(g().compute_coordinates(2, position, 1, 0), std::logic_error);
    EXPECT_EQ(g().state().target, before);
}

TEST_F(TransferTest, TrayNumberOfAnArea) {
    deck_in_simulation();
    // Areas 1 to 4 give their own number; the others tried, a negative one included, give 0 for no
    // tray.
    const std::pair<int16_t, int16_t> cases[] = {{1, 1}, {2, 2}, {3, 3},  {4, 4}, {0, 0},
                                                 {5, 0}, {7, 0}, {17, 0}, {-1, 0}};
    for (auto [area, tray_no] : cases) EXPECT_EQ(g().FromWhereIsWhichTray(area), tray_no) << area;
}

TEST_F(TransferTest, GoToStandsOverThePlaceAtTravelHeightWithItsRotation) {
    deck_in_simulation();
    int16_t area = 14, position = 2, cup = 1;
    const int calls = run([&] { return g().goto_device(pic, area, position, cup); });
    ASSERT_GT(calls, 0);
    double x = 0, y = 0;
    tube(14).get_coordinates(2, x, y);
    EXPECT_EQ(ax().Current_Position(), x);
    EXPECT_EQ(ay().Current_Position(), y);
    // The go-to stops above the place: the area's drop height is not used, and lowering the cup is
    // left to a later motion.
    EXPECT_EQ(az().Current_Position(), kTravel);
    EXPECT_EQ(ar().Current_Position(), inches(171));
    EXPECT_EQ(g().state().goto_cycle, 0);
    EXPECT_FALSE(pic.ops.empty());  // drawn on the way
    // Once there, the next go-to to the same place ends on its second call.
    EXPECT_EQ(run([&] { return g().goto_device(pic, area, position, cup); }), 5);
}

TEST_F(TransferTest, GoToWaitsForAPauseAndForARefusedMove) {
    deck_in_simulation();
    int16_t area = 1, position = 1, cup = 1;
    g().PauseRequest(-1);
    EXPECT_EQ(run([&] { return g().goto_device(pic, area, position, cup); }, 500), -1);
    // The go-to is held after its coordinates are computed and before its move is requested.
    EXPECT_EQ(g().state().goto_cycle, 2);
    EXPECT_EQ(g().Get_Homed(), 0);  // computed, not moved
    g().PauseRequest(0);

    // A move refused while the homing was stopped never completes the go-to.
    g().stoppedWhileHoming(VB_TRUE);
    EXPECT_EQ(run([&] { return g().goto_device(pic, area, position, cup); }, 500), -1);
    g().stoppedWhileHoming(VB_FALSE);
    // The same go-to carries on from the stage it was held in, as soon as the flag is cleared.
    EXPECT_GT(run([&] { return g().goto_device(pic, area, position, cup); }), 0);
    double x = 0, y = 0;
    tray(1).get_coordinates(1, x, y);
    EXPECT_EQ(ax().Current_Position(), x);
}

TEST_F(TransferTest, AGoToWithoutCoordinatesOrIntoTheCrashZoneIsRefusedNotArrived) {
    deck_in_simulation();
    int16_t area = 2, position = 1, cup = 1;
    int16_t last = 0;
    // Arrival and refusal both end the run with a positive count, so the last result is kept to
    // tell them apart.
    const auto go = [&] { return run([&] { return last = g().goto_device(pic, area, position, cup); }); };

    m().trays[2].reset();
    op.expect("Gantry: ", 1);
    EXPECT_EQ(go(), 1);  // at once
    EXPECT_EQ(last, Cgantry::kRefused);
    EXPECT_EQ(g().Get_Homed(), 0);  // never asked to move
    EXPECT_EQ(g().state().goto_cycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);

    // Reset, so that the second refusal has to raise the alarm itself.
    m().core.alarm_level = ALARM_NONE;
    // Done before the corner is changed, since afterwards this target would be refused as well.
    ASSERT_GT(move(kHomeX, kHomeY, kTravel, 0), 0);
    g().CRASHX(100);  // every place lies in the crash zone now
    g().CRASHY(100);
    area = 1;
    op.expect("CRASH-Area", 1);
    EXPECT_GT(go(), 0);
    EXPECT_EQ(last, Cgantry::kRefused);
    EXPECT_EQ(ax().Current_Position(), kHomeX);
    EXPECT_EQ(ay().Current_Position(), kHomeY);
    EXPECT_EQ(g().state().goto_cycle, 0);
    EXPECT_EQ(m().core.alarm_level, ALARM_EXCHANGE);
    EXPECT_EQ(prompts(),
              (std::vector<std::string>{"[**** Alarm ****] Gantry: no object for tray",
                                        "[Attention] Destination in CRASH-Area!!!! System will be terminated."}));
}

TEST_F(TransferTest, GoToInSingleStepModeCompletesWithoutAStepGranted) {
    deck_in_simulation();
    int16_t area = 3, position = 1, cup = 1;
    g().SetSingleStepMode(VB_TRUE);
    g().PauseRequest(1);
    // The pause asked for holds the go-to at its start; lifted, the go-to runs on.
    EXPECT_EQ(run([&] { return g().goto_device(pic, area, position, cup); }, 50), -1);
    g().PauseRequest(0);
    // No SetNextSingleStep was called, so the go-to cannot depend on a step permission: with the
    // mode on, SingleStepChecked would refuse it.
    EXPECT_GT(run([&] { return g().goto_device(pic, area, position, cup); }), 0);
    EXPECT_EQ(g().GetPaused(), 0);
}

}  // namespace

#include <gtest/gtest.h>

#include "TransferFixture.h"
#include "motion_io/Cservor.h"
#include "stations/CLaserLoader.h"

namespace {

// The marker shuttle with its get-chip positions of cup 1 at 1.0 in and of cup 2 at 3.0 in.
class ShuttleTransferTest : public TransferTest {
protected:
    void SetUp() override {
        deck_in_simulation();
        m().PackageTable.set(rec::shuttle_cup1_get_chip, 1000);
        m().PackageTable.set(rec::shuttle_cup2_get_chip, 3000);
        m().shuttle = std::make_unique<CLaserLoader>(m());
    }
    void present(int cup) {
        m().shuttle->LaserLoader_Motor->set_current_position(cup == 1 ? 1.0 : cup == 2 ? 3.0 : 2.0);
    }
    CArray& cups() { return *m().shuttle_cups_area; }
};

TEST_F(ShuttleTransferTest, APickCallsTheWantedCupAndWaitsForIt) {
    m().deck.show_area_device(pic, 9, 2, PASS);
    present(1);
    EXPECT_EQ(run([&] { return g().get_device(pic, 9, 2, 1); }, 3000), -1);
    EXPECT_EQ(g().state().GetCycle, 3);
    EXPECT_EQ(m().run.shuttle_cycle_state, 17);
    present(2);
    ASSERT_GT(pick(9, 2), 0);
    EXPECT_EQ(g().cup_status(1), PASS);
    EXPECT_EQ(cups().Getstatus(2), EMPTY);
    // The gantry picks at the one get-chip spot of the shuttle cups' area.
    double x = 0, y = 0;
    cups().get_coordinates(2, x, y);
    EXPECT_EQ(ax().Current_Position(), x);
    EXPECT_EQ(ay().Current_Position(), y);

    m().run.shuttle_cycle_state = 0;
    m().deck.show_area_device(pic, 9, 1, FAIL);
    g().get_device(pic, 9, 1, 1);  // cup 2 stands there: cup 1 is called at once
    EXPECT_EQ(m().run.shuttle_cycle_state, 16);
}

TEST_F(ShuttleTransferTest, APlaceWaitsForAnEmptyCupAndGivesItTheChipAsNotTested) {
    m().deck.show_area_device(pic, 9, 1, NOT_TESTED);
    present(1);
    g().set_cup_status(1, PASS);
    EXPECT_EQ(run([&] { return g().put_device(pic, 9, 1, 1, 1, Variant()); }, 3000), -1);
    EXPECT_EQ(g().state().PutCycle, 3);
    present(0);  // between the positions: still waiting
    EXPECT_EQ(run([&] { return g().put_device(pic, 9, 1, 1, 1, Variant()); }, 300), -1);
    present(2);
    ASSERT_GT(place(9, 1), 0);
    EXPECT_EQ(cups().Getstatus(2), NOT_TESTED);
    EXPECT_EQ(cups().Getstatus(1), NOT_TESTED);
    EXPECT_EQ(g().cup_status(1), 0);
    EXPECT_EQ(m().lot.chips_done, 0);
}

}  // namespace

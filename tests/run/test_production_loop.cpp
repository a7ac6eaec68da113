#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "RunFixture.h"
#include "run/ProductionLoop.h"

namespace {

class ProductionLoopTest : public RunTest {
protected:
    void SetUp() override {
        deck(2, 10);
        io_mode(0);
        m().CStdJob->set_NewJob(VB_TRUE);
    }
    ProductionLoop& loop() { return m().Frunning; }
};

TEST_F(ProductionLoopTest, ACancelledJobDoesNotRun) {
    m().CStdJob->set_Storno(1);
    loop().SSCommand3_Click(picture);
    EXPECT_EQ(loop().passes, 0);
    EXPECT_EQ(run().RunCycle, 0);
    EXPECT_TRUE(op.shown.empty());
}

TEST_F(ProductionLoopTest, OneStopPressEndsTheLoopOnceNoMoveIsPlannedAndSixEndItAtOnce) {
    // Stop is pressed from a timer while the loop runs, as the window's button would be.
    int presses_wanted = 1;
    int presses = 0;
    MachineTimer press;
    press.interval = 3000;
    press.handler = [&] {
        for (; presses < presses_wanted; ++presses) loop().SSCommand2_Click();
        pump.enable(press, false);
    };
    pump.add(press);
    op.default_button = 1;  // the checklist and any prompt

    pump.enable(press, true);
    loop().SSCommand3_Click(picture);
    EXPECT_EQ(presses, 1);
    EXPECT_GT(loop().passes, 0);
    EXPECT_FALSE(run().run_loop_active);
    EXPECT_EQ(g().PauseRequested(), 0) << "cleared after the loop";
    EXPECT_EQ(m().core.run_number, 1);

    // Six quick presses end the loop in the pass they happen in, whatever the sequencer says.
    presses = 0;
    presses_wanted = 6;
    pump.enable(press, true);
    loop().SSCommand3_Click(picture);
    EXPECT_EQ(presses, 6);
    EXPECT_EQ(m().core.run_number, 2);
    pump.remove(press);
}

// A single Stop lets the gantry pause with a chip on its cup: where its pick has just lifted
// the chip, or before its place. The chip is not left there when the loop ends (the image
// keeps no cup, the shut-down switches the vacuum off): it goes where its transfer takes it
// before the gantry parks.
TEST_F(ProductionLoopTest, AChipOnTheCupWhenStopIsPressedIsPutDownBeforeTheLoopEnds) {
    struct Case {
        const char* name;
        std::function<bool()> at;
    };
    const std::vector<Case> cases{
        {"lifted by the pick", [&] { return run().ChipCycle == 1 && g().GetDeviceCycle() == 8; }},
        {"before its place",
         [&] { return run().ChipCycle == 5 && g().PutDeviceCycle() == 0 && g().cup_status(1) != EMPTY; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        SetUp();
        op.default_button = 1;  // the checklist
        // Stop is pressed as the window's events come, between two steps.
        bool pressed = false;
        pump.gui_events = [&] {
            if (!pressed && run().RunCycle == 1 && c.at()) {
                pressed = true;
                loop().SSCommand2_Click();
            }
        };
        loop().SSCommand3_Click(picture);
        pump.gui_events = nullptr;
        ASSERT_TRUE(pressed);
        EXPECT_FALSE(run().run_loop_active);
        EXPECT_EQ(g().cup_status(1), EMPTY);
        EXPECT_EQ(g().GetDeviceCycle(), 0);
        EXPECT_EQ(g().PutDeviceCycle(), 0);
        EXPECT_FALSE(m().Mrunning.chip_transfer.chip_in_hand());
        // The six chips of the input tray are all on the deck: on a tray or in a socket.
        int chips = 0;
        for (int t = 1; t <= 3; ++t)
            for (int k = 1; k <= tray(t).TotalDevice(); ++k) chips += tray(t).Getstatus(k) != EMPTY ? 1 : 0;
        for (int n = 1; n <= 2; ++n) chips += socket(n, 1) != EMPTY ? 1 : 0;
        EXPECT_EQ(chips, 6);
    }
}

}  // namespace

#include <gtest/gtest.h>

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

}  // namespace

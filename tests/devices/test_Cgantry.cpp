/*
 * Checks what a gantry holds right after its creation, then the controls around its motions: cup
 * statuses, status lines, step permissions, pause requests, and the emergency stop with its
 * recovery. The first test builds a gantry for each case, since creation is what it examines; the
 * others create one through the fixture and reach it with g(). Records, settings and flags are put
 * in place before the call that depends on them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "GantryFixture.h"
#include "core/SettingsFile.h"

namespace {

TEST_F(GantryTest, CreationTakesTheCrashCornerAndTheSimulatedTimes) {
    // 12.5 becomes 12 and 13.5 becomes 14, each the even neighbour. The x after 13.5 is ignored,
    // abc reads as 0 and not as the 16 used without a file, and -40 stays negative.
    struct Case {
        const char* name;
        const char* simulation;        // lines of [SIMULATION]; null: no settings file
        std::array<int32_t, 5> times;  // opener up, opener down, vacuum, no vacuum, vision
    } cases[] = {
        {"no settings file", nullptr, {162, 217, 73, 16, 200}},
        {"set, rounded half to even, blanks skipped",
         "Socket Opener Up Time (msec)=250\r\nSocket Opener Down Time (msec)= 12.5\r\n"
         "Vacuum Detected Time (msec)=13.5x\r\nVacuum Not Detected Time (msec)=abc\r\n"
         "Vision Acquire Time (msec)=-40\r\n",
         {250, 12, 14, 0, -40}},
        // Five characters at most: "123456" reads as 12345; "9E+99" is held at the 32-bit top.
        {"long and huge values",
         "Socket Opener Up Time (msec)=123456\r\nVision Acquire Time (msec)=9E+99\r\n",
         {12345, 217, 73, 16, INT32_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed on every pass, so the case without a file finds none and no case reads the lines
        // of the one before.
        std::filesystem::remove(dir / "winorvel.ini");
        if (c.simulation) write_file(dir / "winorvel.ini", std::string("[SIMULATION]\r\n") + c.simulation);
        // The records count in thousandths: 12345 becomes 12.345 and -250 becomes -0.25. They must
        // be set before the gantry is created.
        m().PackageTable.set(rec::crash_x, 12345);
        m().PackageTable.set(rec::crash_y, -250);
        Cgantry g(m());
        const auto& s = g.state();
        EXPECT_EQ(g.CRASHX(), 12.345);
        EXPECT_EQ(g.CRASHY(), -0.25);
        EXPECT_EQ((std::array<int32_t, 5>{s.opener_up_time, s.opener_down_time, s.vacuum_detected_time,
                                          s.vacuum_not_detected_time, s.vision_acquire_time}),
                  c.times);
        EXPECT_EQ(s.ShowGantryDelay, 75);
        EXPECT_EQ(s.cross_size, 1.0);
        EXPECT_EQ(g.Get_Homed(), 0);
        EXPECT_EQ(s.MoveCycle + s.HomeCycle + s.GetCycle + s.PutCycle + s.xy_sync_cycle, 0);
        EXPECT_EQ(s.CupStatus, (std::array<int16_t, 5>{}));
    }
}

TEST_F(GantryTest, CupStatusesAndStatusLines) {
    create_in_simulation();
    EXPECT_EQ(g().set_cup_status(1, 255), 255);
    EXPECT_EQ(g().set_cup_status(4, 3), 3);
    EXPECT_EQ(g().cup_status(1), 255);
    EXPECT_EQ(g().cup_status(4), 3);
    // CupStatus has five entries, so 0 to 4 are valid and 5 is the first index beyond.
    EXPECT_THROW(g().cup_status(5), std::out_of_range);
    EXPECT_THROW(g().set_cup_status(-1, 2), std::out_of_range);

    ASSERT_EQ(home(), 11);
    g().SetMoveCycle(4);
    g().GetDeviceCycle(7);
    g().PutDeviceCycle(12);
    g().PauseRequest(VB_TRUE);
    // Starts with a stale entry to show that the call replaces the contents and does not append;
    // it returns the number of lines.
    std::vector<std::string> lines(1, "old");
    EXPECT_EQ(g().RunTimeStatus(lines), 7);
    // CupStatus shows cup 1's 255, not cup 4's 3. Paused is still 0 because a request becomes a
    // pause only when a motion takes it.
    EXPECT_EQ(lines, (std::vector<std::string>{"G:MoveCycle=4", "G:HomeCycle=0", "G:Homed= 1", "G:GetCycle=7",
                                               "G:PutCycle=12", "G:CupStatus=255", "G:paused=0"}));

    // The reset leaves the pause, cup 4 and the synchronized move alone.
    g().ResetRunTimeStatus();
    EXPECT_EQ(g().RunTimeStatus(lines), 7);
    EXPECT_EQ(lines, (std::vector<std::string>{"G:MoveCycle=0", "G:HomeCycle=0", "G:Homed= 0", "G:GetCycle=0",
                                               "G:PutCycle=0", "G:CupStatus=0", "G:paused=0"}));
    EXPECT_EQ(g().PauseRequested(), VB_TRUE);
    EXPECT_EQ(g().cup_status(4), 3);
}

TEST_F(GantryTest, SingleStepModeLetsOneMotionPassPerPermission) {
    create_in_simulation();
    struct Case {
        const char* name;
        vbool mode;
        std::vector<vbool> permits;  // SetNextSingleStep before each check
        std::vector<vbool> checks;
    } cases[] = {
        {"off", VB_FALSE, {VB_FALSE, VB_FALSE, VB_TRUE}, {VB_TRUE, VB_TRUE, VB_TRUE}},
        {"on", VB_TRUE, {VB_FALSE, VB_TRUE, VB_FALSE, VB_TRUE}, {VB_FALSE, VB_TRUE, VB_FALSE, VB_TRUE}},
        // Only -1 counts as on.
        {"on as 1", 1, {VB_FALSE, VB_FALSE}, {VB_TRUE, VB_TRUE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g().SetSingleStepMode(c.mode);
        std::vector<vbool> seen;
        for (vbool permit : c.permits) {
            if (permit) g().SetNextSingleStep(permit);
            EXPECT_EQ(g().IsSingleStepping(), permit);
            seen.push_back(g().SingleStepChecked());
            // A check uses up the permission even with the mode off, as the third step of the
            // first case shows.
            EXPECT_EQ(g().IsSingleStepping(), 0);
        }
        EXPECT_EQ(seen, c.checks);
    }
}

TEST_F(GantryTest, PauseRequestZeroEndsThePause) {
    create_in_simulation();
    g().PauseRequest(VB_TRUE);
    EXPECT_EQ(g().perform_home(), 0);  // homing takes the pause at once
    EXPECT_EQ(g().GetPaused(), VB_TRUE);
    // Another nonzero request replaces the stored value but leaves the pause already taken in
    // place.
    g().PauseRequest(5);
    EXPECT_EQ(g().GetPaused(), VB_TRUE);
    EXPECT_EQ(g().PauseRequested(), 5);
    g().PauseRequest(0);
    EXPECT_EQ(g().GetPaused(), VB_FALSE);
    EXPECT_EQ(g().PauseRequested(), 0);
}

TEST_F(GantryTest, EmergencyStopAndRecoveryActOnlyWithTheCard) {
    create_on_card();
    // Cleared only after creation, so the refusal shows that the flag is read at the call itself.
    m().core.motion_card_present = 0;
    EXPECT_EQ(g().emergency_stop(), VB_FALSE);
    EXPECT_EQ(g().emergency_recover(), VB_FALSE);
    EXPECT_TRUE(card.calls.empty());

    m().core.motion_card_present = 1;
    m().PackageTable.set(rec::beeper, 1);
    m().Mquibo.gantry_light_off();
    board.commands.clear();
    EXPECT_EQ(g().emergency_stop(), VB_TRUE);
    for (int16_t a : {0, 1, 2, 3}) EXPECT_EQ(card.calls_of("set_e_stop", a).size(), 1u) << a;
    EXPECT_EQ(board.commands, (std::vector<uint8_t>{109, 112}));  // the beep: blue lamp on, off
    EXPECT_TRUE(board.line_high(90));
    EXPECT_EQ(g().emergency_recover(), VB_TRUE);
    EXPECT_FALSE(board.line_high(90));  // gantry light on
    // Z first, then R, Y and X.
    std::vector<int16_t> order;
    for (const auto& c : card.calls)
        if (c.name == "enable_amplifier") order.push_back(c.axis);
    EXPECT_EQ(order, (std::vector<int16_t>{2, 3, 1, 0}));
}

}  // namespace

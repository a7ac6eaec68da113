#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <tuple>

#include "TestMachine.h"
#include "platform/MotionCard.h"
#include "platform/PortIo.h"
#include "platform/ProcessStarter.h"
#include "platform/SimulatedBoard.h"
#include "platform/SimulatedCard.h"
#include "platform/Utf8.h"

TEST(ClockTest, TickDifferencesWrap) {
    VirtualClock c;
    c.set_tick(INT32_MAX - 5);
    int32_t start = c.tick();
    c.advance(10);
    EXPECT_LT(c.tick(), 0);
    EXPECT_EQ(Clock::elapsed(start, c.tick()), 10);
}

TEST(ClockTest, VirtualDateMovesWithTicks) {
    VirtualClock c({2026, 12, 31, 23, 59, 59});
    c.advance(1500);
    DateTime d = c.now();
    EXPECT_EQ(d.year, 2027);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.second, 0);
    EXPECT_EQ(d.weekday(), 6);  // 1 January 2027 is a Friday
}

TEST(ClockTest, EpochSecondsCountCalendarTimeBothWays) {
    struct Case {
        DateTime d;
        int64_t seconds;
        int weekday;
    };
    for (const Case& c : {
             Case{{1970, 1, 1, 0, 0, 0}, 0, 5},
             Case{{1969, 12, 31, 23, 59, 59}, -1, 4},
             Case{{2024, 2, 29, 12, 30, 15}, 1709209815, 5},
             Case{{2026, 3, 29, 2, 30, 0}, 1774751400, 1},  // the hour a summer-time change skips
             Case{{2038, 1, 19, 3, 14, 8}, int64_t{INT32_MAX} + 1, 3},
         }) {
        EXPECT_EQ(c.d.epoch_seconds(), c.seconds) << c.seconds;
        const DateTime back = DateTime::from_epoch_seconds(c.seconds);
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second),
                  std::tie(c.d.year, c.d.month, c.d.day, c.d.hour, c.d.minute, c.d.second))
            << c.seconds;
        EXPECT_EQ(c.d.weekday(), c.weekday) << c.seconds;
    }
    // A day past the month's end runs on into the next month.
    EXPECT_EQ((DateTime{2025, 2, 29, 0, 0, 0}.epoch_seconds()), (DateTime{2025, 3, 1, 0, 0, 0}.epoch_seconds()));
}

TEST(Utf8Test, CountsAndCutsWholeCharacters) {
    const std::string mixed = "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xa7z";  // a, a-umlaut, euro, wrench, z
    struct Case {
        size_t n;
        std::string right;
    };
    EXPECT_EQ(utf8_length(mixed), 5u);
    EXPECT_EQ(utf8_length(""), 0u);
    for (const Case& c : {Case{0, ""}, Case{1, "z"}, Case{2, "\xf0\x9f\x94\xa7z"},
                          Case{4, "\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xa7z"}, Case{5, mixed}, Case{9, mixed}})
        EXPECT_EQ(utf8_right(mixed, c.n), c.right) << c.n;
}

// Bytes read from a file are shown escaped: what could ring, move the cursor, end a line or
// break the text's encoding becomes \xNN; plain names and paths, and any whole character that
// is no control, stay as they are.
TEST(Utf8Test, BytesFromFilesAreShownWithTheirControlsEscaped) {
    using namespace std::string_literals;
    const struct {
        std::string bytes, shown;
    } cases[] = {
        {"M:\\JOB\\DEMO4711.job", "M:\\JOB\\DEMO4711.job"},
        {"pid 1\x1b[2J\x07 on host", "pid 1\\x1b[2J\\x07 on host"},
        {"A\0B"s, "A\\x00B"},
        {"line\r\nnext\ttab\x7f", "line\\x0d\\x0anext\\x09tab\\x7f"},
        {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xa7", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x94\xa7"},  // a-umlaut, euro, wrench
        {"\xc2\x9b"
         "31m\xc2\xa0",
         "\\xc2\\x9b31m\xc2\xa0"},  // a C1 control (CSI), a no-break space
        {"Pr\xfc"
         "fung \xe2\x82",
         "Pr\\xfcfung \\xe2\\x82"},                             // a byte of another code page, a character cut off
        {"\xed\xa0\x80\xc0\xaf", "\\xed\\xa0\\x80\\xc0\\xaf"},  // a surrogate, an overlong slash
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_bytes(c.bytes), c.shown) << c.shown;
}
TEST(PumpTest, TimersFireAtTheirIntervalAndCanBeSwitchedOff) {
    VirtualClock c;
    Pump p(c);
    MachineTimer fast, slow;
    int fast_count = 0, slow_count = 0;
    fast.interval = 100;
    fast.handler = [&] { ++fast_count; };
    slow.interval = 250;
    slow.handler = [&] {
        ++slow_count;
        p.enable(slow, false);
    };
    p.add(fast);
    p.add(slow);
    p.enable(fast, true);
    p.enable(slow, true);
    int32_t start = c.tick();
    while (Clock::elapsed(start, c.tick()) <= 1000) p.process_pending();
    EXPECT_EQ(fast_count, 10);
    EXPECT_EQ(slow_count, 1);
}

class WaitTest : public MachineTest {};

TEST_F(WaitTest, WaitMsRunsTimersAndTakesItsTime) {
    MachineTimer t;
    int fired = 0;
    t.interval = 200;
    t.handler = [&] { ++fired; };
    pump.add(t);
    pump.enable(t, true);
    int32_t start = clock.tick();
    m().Mquibo.wait_ms(1000);
    EXPECT_EQ(Clock::elapsed(start, clock.tick()), 1001);  // until more than 1000 ms have passed
    EXPECT_EQ(fired, 5);                                   // so the one due at 1000 ms fires too
    pump.remove(t);
}

TEST(PumpTest, ATimerLeavesItsPumpWhenDestroyed) {
    VirtualClock c;
    int fired = 0;
    {
        Pump p(c);
        {
            MachineTimer gone;
            gone.interval = 5;
            gone.handler = [&] { ++fired; };
            p.add(gone);
            p.enable(gone, true);
        }
        // The pump goes on without the timer that is no more.
        for (int i = 0; i < 50; ++i) p.process_pending();
        EXPECT_EQ(fired, 0);

        // A timer that outlives its pump lets go of it.
        auto outlives = std::make_unique<MachineTimer>();
        {
            Pump short_lived(c);
            short_lived.add(*outlives);
        }
        outlives.reset();
    }
}

TEST(ProcessStarterTest, StopWaitsOnTheMachinesClockNotTheWallClock) {
    VirtualClock c;
    Pump p(c);
    ProcessStarter starter(p);
    int polls = 0;
    p.gui_events = [&] { ++polls; };
    // A program that ignores the request to end.
    TempDir dir;
    const auto ready = dir / "ready";
    const int64_t h = starter.start("/bin/sh", {"-c", "trap '' TERM; : > '" + ready.string() + "'; exec sleep 30"});
    ASSERT_GT(h, 0);
    for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(ready));
    const int32_t before = c.tick();
    const auto wall = std::chrono::steady_clock::now();
    EXPECT_TRUE(starter.stop(h));
    EXPECT_GE(Clock::elapsed(before, c.tick()), ProcessStarter::kStopWaitMs);
    EXPECT_GT(polls, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - wall, std::chrono::milliseconds(1500));
    EXPECT_FALSE(starter.running(h));
}

TEST(SimulatedDevicesTest, TheProgramsSimulatedCardAndBoardRecordNothing) {
    VirtualClock c;
    std::string error;
    auto card = MotionCard::make("sim", c, error);
    auto* sim_card = dynamic_cast<SimulatedCard*>(card.get());
    ASSERT_NE(sim_card, nullptr);
    for (int i = 0; i < 1000; ++i) card->start_move(0, 1000, 10000, 100000);
    EXPECT_TRUE(sim_card->calls.empty());

    auto io = PortIo::make("sim", c, error);
    auto* board = dynamic_cast<SimulatedBoard*>(io.get());
    ASSERT_NE(board, nullptr);
    const uint32_t h = io->open();
    ASSERT_NE(h, 0u);
    for (int i = 0; i < 1000; ++i) io->out(h, 0x503, static_cast<uint8_t>(i));
    EXPECT_TRUE(board->log.empty());
    EXPECT_TRUE(board->commands.empty());

    // A test asks for the record.
    SimulatedCard recorded(c);
    recorded.start_move(0, 1000, 10000, 100000);
    EXPECT_EQ(recorded.calls.size(), 1u);
}

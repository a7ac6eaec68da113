/*
 * Checks the sensor readers of Mglobals against a simulated board, then the table of I/O points,
 * then the note that a read leaves on the clock. A sensor test sets input points active, calls a
 * reader and compares the returned level; some clear the board's access log just before the call,
 * to show whether a port was touched at all. Point numbers are port times ten plus bit, and an
 * active input reads 0 because its line is low. Settings are changed after the board has started,
 * so a reader has to look them up on each call.
 */
#include <gtest/gtest.h>

#include <set>

#include "BoardFixture.h"
#include "motion_io/IoPointMap.h"

namespace {

using Reader = int16_t (mod::Mglobals::*)();

struct PlainReader {
    const char* name;
    Reader read;
    int16_t point;
};

// Readers that follow a single fixed point whatever the settings. Mark done, shuttle cup vacuum
// and output shutter depend on settings or options and have their own tests below.
const PlainReader kPlainReaders[] = {
    {"cup vacuum", &mod::Mglobals::sensor_cup_vacuum, 10},
    {"opener up", &mod::Mglobals::sensor_opener_up, 11},
    {"opener down", &mod::Mglobals::sensor_opener_down, 12},
    {"tray 1", &mod::Mglobals::sensor_tray1_found, 13},
    {"tray 2", &mod::Mglobals::sensor_tray2_found, 14},
    {"tray 3", &mod::Mglobals::sensor_tray3_found, 15},
    {"safety contacts", &mod::Mglobals::sensor_safety_contacts, 16},
    {"tray stack", &mod::Mglobals::sensor_tray_stack_found, 20},
    {"transfer home", &mod::Mglobals::sensor_transfer_home, 21},
    {"transfer pos 1", &mod::Mglobals::sensor_transfer_pos1, 22},
    {"transfer pos 2", &mod::Mglobals::sensor_transfer_pos2, 23},
    {"labeler up", &mod::Mglobals::sensor_labeler_up, 30},
    {"labeler down", &mod::Mglobals::sensor_labeler_down, 31},
    {"labeler vacuum", &mod::Mglobals::sensor_labeler_vacuum, 32},
    {"labeler door", &mod::Mglobals::sensor_labeler_door, 33},
    {"labeling done", &mod::Mglobals::sensor_labeling_done, 34},
};

class SensorTest : public BoardTest {
protected:
    void SetUp() override { start_board(); }
    // Makes exactly these input points active.
    void only_active(std::initializer_list<int> points) {
        // Clears all 32 input points, 10 to 17 up to 40 to 47, so that nothing set by an earlier
        // case stays active.
        for (int port = 1; port <= 4; ++port)
            for (int bit = 0; bit < 8; ++bit) board.set_input(port * 10 + bit, false);
        for (int p : points) board.set_input(p, true);
    }
};

// Tries each reader against each active point. With point 13 active, sensor_tray1_found must give
// 0 and the other fifteen readers 1, so a reader tied to the wrong point fails on its own.
TEST_F(SensorTest, EachPlainReaderReadsItsOwnPointActiveLow) {
    for (const auto& active : kPlainReaders) {
        SCOPED_TRACE(active.name);
        only_active({active.point});
        for (const auto& r : kPlainReaders)
            EXPECT_EQ((m().Mglobals.*r.read)(), r.point == active.point ? 0 : 1) << r.name;
    }
    only_active({});
    for (const auto& r : kPlainReaders) EXPECT_EQ((m().Mglobals.*r.read)(), 1) << r.name;
}

// The setting moves the sensor from point 47 to point 17. Both points are tried under both
// settings, so a reader that looked at either one, or at the wrong one, would fail.
TEST_F(SensorTest, MarkDoneReadsPoint17OnlyWithTheSwitchedBit) {
    const struct {
        vbool switched;
        int active;
        int16_t expected;
    } cases[] = {{VB_FALSE, 47, 0}, {VB_FALSE, 17, 1}, {VB_TRUE, 17, 0}, {VB_TRUE, 47, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "switched " << c.switched << " active " << c.active);
        m().settings.SwitchMarkDoneBit = c.switched;
        only_active({c.active});
        EXPECT_EQ(m().Mglobals.sensor_mark_done(), c.expected);
    }
}

// Unflipped, cup 1 is on point 27 and cup 2 on 25; the flip swaps them. With the ignore setting,
// or a cup number other than 1 or 2, the answer is 0 (active) and no port is read.
TEST_F(SensorTest, ShuttleCupVacuumFollowsTheFlipAndIgnoreSettings) {
    const struct {
        vbool flip, ignore;
        int16_t cup;
        int active;  // the one active point, 0 none
        int16_t expected;
        bool reads;
    } cases[] = {
        {VB_FALSE, VB_FALSE, 1, 27, 0, true}, {VB_FALSE, VB_FALSE, 1, 25, 1, true},
        {VB_FALSE, VB_FALSE, 2, 25, 0, true}, {VB_FALSE, VB_FALSE, 2, 27, 1, true},
        {VB_TRUE, VB_FALSE, 1, 25, 0, true},  {VB_TRUE, VB_FALSE, 1, 27, 1, true},
        {VB_TRUE, VB_FALSE, 2, 27, 0, true},  {VB_TRUE, VB_FALSE, 2, 25, 1, true},
        {VB_FALSE, VB_TRUE, 1, 0, 0, false},  {VB_TRUE, VB_TRUE, 2, 0, 0, false},
        {VB_FALSE, VB_FALSE, 3, 0, 0, false}, {VB_FALSE, VB_FALSE, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flip " << c.flip << " ignore " << c.ignore << " cup " << c.cup << " active "
                                        << c.active);
        m().settings.FlipLaserCupVacuum = c.flip;
        m().settings.IgnoreLaserCupVacuum = c.ignore;
        only_active({});
        if (c.active) board.set_input(c.active, true);
        // Cleared after the inputs are set, so that the log can hold only what the reader itself
        // does.
        board.log.clear();
        EXPECT_EQ(m().Mglobals.sensor_shuttle_cup_vacuum(c.cup), c.expected);
        EXPECT_EQ(!board.log.empty(), c.reads);
    }
}

// Unlike the other sensors this one answers with a vbool: a low line on point 35 means open, and
// the flip reverses that. Without a laser marker, or in simulation, it is VB_FALSE with no read.
TEST_F(SensorTest, OutputShutterIsOpenOnlyForALaserMarkerAndFollowsTheFlip) {
    const struct {
        bool simulation;
        vbool laser, flip;
        bool line_low;
        vbool expected;
        bool reads;
    } cases[] = {
        {false, VB_TRUE, VB_FALSE, true, VB_TRUE, true},    {false, VB_TRUE, VB_FALSE, false, VB_FALSE, true},
        {false, VB_TRUE, VB_TRUE, false, VB_TRUE, true},    {false, VB_TRUE, VB_TRUE, true, VB_FALSE, true},
        {false, VB_FALSE, VB_FALSE, true, VB_FALSE, false}, {false, VB_FALSE, VB_TRUE, false, VB_FALSE, false},
        {true, VB_TRUE, VB_FALSE, true, VB_FALSE, false},   {true, VB_TRUE, VB_TRUE, false, VB_FALSE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sim " << c.simulation << " laser " << c.laser << " flip " << c.flip
                                        << " low " << c.line_low);
        m().core.hardware_simulation = vb(c.simulation);
        m().setup.cached_options.is_laser_marker = c.laser;
        m().settings.FlipOutputShutter = c.flip;
        only_active({});
        board.set_input(35, c.line_low);
        board.log.clear();
        EXPECT_EQ(m().Mglobals.sensor_output_shutter(), c.expected);
        EXPECT_EQ(!board.log.empty(), c.reads);
    }
}

TEST_F(SensorTest, InSimulationEverySensorReadsActiveWithoutTouchingThePorts) {
    m().core.hardware_simulation = VB_TRUE;
    // With the laser option on, only the simulation can be the cause of the shutter's VB_FALSE
    // below. All inputs are inactive for a like reason: a real read would give 1, not 0.
    m().setup.cached_options.is_laser_marker = VB_TRUE;
    only_active({});
    board.log.clear();
    for (const auto& r : kPlainReaders) EXPECT_EQ((m().Mglobals.*r.read)(), 0) << r.name;
    EXPECT_EQ(m().Mglobals.sensor_mark_done(), 0);
    EXPECT_EQ(m().Mglobals.sensor_shuttle_cup_vacuum(1), 0);
    EXPECT_EQ(m().Mglobals.sensor_shuttle_cup_vacuum(2), 0);
    EXPECT_EQ(m().Mglobals.sensor_output_shutter(), VB_FALSE);
    EXPECT_TRUE(board.log.empty());
}

TEST(IoPointMapTest, EveryPointIsListedOnceWithTheDirectionOfItsPort) {
    std::set<int16_t> seen;
    for (const auto& p : io_point_map) {
        SCOPED_TRACE(p.number);
        EXPECT_TRUE(seen.insert(p.number).second) << "listed twice";
        // Point 56 splits into port 5 and bit 6.
        const int port = p.number / 10, bit = p.number % 10;
        EXPECT_LE(bit, 7);
        // Inputs on ports 1 to 4, outputs on 5, 6, 7 and 9; port 8 is not used.
        EXPECT_EQ(p.dir, port <= 4 ? IoPoint::In : IoPoint::Out);
        EXPECT_TRUE(port >= 1 && port <= 9 && port != 8);
        EXPECT_NE(std::string(p.name), "");
        // Compares addresses, so the lookup must return the table's own entry; the loop variable
        // has to stay a reference for this to hold.
        EXPECT_EQ(find_io_point(p.number), &p);
    }
    for (const auto& r : kPlainReaders) EXPECT_NE(find_io_point(r.point), nullptr) << r.name;
    // Numbers without an entry give null: 18 would need a bit 8, 80 lies on the unused port, and
    // 24 and 96 are well formed but not listed.
    for (int16_t n : {0, 18, 24, 80, 96, 100}) EXPECT_EQ(find_io_point(n), nullptr) << n;
    EXPECT_EQ(find_io_point(56)->dir, IoPoint::Out);
    EXPECT_EQ(find_io_point(90)->text, 73);
    EXPECT_EQ(find_io_point(27)->text, 627);
}

// A read of the real board notes the input-poll period on a real clock, so that a step that
// waits on an input is looked at again that soon and no sooner; without a board nothing is read
// and nothing noted.
TEST(SensorPollTest, AReadOfTheBoardOnARealClockNotesTheInputPoll) {
    TempDir dir;
    RealClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    Machine m({clock, pump, op, dir.path()});
    m.diag = [](const std::string&) {};
    m.Mglobals.sensor_safety_contacts();
    EXPECT_EQ(clock.take_wake(), -1) << "no board, nothing to poll";

    SimulatedBoard board{&clock};
    m.port_io = &board;
    m.core.io_board_present = VB_TRUE;
    m.core.hardware_simulation = VB_FALSE;
    ASSERT_EQ(m.Mquibo.init_quibo(), VB_TRUE);
    // Throws away whatever the start-up noted, so that the next value comes from the sensor read
    // alone.
    clock.take_wake();
    m.Mglobals.sensor_safety_contacts();
    const int32_t in = clock.take_wake();
    // A range and not an exact value, because real time may pass between the read and this check.
    EXPECT_GE(in, 0);
    EXPECT_LE(in, Clock::kInputPollMs);
}

}  // namespace

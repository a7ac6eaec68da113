/*
 * Checks the programmer simulation, which gives results by time instead of from report files. A
 * test puts sockets in PROGRAMMING, makes one pass so that the programmer's start time is taken,
 * moves the clock, and makes another pass that may deliver the results. The start time belongs to
 * the programmer and not to the socket, and the time must be exceeded, not just reached. The last
 * tests come in through the polling calls and through inserting and removing chips.
 */
#include <algorithm>
#include <map>

#include "ProgrammerFixture.h"

namespace {

class SimulatorTest : public ProgrammerTest {
protected:
    void SetUp() override {
        // Two simulated programmers, the second with four sockets. The machine comes first because
        // the pass rate and times are set on its objects; at 100 percent no chip fails, so a test
        // of timing sees only PASS.
        machine(2, {2}, true);
        m().CProgrammer->SetProzent(100);
        for (int16_t p = 1; p <= 2; ++p) m().MProgInterface.set_simulation_time(p, 2);
    }
    void pass() { m().MProgrammer.simulate_programmers(); }
};

TEST_F(SimulatorTest, ProgrammingSocketsPassOnceTheSimulatedTimeHasRunOut) {
    set_statuses(2, {PROGRAMMING, NOT_TESTED, PROGRAMMING, EMPTY});
    pass();  // takes the start time
    clock.advance(2000);
    pass();
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PROGRAMMING, NOT_TESTED, PROGRAMMING, EMPTY}))
        << "2000 ms is not more than 2 s";
    clock.advance(1);
    pass();
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PASS, NOT_TESTED, PASS, EMPTY}));
    EXPECT_EQ(response(2, 1), 1);
    EXPECT_EQ(response(2, 3), 1);
    EXPECT_EQ(tables().simulation_passes[2], 0) << "idle again";
    EXPECT_EQ(m().CStdJob->response(0), 0) << "nothing goes to the statistics";
    EXPECT_EQ(job_count(1, ResultClass::Pass), 0);
}

// A socket that joins late is finished with the others: at 1500 + 501 = 2001 ms both pass, though
// the second has run for only 501 ms.
TEST_F(SimulatorTest, SocketsOfOneProgrammerShareTheStartTime) {
    set_statuses(2, {PROGRAMMING, EMPTY, EMPTY, EMPTY});
    pass();
    clock.advance(1500);
    tables().set_status(2, 2, PROGRAMMING);  // started later
    pass();
    clock.advance(501);
    pass();
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PASS, PASS, EMPTY, EMPTY}));

    // The next socket after an idle pass starts a new time.
    tables().set_status(2, 3, PROGRAMMING);
    pass();
    // Measured from the new start, 1000 ms is too short and 1000 + 1001 = 2001 ms is enough.
    clock.advance(1000);
    pass();
    EXPECT_EQ(status(2, 3), PROGRAMMING);
    clock.advance(1001);
    pass();
    EXPECT_EQ(status(2, 3), PASS);
}

TEST_F(SimulatorTest, ZeroTimeGivesTheResultAtTheNextPassAfterTheTickMoved) {
    m().MProgInterface.set_simulation_time(1, 0);
    tables().set_status(1, 1, PROGRAMMING);
    pass();
    EXPECT_EQ(status(1, 1), PROGRAMMING) << "never at the pass that took the start time";
    // The clock has not moved, and 0 ms elapsed is not more than a time of 0.
    pass();
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    clock.advance(1);
    pass();
    EXPECT_EQ(status(1, 1), PASS);
}

TEST_F(SimulatorTest, FailuresFollowThePassRateAndTheCodeTable) {
    m().CProgrammer->SetProzent(97);
    // With a time of 0 each chip needs just two passes and one tick between them, which keeps
    // 20000 chips quick.
    m().MProgInterface.set_simulation_time(2, 0);
    std::map<int16_t, int> codes;
    int contact = 0, fail = 0;
    constexpr int kChips = 20000;
    for (int i = 0; i < kChips; ++i) {
        tables().set_status(2, 1, PROGRAMMING);
        pass();
        clock.advance(1);
        pass();
        const int16_t s = status(2, 1), code = response(2, 1);
        if (s == PASS) {
            ASSERT_EQ(code, 1);
            continue;
        }
        ASSERT_GE(code, 16);
        ASSERT_LE(code, 36);
        ++codes[code];
        // Codes 16 to 19 and 36 are the contact failures, five of the 21 codes; the rest are plain
        // FAIL.
        const bool continuity = code <= 19 || code == 36;
        ASSERT_EQ(s, continuity ? FAIL_CONTINUITY : FAIL) << code;
        ++(continuity ? contact : fail);
    }
    const int failures = contact + fail;
    // At 97 percent about 600 of the 20000 chips fail, and 100 either way is accepted.
    EXPECT_NEAR(failures, kChips * 3 / 100, kChips / 200);
    EXPECT_EQ(codes.size(), 21u) << "every code 16..36 occurs";
    // If the codes are equally likely, contact failures make up 5 / 21, about 0.24 of all
    // failures.
    EXPECT_NEAR(static_cast<double>(contact) / failures, 5.0 / 21, 0.05);
}

TEST_F(SimulatorTest, EveryStartGivesTheSameResults) {
    auto results = [this] {
        // A fresh machine must repeat the same run of results, so nothing may carry over from the
        // run before.
        restart();
        machine(1, {}, true);
        m().CProgrammer->SetProzent(50);
        std::vector<int16_t> out;
        for (int i = 0; i < 40; ++i) {
            tables().set_status(1, 1, PROGRAMMING);
            pass();
            clock.advance(1);
            pass();
            out.push_back(response(1, 1));
        }
        return out;
    };
    const auto first = results();
    EXPECT_EQ(results(), first);
    // Forty passes out of forty would make the comparison above hold without showing anything.
    EXPECT_NE(std::count(first.begin(), first.end(), int16_t{1}), 40);
}

TEST_F(SimulatorTest, PollsRunTheSimulatorInsteadOfReadingFiles) {
    m().MProgInterface.set_simulation_time(1, 0);
    // This report is bait: if a poll read it, the socket could not end as PASS.
    host(1).write_report("FAIL 3\r\n");
    tables().set_status(1, 1, PROGRAMMING);
    m().M_Pexo.poll_next_programmer();
    m().M_Pexo.poll_next_programmer();  // no spacing: every call is a pass
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    clock.advance(1);
    m().M_Pexo.poll_next_programmer();
    EXPECT_EQ(status(1, 1), PASS);

    tables().set_status(1, 1, PROGRAMMING);
    EXPECT_EQ(m().M_Pexo.poll_all_programmers(), 0);
    clock.advance(1);
    EXPECT_EQ(m().M_Pexo.poll_all_programmers(), 0);
    EXPECT_EQ(status(1, 1), PASS);
}

TEST_F(SimulatorTest, ChipRoundTripInSimulation) {
    // Insert, programme on the virtual clock, remove: the code reaches the counters with the removal.
    for (int k = 1; k <= 4; ++k) m().MProgInterface.insert_chip(2, static_cast<int16_t>(k));
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PROGRAMMING, PROGRAMMING, PROGRAMMING, PROGRAMMING}));
    // The limit of 30 turns ends the loop even if the socket never leaves PROGRAMMING.
    for (int i = 0; i < 30 && status(2, 4) == PROGRAMMING; ++i) {
        clock.advance(100);
        m().M_Pexo.poll_next_programmer();
    }
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PASS, PASS, PASS, PASS}));
    // The clock begins at 1000. The poll at 100 ms takes the start; at 2100 exactly 2000 ms have
    // passed, which is not enough, so the results come at 2200.
    EXPECT_EQ(m().get_tick() - 1000, 2200) << "the first pass takes the start, results after more than 2 s";
    for (int k = 1; k <= 4; ++k) m().MProgInterface.remove_chip(2, static_cast<int16_t>(k));
    EXPECT_EQ(m().CStdJob->Statistic.socket_record().counter(3, ResultClass::Pass, 2), 1);
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{EMPTY, EMPTY, EMPTY, EMPTY}));
}

}  // namespace

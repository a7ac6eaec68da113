/*
 * Tests the handler of the poll timer, called directly or fired by the pump on a virtual clock.
 * One event reads at most one programmer, shows a site and switches the timer on again, so the
 * programmers take turns over successive events. Several tests use JOB_LOADED_PROM as a marker,
 * because a read that finds neither handshake file clears it to EMPTY. The last test runs the
 * cycle from insertion to removal against a host on its own timer.
 */
#include "ProgrammerFixture.h"
#include "RecordingCanvas.h"

namespace {

class PollTimerTest : public ProgrammerTest {
protected:
    ProgrammerPoll& poll() { return m().FProgrammer; }
    // Runs the pump until the virtual clock has moved on by ms.
    void pump_for(int32_t ms) {
        // The loop ends because process_pending moves the virtual clock on; no real time is waited
        // for.
        const int32_t end = clock.tick() + ms;
        while (Clock::elapsed(clock.tick(), end) > 0) pump.process_pending();
    }
    // Each programmer whose socket 1 was emptied by a read (neither file present clears a
    // job-loaded answer) is noted and set back to it, so that every read of it shows.
    std::vector<std::pair<int32_t, int>> reads;
    void note_reads(int programmers) {
        for (int n = 1; n <= programmers; ++n)
            if (status(n, 1) == EMPTY) {
                // The time noted is the tick at this call, so note_reads has to follow each single
                // pump step.
                reads.emplace_back(clock.tick(), n);
                tables().set_status(n, 1, JOB_LOADED_PROM);
            }
    }
};

// The second event clears the two job-loaded sockets of programmer 2 but leaves NOT_TESTED and
// PROGRAMMING alone. Its four sockets add four boxes to the one of site 1, which makes 5.
TEST_F(PollTimerTest, EachEventReadsOneProgrammerAndShowsOneSite) {
    machine(3, {2});
    RecordingCanvas picture;
    m().core.run_picture = &picture;
    set_statuses(1, {JOB_LOADED_PROM, 0, 0, 0});
    set_statuses(2, {JOB_LOADED_PROM, JOB_LOADED_PAL, NOT_TESTED, PROGRAMMING});
    poll().Timer1_Timer();
    EXPECT_EQ(m().FProgrammer.poll_countdown, 2000);
    EXPECT_EQ(status(1, 1), EMPTY) << "programmer 1 read";
    EXPECT_EQ(site(1).Getstatus(1), EMPTY) << "site 1 shown";
    EXPECT_EQ(picture.only({"box"}).size(), 1u);
    EXPECT_TRUE(poll().enabled());

    clock.advance(150);
    poll().Timer1_Timer();
    EXPECT_EQ(m().FProgrammer.poll_interval, 150);
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{EMPTY, EMPTY, NOT_TESTED, PROGRAMMING}))
        << "programmer 2 read: neither file";
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(site(2).Getstatus(k), status(2, k)) << "site 2 shown whole in one event";
    EXPECT_EQ(picture.only({"box"}).size(), 5u);
    // The picture is local to this test and must not stay referenced once it is destroyed.
    m().core.run_picture = nullptr;
}

TEST_F(PollTimerTest, OtherMakesOnlyKeepTheCountdownAndThePeriod) {
    machine(1);
    m().settings.ProgrammerManufactury = "Other";
    tables().set_status(1, 1, PROGRAMMING);
    site(1).Setstatus(1, PASS);
    poll().set_enabled(false);
    clock.advance(1000);
    poll().Timer1_Timer();
    EXPECT_EQ(m().FProgrammer.poll_countdown, 2000);
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    EXPECT_EQ(site(1).Getstatus(1), PASS);
    EXPECT_TRUE(poll().enabled()) << "the handler switches the timer on at its end";
    clock.advance(300);
    poll().Timer1_Timer();
    EXPECT_EQ(m().FProgrammer.poll_interval, 300);
}

// Read i is due 150 * (i + 1) ms after the start, from programmer i % 3 + 1: the first at 150 ms
// from programmer 1, the fourth at 600 ms from programmer 1 again.
TEST_F(PollTimerTest, TimerEventsReadTheProgrammersInTurn) {
    machine(3);
    for (int n = 1; n <= 3; ++n) tables().set_status(n, 1, JOB_LOADED_PROM);
    m().CProgrammer->SetGetstatusTimerInteval(150);
    poll().set_enabled(true);
    const int32_t start = clock.tick();
    for (int i = 0; i < 700; ++i) {
        pump.process_pending();
        note_reads(3);
    }
    ASSERT_GE(reads.size(), 4u);
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(reads[i].second, static_cast<int>(i % 3) + 1) << i;
        EXPECT_EQ(reads[i].first - start, 150 * static_cast<int32_t>(i + 1)) << "one interval after the handler ended";
    }
}

// Two reads must lie more than 100 ms apart. With events every 40 ms, those 40 and 80 ms after a
// read are too early, and the one at 120 ms is the first that may read.
TEST_F(PollTimerTest, NoReadWithinTheHandshakeTimeEvenWhenEventsComeFaster) {
    machine(2);
    for (int n = 1; n <= 2; ++n) tables().set_status(n, 1, JOB_LOADED_PROM);
    m().CProgrammer->SetGetstatusTimerInteval(40);
    poll().set_enabled(true);
    for (int i = 0; i < 1000; ++i) {
        pump.process_pending();
        note_reads(2);
    }
    ASSERT_GE(reads.size(), 3u);
    for (size_t i = 1; i < reads.size(); ++i) EXPECT_GT(reads[i].first - reads[i - 1].first, 100) << i;
}

TEST_F(PollTimerTest, IntervalZeroGivesNoEvents) {
    machine(1);
    tables().set_status(1, 1, JOB_LOADED_PROM);
    m().MProgInterface.set_handshake_interval(0);
    poll().set_enabled(true);
    pump_for(2000);
    EXPECT_EQ(status(1, 1), JOB_LOADED_PROM);
    // The run loop's direct call still reads.
    poll().Timer1_Timer();
    EXPECT_EQ(status(1, 1), EMPTY);
    // A new interval brings the events back.
    tables().set_status(1, 1, JOB_LOADED_PROM);
    m().MProgInterface.set_handshake_interval(100);
    // The event at 200 ms is the one that reads, so the 250 ms must cover two intervals.
    pump_for(250);  // the event 100 ms after the direct call comes too early for a read
    EXPECT_EQ(status(1, 1), EMPTY);
}

// Loading the window moves a selection of 0 to 1, even when there are no programmers and the list
// is empty and disabled.
TEST_F(PollTimerTest, WindowListsTheProgrammers) {
    machine(3);
    m().programmers.selected_programmer = 0;
    poll().load();
    EXPECT_EQ(poll().programmer_list, (std::vector<std::string>{"Programmer  1", "Programmer  2", "Programmer  3"}));
    EXPECT_TRUE(poll().list_enabled);
    EXPECT_EQ(poll().selected_index, 0);
    EXPECT_EQ(m().programmers.selected_programmer, 1);

    m().CProgrammer.reset();  // releasing the programmer object unloads the window
    EXPECT_FALSE(poll().loaded());
    m().programmers.set_programmer_count(0);
    m().programmers.selected_programmer = 0;
    poll().Timer1_Timer();  // the first use loads it again
    EXPECT_TRUE(poll().loaded());
    EXPECT_TRUE(poll().programmer_list.empty());
    EXPECT_FALSE(poll().list_enabled);
    EXPECT_EQ(m().programmers.selected_programmer, 1);
}

TEST_F(PollTimerTest, ReleasingTheProgrammerObjectEndsTheEvents) {
    machine(1);
    m().CProgrammer->SetGetstatusTimerInteval(100);
    poll().set_enabled(true);
    pump_for(150);
    EXPECT_EQ(m().FProgrammer.poll_countdown, 2000);
    // The 5 is a marker: an event would set the countdown back to 2000, so finding 5 after ten
    // intervals shows that none came.
    m().FProgrammer.poll_countdown = 5;
    m().CProgrammer.reset();
    pump_for(1000);
    EXPECT_EQ(m().FProgrammer.poll_countdown, 5);
}

// The handler reads before it shows, so a single event carries the answer from the report through
// the tables to the site.
TEST_F(PollTimerTest, SiteAnsweringQuitIsDisabledOnThePictureInTheSameEvent) {
    machine(1, {1});
    set_statuses(1, {PROGRAMMING, PROGRAMMING, PROGRAMMING, PROGRAMMING});
    m().CProgrammer->sendCommand(1, "QUIT");
    host(1).answer({"PASS 0", "PASS 0", "PASS 0", "PASS 0"});
    poll().Timer1_Timer();
    EXPECT_EQ(statuses(1), (std::vector<int16_t>{DISABLED_9, DISABLED_9, DISABLED_9, DISABLED_9}));
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(site(1).Getstatus(k), DISABLED_9);
}

// The whole cycle against the stand-in host: the host carries a command out 3 s after it was
// written, while the poll timer reads in the background.
TEST_F(PollTimerTest, ChipsAreProgrammedThroughTheShare) {
    machine(2, {2});
    MachineTimer host_timer;
    host_timer.interval = 3000;
    host_timer.handler = [this] {
        host(1).answer({"PASS 1"});
        host(2).answer({"PASS 1", "FAIL 16", "PASS 1", "PASS 1"});
    };
    pump.add(host_timer);
    m().CProgrammer->SetGetstatusTimerInteval(100);
    poll().set_enabled(true);

    m().MProgInterface.insert_chip(1, 1);
    for (int16_t k = 1; k <= 4; ++k) m().MProgInterface.insert_chip(2, k);
    pump.enable(host_timer, true);
    // Stops 100 ms short of the host's answer, so the sockets must still be programming.
    pump_for(2900);
    EXPECT_EQ(status(1, 1), PROGRAMMING);
    EXPECT_EQ(site(2).Getstatus(4), PROGRAMMING) << "the display copies the programming sockets";
    // The host answers at 3000 ms, which leaves 900 ms. Events come every 100 ms, but a read needs
    // more than that since the last one, so reads fall 200 ms apart and both programmers are read
    // within 400 ms.
    pump_for(1000);
    pump.enable(host_timer, false);
    EXPECT_EQ(status(1, 1), PASS);
    EXPECT_EQ(statuses(2), (std::vector<int16_t>{PASS, FAIL_CONTINUITY, PASS, PASS}));
    EXPECT_EQ(site(2).Getstatus(2), FAIL_CONTINUITY);
    EXPECT_EQ(job_count(2, ResultClass::Continuity), 1);
    // The job counters go by socket across the programmers: socket 1 passed on both, which makes
    // 2. They are already up to date before a chip is removed.
    EXPECT_EQ(job_count(1, ResultClass::Pass), 2);

    m().MProgInterface.remove_chip(1, 1);
    pump_for(500);
    EXPECT_EQ(status(1, 1), EMPTY);
    EXPECT_EQ(host(1).files(), std::vector<std::string>{});
    EXPECT_EQ(host(2).taken, std::vector<std::string>{"CONTINUE 15\r\n"});
    // The timer is local, so the pump has to let go of it before the test returns.
    pump.remove(host_timer);
}

}  // namespace

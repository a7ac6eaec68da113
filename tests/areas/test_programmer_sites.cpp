/*
 * Checks how a programmer site keeps its clock, statuses, socket places, image data and picture,
 * for the one-socket CStdNok and the four-socket CFlashNok. The fixture builds either kind on the
 * test machine and hands it out as a ProgrammerSite, so both go through the same calls. Tests move
 * time with clock.advance and draw on a RecordingCanvas, whose recorded operations are compared as
 * text. Reading a status can stop the clock, and machine settings steer the drawing, so the order
 * of calls inside a test matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeckBuilder.h"
#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/CFlashNok.h"
#include "areas/CStdNok.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "RecordingCanvas.h"
#include "jobs/CStdJob.h"
#include "jobs/StatRecords.h"

namespace {

using Ops = std::vector<std::string>;

class ProgrammerSiteTest : public MachineTest {
protected:
    // Machine A is the starting point; tests about B overwrite the mode before they draw.
    void SetUp() override { m().settings.Orvel_MODE = 'A'; }

    // Socket 1 stands at (x, y) and each further one dx, dy on, so with the defaults socket 4 of a
    // flash site is at (11.5, 4.7). The expected coordinates and drawing positions below are
    // worked out from these defaults; changing one of them breaks those numbers.
    template <class Site>
    std::unique_ptr<ProgrammerSite> site(int16_t rows, int16_t cols, double x = 10.0, double y = 5.0, double dx = 0.5,
                                         double dy = -0.1, int16_t area = 17) {
        auto s = std::make_unique<Site>(m());
        s->SetArrayRows(rows);
        s->SetArrayCols(cols);
        s->SetDeviceXDistance(dx);
        s->SetDeviceYDistance(dy);
        s->SetHalfDeviceWidth(0.3);
        s->SetHalfDeviceHieght(0.2);
        s->SetArrayFunction(0);
        s->SetWhichArray(area);
        // The default area 17 belongs to programmer 1, which gives the "P1" seen in the label
        // texts.
        s->SetArrayName("P" + std::to_string(areas::programmer_of(area)));
        s->SetArrayType(AREA_PROGRAMMER_SITE);
        s->SetDevice1_X(x);
        s->SetDevice1_Y(y);
        return s;
    }
    std::unique_ptr<ProgrammerSite> std_site() { return site<CStdNok>(1, 1); }
    std::unique_ptr<ProgrammerSite> flash_site() { return site<CFlashNok>(4, 1); }

    // Sockets count from 1, so the first status in the list goes to socket 1. A refused write goes
    // unnoticed here, because the result of Setstatus is dropped.
    static void set_statuses(ProgrammerSite& s, const std::vector<int16_t>& statuses) {
        for (size_t i = 0; i < statuses.size(); ++i) s.Setstatus(static_cast<int>(i + 1), statuses[i]);
    }
};

// --- programming clock ----------------------------------------------------------------------

TEST_F(ProgrammerSiteTest, ClockRunsFromStartUntilAPassIsRead) {
    for (bool flash : {false, true}) {
        auto s = flash ? flash_site() : std_site();
        EXPECT_EQ(s->GetPTime(), 0);
        s->StartNow();
        EXPECT_EQ(s->clock_state(), ProgrammerSite::kClockRunning);
        clock.advance(1500);
        EXPECT_EQ(s->GetPTime(), 1500);
        // A running clock is restarted.
        s->StartNow();
        // 200 and not 1700: the second start forgets the 1500 already counted.
        clock.advance(200);
        EXPECT_EQ(s->GetPTime(), 200);

        s->Setstatus(1, PASS);
        EXPECT_EQ(s->GetPTime(), 200) << "writing PASS does not stop the clock, reading it does";
        // This read has a side effect. It must come after the check that time still stands at 200
        // and before the checks that it is 0.
        EXPECT_EQ(s->Getstatus(1), PASS);
        EXPECT_EQ(s->GetPTime(), 0);
        EXPECT_EQ(s->clock_state(), ProgrammerSite::kClockStoppedByPass);
    }
}

TEST_F(ProgrammerSiteTest, ClockTimesAcrossTheWrapOfTheTick) {
    auto s = std_site();
    // The clock starts 100 ticks below the largest 32-bit value and advances 400, so the end lies
    // 300 beyond it. The elapsed time must still come out as 400.
    clock.set_tick(INT32_MAX - 100);
    s->StartNow();
    clock.advance(400);
    EXPECT_EQ(s->GetPTime(), 400);
}

TEST_F(ProgrammerSiteTest, FourSocketSiteKeepsItsClockWhileAnySocketProgrammes) {
    auto s = flash_site();
    // One PROGRAMMING socket is enough for StopNow to be ignored; the PASS in socket 2 does not
    // matter.
    set_statuses(*s, {PROGRAMMING, PASS, PROGRAMMING, PROGRAMMING});
    s->StartNow();
    clock.advance(1000);
    s->StopNow();
    EXPECT_EQ(s->GetPTime(), 1000);
    EXPECT_EQ(s->clock_state(), ProgrammerSite::kClockRunning) << "nothing changes at all";

    // With no socket programming any more StopNow takes effect. The state is the plain stopped
    // one, since no PASS has been read through Getstatus.
    set_statuses(*s, {PASS, PASS, FAIL, EMPTY});
    s->StopNow();
    EXPECT_EQ(s->GetPTime(), 0);
    EXPECT_EQ(s->clock_state(), ProgrammerSite::kClockStopped);
}

// Unlike the four-socket site, StopNow changes the state here even while the socket programmes,
// yet GetPTime goes on: 700 before the stop and 300 after it give 1000. The label goes by the
// state, so it shows the bare name.
TEST_F(ProgrammerSiteTest, OneSocketSiteStoppedWhileProgrammingCountsOnWithoutShowingTime) {
    auto s = std_site();
    s->Setstatus(1, PROGRAMMING);
    s->StartNow();
    clock.advance(700);
    s->StopNow();
    clock.advance(300);
    EXPECT_EQ(s->GetPTime(), 1000);
    EXPECT_EQ(s->clock_state(), ProgrammerSite::kClockStopped);
    RecordingCanvas pic;
    s->show_Array(pic);
    EXPECT_EQ(pic.only({"text"}), Ops{"text 7.750 -7.200 c14 \"P1  \""});

    // Once the socket is read as PASS the clock is stopped for good.
    s->Setstatus(1, PASS);
    // Only the read matters, so its result is dropped; it ends the count that StopNow had left
    // going.
    s->Getstatus(1);
    EXPECT_EQ(s->GetPTime(), 0);
}

// --- statuses and failure counters ----------------------------------------------------------

TEST_F(ProgrammerSiteTest, FailureCounterCountsFailuresSinceTheLastPass) {
    struct Step {
        int16_t status;
        int16_t counter;
    };
    // 3, 4 and 17 are failures; a failure over a failure does not count again.
    const std::vector<Step> steps{
        {NOT_TESTED, 0},     {FAIL, 1}, {FAIL_CONTINUITY, 1}, {EMPTY, 1}, {NOT_TESTED, 1}, {PROGRAMMING, 1},
        {FAIL, 2},           {FAIL, 2}, {PROGRAMMING, 2},     {4, 3},     {FAIL_255, 3},   {PASS, 0},
        {FAIL_CONTINUITY, 1}};
    for (bool flash : {false, true}) {
        auto s = flash ? flash_site() : std_site();
        for (size_t i = 0; i < steps.size(); ++i) {
            s->Setstatus(1, steps[i].status);
            EXPECT_EQ(s->ProgrammerErrorStatus_Count(1), steps[i].counter) << "step " << i;
        }
    }
}

TEST_F(ProgrammerSiteTest, FailureCountersExistForSocketsOneToFourOnly) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("ProgrammerErrorStatus_Count: socket");
    auto s = flash_site();
    s->Setstatus(4, FAIL);
    EXPECT_EQ(s->ProgrammerErrorStatus_Count(4), 1);
    EXPECT_EQ(s->ProgrammerErrorStatus_Count(3), 0);
    // With a second argument the call sets the counter and tells whether the socket has one; with
    // the socket alone it reads.
    EXPECT_TRUE(s->ProgrammerErrorStatus_Count(4, 0));
    EXPECT_EQ(s->ProgrammerErrorStatus_Count(4), 0);
    // Just below, just above and negative: setting is refused, and reading gives 0 instead of the
    // 3 that was offered.
    for (int socket : {0, 5, -1}) {
        EXPECT_FALSE(s->ProgrammerErrorStatus_Count(socket, 3)) << socket;
        EXPECT_EQ(s->ProgrammerErrorStatus_Count(socket), 0) << socket;
    }
    // The spare socket above the count takes a failing status without a counter.
    EXPECT_TRUE(s->Setstatus(5, FAIL));
    EXPECT_EQ(s->Getstatus(5), FAIL);
}

// The two kinds differ at their edges. Above its single socket the one-socket site answers
// NOT_PRESENT, below it EMPTY. The four-socket site accepts writes to 0 and to 5, one beyond its
// count, and refuses 6 and -1.
TEST_F(ProgrammerSiteTest, SocketsOutsideTheSiteByKind) {
    install_event_log(dir.path());  // the faults met here go to the event log
    claim_diag("P1.");
    auto one = std_site();
    EXPECT_EQ(one->TotalDevice(), 1);
    EXPECT_EQ(one->Getstatus(2), NOT_PRESENT);
    EXPECT_FALSE(one->Setstatus(2, FAIL));
    EXPECT_EQ(one->Getstatus(2), NOT_PRESENT);
    EXPECT_EQ(one->Getstatus(0), EMPTY);
    EXPECT_FALSE(one->Setstatus(-1, FAIL));
    EXPECT_EQ(one->Getstatus(-1), EMPTY);

    auto four = flash_site();
    EXPECT_EQ(four->TotalDevice(), 4);
    EXPECT_EQ(four->Getstatus(5), EMPTY) << "socket count + 1 reads 0 until written";
    EXPECT_TRUE(four->Setstatus(0, PASS));
    EXPECT_EQ(four->Getstatus(0), PASS);
    EXPECT_FALSE(four->Setstatus(6, FAIL));
    EXPECT_EQ(four->Getstatus(6), EMPTY);
    EXPECT_FALSE(four->Setstatus(-1, FAIL));

    // Drawing a socket number outside the site must leave no trace on the picture, whether the
    // status is passed in or taken from the site.
    RecordingCanvas pic;
    one->ShowDevice(pic, 2, FAIL);
    four->show_device(pic, 6);
    EXPECT_TRUE(pic.ops.empty());
}

// Texts lose their outer blanks first and are then cut or filled up, names to 12 characters,
// Program and ID to 16. The last blank of "FAIL_16 and far " is therefore the 16th character of
// the text itself, not padding.
TEST_F(ProgrammerSiteTest, TextsAreCutAndBlankPadded) {
    auto s = std_site();
    EXPECT_EQ(s->Program(), std::string(16, '\0')) << "a new site's texts are code 0";
    s->SetArrayName("  Programmer one two ");
    EXPECT_EQ(s->GetName(), "Programmer o");
    s->Program("  **********  ");
    EXPECT_EQ(s->Program(), "**********      ");
    s->ID(" FAIL_16 and far too long ");
    EXPECT_EQ(s->ID(), "FAIL_16 and far ");
    EXPECT_EQ(s->NoProgrammedDevices(), 0);
    EXPECT_EQ(s->EmptyDevices(), 0);
    EXPECT_EQ(s->Array_present(), VB_TRUE);
}

// --- coordinates ----------------------------------------------------------------------------

TEST_F(ProgrammerSiteTest, SocketCoordinates) {
    struct Case {
        const char* what;
        bool flash;
        int16_t rows, cols;
        int socket;
        double x, y;
    };
    // Socket n lies n - 1 steps from the reference: socket 3 is at 10 + 2 * 0.5 = 11.0 and 5 - 2 *
    // 0.1 = 4.8. Numbers outside 1 to 4 are pulled to the nearest end, and a one-socket site gives
    // the reference whatever is asked.
    const std::vector<Case> cases{
        {"one socket at the reference", false, 1, 1, 1, 10.0, 5.0},
        {"one socket, any number", false, 1, 1, 7, 10.0, 5.0},
        {"line on A: socket 3", true, 4, 1, 3, 11.0, 4.8},
        {"line on A: socket 0 is socket 1", true, 4, 1, 0, 10.0, 5.0},
        {"line on A: socket 9 is socket 4", true, 4, 1, 9, 11.5, 4.7},
        {"line on B: socket 4 three steps on", true, 1, 4, 4, 11.5, 4.7},
        {"line on B: socket 2", true, 1, 4, 2, 10.5, 4.9},
    };
    for (const auto& c : cases) {
        auto s = c.flash ? site<CFlashNok>(c.rows, c.cols) : site<CStdNok>(c.rows, c.cols);
        // Starting from -1 shows up an output that was never written, as no case expects that
        // value.
        double x = -1, y = -1;
        s->get_coordinates(c.socket, x, y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(y, c.y, 1e-9) << c.what;
        EXPECT_EQ(s->current_x(), 0.0) << c.what << ": get_coordinates leaves the current place";
        s->compute_coordinates(c.socket);
        EXPECT_NEAR(s->current_x(), c.x, 1e-9) << c.what;
        EXPECT_NEAR(s->current_y(), c.y, 1e-9) << c.what;
    }
}

// --- machine status image -------------------------------------------------------------------

TEST_F(ProgrammerSiteTest, ImageBlockHoldsStatusAndNameOfEverySocket) {
    auto four = flash_site();
    set_statuses(*four, {PASS, FAIL_255, EMPTY, DISABLED_9});
    ImageWriter w;
    four->save_image(w);
    // No names were set, so each is written as 12 zero characters, not blanks.
    const std::string names(12, '\0');
    EXPECT_EQ(w.bytes(),
              " 2 \r\n" + names + "\r\n 255 \r\n" + names + "\r\n 0 \r\n" + names + "\r\n 9 \r\n" + names + "\r\n");

    ImageWriter one_block;
    std_site()->save_image(one_block);
    EXPECT_EQ(one_block.bytes(), " 0 \r\n" + names + "\r\n");

    // Read back: statuses, names cut or padded to 12; a bad number is passed over.
    auto back = flash_site();
    // Items alternate between status and name. The "x" stands where socket 3's status belongs: it
    // is used up, the status stays 0, and "C" still lands as that socket's name. The last item, 1,
    // is one more than the four pairs need.
    ImageReader r(" 5 \r\nALPHA\r\n 6 \r\nA name longer than twelve\r\nx\r\nC\r\n-3\r\n  D  \r\n 1 \r\n");
    back->read_image(r);
    EXPECT_EQ(back->Getstatus(1), NOT_TESTED);
    EXPECT_EQ(back->Getstatus(2), PROGRAMMING);
    EXPECT_EQ(back->Getstatus(3), EMPTY);
    EXPECT_EQ(back->Getstatus(4), -3);
    ImageWriter again;
    back->save_image(again);
    EXPECT_EQ(again.bytes(),
              " 5 \r\nALPHA       \r\n 6 \r\nA name longe\r\n 0 \r\nC           \r\n-3 \r\nD           \r\n");
    EXPECT_FALSE(r.at_end()) << "the next block's items stay for the next area";

    // A comma belongs to the name; it must not shift the items after it.
    auto comma = flash_site();
    // Split at the comma, the 1 would be taken as socket 2's status and everything after it would
    // slip by one. Socket 4's status and the reached end show that the pairs stay in step.
    ImageReader c(" 2 \r\nP,1\r\n 3 \r\nQ\r\n 5 \r\nR\r\n 6 \r\nS\r\n");
    comma->read_image(c);
    EXPECT_EQ(comma->Getstatus(2), FAIL);
    EXPECT_EQ(comma->Getstatus(4), PROGRAMMING);
    EXPECT_TRUE(c.at_end());
}

// --- drawing --------------------------------------------------------------------------------

TEST_F(ProgrammerSiteTest, SocketIsABoxOutlinedInSevenAndFilledInItsStatusColour) {
    auto s = flash_site();
    s->Setstatus(3, FAIL);
    RecordingCanvas pic;
    // Canvas y is the negated deck y. For socket 3 the half sizes grow to 0.4 and 0.3, giving x
    // 11.4 to 10.6 and y -5.1 to -4.5. Socket 1 was never written and gets the colour of status 0.
    s->show_device(pic, 3);
    s->show_device(pic, 1);
    // Socket 3 at (11, 4.8), half size 0.3 x 0.2, 0.1 around it.
    EXPECT_EQ(pic.ops, (Ops{"box 11.400 -5.100 10.600 -4.500 c7 fill=solid c12",
                            "box 10.400 -5.300 9.600 -4.700 c7 fill=solid c8"}));
    // The fill is left transparent for whoever draws next.
    pic.box(0, 0, 1, 1, qb_color(1));
    EXPECT_EQ(pic.ops.back(), "box 0.000 0.000 1.000 1.000 c1");
}

TEST_F(ProgrammerSiteTest, FourSocketSiteNumbersItsFirstAndLastSocket) {
    auto s = flash_site();
    RecordingCanvas pic;
    s->show_devices(pic);
    EXPECT_EQ(pic.only({"box"}).size(), 4u);
    // In colour 2 made to read on the black deck: its bright counterpart.
    EXPECT_EQ(pic.only({"text"}), (Ops{"text 9.750 -5.000 c10 \"1\"", "text 11.250 -4.570 c10 \" 4 \""}));

    RecordingCanvas one;
    std_site()->show_devices(one);
    EXPECT_EQ(one.only({"text"}), Ops{});
}

TEST_F(ProgrammerSiteTest, OutlineAndLabelOnBothMachines) {
    struct Case {
        const char* what;
        char variant;
        bool flash;
        Ops ops;
    };
    // The strip under the outline starts 0.1 below its lower edge and the label stands 0.9 below
    // it: 6.3 gives 6.4 and 7.2. On B the outline runs from 1.3 left to 1.4 right and 1.9 either
    // way of its socket, which is (10, 5) for one socket and the last one, (11.5, 4.7), for four.
    const std::vector<Case> cases{
        {"one socket on A",
         'A',
         false,
         {"box 7.750 -3.750 11.900 -6.300 c14", "filled_box 7.750 -6.400 11.900 -7.301 c0",
          "text 7.750 -7.200 c14 \"P1  \""}},
        // With room right of the last socket for the job totals, 1.55 in.
        {"four sockets on A",
         'A',
         true,
         {"box 9.300 -3.750 13.650 -6.000 c14", "filled_box 9.300 -6.100 13.650 -7.001 c0",
          "text 9.300 -6.900 c14 \"P1  \""}},
        {"four sockets on B, around the last one",
         'B',
         true,
         {"box 10.200 -2.800 12.900 -6.600 c14", "filled_box 10.200 -6.700 12.900 -7.601 c0",
          "text 10.200 -7.500 c14 \"P1  \""}},
        {"one socket on B",
         'B',
         false,
         {"box 8.700 -3.100 11.400 -6.900 c14", "filled_box 8.700 -7.000 11.400 -7.901 c0",
          "text 8.700 -7.800 c14 \"P1  \""}},
    };
    // Keeps the job totals out of the picture, so that the whole list of operations can be
    // compared.
    m().settings.ProgrammerManufactury = "other";
    for (const auto& c : cases) {
        m().settings.Orvel_MODE = c.variant;
        auto s = c.flash ? (c.variant == 'A' ? site<CFlashNok>(4, 1) : site<CFlashNok>(1, 4)) : std_site();
        RecordingCanvas pic;
        s->show_Array(pic);
        EXPECT_EQ(pic.ops, c.ops) << c.what;
    }
}

TEST_F(ProgrammerSiteTest, LabelShowsTheRunningTimeAndKeepsItAfterAPass) {
    struct Case {
        int seconds;
        const char* label;
    };
    // Minutes show only their last digit: 725 seconds are 12:05 and print as 2:05, and 7260
    // seconds are 121 minutes and print as 1:00. Seconds always take two digits.
    for (const auto& c : std::vector<Case>{
             {12 * 60 + 5, "P1 2:05"}, {3 * 60 + 7, "P1 3:07"}, {9, "P1 0:09"}, {2 * 3600 + 60, "P1 1:00"}}) {
        auto s = std_site();
        s->StartNow();
        clock.advance(c.seconds * 1000);
        RecordingCanvas pic;
        s->show_Array(pic);
        EXPECT_EQ(pic.only({"text"}), Ops{"text 7.750 -7.200 c14 \"" + std::string(c.label) + "\""}) << c.seconds;
    }
    // Stopped by a PASS: the strip is not erased, the name is printed over the last time shown.
    auto s = std_site();
    // The clock was never started here; reading the PASS is enough to bring about this way of
    // drawing.
    s->Setstatus(1, PASS);
    s->Getstatus(1);
    RecordingCanvas pic;
    s->show_Array(pic);
    EXPECT_EQ(pic.only({"filled_box"}), Ops{});
    EXPECT_EQ(pic.only({"text"}), Ops{"text 7.750 -7.200 c14 \"P1  \""});
}

class SiteJobTotalsTest : public ProgrammerSiteTest {
protected:
    // A job whose programmer 1 counts pass passes and fail failures, and socket passes.
    void job_totals(int pass, int fail, int socket_passes) {
        // Totals are drawn only with this make set and for areas up to last_area, here 17 and 18.
        m().settings.ProgrammerManufactury = "Pexo";
        m().settings.last_area = 18;
        JobStatRecord job = JobStatRecord::fresh("612345");
        job.set_counter(1, ResultClass::Pass, 1, pass);
        job.set_counter(2, ResultClass::Verify, 1, fail);
        const auto path = dir / "job.STX";
        write_file(path, std::string(job.bytes.begin(), job.bytes.end()));
        // The new job comes before the file path and the socket passes, which are both given to
        // the job then in place. Repeated calls in one test do not add up: the socket count is 2
        // after every round.
        m().new_job();
        m().CStdJob->Statistic.set_STATFILE(path.string());
        for (int i = 0; i < socket_passes; ++i) m().CStdJob->UpdateCounters(0, 1, 1, "Running");
    }
};

// The percentage is failures over passes plus failures. 7 of 8 is 87.5 and goes up to 88, 1 of 8
// is 12.5 and goes down to 12, and a job with no results gives 0% instead of dividing by zero.
TEST_F(SiteJobTotalsTest, FailurePercentageRoundsHalvesToEven) {
    struct Case {
        int pass, fail;
        const char* percentage;
    };
    for (const auto& c :
         std::vector<Case>{{0, 3, "100%"}, {3, 1, "25%"}, {0, 0, "0%"}, {1, 7, "88%"}, {7, 1, "12%"}, {5, 0, "0%"}}) {
        job_totals(c.pass, c.fail, 2);
        auto s = std_site();
        RecordingCanvas pic;
        s->show_Array(pic);
        const Ops texts = pic.only({"text"});
        // Stops the test here, as the lines below index up to 3. Text 0 is the label; the totals
        // follow in drawing order, which is not their order from top to bottom.
        ASSERT_EQ(texts.size(), 4u) << c.pass << "/" << c.fail;
        // Inside the outline (7.75..11.9 x 3.75..6.3), right of the socket (9.7..10.3) and
        // 0.1 in from both; 0.8 in apart on this picture without a font.
        EXPECT_EQ(texts[1], "text 10.500 -6.200 c7 \"2\"");
        EXPECT_EQ(texts[2], "text 10.500 -4.600 c12 \"" + std::string(c.percentage) + "\"") << c.pass << "/" << c.fail;
        EXPECT_EQ(texts[3], "text 10.500 -5.400 c10 \"" + std::to_string(c.pass) + "\"");
    }
}

TEST_F(SiteJobTotalsTest, TotalsStandLeftOnMachineBAndOnlyForConfiguredSites) {
    job_totals(3, 1, 1);
    m().settings.Orvel_MODE = 'B';
    auto s = std_site();
    RecordingCanvas pic;
    s->show_Array(pic);
    // Inside the outline (8.7..11.4 x 3.1..6.9), left of the socket.
    EXPECT_EQ(pic.only({"text"}), (Ops{"text 8.700 -7.800 c14 \"P1  \"", "text 8.800 -6.800 c7 \"1\"",
                                       "text 8.800 -5.200 c12 \"25%\"", "text 8.800 -6.000 c10 \"3\""}));

    // A site above last_area, and any make without the file handshake, draws no totals.
    auto beyond = site<CStdNok>(1, 1, 10, 5, 0.5, -0.1, 19);
    // Area 19 lies above the last_area of 18, so the label is the only text left.
    RecordingCanvas none;
    beyond->show_Array(none);
    EXPECT_EQ(none.only({"text"}).size(), 1u);
    // The make is compared with regard to case, and at each drawing: the same site object that
    // just showed totals now shows none.
    m().settings.ProgrammerManufactury = "pexo";
    RecordingCanvas other_make;
    s->show_Array(other_make);
    EXPECT_EQ(other_make.only({"text"}).size(), 1u);
}

// --- creation as the machine creates its objects --------------------------------------------

TEST_F(ProgrammerSiteTest, CreatedSitesTakeTheirRecords) {
    m().settings.last_area = 20;
    // Indexed by site number, not area: site 3 is area 19, which therefore gets four sockets while
    // its neighbours get one.
    m().settings.flash_sites[3] = VB_TRUE;
    m().PackageTable.set(54, 2);
    m().PackageTable.set(212, 5000);
    m().PackageTable.set(213, 6000);
    // Spacing is held in ten-thousandths and the place in thousandths. 1234 is 0.1234 and 21000 is
    // 21.0, so socket 4, three steps on, lies at x 21.3702 and y 9.5 - 0.15 = 9.35.
    m().PackageTable.set(346, 1234);   // site 3: X third
    m().PackageTable.set(347, -500);   // site 3: Y third
    m().PackageTable.set(112, 21000);  // site 3's place
    m().PackageTable.set(113, 9500);
    create_programmer_sites(m());
    // Sites exist up to last_area and not beyond. The sites are dereferenced below, so a missing
    // one has to end the test here.
    ASSERT_TRUE(m().sites[20]);
    EXPECT_FALSE(m().sites[21]);
    EXPECT_EQ(m().sites[17]->GetName(), "P1          ");
    EXPECT_EQ(m().sites[18]->GetName(), "S           ");
    EXPECT_EQ(m().sites[18]->GetFunction(), 1);
    ProgrammerSite& three = *m().sites[19];
    EXPECT_EQ(three.TotalDevice(), 4);
    EXPECT_EQ(m().sites[20]->TotalDevice(), 1);
    double x = 0, y = 0;
    three.get_coordinates(4, x, y);
    EXPECT_NEAR(x, 21.0 + 3 * 0.1234, 1e-9);
    EXPECT_NEAR(y, 9.5 - 3 * 0.05, 1e-9);
    EXPECT_EQ(site_of_area(m(), 19), &three);
    // Areas on either side of the programmer sites give a null pointer, so callers have to check
    // the result.
    EXPECT_EQ(site_of_area(m(), 16), nullptr);
    EXPECT_EQ(site_of_area(m(), 41), nullptr);
}

}  // namespace

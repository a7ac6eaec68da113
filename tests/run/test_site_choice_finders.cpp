/*
 * Checks how a run decides where the next chip comes from and where it goes: the programming site
 * to load or unload, the tray or tube to draw from or fill, and the area to finish next. Each test
 * starts with every socket disabled and the trays empty, then opens only the places its case
 * needs. The choosers and finders answer through reference parameters, with an area number and a
 * socket or place; site 1 is area 17, site 2 area 18 and so on. Cursors in the run state, travel
 * times and the test clock steer the choice, so tests set these before they ask.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TransferFixture.h"
#include "jobs/CStdJob.h"

namespace {

// The whole deck in hardware simulation; every socket starts disabled so that a test names the
// sites that take part.
class ChoiceTest : public TransferTest {
protected:
    void SetUp() override {
        deck_in_simulation();
        // Each site reports its own number of sockets, so a four-socket site such as site 2 is
        // disabled completely and no forgotten socket can join a choice.
        for (int s = 1; s <= areas::kProgrammers; ++s)
            for (int k = 1; k <= site(s).TotalDevice(); ++k) set_socket(s, k, DISABLED_9);
        for (int n = 1; n <= 4; ++n) tray(n).set_all_devices_same_status(EMPTY);
    }
    mod::Mrunning& r() { return m().Mrunning; }
    std::pair<int16_t, int16_t> load() {
        // Starting from -1 shows that the chooser writes its answer even when it finds nothing: a
        // result of (0, 0) cannot be a leftover of the start values.
        int16_t a = -1, s = -1;
        r().site_choice.choose_site_to_load(a, s);
        return {a, s};
    }
    std::pair<int16_t, int16_t> unload() {
        int16_t a = -1, s = -1;
        r().site_choice.choose_site_to_unload(a, s);
        return {a, s};
    }
};

using Pair = std::pair<int16_t, int16_t>;

TEST_F(ChoiceTest, TheLoadChoiceTakesTheCheapestSiteByMoreThanTenMilliseconds) {
    m().run.align_next_chip = VB_TRUE;  // counts the leg precisor -> site
    struct Case {
        const char* name;
        int32_t t17, t19, t20;
        int16_t chosen;
    } cases[] = {
        {"all zero: the first", 0, 0, 0, 17},
        {"exactly 10 ms cheaper: the first stays", 100, 90, 95, 17},
        {"11 ms cheaper wins", 100, 89, 95, 19},
        {"the margin counts against the best so far", 100, 89, 78, 20},
        {"cheaper by 10 than the best so far: no change", 100, 89, 79 + 10, 19},
    };
    set_socket(1, 1, EMPTY);
    set_socket(3, 1, EMPTY);
    set_socket(4, 1, EMPTY);
    // Sites are compared in ascending order against the best so far. With 100, 90 and 95 the gain
    // of 10 is not enough and 17 stays; 89 gains 11 and wins. With 100, 89 and 78 site 19 first
    // replaces 17, then 20 replaces 19 by another 11.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().core.set_travel_time(PRECISOR, 17, c.t17);
        m().core.set_travel_time(PRECISOR, 19, c.t19);
        m().core.set_travel_time(PRECISOR, 20, c.t20);
        EXPECT_EQ(load(), Pair(c.chosen, 1));
    }
}

TEST_F(ChoiceTest, TheUnloadChoiceCountsTheMoveFromTheGantryAndOnlyTheFirstThirteenSites) {
    m().run.gantry_area = -3;  // read as area 3
    // Site 2 gets its PASS chip in socket 4, the others in socket 1, so the socket in the answer
    // also shows that the chooser looks through all sockets of a site.
    for (int s = 1; s <= 14; ++s) set_socket(s, s == 2 ? 4 : 1, PASS);
    // Every site starts at the same cost, so only the times changed below can decide. Site 6 at
    // 900 beats 1000; later site 2 at 889 is met first and 900 is no cheaper than that. Site 14 at
    // 500 would win both times if it were counted.
    for (int a = PROGRAMMER_1; a <= PROGRAMMER_24; ++a) m().core.set_travel_time(3, a, 1000);
    m().core.set_travel_time(3, 30, 500);  // site 14 is far cheaper but beyond the 13th
    m().core.set_travel_time(3, 22, 900);
    EXPECT_EQ(unload(), Pair(22, 1));
    m().core.set_travel_time(3, 18, 889);
    EXPECT_EQ(unload(), Pair(18, 4)) << "the four-socket site gives its highest PASS socket";
}

TEST_F(ChoiceTest, ASiteInFillingIsLoadedFirstAndUnloadedOnly) {
    m().MProgInterface.site_in_filling = 2;
    set_socket(1, 1, EMPTY);  // another site that could take a chip
    set_socket(2, 1, EMPTY);
    set_socket(2, 2, EMPTY);
    set_socket(2, 3, NOT_TESTED);
    set_socket(2, 4, NOT_TESTED);
    // Sockets 1 and 2 are both free and the answer is 2: within a site the highest free socket is
    // taken.
    EXPECT_EQ(load(), Pair(18, 2));

    set_socket(2, 3, PROGRAMMING);
    EXPECT_EQ(load(), Pair(17, 1)) << "a programming socket sends the choice to the ordinary search";

    set_socket(5, 1, PASS);
    EXPECT_EQ(unload(), Pair(0, 0)) << "the site in filling replaces the choice and holds no PASS chip";
    // Socket 3 of this site is still programming, yet the PASS chip in socket 1 may be taken out.
    set_socket(2, 1, PASS);
    EXPECT_EQ(unload(), Pair(18, 1));
}

TEST_F(ChoiceTest, ASitesSocketCountComesFromTheSiteItself) {
    // The setting calls site 3 four-socket, the site has one socket.
    m().settings.flash_sites[3] = VB_TRUE;
    set_socket(3, 1, EMPTY);
    // Statuses are written straight to sockets the site does not have. A chooser that believed the
    // setting would load socket 4, the highest free one, and would count the PASS in socket 2.
    m().programmers.set_status(3, 4, EMPTY);
    EXPECT_EQ(load(), Pair(19, 1));
    m().programmers.set_status(3, 2, PASS);
    EXPECT_EQ(r().site_choice.count_pass_sockets(), 0);
}

TEST_F(ChoiceTest, NothingLoadsWhileJustMarkingOrWithoutAFreeSocket) {
    EXPECT_EQ(load(), Pair(0, 0));
    set_socket(1, 1, EMPTY);
    m().setup.just_marking = VB_TRUE;
    EXPECT_EQ(load(), Pair(0, 0));
}

TEST_F(ChoiceTest, ARetryIsTheFirstContactFailAndAFailEverythingElse) {
    int16_t a = 0, s = 0;
    EXPECT_EQ(r().site_choice.find_retry_socket(a, s), 0);
    EXPECT_EQ(r().site_choice.find_fail_socket(a, s), 0);
    EXPECT_EQ(Pair(a, s), Pair(0, 0)) << "untouched when nothing is found";

    set_socket(2, 3, FAIL_CONTINUITY);
    EXPECT_EQ(r().site_choice.find_fail_socket(a, s), 0);
    EXPECT_EQ(r().site_choice.find_retry_socket(a, s), 18);
    EXPECT_EQ(Pair(a, s), Pair(18, 3));

    // The put-back record now holds the same status as the socket, so the chip has had its second
    // seating: the same contact fail moves from the retry finder to the fail finder.
    m().core.set_socket_put_back(2, 3, FAIL_CONTINUITY);
    a = s = 0;
    EXPECT_EQ(r().site_choice.find_retry_socket(a, s), 0);
    EXPECT_EQ(r().site_choice.find_fail_socket(a, s), 18);
    EXPECT_EQ(Pair(a, s), Pair(18, 3));

    // A failed chip elsewhere is not seen while a site is in filling.
    set_socket(5, 1, FAIL);
    // Takes site 2 out of play, so that the failed chip of site 5 is the only one left to find.
    set_socket(2, 3, DISABLED_9);
    m().MProgInterface.site_in_filling = 2;
    EXPECT_EQ(r().site_choice.find_fail_socket(a, s), 0);
    m().MProgInterface.site_in_filling = 0;
    EXPECT_EQ(r().site_choice.find_fail_socket(a, s), 21);
    // This fail code counts as well, and site 1 comes before site 5, so the answer moves from 21
    // to 17.
    set_socket(1, 1, FAIL_255);
    EXPECT_EQ(r().site_choice.find_fail_socket(a, s), 17);
}

TEST_F(ChoiceTest, TheSerialNumberSiteNeitherLoadsNorCountsAsProgrammingButItsPassChipsCount) {
    m().PackageTable.set(rec::serial_number_site, 3);
    m().setup.cached_options.serial_site_valid = VB_TRUE;
    set_socket(3, 1, EMPTY);
    EXPECT_EQ(load(), Pair(0, 0));
    set_socket(3, 1, PROGRAMMING);
    EXPECT_EQ(r().site_choice.site_programming(), 0);
    set_socket(3, 1, NOT_TESTED);
    EXPECT_EQ(r().site_choice.site_waiting(), 0);
    // Site 6 is found with the same status that was ignored in site 3, so it is the serial number
    // site that is skipped, not the status.
    set_socket(6, 1, NOT_TESTED);
    EXPECT_EQ(r().site_choice.site_waiting(), 22);
    set_socket(3, 1, PASS);
    set_socket(2, 2, PASS);
    EXPECT_EQ(r().site_choice.count_pass_sockets(), 2);
    EXPECT_EQ(unload(), Pair(18, 2));
}

// ---- Finders -----------------------------------------------------------------------------

TEST_F(ChoiceTest, TheTrayFindersRotateFromTheirCursorAndSkipTraysOfTheWrongFunction) {
    m().settings.tray_count = 3;
    struct Case {
        const char* name;
        // The cursor is the tray used last. The finder starts there, goes down to tray 1 and then
        // wraps to the highest: from 2 with three trays the order is 2, 1, 3.
        int16_t cursor;
        std::vector<int> functions;  // trays 1..3
        std::vector<int> with_chips;
        int16_t tray;  // 0: nothing found
    } cases[] = {
        {"the cursor's tray first", 2, {0, 0, 0}, {1, 2, 3}, 2},
        {"then downward", 2, {0, 0, 0}, {1, 3}, 1},
        {"then wrapping to the highest", 2, {0, 0, 0}, {3}, 3},
        {"a cursor of 0 starts at the highest", 0, {0, 0, 0}, {1, 3}, 3},
        {"a cursor beyond the trays still reaches tray 1", 4, {0, 0, 0}, {1}, 1},
        {"a fail tray is skipped", 2, {0, 2, 0}, {2, 3}, 3},
        {"nothing anywhere", 1, {0, 0, 0}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Functions and contents are set anew for each case, because the trays keep what the case
        // before left on them.
        for (int n = 1; n <= 3; ++n) {
            tray(n).SetArrayFunction(static_cast<int16_t>(c.functions[static_cast<size_t>(n - 1)]));
            tray(n).set_all_devices_same_status(EMPTY);
        }
        for (int n : c.with_chips) tray(n).set_all_devices_same_status(NOT_TESTED);
        m().run.last_input_tray = c.cursor;
        int16_t area = 0, place = -1;
        r().finders.find_input_tray_chip(area, place);
        // A search that finds nothing reports place 0 and leaves the cursor alone, so the next
        // search starts from the same tray.
        if (c.tray == 0) {
            EXPECT_EQ(place, 0);
            EXPECT_EQ(m().run.last_input_tray, c.cursor);
        } else {
            EXPECT_EQ(area, c.tray);
            EXPECT_GT(place, 0);
            EXPECT_EQ(m().run.last_input_tray, c.tray);
        }
    }
}

TEST_F(ChoiceTest, TheOutputAndFailTrayFindersServeTheirOwnTrays) {
    m().settings.tray_count = 3;
    m().settings.UseTray4 = VB_FALSE;
    tray(1).SetArrayFunction(2);
    tray(2).SetArrayFunction(1);
    tray(3).SetArrayFunction(0);
    int16_t area = 0, place = 0;
    m().run.last_output_tray = 1;
    EXPECT_GT(r().finders.find_output_tray_place(area, place), 0);
    EXPECT_EQ(area, 3) << "the fail tray 1 is skipped, the search wraps to 3";
    EXPECT_EQ(m().run.last_output_tray, 3);

    // A fail cursor left at 4 from a four-tray machine.
    m().run.last_fail_tray = 4;
    EXPECT_GT(r().finders.find_fail_tray_place(area, place), 0);
    EXPECT_EQ(area, 1);
    EXPECT_EQ(m().run.last_fail_tray, 1);

    tray(1).set_all_devices_same_status(FAIL);
    // The start value of -1 shows that a full fail tray makes the finder write 0 into the place,
    // while the cursor stays on tray 1.
    place = -1;
    EXPECT_EQ(r().finders.find_fail_tray_place(area, place), 0);
    EXPECT_EQ(place, 0);
    EXPECT_EQ(m().run.last_fail_tray, 1);
}

TEST_F(ChoiceTest, TheTubeFindersAskTheTubesOfTheirFunctionInOrder) {
    for (int a = 13; a <= 16; ++a) {
        ASSERT_TRUE(tube(a).SetTubeFunction(1));
        tube(a).Enabled(VB_FALSE);
        tube(a).SetTubeCounts(10);
        tube(a).set_all_devices_same_status(EMPTY);
    }
    int16_t area = 0, lane = -1;
    EXPECT_EQ(r().finders.find_input_tube_chip(pic, area, lane), 0);
    EXPECT_EQ(lane, 0);
    EXPECT_EQ(area, 17) << "nothing found leaves the area at the loop's end";

    tube(15).SetTubeFunction(0);
    tube(15).Enabled(VB_TRUE);
    EXPECT_EQ(r().finders.find_input_tube_chip(pic, area, lane), 1);
    EXPECT_EQ(area, 15);

    // Tubes 14 and 16 both take PASS chips now, 13 is disabled and 15 is an input tube. The lowest
    // enabled one is used first, and 16 only once 14 is disabled.
    tube(14).SetTubeFunction(1);
    tube(14).Enabled(VB_TRUE);
    tube(16).SetTubeFunction(1);
    tube(16).Enabled(VB_TRUE);
    EXPECT_EQ(r().finders.find_pass_tube_place(pic, area, lane), 1);
    EXPECT_EQ(area, 14);
    tube(14).Enabled(VB_FALSE);
    EXPECT_EQ(r().finders.find_pass_tube_place(pic, area, lane), 1);
    EXPECT_EQ(area, 16);
}

TEST_F(ChoiceTest, AFailTubeHeldByItsLaneSpacingWaitsAndIsNotFull) {
    ASSERT_TRUE(tube(13).SetTubeFunction(2));
    tube(13).Enabled(VB_TRUE);
    tube(13).SetTubeCounts(10);
    int16_t area = 0, lane = 0;
    EXPECT_EQ(r().finders.find_fail_tube_place(pic, area, lane, 3), 1);
    EXPECT_EQ(r().finders.fail_tube_place_pending(), VB_TRUE) << "the lane was just drawn";
    EXPECT_EQ(r().finders.find_fail_tube_place(pic, area, lane, 3), 0);
    // A found lane is held for a while after it was drawn. The pending flag tells this wait from a
    // full tube: both make the finder return 0, but only the full tube needs the operator.
    clock.advance(1001);
    EXPECT_EQ(r().finders.fail_tube_place_pending(), VB_FALSE);
    EXPECT_EQ(r().finders.find_fail_tube_place(pic, area, lane, 3), 1);

    // Full lanes: no wait, the tube is full.
    for (int i = 0; i < 10; ++i) {
        tube(13).tube_counts_inc(1);
        tube(13).tube_counts_inc(2);
    }
    EXPECT_EQ(r().finders.find_fail_tube_place(pic, area, lane, 3), 0);
    EXPECT_EQ(r().finders.fail_tube_place_pending(), VB_FALSE);
}

TEST_F(ChoiceTest, TheNextAreaToFinishPrefersTheStationsThenTheLongestProgrammingSite) {
    EXPECT_EQ(r().finders.next_area_to_finish(), 0);
    site(3).StartNow();
    clock.advance(500);
    site(7).StartNow();
    clock.advance(100);
    // Site 3 has been running for 600 ms and site 7 for 100 ms, so the longer one is named
    // although neither has finished.
    EXPECT_EQ(r().finders.next_area_to_finish(), 19);

    m().shuttle_cups_area->Setstatus(2, PASS);
    EXPECT_EQ(r().finders.next_area_to_finish(), 9);
    m().CStdJob->set_UseTapeout(VB_TRUE);
    EXPECT_EQ(r().finders.next_area_to_finish(), 19) << "the tape output unit takes the marker's chips";

    m().label_area->Setstatus(1, PASS);
    EXPECT_EQ(r().finders.next_area_to_finish(), 12);
}

}  // namespace

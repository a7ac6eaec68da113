/*
 * Checks the answers that Mrunning and its config member work out from settings and package
 * records: serial site, marker kind, stations in use, input and output mode, tube feeders and
 * direct moves between areas. Each test writes the inputs straight into the fixture's machine and
 * then asks the questions, mostly from a table with one combination per row. The rows of a table
 * share one machine, so a row has to set the inputs its answers depend on or it inherits those of
 * the row before.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "core/PackageRecords.h"
#include "stations/CStandAlloneSystem.h"

namespace {

// EXPECT_EQ compares with these exact values, so an answer that is merely nonzero does not pass as
// true.
constexpr vbool T = VB_TRUE;
constexpr vbool F = VB_FALSE;

class ConfigurationQuestionsTest : public MachineTest {
protected:
    mod::Mrunning& r() { return m().Mrunning; }
    // Sites start at area 17, so n sites end at area 16 + n: 8 sites give 24, and 0 sites give 16,
    // which leaves no site area.
    void sites(int n) { m().settings.last_area = static_cast<int16_t>(16 + n); }
};

// A record value counts from 1 up to the number of sites, and its area is 16 plus the value: with
// 8 sites, 8 gives area 24 and 9 is refused. A refused value must yield area 0 as well as a false
// answer.
TEST_F(ConfigurationQuestionsTest, SerialNumberSiteMustBeAConfiguredSite) {
    struct Case {
        // Held in 32 bits so that a row can exceed the int16_t range of an area, as 70000 does.
        int32_t record54;
        int sites;
        vbool valid;
        int16_t area;
    } cases[] = {
        {0, 8, F, 0},    {1, 8, T, 17},  {8, 8, T, 24}, {9, 8, F, 0},      {-1, 8, F, 0},
        {24, 24, T, 40}, {25, 24, F, 0}, {1, 0, F, 0},  {70000, 24, F, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "record 54 = " << c.record54 << ", " << c.sites << " sites");
        m().PackageTable.set(rec::serial_number_site, c.record54);
        sites(c.sites);
        EXPECT_EQ(r().serial_site_valid(), c.valid);
        EXPECT_EQ(r().config.serial_site_area(), c.area);
    }
}

// Codes 4 to 7 are lasers, 0 to 3 and 8 are label systems, 99 is neither, and a marker system is
// present when either answer is true. The shuttle follows its own rule: codes 0, 3 and 99 bring
// none, but an installed tape output unit adds it to them.
TEST_F(ConfigurationQuestionsTest, MarkerSystemDecidesMarkerKindAndShuttle) {
    struct Case {
        const char* name;
        int32_t code;
        vbool tape_output;
        vbool laser, label, any, shuttle;
    } cases[] = {
        {"M&R", 0, F, F, T, T, F},
        {"M&R+TAPE", 1, F, F, T, T, T},
        {"BRADY_APOLLO", 2, F, F, T, T, T},
        {"ETMA", 3, F, F, T, T, F},
        {"LASERMARK", 4, F, T, F, T, T},
        {"SYNRAD", 5, F, T, F, T, T},
        {"ROFIN_SINAR", 6, F, T, F, T, T},
        {"SYNRAD_DIGITAL", 7, F, T, F, T, T},
        {"PRO_AUTOMATION", 8, F, F, T, T, T},
        {"any other text", 99, F, F, F, F, F},
        // The tape output unit needs the shuttle whatever marks the chips.
        {"M&R with tape output", 0, T, F, T, T, T},
        {"ETMA with tape output", 3, T, F, T, T, T},
        {"no marker with tape output", 99, T, F, F, F, T},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().settings.marker_system_code = c.code;
        m().settings.TapeOutputInstalled = c.tape_output;
        EXPECT_EQ(r().is_laser_marker(), c.laser);
        EXPECT_EQ(r().is_label_system(), c.label);
        EXPECT_EQ(r().has_marker_system(), c.any);
        EXPECT_EQ(r().has_shuttle(), c.shuttle);
    }
}

// Marking is on when record 69 is exactly 1, and laser, ink marker and labelling each need that
// plus their own equipment. The shuttle has a second way on: with marking off it still runs if it
// is fitted and the tape output unit is used for the lot.
TEST_F(ConfigurationQuestionsTest, MarkingSwitchCombinesWithTheFittedStations) {
    struct Case {
        const char* name;
        int32_t code;
        int32_t record69;
        vbool ink, tape_installed;
        int unit;  // -1 no tape output unit object, else its UnitUsed (0 or -1)
        vbool marking, laser_on, ink_on, shuttle_on, labelling_on;
    } cases[] = {
        {"laser, marking on", 4, 1, F, F, 0, T, T, F, T, F},
        {"laser, marking off", 4, 0, F, F, 0, F, F, F, F, F},
        {"laser, record 69 = 2 is not on", 4, 2, F, F, 0, F, F, F, F, F},
        {"laser, record 69 = -1 is not on", 4, -1, F, F, 0, F, F, F, F, F},
        {"shuttle labeller, marking on", 2, 1, F, F, 0, T, F, F, T, T},
        {"ink marker, marking on", 0, 1, T, F, 0, T, F, T, F, T},
        {"ink marker installed, marking off", 0, 0, T, F, 0, F, F, F, F, F},
        {"ETMA labeller, no shuttle", 3, 1, F, F, 0, T, F, F, F, T},
        {"tape output used for the lot, marking off", 99, 0, F, T, -1, F, F, F, T, F},
        {"tape output installed but not used for the lot", 99, 0, F, T, 0, F, F, F, F, F},
        {"tape output used but no shuttle fitted", 0, 0, F, F, -1, F, F, F, F, F},
        {"no tape output unit object", 5, 0, F, T, -2, F, F, F, F, F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m().settings.marker_system_code = c.code;
        m().settings.InkMarkerInstalled = c.ink;
        m().settings.TapeOutputInstalled = c.tape_installed;
        m().PackageTable.set(rec::marking_on, c.record69);
        // The unit of the row before has to go first; the last row would otherwise still find the
        // one its predecessor marked as used.
        m().tape_output_unit.reset();
        // A unit of -2 leaves the pointer empty, so the shuttle question must be answered without
        // an object to ask. With 0 or -1 a unit is built and the value becomes its UnitUsed.
        if (c.unit != -2) {
            m().tape_output_unit = std::make_unique<CStandAlloneSystem>(m());
            m().tape_output_unit->UnitUsed = static_cast<vbool>(c.unit);
        }
        EXPECT_EQ(r().marking_enabled(), c.marking);
        EXPECT_EQ(r().laser_marking_on(), c.laser_on);
        EXPECT_EQ(r().ink_marker_on(), c.ink_on);
        EXPECT_EQ(r().shuttle_on(), c.shuttle_on);
        EXPECT_EQ(r().labelling_on(), c.labelling_on);
    }
}

// With a tape advance, modes 0 to 5 each set one of the six direction answers, and the last three
// answers follow from the two ends of that direction: mode 4, tubes to trays, uses tubes and trays
// but no tape input. Modes 6 and -1 are out of range and answer false throughout.
TEST_F(ConfigurationQuestionsTest, IoModeAndTapeAdvance) {
    // Answers in the order: trays->trays, tubes->tubes, tape->trays, tape->tubes, tubes->trays,
    // trays->tubes, tape input used, tubes used, trays used.
    using A = std::vector<vbool>;
    struct Case {
        int32_t record101;
        vbool tape_advance;
        A answers;
    } cases[] = {
        {0, T, {T, F, F, F, F, F, F, F, T}},
        {1, T, {F, T, F, F, F, F, F, T, F}},
        {2, T, {F, F, T, F, F, F, T, F, T}},
        {3, T, {F, F, F, T, F, F, T, T, F}},
        {4, T, {F, F, F, F, T, F, F, T, T}},
        {5, T, {F, F, F, F, F, T, F, T, T}},
        // Without a tape advance a tape mode runs nothing, but still names trays or tubes.
        {2, F, {F, F, F, F, F, F, F, F, T}},
        {3, F, {F, F, F, F, F, F, F, T, F}},
        {0, F, {T, F, F, F, F, F, F, F, T}},
        {6, T, {F, F, F, F, F, F, F, F, F}},
        {-1, T, {F, F, F, F, F, F, F, F, F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "record 101 = " << c.record101 << ", tape advance " << c.tape_advance);
        m().PackageTable.set(rec::io_mode, c.record101);
        m().settings.TapeAdvanceInstalled = c.tape_advance;
        EXPECT_EQ(r().has_tape_advance(), c.tape_advance);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((A{r().config.mode_trays_to_trays(), r().mode_tubes_to_tubes(), r().config.mode_tape_to_trays(),
                     r().config.mode_tape_to_tubes(), r().mode_tubes_to_trays(), r().config.mode_trays_to_tubes(),
                     r().tape_input_used(), r().tubes_used(), r().trays_used()}),
                  c.answers);
    }
}

// Mode 4 is the telling row: it takes its input from tubes, so an answer built on tubes_used would
// be true where false is expected.
TEST_F(ConfigurationQuestionsTest, OutputsAreTheIoModesOutputsNotWhateverIsUsed) {
    // Modes 4 and 5 use both trays and tubes; only their output decides where a failed chip goes.
    const struct {
        int32_t record101;
        vbool tubes;
    } cases[] = {{0, F}, {1, T}, {2, F}, {3, T}, {4, F}, {5, T}, {6, F}, {-1, F}};
    for (const auto& c : cases) {
        m().PackageTable.set(rec::io_mode, c.record101);
        EXPECT_EQ(r().config.output_tubes(), c.tubes) << "record 101 = " << c.record101;
    }
}

TEST_F(ConfigurationQuestionsTest, AnyTubeFeederUnlessAllFourAreDisabled) {
    struct Case {
        vbool off1, off2, off3, off4, any;
    } cases[] = {
        {T, T, T, T, F}, {F, T, T, T, T}, {T, T, T, F, T}, {F, F, F, F, T}, {T, F, T, F, T},
    };
    for (const auto& c : cases) {
        // The feeders are numbered 1 to 4, so element 0 is filler. It stays at "not disabled", and
        // the row with all four disabled thereby also proves that element 0 is not counted as a
        // feeder.
        m().settings.TubeFeederDisabled = {F, c.off1, c.off2, c.off3, c.off4};
        EXPECT_EQ(r().any_tube_feeder(), c.any) << c.off1 << c.off2 << c.off3 << c.off4;
    }
}

// Trays 1 and 2 form one group, tray 3 and the sites the other. A move between the groups is not
// direct in either direction; a move within a group is, such as 17 to 24 or 1 to 2, and so are the
// listed moves that touch other areas such as 7 or 13.
TEST_F(ConfigurationQuestionsTest, VariantBParksBetweenSitesOrTray3AndTrays1Or2) {
    sites(8);  // areas 17..24
    m().settings.Orvel_MODE = 'B';
    struct Case {
        int16_t a, b;
        vbool direct;
    } cases[] = {
        {17, 1, F},
        {1, 17, F},
        {24, 2, F},
        {2, 24, F},
        {3, 1, F},
        {3, 2, F},
        {1, 3, F},
        {2, 3, F},
        {17, 3, T},
        {3, 17, T},
        {17, 24, T},
        {1, 2, T},
        {1, 1, T},
        {3, 3, T},
        {7, 1, T},
        {9, 2, T},
        {13, 1, T},
        {17, 13, T},
        {12, 3, T},
        {0, 1, T},
        {4, 1, T},
        // Area 25 is no site with 8 sites configured.
        {25, 1, T},
        {1, 25, T},
    };
    for (const auto& c : cases) EXPECT_EQ(r().config.direct_move_allowed(c.a, c.b), c.direct) << c.a << " -> " << c.b;

    // Any variant but "A" keeps the rule.
    m().settings.Orvel_MODE = ' ';
    EXPECT_EQ(r().config.direct_move_allowed(17, 1), F);
}

TEST_F(ConfigurationQuestionsTest, VariantAMovesDirectlyEverywhere) {
    sites(24);
    m().settings.Orvel_MODE = 'A';
    // The loops take every ordered pair, including an area to itself, so the pairs refused above
    // are covered too. ASSERT ends the test at the first refused pair instead of printing a
    // message for each one.
    for (int16_t a = 0; a <= areas::kLastArea; ++a)
        for (int16_t b = 0; b <= areas::kLastArea; ++b)
            ASSERT_EQ(r().config.direct_move_allowed(a, b), T) << a << " -> " << b;
}

}  // namespace

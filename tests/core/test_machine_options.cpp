/*
 * Runs hand-made settings and package tables through the functions that decide which stations a
 * machine has and which package choices it can carry out. The marker code comes first, then the
 * input/output mode against the tape advance, then the serial-number site against the last area.
 * No machine or file is involved, so each answer depends only on the values set in its row.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/MachineOptions.h"

namespace {

// The stations each marker system brings, with and without the tape output.
TEST(MachineOptions, TheMarkerSystemDecidesLaserLabelAndShuttle) {
    struct Case {
        MarkerSystem system;
        bool laser, label, shuttle;
    } cases[] = {
        {MarkerSystem::MR, false, true, false},           {MarkerSystem::MR_Tape, false, true, true},
        {MarkerSystem::BradyApollo, false, true, true},   {MarkerSystem::Etma, false, true, false},
        {MarkerSystem::Lasermark, true, false, true},     {MarkerSystem::RofinSinar, true, false, true},
        {MarkerSystem::ProAutomation, false, true, true}, {MarkerSystem::None, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.system));
        Settings s;
        s.marker_system_code = static_cast<int32_t>(c.system);
        EXPECT_EQ(is_laser_marker(s), vb(c.laser));
        EXPECT_EQ(is_label_system(s), vb(c.label));
        EXPECT_EQ(has_shuttle(s), vb(c.shuttle));
        // The tape output is added last to the same settings: it brings a shuttle even to MR, Etma
        // and None, which have none of their own.
        s.TapeOutputInstalled = VB_TRUE;
        EXPECT_EQ(has_shuttle(s), VB_TRUE);
    }
}

// A mode with a tape input is in force only with the tape advance; a value outside the table is
// no mode at all.
TEST(MachineOptions, AnIoModeIsInForceOnlyWithWhatItNeeds) {
    // The package holds value, while the caller inquires about asked; the two must match. Value 2
    // is TapeToTrays and still uses trays without the tape advance, because io_mode_uses gets no
    // settings.
    struct Case {
        int32_t value;
        IoMode asked;
        bool tape_advance, in_force, tubes, trays;
    } cases[] = {
        {0, IoMode::TraysToTrays, false, true, false, true}, {2, IoMode::TapeToTrays, false, false, false, true},
        {2, IoMode::TapeToTrays, true, true, false, true},   {4, IoMode::TubesToTrays, false, true, true, true},
        {1, IoMode::TraysToTrays, true, false, true, false}, {7, IoMode::TraysToTrays, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.tape_advance ? " with tape advance" : ""));
        PackageTable p;
        p.set(rec::io_mode, c.value);
        Settings s;
        s.TapeAdvanceInstalled = vb(c.tape_advance);
        EXPECT_EQ(io_mode_in_force(p, s, c.asked), vb(c.in_force));
        EXPECT_EQ(io_mode_uses(p, IoPlace::Tubes), vb(c.tubes));
        EXPECT_EQ(io_mode_uses(p, IoPlace::Trays), vb(c.trays));
    }
}

// The serial-number site counts only when the machine has that programmer.
TEST(MachineOptions, TheSerialSiteMustBeOneOfTheMachinesProgrammers) {
    Settings s;
    // Programmer areas begin at 17, so a last area of 20 gives four: site 1 is area 17, site 4 is
    // area 20, and site 5 would be 21, past the end.
    s.last_area = 16 + 4;
    PackageTable p;
    for (const auto& [site, area] : {std::pair{0, 0}, {1, 17}, {4, 20}, {5, 0}, {-1, 0}}) {
        SCOPED_TRACE(site);
        p.set(rec::serial_number_site, site);
        EXPECT_EQ(serial_site_valid(p, s), vb(area != 0));
        EXPECT_EQ(serial_site_area(p, s), area);
    }
}

}  // namespace

/*
 * Builds the trays, tubes, single places and simulated programmers that tests work on, using the
 * machine's own creation steps.
 */
#include "DeckBuilder.h"

#include <memory>

#include "core/PackageRecords.h"
#include "programmers/CProgrammer.h"

void create_work_areas(Machine& m) {
    m.machine_objects.create_trays();
    m.machine_objects.create_tubes();
    m.machine_objects.create_single_places();
}

void create_programmer_sites(Machine& m) { m.machine_objects.create_programmer_sites(); }

void set_deck_layout(Machine& m) {
    auto& t = m.PackageTable;
    t.set(rec::tray_rows, 2);
    t.set(rec::tray_columns, 3);
    // Pitches are in thousandths of an inch, so 5000 is 5 inches.
    t.set(rec::tray_pitch_x, 5000);
    t.set(rec::tray_pitch_y, 5000);
    t.set(rec::tube_lanes, 2);
    t.set(rec::tube_lane_pitch, 5000);
}

void create_deck(Machine& m, int16_t max_sockets) {
    // The derived values come first, so a layout has to be in PackageTable before create_deck is
    // called.
    m.Mglobals.update_package_globals();
    create_work_areas(m);
    create_programmer_sites(m);
    m.core.programmer_simulation = VB_TRUE;
    m.CProgrammer = std::make_unique<CProgrammer>(m);
    m.CProgrammer->SetMaxSockets(max_sockets);
}

#pragma once
#include <cstdint>

#include <string>
#include <vector>

#include "run/ChipAccounting.h"
#include "run/ChipTransfer.h"
#include "run/Dispatcher.h"
#include "run/DoorAndClamps.h"
#include "run/Finders.h"
#include "run/LotStart.h"
#include "run/Planners.h"
#include "run/RunCommands.h"
#include "run/RunPart.h"
#include "run/SiteChoice.h"
#include "run/StationCycles.h"
#include "run/SupplyChecks.h"

class Canvas;
struct MachineRun;

namespace mod {

// The run sequencer: the owner of its parts, each in its own header and each constructed with
// the siblings it uses, so a part's constructor shows what it depends on. A caller reaches a
// routine on the part that holds it (m.Mrunning.planners.plan_tray_to_site(...)); the routines
// below are the few that the windows and the other subsystems call on the sequencer itself.
class Mrunning {
public:
    explicit Mrunning(MachineRun& m)
        : door_and_clamps(m),
          site_choice(m),
          finders(m, site_choice),
          chip_accounting(m, finders),
          station_cycles(m, door_and_clamps),
          chip_transfer(m, door_and_clamps, finders, station_cycles),
          supply_checks(m, door_and_clamps, chip_accounting, site_choice, station_cycles, chip_transfer),
          planners(m, site_choice, chip_accounting, finders),
          lot_start(m, door_and_clamps),
          run_commands(m, chip_transfer, supply_checks, door_and_clamps, finders),
          dispatcher(m, {lot_start, chip_transfer, supply_checks, planners}, station_cycles, site_choice),
          station(station_cycles.station),
          config(m),
          m(m) {}
    Mrunning(const Mrunning&) = delete;
    Mrunning& operator=(const Mrunning&) = delete;

    // Lets the message window and the close-door dialog run the two cycles on the run
    // window's picture (or on none), and installs the machine's run hooks for the floors below.
    void register_hooks();
    // The gantry asks for the chip of a shuttle cup.
    void call_shuttle_cup(int16_t which_device);

    // The parts, in the order of their dependencies: each uses only parts above it.
    DoorAndClamps door_and_clamps;
    SiteChoice site_choice;
    Finders finders;
    ChipAccounting chip_accounting;
    StationCycles station_cycles;
    ChipTransfer chip_transfer;
    SupplyChecks supply_checks;
    Planners planners;
    LotStart lot_start;
    RunCommands run_commands;
    Dispatcher dispatcher;

    // The station cycles' values.
    StationCycleState& station;
    // The configuration questions.
    const RunPart config;

    // ---- The routines by the names that the windows and the other subsystems call ----------

    // Configuration questions.
    vbool serial_site_valid() const { return config.serial_site_valid(); }
    vbool is_laser_marker() const { return config.is_laser_marker(); }
    vbool is_label_system() const { return config.is_label_system(); }
    vbool has_marker_system() const { return config.has_marker_system(); }
    vbool has_shuttle() const { return config.has_shuttle(); }
    vbool any_tube_feeder() const { return config.any_tube_feeder(); }
    vbool has_tape_advance() const { return config.has_tape_advance(); }
    vbool marking_enabled() const { return config.marking_enabled(); }
    vbool laser_marking_on() const { return config.laser_marking_on(); }
    vbool ink_marker_on() const { return config.ink_marker_on(); }
    vbool shuttle_on() const { return config.shuttle_on(); }
    vbool labelling_on() const { return config.labelling_on(); }
    vbool mode_tubes_to_tubes() const { return config.mode_tubes_to_tubes(); }
    vbool mode_tubes_to_trays() const { return config.mode_tubes_to_trays(); }
    vbool tape_input_used() const { return config.tape_input_used(); }
    vbool tubes_used() const { return config.tubes_used(); }
    vbool trays_used() const { return config.trays_used(); }

    // The dispatcher.
    int16_t run_step(Canvas& picture) { return dispatcher.run_step(picture); }

    // The supply checks.
    vbool exchange_trays_automatically(Canvas& picture) { return supply_checks.exchange_trays_automatically(picture); }

    // The chip transfer.
    void park_gantry(Canvas& picture, vbool rehome_z) { chip_transfer.park_gantry(picture, rehome_z); }

    // The station cycles.
    int16_t marker_shuttle_cycle(Canvas& picture) { return station_cycles.marker_shuttle_cycle(picture); }
    int16_t labeler_cycle(Canvas& picture) { return station_cycles.labeler_cycle(picture); }

    // The door interlock, the tray clamps and the deck's picture.
    vbool door_interlock() { return door_and_clamps.door_interlock(); }
    void release_trays_for_operator() { door_and_clamps.release_trays_for_operator(); }
    void clamp_trays_for_run() { door_and_clamps.clamp_trays_for_run(); }
    // Every place of the deck drawn, as the devices' deck serves it (m.deck).
    void show_all_areas(Canvas& picture);

    // The run window's commands.
    int16_t empty_all_programmers(Canvas& picture) { return run_commands.empty_all_programmers(picture); }
    int16_t run_state_lines(std::vector<std::string>& lines) const { return run_commands.run_state_lines(lines); }

private:
    MachineRun& m;
};

}  // namespace mod

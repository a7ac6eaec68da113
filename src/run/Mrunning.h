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
// the siblings it uses, so a part's constructor shows what it depends on. Other subsystems call
// its routines by name (m.Mrunning.run_step(...)); the routines below forward to the part that
// holds them.
class Mrunning {
public:
    explicit Mrunning(MachineRun& m)
        : door_and_clamps(m),
          site_choice(m),
          finders(m, site_choice),
          chip_accounting(m, finders),
          station_cycles(m, door_and_clamps),
          chip_transfer(m, door_and_clamps, finders),
          supply_checks(m, door_and_clamps, chip_accounting, site_choice, station_cycles, chip_transfer),
          planners(m, site_choice, chip_accounting, finders),
          lot_start(m, door_and_clamps),
          run_commands(m, chip_transfer, supply_checks, door_and_clamps, finders),
          dispatcher(m, {lot_start, chip_transfer, supply_checks, planners}, station_cycles, site_choice),
          station(station_cycles.station),
          m(m),
          config_(m) {}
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

    // ---- The routines by the names that the windows and the other subsystems call ----------

    // Configuration questions.
    vbool serial_site_valid() const { return config_.serial_site_valid(); }
    int16_t serial_site_area() const { return config_.serial_site_area(); }
    vbool is_laser_marker() const { return config_.is_laser_marker(); }
    vbool is_label_system() const { return config_.is_label_system(); }
    vbool has_marker_system() const { return config_.has_marker_system(); }
    vbool has_shuttle() const { return config_.has_shuttle(); }
    vbool any_tube_feeder() const { return config_.any_tube_feeder(); }
    vbool has_tape_advance() const { return config_.has_tape_advance(); }
    vbool marking_enabled() const { return config_.marking_enabled(); }
    vbool laser_marking_on() const { return config_.laser_marking_on(); }
    vbool ink_marker_on() const { return config_.ink_marker_on(); }
    vbool shuttle_on() const { return config_.shuttle_on(); }
    vbool labelling_on() const { return config_.labelling_on(); }
    vbool mode_trays_to_trays() const { return config_.mode_trays_to_trays(); }
    vbool mode_tubes_to_tubes() const { return config_.mode_tubes_to_tubes(); }
    vbool mode_tape_to_trays() const { return config_.mode_tape_to_trays(); }
    vbool mode_tape_to_tubes() const { return config_.mode_tape_to_tubes(); }
    vbool mode_tubes_to_trays() const { return config_.mode_tubes_to_trays(); }
    vbool mode_trays_to_tubes() const { return config_.mode_trays_to_tubes(); }
    vbool tape_input_used() const { return config_.tape_input_used(); }
    vbool tubes_used() const { return config_.tubes_used(); }
    vbool trays_used() const { return config_.trays_used(); }
    vbool output_tubes() const { return config_.output_tubes(); }
    vbool direct_move_allowed(int16_t area_a, int16_t area_b) const {
        return config_.direct_move_allowed(area_a, area_b);
    }

    // The dispatcher and the lot start.
    int16_t run_step(Canvas& picture) { return dispatcher.run_step(picture); }
    int16_t start_run(Canvas& picture) { return lot_start.start_run(picture); }
    int16_t lot_start_trays(Canvas& picture) { return lot_start.lot_start_trays(picture); }

    // The supply checks.
    int16_t check_supplies(Canvas& picture) { return supply_checks.check_supplies(picture); }
    vbool ask_new_input_trays(Canvas& picture) { return supply_checks.ask_new_input_trays(picture); }
    vbool exchange_trays_automatically(Canvas& picture) { return supply_checks.exchange_trays_automatically(picture); }
    void all_vibrators(bool on) { supply_checks.all_vibrators(on); }

    // The planners.
    int16_t plan_tape_to_site(Canvas& picture) { return planners.plan_tape_to_site(picture); }
    int16_t plan_tube_to_site(Canvas& picture) { return planners.plan_tube_to_site(picture); }
    int16_t plan_tape_to_labeler(Canvas& picture) { return planners.plan_tape_to_labeler(picture); }
    int16_t plan_tube_to_marker(Canvas& picture) { return planners.plan_tube_to_marker(picture); }
    int16_t plan_tape_to_marker(Canvas& picture) { return planners.plan_tape_to_marker(picture); }
    int16_t plan_tape_to_output_tray(Canvas& picture) { return planners.plan_tape_to_output_tray(picture); }
    int16_t plan_tray_to_site(Canvas& picture) { return planners.plan_tray_to_site(picture); }
    int16_t plan_marker_to_output_tray(Canvas& picture) { return planners.plan_marker_to_output_tray(picture); }
    int16_t plan_site_to_output_tray(Canvas& picture) { return planners.plan_site_to_output_tray(picture); }
    int16_t plan_site_to_pass_tube(Canvas& picture) { return planners.plan_site_to_pass_tube(picture); }
    int16_t plan_fail_to_tray(Canvas& picture) { return planners.plan_fail_to_tray(picture); }
    int16_t plan_fail_to_tube(Canvas& picture) { return planners.plan_fail_to_tube(picture); }
    int16_t plan_serial_fail_to_tray(Canvas& picture) { return planners.plan_serial_fail_to_tray(picture); }
    int16_t plan_idle_wait(Canvas& picture) { return planners.plan_idle_wait(picture); }

    // The finders and the site choice.
    int16_t find_input_tray_chip(int16_t& area, int16_t& place) { return finders.find_input_tray_chip(area, place); }
    int16_t find_output_tray_place(int16_t& area, int16_t& place) {
        return finders.find_output_tray_place(area, place);
    }
    int16_t find_fail_tray_place(int16_t& area, int16_t& place) { return finders.find_fail_tray_place(area, place); }
    int16_t find_input_tube_chip(Canvas& picture, int16_t& area, int16_t& place) {
        return finders.find_input_tube_chip(picture, area, place);
    }
    int16_t find_pass_tube_place(Canvas& picture, int16_t& area, int16_t& place) {
        return finders.find_pass_tube_place(picture, area, place);
    }
    int16_t find_fail_tube_place(Canvas& picture, int16_t& area, int16_t& place, int16_t fail_code) {
        return finders.find_fail_tube_place(picture, area, place, fail_code);
    }
    int16_t next_area_to_finish() const { return finders.next_area_to_finish(); }
    int16_t choose_site_to_load(int16_t& area, int16_t& socket) {
        return site_choice.choose_site_to_load(area, socket);
    }
    int16_t choose_site_to_unload(int16_t& area, int16_t& socket) {
        return site_choice.choose_site_to_unload(area, socket);
    }
    int16_t find_fail_socket(int16_t& area, int16_t& socket) { return site_choice.find_fail_socket(area, socket); }
    int16_t find_retry_socket(int16_t& area, int16_t& socket) { return site_choice.find_retry_socket(area, socket); }
    int16_t site_programming() const { return site_choice.site_programming(); }
    int16_t site_waiting() const { return site_choice.site_waiting(); }
    int16_t count_pass_sockets() const { return site_choice.count_pass_sockets(); }

    // The chip transfer and the chip accounting.
    int16_t chip_transfer_cycle(Canvas& picture, int16_t from_area, int16_t from_pos, int16_t goto_area,
                                int16_t goto_pos, int16_t fail_area, int16_t fail_pos, int16_t cup) {
        return chip_transfer.chip_transfer_cycle(picture, from_area, from_pos, goto_area, goto_pos, fail_area, fail_pos,
                                                 cup);
    }
    int16_t run_move(Canvas& picture) { return chip_transfer.run_move(picture); }
    bool chip_in_hand() const { return chip_transfer.chip_in_hand(); }
    int16_t run_preposition(Canvas& picture) { return chip_transfer.run_preposition(picture); }
    void park_gantry(Canvas& picture, vbool rehome_z) { chip_transfer.park_gantry(picture, rehome_z); }
    int32_t count_chips_in_process() { return chip_accounting.count_chips_in_process(); }

    // The station cycles.
    int16_t marker_shuttle_cycle(Canvas& picture) { return station_cycles.marker_shuttle_cycle(picture); }
    int16_t labeler_cycle(Canvas& picture) { return station_cycles.labeler_cycle(picture); }
    int16_t label_apply_cycle() { return station_cycles.label_apply_cycle(); }
    void station_timeout_alarm(int16_t text, int16_t second_text, int16_t retry, int16_t& no_target,
                               int16_t& yes_target) {
        station_cycles.station_timeout_alarm(text, second_text, retry, no_target, yes_target);
    }
    Variant tape_feed_cycle(Canvas& picture);

    // The door interlock, the tray clamps and the deck's places.
    vbool door_interlock() { return door_and_clamps.door_interlock(); }
    void release_trays_for_operator() { door_and_clamps.release_trays_for_operator(); }
    void clamp_trays_for_run() { door_and_clamps.clamp_trays_for_run(); }
    // The places of the deck by area number, as the devices' deck serves them (m.deck).
    void show_all_areas(Canvas& picture);
    void show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status);
    int16_t get_area_status(int16_t area, int16_t position) const;

    // The run window's commands.
    int16_t empty_all_programmers(Canvas& picture) { return run_commands.empty_all_programmers(picture); }
    int16_t run_state_lines(std::vector<std::string>& lines) const { return run_commands.run_state_lines(lines); }

private:
    MachineRun& m;
    const RunPart config_;
};

}  // namespace mod

#pragma once
#include <cstdint>

#include "core/Types.h"
#include "core/Variant.h"
#include "run/StationCycles.h"

class Canvas;

class Canvas;
class Machine;

namespace mod {

// Run sequencer routines that other subsystems call.
class Mrunning {
public:
    explicit Mrunning(Machine& m) : m(m) {}

    // Stops every moving unit while a door is open, shows the close-door dialog and resumes the
    // units once it is closed; true only when called while such a door stop is in progress.
    vbool door_interlock();
    // True from the moment an open door has been seen until the units have been resumed.
    vbool door_interlock_busy = VB_FALSE;

    // Tray clamps of the run: opened whenever the operator may take a tray out.
    void release_trays_for_operator();
    void clamp_trays_for_run();

    // One step of the tape feeder (state run.tape_feed_state): once the gantry has taken the
    // chip out of the tape pocket, or failed to, it advances the tape by one pocket and marks
    // the new chip ready. True when a feed has just been completed, false when the operator
    // said no more chips are needed, empty otherwise. It never waits itself.
    Variant tape_feed_cycle(Canvas& picture);
    // Tick of the present feed step, and pick errors at the pocket since the last good pick.
    int32_t tape_feed_tick = 0;
    int16_t tape_pick_errors = 0;

    // Configuration questions. They read settings, package records and flags as they stand
    // at the call and change nothing; all answer -1 or 0 but serial_site_area.
    vbool serial_site_valid();
    int16_t serial_site_area();  // the serial-number site's area, 0 for none
    vbool is_laser_marker();
    vbool is_label_system();
    vbool has_marker_system();
    vbool has_shuttle();
    vbool any_tube_feeder();
    vbool has_tape_advance();
    vbool marking_enabled();
    vbool laser_marking_on();
    vbool ink_marker_on();
    vbool shuttle_on();
    vbool labelling_on();
    // The package's I/O mode; the tape modes only with a tape advance installed.
    vbool mode_trays_to_trays();
    vbool mode_tubes_to_tubes();
    vbool mode_tape_to_trays();
    vbool mode_tape_to_tubes();
    vbool mode_tubes_to_trays();
    vbool mode_trays_to_tubes();
    vbool tape_input_used();
    // Tubes, or trays, are an input or an output of the I/O mode, tape advance or not.
    vbool tubes_used();
    vbool trays_used();
    // False when the gantry must park between the two areas because of the crash zone of
    // variant "B".
    vbool direct_move_allowed(int16_t area_a, int16_t area_b);

    // One place of the deck by area number: its status given and drawn, or read; an area that
    // nothing serves is drawn as nothing and reads 0.
    void show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status);
    int16_t get_area_status(int16_t area, int16_t position);

    // Clears nothing; draws every area of the deck on the picture.
    void show_all_areas(Canvas& picture);

    // ---- Station cycles (StationCycles.cpp) ----
    // One step of the marker shuttle (L: run.shuttle_cycle_state); 1 in the call that ends a
    // cycle, else 0.
    int16_t marker_shuttle_cycle(Canvas& picture);
    // One step of the label station on the deck (I: run.label_station_cycle_state); 1 in the
    // call that ends a cycle, else 0.
    int16_t labeler_cycle(Canvas& picture);
    // One step of the M&R applicator (run.label_apply_state): 0 busy, 1 the chip may move on,
    // 2 finished.
    int16_t label_apply_cycle();
    // One step of the label check at the label sensor, on the shuttle cycle's values.
    void check_label_present(vbool& chip_marked, int16_t& run_cycle, double& sense_base, Canvas& picture);
    // The shuttle cycle's alarm box; retry 1 asks Yes/No and sets L from the targets (yes 99:
    // unchanged). The fourth alarm in a row, each within 10 s of the last, stops the run.
    void station_timeout_alarm(int16_t text, int16_t second_text, int16_t retry, int16_t& no_target,
                               int16_t& yes_target);
    // Presses the run window's Stop button as the program does.
    void press_run_stop();
    // Lets the message window and the close-door dialog run the two cycles on the run
    // window's picture (or on none).
    void register_station_cycles();
    StationCycleState station;

private:
    int32_t marker_code() const;
    int32_t io_mode() const;
    // The tray-clamp outputs of the variant and its options to mode (0 on, 1 off).
    void set_tray_clamps(int16_t mode);
    // The operator's answer whether more tape chips are wanted, under the tape alarm.
    bool more_tape_chips_wanted();

    Machine& m;
};

}  // namespace mod

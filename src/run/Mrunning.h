#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"
#include "core/IoMode.h"
#include "core/StationCycleState.h"

class Canvas;
struct MachineRun;
class Variant;

namespace mod {

// Run sequencer routines that other subsystems call.
class Mrunning {
public:
    explicit Mrunning(MachineRun& m);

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

    // ---- Run-step dispatcher -----------------------------------------------------------------
    // One pass of the production loop: one step of each station cycle beside the gantry, then,
    // unless the gantry is paused, one step of the main run cycle (RunCycle) and the choice of
    // its next state. Non-zero while the run goes on, 0 when the loop must end.
    int16_t run_step(Canvas& picture);
    // The next RunCycle after the step of this state returned non-zero and left 21 (after
    // the lot start, once it left a state other than 0); 21 where no rule applies. Moves the dispatcher's
    // counters as the choice does.
    int16_t choose_next_state(int16_t state);

    // ---- Lot start ---------------------------------------------------------------------------
    // State 0: the checklist of the I/O mode, new lot or last lot continued; the first planning
    // state of the mode, or 0 when no I/O mode applies.
    int16_t start_run(Canvas& picture);
    // start_run's result while its checklist could not be shown: RunCycle stays 0 and the run
    // goes on, so the next pass asks again.
    static constexpr int16_t kLotStartAsksAgain = 21;
    // The checklists; 1 when a new lot began, 2 when the last lot continues, 0 when the
    // checklist could not be shown (nothing changed).
    int16_t lot_start_trays(Canvas& picture);
    int16_t lot_start_trays_to_tubes(Canvas& picture);
    int16_t lot_start_tray_stacks(Canvas& picture);
    int16_t lot_start_tubes(Canvas& picture);
    int16_t lot_start_tape_to_tubes(Canvas& picture);

    // ---- Supply checks -----------------------------------------------------------------------
    // States 2 and 21: the prompts for what the planners could not find, the lost-chip prompt
    // of the shuttle and the end of the lot. 21 while the run goes on, 0 when it must end.
    int16_t check_supplies(Canvas& picture);
    // True when every socket is in error or disabled (the operator has been told).
    vbool check_sockets_usable(Canvas& picture);
    // True when the case is solved and the run may go on.
    vbool handle_input_trays_empty(Canvas& picture);
    vbool handle_output_trays_full(Canvas& picture);
    vbool handle_fail_tray_full(Canvas& picture);
    vbool handle_pass_tubes_full(Canvas& picture);
    vbool handle_fail_tubes_full(Canvas& picture);
    vbool handle_input_tubes_empty(Canvas& picture);
    // Tray exchanges during a run; true when new trays are in place.
    vbool ask_new_input_trays(Canvas& picture);
    vbool exchange_trays_automatically(Canvas& picture);

    // ---- Tape and tube input planners: each answers the RunCycle value it set (1 or 21) ------
    int16_t plan_tape_to_site(Canvas& picture);         // 3
    int16_t plan_tube_to_site(Canvas& picture);         // 5
    int16_t plan_tape_to_labeler(Canvas& picture);      // 30
    int16_t plan_tube_to_marker(Canvas& picture);       // 32
    int16_t plan_tape_to_marker(Canvas& picture);       // 33
    int16_t plan_tape_to_output_tray(Canvas& picture);  // 34

    // Clear: every socket that is not disabled is emptied into a fail place, whatever status it
    // shows. Ends early on a pause request, a refused move or a declined exchange of full fail
    // places; answers 0.
    int16_t empty_all_programmers(Canvas& picture);
    // The run sequencer's lines of the run-time status window into lines[0..6]; answers 7.
    int16_t run_state_lines(std::vector<std::string>& lines) const;

    // Draws every work area of the configuration; a call made while a drawing runs returns at
    // once.
    void show_all_areas(Canvas& picture);

    // Configuration questions. They read settings, package records and flags as they stand
    // at the call and change nothing; all answer -1 or 0 but serial_site_area.
    vbool serial_site_valid() const;
    int16_t serial_site_area() const;  // the serial-number site's area, 0 for none
    vbool is_laser_marker() const;
    vbool is_label_system() const;
    vbool has_marker_system() const;
    vbool has_shuttle() const;
    vbool any_tube_feeder() const;
    vbool has_tape_advance() const;
    vbool marking_enabled() const;
    vbool laser_marking_on() const;
    vbool ink_marker_on() const;
    vbool shuttle_on() const;
    vbool labelling_on() const;
    // The package's I/O mode; the tape modes only with a tape advance installed.
    vbool mode_in_force(IoMode mode) const;
    vbool mode_trays_to_trays() const;
    vbool mode_tubes_to_tubes() const;
    vbool mode_tape_to_trays() const;
    vbool mode_tape_to_tubes() const;
    vbool mode_tubes_to_trays() const;
    vbool mode_trays_to_tubes() const;
    vbool tape_input_used() const;
    // Tubes, or trays, are an input or an output of the I/O mode, tape advance or not.
    vbool tubes_used() const;
    vbool trays_used() const;
    // The I/O mode's outputs (pass and fail) are tubes; otherwise trays. Every search for a
    // fail place asks this, never whether tubes or trays are used at all.
    vbool output_tubes() const;
    // False when the gantry must park between the two areas because of the crash zone of
    // variant "B".
    vbool direct_move_allowed(int16_t area_a, int16_t area_b) const;

    // ---- Programmer site choice -------------------------------------------------------------
    // Each answers the area (0 for none) and writes area and socket; the fail and retry
    // searches leave them untouched when they find nothing.
    int16_t choose_site_to_load(int16_t& area, int16_t& socket);
    int16_t choose_site_to_unload(int16_t& area, int16_t& socket);
    int16_t find_fail_socket(int16_t& area, int16_t& socket);
    int16_t find_retry_socket(int16_t& area, int16_t& socket);
    int16_t site_programming() const;  // first site with a socket programming, 0 for none
    int16_t site_waiting() const;      // first site with a socket loaded and waiting for its start
    int16_t count_pass_sockets() const;
    int16_t marker_cup_with_pass() const;  // 1, 2 or 0

    // ---- Source and destination finders ----------------------------------------------------
    // Each writes an area and a place and answers the place; a place of 0 means nothing found.
    int16_t find_input_tray_chip(int16_t& area, int16_t& place);
    int16_t find_output_tray_place(int16_t& area, int16_t& place);
    int16_t find_fail_tray_place(int16_t& area, int16_t& place);
    int16_t find_input_tube_chip(Canvas& picture, int16_t& area, int16_t& place);
    int16_t find_pass_tube_place(Canvas& picture, int16_t& area, int16_t& place);
    int16_t find_fail_tube_place(Canvas& picture, int16_t& area, int16_t& place, int16_t fail_code);
    // True when an enabled fail tube has room for this code but its one-second lane spacing
    // has not passed yet: the search must be repeated later, the tubes are not full.
    vbool fail_tube_place_pending() const;
    int16_t next_area_to_finish() const;

    // ---- Chip transfer cycle ---------------------------------------------------------------
    // 0 while the transfer runs, 1 once it has finished (also when the chip was lost or the
    // move refused).
    int16_t chip_transfer_cycle(Canvas& picture, int16_t from_area, int16_t from_pos, int16_t goto_area,
                                int16_t goto_pos, int16_t fail_area, int16_t fail_pos, int16_t cup);
    int16_t run_move(Canvas& picture);  // RunCycle state 1: 1 while running, then 21
    // True while the chip transfer holds a chip: taken up by its pick and not yet handed over.
    bool chip_in_hand() const;
    int16_t run_preposition(Canvas& picture);  // state 27: 27 while travelling, then 21
    int16_t preposition_gantry(Canvas& picture, int16_t area, int16_t position, int16_t cup);
    void park_gantry(Canvas& picture, vbool rehome_z);
    // True when a fail place is stored, false when none (the operator declined to empty the
    // full fail trays or tubes, or the prompt could not be shown yet).
    vbool check_fail_place(Canvas& picture);

    // ---- Move planners: each answers the RunCycle value it set (1, 21, or 27) --------------
    int16_t plan_tray_to_site(Canvas& picture);            // 4
    int16_t plan_marker_to_output_tray(Canvas& picture);   // 6
    int16_t plan_marker_to_pass_tube(Canvas& picture);     // 7
    int16_t plan_site_to_output_tray(Canvas& picture);     // 12
    int16_t plan_site_to_pass_tube(Canvas& picture);       // 14
    int16_t plan_site_to_marker(Canvas& picture);          // 10
    int16_t plan_site_to_serial(Canvas& picture);          // 11
    int16_t plan_fail_to_tray(Canvas& picture);            // 13
    int16_t plan_fail_to_tube(Canvas& picture);            // 15
    int16_t plan_serial_to_marker(Canvas& picture);        // 16
    int16_t plan_serial_to_pass_tube(Canvas& picture);     // 17
    int16_t plan_serial_fail_to_tube(Canvas& picture);     // 18
    int16_t plan_serial_to_output_tray(Canvas& picture);   // 19
    int16_t plan_serial_fail_to_tray(Canvas& picture);     // 20
    int16_t plan_serial_to_labeler(Canvas& picture);       // 22
    int16_t plan_site_to_labeler(Canvas& picture);         // 23
    int16_t plan_labeler_to_pass_tube(Canvas& picture);    // 24
    int16_t plan_labeler_to_output_tray(Canvas& picture);  // 25
    int16_t plan_idle_wait(Canvas& picture);               // 26
    int16_t plan_tray_to_labeler(Canvas& picture);         // 28
    int16_t plan_tube_to_labeler(Canvas& picture);         // 29
    int16_t plan_tray_to_marker(Canvas& picture);          // 31

    // Chip accounting: brings quantity_reached, chips_to_start and few_chips_left up to date
    // and answers the chips in process.
    int32_t count_chips_in_process();
    // Failed chips that have left the input but not yet reached an output: in a socket or on the
    // gantry's cup. They do not count toward the quantity, yet the lot waits for them.
    int32_t count_failed_chips_on_the_way() const;

    // One place of the deck by area number: its status given and drawn, or read; an area that
    // nothing serves is drawn as nothing and reads 0.
    void show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status);
    int16_t get_area_status(int16_t area, int16_t position) const;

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
    // Counts a chip the gantry put into a tray or a tube.
    void count_delivery(int16_t status, bool into_tube);
    // Lets the message window and the close-door dialog run the two cycles on the run
    // window's picture (or on none), and installs the machine's run hooks for the floors below.
    void register_hooks();
    // The station cycles' values, kept on the core's floor where the labellers set theirs.
    StationCycleState& station;

private:
    // Transfer-cycle helpers.
    void poll_during_move(Canvas& picture);
    void park_rule(Canvas& picture, int16_t target_area);
    // Why the gantry will not go to a place; each reason has its own alarm text.
    enum class Refusal { none, crash_area, no_coordinates, homing_stopped };
    // Whether a move to the place would be refused; the transfer must not go there.
    Refusal move_refused(int16_t area, int16_t position, int16_t cup);
    // Why the gantry's last step answered that it was refused.
    Refusal gantry_refusal() const;
    // Ends the transfer of a refused move: the alarm of its reason, the chip (if any) taken
    // off the cup by the operator, and the run stopped.
    int16_t abort_refused_transfer(Canvas& picture, int16_t cup, Refusal why);
    void lost_chip_alarm(int16_t from_area);
    // The planned move's four words, and RunCycle 1.
    int16_t plan_move(int16_t from_area, int16_t from_pos, int16_t goto_area, int16_t goto_pos);
    int16_t plan_nothing();
    // Planners' shared halves: the destination search of their kind for a fixed source.
    int16_t plan_to_output_tray(int16_t from_area, int16_t from_pos);
    int16_t plan_to_pass_tube(Canvas& picture, int16_t from_area, int16_t from_pos);
    int16_t plan_to_fail_tube(Canvas& picture, int16_t from_area, int16_t from_pos, int16_t fail_code);
    // Variant "B" is every machine that is not exactly "A".
    bool variant_b() const;
    // The dispatcher's choices of the next RunCycle.
    int16_t load_state();
    int16_t first_load_state();
    int16_t marking_state();
    int16_t after_load_planner(int16_t state);
    int16_t after_move();
    int16_t after_supply_check();
    bool tray_output() const;
    bool tube_input() const;
    bool tray_input() const;
    bool label_station_busy() const;
    // The accounting, then whether an input planner may take a new chip.
    bool may_take_new_chip(bool from_tape);
    // Lot start helpers.
    std::string tray_lines_a();
    std::string tray_group_checklist();
    int16_t ask_lot(Canvas& picture, const std::string& checklist, bool clamp);
    // A new lot: sockets and single places cleared (the tape pocket filled when asked), the
    // lot's counters zeroed (the tube count when asked) and the lot's image copy dropped.
    int16_t new_lot(Canvas& picture, bool tape_pocket, bool tube_count);
    int16_t continue_lot();
    // A prompt of the supply checks under an alarm level; a prompt that was not shown is noted.
    int16_t alarm_prompt(int16_t level, const std::string& text, int16_t style, int16_t caption);
    void all_vibrators(bool on);
    // The last prompt of a supply check was not shown: no answer yet.
    bool prompt_unanswered_ = false;
    void show_place(Canvas& picture, int16_t area, int16_t position, int16_t status);
    // Guards of the two drawing routines against a call made while they draw.
    bool areas_busy_ = false;
    bool device_busy_ = false;

    int32_t marker_code() const;
    int32_t io_mode() const;
    // The tray-clamp outputs of the variant and its options to mode (0 on, 1 off).
    void set_tray_clamps(int16_t mode);
    // The operator's answer whether more tape chips are wanted, under the tape alarm.
    bool more_tape_chips_wanted();

    MachineRun& m;
};

}  // namespace mod

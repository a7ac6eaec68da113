#pragma once
#include <cstdint>

#include "core/Types.h"

// The main run cycle's states (RunState::RunCycle), one step each: the lot start, the planned
// move, the supply check and one planner a state, named after what the planner carries from
// where to where. The numbers are stored and shown ("M:RunCycle="), so each keeps its own; 8 and
// 9 name no state.
enum class RunCycleState : int16_t {
    LotStart = 0,              // the I/O mode's checklist, a new lot or the last one continued
    Move = 1,                  // the planned move is carried out
    SupplyCheck = 2,           // what the planners lacked is asked for, and the lot's end seen
    TapeToSite = 3,            // a chip from the tape pocket into a socket
    TrayToSite = 4,            // a chip from an input tray into a socket
    TubeToSite = 5,            // a chip from an input tube into a socket
    MarkerToOutputTray = 6,    // a marked chip from a shuttle cup to an output tray
    MarkerToPassTube = 7,      // a marked chip from a shuttle cup to a pass tube
    SiteToMarker = 10,         // a programmed chip into a shuttle cup
    SiteToSerial = 11,         // a programmed chip into the serial-number site
    SiteToOutputTray = 12,     // a programmed chip to an output tray
    FailToTray = 13,           // a failed chip to the fail tray, or a retried one seated again
    SiteToPassTube = 14,       // a programmed chip to a pass tube
    FailToTube = 15,           // a failed chip to a fail tube, or a retried one seated again
    SerialToMarker = 16,       // a chip from the serial-number site into a shuttle cup
    SerialToPassTube = 17,     // a chip from the serial-number site to a pass tube
    SerialFailToTube = 18,     // a failed serial-number chip to a fail tube, or seated again
    SerialToOutputTray = 19,   // a chip from the serial-number site to an output tray
    SerialFailToTray = 20,     // a failed serial-number chip to the fail tray, or seated again
    NothingPlanned = 21,       // a step found nothing to do or ended: the supply check, then a choice
    SerialToLabeler = 22,      // a chip from the serial-number site onto the label station
    SiteToLabeler = 23,        // a programmed chip onto the label station
    LabelerToPassTube = 24,    // a labelled chip from the label station to a pass tube
    LabelerToOutputTray = 25,  // a labelled chip from the label station to an output tray
    IdleWait = 26,             // nothing to carry: the programmers polled, or a place to wait at chosen
    Preposition = 27,          // the gantry travels, empty, to where it waits
    TrayToLabeler = 28,        // marking only: a chip from an input tray onto the label station
    TubeToLabeler = 29,        // marking only: a chip from an input tube onto the label station
    TapeToLabeler = 30,        // marking only: a chip from the tape pocket onto the label station
    TrayToMarker = 31,         // marking only: a chip from an input tray into a shuttle cup
    TubeToMarker = 32,         // marking only: a chip from an input tube into a shuttle cup
    TapeToMarker = 33,         // marking only: a chip from the tape pocket into a shuttle cup
    TapeToOutputTray = 34,     // tape to tray only: a chip from the tape pocket to an output tray
};

// The marker shuttle cycle's states (RunState::shuttle_cycle_state); the numbers are stored and
// shown ("L:RunCycle="), 15 names no state.
enum class ShuttleState : int16_t {
    Idle = 0,              // a cycle begins: what the cups hold says where to go
    ToMarkCup1 = 1,        // cup 1 goes under the marker
    ToMarkCup2 = 2,        // cup 2 goes under the marker
    Marking = 3,           // the marker or labeller works on the chip
    MarkDone = 4,          // the laser's done answer, the cup's status, the label check started
    AfterMark = 5,         // to the tape output unit, or back to a get-chip position
    TapeErrorNotice = 6,   // the tape output unit's error notice is open
    BackToGetChip = 7,     // back to the get-chip position of the cup that is to be loaded
    CycleEnd = 8,          // the applicator's end and the not-marked question
    WaitTapeReady = 9,     // the tape output unit must be ready
    ToSendChip = 10,       // cup 2 to the unit's send position
    HandOff = 11,          // the unit takes the chip
    ReleaseSettle = 12,    // cup 2's vacuum released
    CountSettle = 13,      // the chip counted as delivered
    BackFromTape = 14,     // back to cup 2's get-chip position; the cycle ends there
    SeekCup1GetChip = 16,  // to cup 1's get-chip position
    SeekCup2GetChip = 17,  // to cup 2's get-chip position
    LabelCheck = 18,       // the label check at the label sensor
};

// The chip transfer's states (RunState::ChipCycle); the numbers are stored and shown
// ("M:ChipCycle=").
enum class TransferState : int16_t {
    Start = 0,       // the transfer's values reset, parked if the rule asks, the tube's vibrator off
    Pick = 1,        // the gantry takes the chip up
    OnCup = 2,       // the chip checked on the cup, its alignment chosen
    Align = 3,       // the vision or the precisor aligns the chip
    ParkBefore = 4,  // parked before the place if the rule asks
    Place = 5,       // the gantry puts the chip down
    ShowGantry = 6,  // the gantry drawn where it stands
    End = 7,         // the transfer ends
};

// The gantry's preposition (RunState::preposition_step).
enum class PrepositionState : int16_t {
    Start = 0,  // its calls counted from none
    Move = 1,   // the gantry travels to where it waits
};

// The label station's states (RunState::label_station_cycle_state); the numbers are stored and
// shown ("I:RunCycle="), 9 names no state.
enum class LabelStationState : int16_t {
    Idle = 0,          // waits for an untested chip at the station
    Lower = 1,         // the station goes down
    WaitDown = 2,      // until it is down
    Apply = 3,         // the applicator labels the chip
    Raise = 4,         // the station goes up; a chip still held by its vacuum is a fault
    VacuumPrompt = 5,  // the fault's Abort / Retry / Ignore question
    WaitAnswer = 6,    // until the question is answered
    Answer = 7,        // the answer applied
    End = 8,           // the cycle ends once the applicator is idle
    Reset = 10,        // the station found out of rest: it goes back up
};

// The M&R applicator's states (RunState::label_apply_state); the numbers are stored and shown
// (after the shuttle's in "L:RunCycle="), 8 names no state.
enum class ApplyState : int16_t {
    Idle = 0,             // a label is asked for: the doors, or the simulated labelling time
    Pulse = 1,            // the apply output goes on
    PulseEnd = 2,         // and off again after its pulse
    DoneClear = 3,        // the done input must first go inactive
    EarlyPrompt = 4,      // it did not: the time-out prompt
    EarlyPromptOpen = 5,  // the prompt answers itself after a while
    EarlyPromptWait = 6,  // the prompt's answer starts the label again
    WaitDone = 7,         // the done input confirms the label
    Finished = 9,         // the cycle ends (in simulation once the labelling time is over)
    LatePrompt = 10,      // no done input in time: the time-out prompt
    LatePromptOpen = 11,  // the done input or the prompt's limit confirms the label
    LatePromptWait = 12,  // the prompt's answer starts the label again
};

// The tape feeder's states (RunState::tape_feed_state); the numbers are stored and shown
// ("T:RunCycle=").
enum class TapeFeedState : int16_t {
    Idle = 0,     // waits for the gantry to take the chip out of the pocket, or to fail to
    Advance = 1,  // the advance output goes on
    Pulse = 2,    // and off again after its pulse
    Settle = 3,   // the tape settles; then the new chip is ready
};

// A state's stored number.
constexpr int16_t number(RunCycleState state) { return static_cast<int16_t>(state); }
constexpr int16_t number(ShuttleState state) { return static_cast<int16_t>(state); }
constexpr int16_t number(TransferState state) { return static_cast<int16_t>(state); }
constexpr int16_t number(PrepositionState state) { return static_cast<int16_t>(state); }
constexpr int16_t number(LabelStationState state) { return static_cast<int16_t>(state); }
constexpr int16_t number(ApplyState state) { return static_cast<int16_t>(state); }
constexpr int16_t number(TapeFeedState state) { return static_cast<int16_t>(state); }

// The run sequencer's own state: the dispatcher's and the planners' values, the station cycles'
// state numbers and the run loop's counters. Nothing below the run reads or writes it.
struct RunState {
    vbool run_loop_active = 0;

    // The main run cycle's state, a RunCycleState's number: read and set it by name.
    int16_t RunCycle = 0;
    RunCycleState run_cycle() const { return static_cast<RunCycleState>(RunCycle); }
    // Answers the state's number, as the steps answer it.
    int16_t set_run_cycle(RunCycleState state) { return RunCycle = number(state); }
    // The other step machines' states, each its enum's number: TransferState, TapeFeedState,
    // LabelStationState, ShuttleState, ApplyState.
    int16_t ChipCycle = 0;
    int16_t tape_feed_state = 0;
    int16_t label_station_cycle_state = 0;
    int16_t shuttle_cycle_state = 0;
    int16_t label_apply_state = 0;

    // The planned move; only the state Move makes it valid. fail_* is the place for a chip that
    // fails the vision inspection.
    int16_t from_area = 0;
    int16_t from_pos = 0;
    int16_t goto_area = 0;
    int16_t goto_pos = 0;
    int16_t fail_area = 0;
    int16_t fail_pos = 0;

    int16_t gantry_area = 0;  // area the gantry stands over, 0 for none

    // Where the tray finders start their next search.
    int16_t last_output_tray = 0;
    int16_t last_input_tray = 0;
    int16_t last_fail_tray = 0;

    // What the last search of each kind found. The first four are found flags, the last three
    // full flags.
    vbool input_tray_chip_found = 0;
    vbool site_free_found = 0;
    vbool output_place_found = 0;
    vbool input_tube_chip_found = 0;
    vbool fail_tray_full = 0;
    vbool fail_tube_full = 0;
    vbool pass_tube_full = 0;

    int16_t quantity_reached = 0;  // 1 reached, 0 not (never -1)
    vbool input_exhausted = 0;
    vbool few_chips_left = 0;  // fewer than two chips of the job remain to be started
    vbool align_next_chip = 0;
    int16_t vision_pending = 0;    // 0 or 1
    int16_t precisor_pending = 0;  // 0 or 1
    int16_t poll_phase = 0;
    vbool gantry_waiting = 0;
    int16_t preposition_step = 0;  // a PrepositionState's number

    // The chip transfer cycle's own values: calls of the present pick or place step, the area
    // the cup last picked from, was aligned at or placed into, the pre-positioning's calls and
    // whether the main air has been confirmed once.
    int16_t transfer_tries = 0;
    int16_t last_cup_area = 0;
    int16_t preposition_tries = 0;
    vbool air_confirmed = 0;
    // A chip that failed vision stays in the cup while no fail place is known: the transfer
    // waits here for the operator to make room (or stops the run).
    vbool vision_fail_unplaced = 0;
    // The area the gantry ended the last transfer over (0 after a refused move).
    int16_t transfer_end_area = 0;

    int32_t chips_to_start = 0;  // chips the lot still needs started (chip accounting)

    // Passes of the run loop until it calls the run window's refresh itself.
    int16_t refresh_countdown = 0;

    // The dispatcher's own counters; they keep their values across runs and lots.
    int16_t loads_in_a_row = 0;              // load choices in a row after finished moves
    int16_t supply_checks_since_unload = 0;  // up to 51, then held at 52
    int16_t label_station_waits = 0;         // finished moves spent waiting for the label station
    int32_t last_unpaused_tick = 0;          // tick of the last step that found the gantry not paused

    // The run window's "Tray / Tube Stop" switch and, with the tape output unit, the chip count
    // up to which the lot goes on; one value that every reader shares. 32 bits: a job may hold
    // more chips than 16 bits count.
    vbool tray_tube_stop = 0;
    int32_t tray_tube_stop_target = 0;
    // When the lot started (seconds since 1970 of the machine's clock) and the chips done then.
    int64_t lot_start_time = 0;
    int32_t lot_start_done = 0;
};

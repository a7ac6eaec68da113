#pragma once
#include <cstdint>

#include "core/IoMode.h"
#include "core/Types.h"
#include "run/RunState.h"

struct MachineRun;

namespace mod {

// The planners that take a chip from a kind of input: into a socket, onto the label station and
// into a shuttle cup.
struct InputPlanners {
    RunCycleState to_site, to_labeler, to_marker;
};
constexpr InputPlanners input_planners(IoPlace input) {
    switch (input) {
        case IoPlace::Trays:
            return {RunCycleState::TrayToSite, RunCycleState::TrayToLabeler, RunCycleState::TrayToMarker};
        case IoPlace::Tubes:
            return {RunCycleState::TubeToSite, RunCycleState::TubeToLabeler, RunCycleState::TubeToMarker};
        case IoPlace::Tape: break;
    }
    return {RunCycleState::TapeToSite, RunCycleState::TapeToLabeler, RunCycleState::TapeToMarker};
}

// What every part of the run sequencer stands on: the machine and the configuration questions
// every part asks. A part reaches a sibling only through the reference its constructor was given.
class RunPart {
public:
    explicit RunPart(MachineRun& m) : m(m) {}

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

protected:
    // Variant "B" is every machine that is not exactly "A".
    bool variant_b() const;
    int32_t marker_code() const;
    int32_t io_mode() const;
    // The row of the I/O mode in force; nullptr where none is (a value outside the table, or a
    // tape mode without the tape advance).
    const IoModeInfo* mode_row() const;
    // The input and output kinds of the I/O mode in force, from its row.
    bool tray_output() const;
    bool tube_input() const;
    bool tray_input() const;
    // The planner that loads a socket from the input of the I/O mode in force; the tape's where
    // none is in force.
    RunCycleState load_state() const;

    MachineRun& m;
};

}  // namespace mod

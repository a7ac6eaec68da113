/*
 * Answers the run sequencer's questions about the machine's configuration from the settings, the
 * package table and the tape output unit. Nothing is cached, so an answer can change between two
 * calls if those values change. Simple questions feed the combined ones, such as marking together
 * with a laser. I/O mode questions take two paths: some look up the mode's row by number alone,
 * others go through mode_row, which also demands that the mode is in force.
 */
#include "run/RunPart.h"

#include "core/Areas.h"
#include "core/IoMode.h"
#include "run/MachineRun.h"
#include "core/MachineOptions.h"
#include "core/MarkerSystem.h"
#include "core/PackageRecords.h"
#include "stations/CStandAlloneSystem.h"

namespace mod {

// ---- Configuration questions ------------------------------------------------------------------

int32_t RunPart::marker_code() const { return m.settings.marker_system_code; }

int32_t RunPart::io_mode() const { return m.PackageTable[rec::io_mode]; }

// The leading :: is needed: without it the name finds this member, which takes no arguments, and
// the call does not compile.
vbool RunPart::serial_site_valid() const { return ::serial_site_valid(m.PackageTable, m.settings); }

int16_t RunPart::serial_site_area() const { return ::serial_site_area(m.PackageTable, m.settings); }

vbool RunPart::is_laser_marker() const { return ::is_laser_marker(m.settings); }

vbool RunPart::is_label_system() const { return ::is_label_system(m.settings); }

// Bitwise operators keep the -1 or 0 form as long as both operands have it; unlike && and ||, they
// evaluate both sides.
vbool RunPart::has_marker_system() const { return static_cast<vbool>(is_laser_marker() | is_label_system()); }

vbool RunPart::has_shuttle() const { return ::has_shuttle(m.settings); }

vbool RunPart::any_tube_feeder() const {
    // Only entries 1 to 4 count; with 1, 2 and 3 set and 4 clear the answer is still true.
    const auto& off = m.settings.TubeFeederDisabled;
    return vb(!(off[1] && off[2] && off[3] && off[4]));
}

vbool RunPart::has_tape_advance() const { return m.settings.TapeAdvanceInstalled; }

vbool RunPart::marking_enabled() const { return vb(m.PackageTable[rec::marking_on] == 1); }

vbool RunPart::laser_marking_on() const { return static_cast<vbool>(is_laser_marker() & marking_enabled()); }

vbool RunPart::ink_marker_on() const { return static_cast<vbool>(marking_enabled() & m.settings.InkMarkerInstalled); }

vbool RunPart::shuttle_on() const {
    // The tape output unit may be absent; a null pointer counts as not used.
    const vbool unit_used = m.tape_output_unit ? m.tape_output_unit->UnitUsed : VB_FALSE;
    return static_cast<vbool>((unit_used | marking_enabled()) & has_shuttle());
}

vbool RunPart::labelling_on() const { return static_cast<vbool>(marking_enabled() & is_label_system()); }

vbool RunPart::mode_in_force(IoMode mode) const { return io_mode_in_force(m.PackageTable, m.settings, mode); }

vbool RunPart::mode_trays_to_trays() const { return mode_in_force(IoMode::TraysToTrays); }
vbool RunPart::mode_tubes_to_tubes() const { return mode_in_force(IoMode::TubesToTubes); }
vbool RunPart::mode_tape_to_trays() const { return mode_in_force(IoMode::TapeToTrays); }
vbool RunPart::mode_tape_to_tubes() const { return mode_in_force(IoMode::TapeToTubes); }
vbool RunPart::mode_tubes_to_trays() const { return mode_in_force(IoMode::TubesToTrays); }
vbool RunPart::mode_trays_to_tubes() const { return mode_in_force(IoMode::TraysToTubes); }

vbool RunPart::tape_input_used() const {
    const IoModeInfo* info = io_mode_info(io_mode());
    return vb(info && info->tape_input() && has_tape_advance());
}

vbool RunPart::tubes_used() const { return io_mode_uses(m.PackageTable, IoPlace::Tubes); }

vbool RunPart::trays_used() const { return io_mode_uses(m.PackageTable, IoPlace::Trays); }

vbool RunPart::output_tubes() const {
    // The row is taken even if its mode is not in force; a number without a row answers 0, which
    // callers read as trays.
    const IoModeInfo* info = io_mode_info(io_mode());
    return vb(info && info->fail_output == IoPlace::Tubes);
}

vbool RunPart::direct_move_allowed(int16_t area_a, int16_t area_b) const {
    if (!variant_b()) return VB_TRUE;
    const int16_t last = m.settings.last_area;
    auto site_or_tray3 = [last](int16_t a) { return (a >= PROGRAMMER_1 && a <= last) || a == TRAY_3; };
    auto tray1_or_2 = [](int16_t a) { return a == TRAY_1 || a == TRAY_2; };
    // The test is symmetric: TRAY_3 to TRAY_1 is refused in both directions, while TRAY_1 to
    // TRAY_2, or a move touching an area in neither group, is allowed.
    const bool crosses = (site_or_tray3(area_a) && tray1_or_2(area_b)) || (tray1_or_2(area_a) && site_or_tray3(area_b));
    return vb(!crosses);
}

bool RunPart::variant_b() const { return m.settings.Orvel_MODE != 'A'; }

const IoModeInfo* RunPart::mode_row() const {
    const IoModeInfo* row = io_mode_info(io_mode());
    // Null is a normal answer here, so callers test the row before reading it.
    return row && mode_in_force(row->mode) ? row : nullptr;
}

bool RunPart::tray_output() const {
    const IoModeInfo* row = mode_row();
    return row && row->pass_output == IoPlace::Trays;
}
bool RunPart::tube_input() const {
    const IoModeInfo* row = mode_row();
    return row && row->input == IoPlace::Tubes;
}
bool RunPart::tray_input() const {
    const IoModeInfo* row = mode_row();
    return row && row->input == IoPlace::Trays;
}

RunCycleState RunPart::load_state() const {
    const IoModeInfo* row = mode_row();
    // TapeToSite is also the fallback, so it does not prove that a tape mode is in force.
    return input_planners(row ? row->input : IoPlace::Tape).to_site;
}

}  // namespace mod

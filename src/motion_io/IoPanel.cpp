/*
 * Fills the panel's caption and state texts and turns switch, slider and field events into board
 * outputs, package records and settings. load() must run first: it takes the configuration that
 * station(), the captions and the test pulse depend on, then starts Timer1, whose ticks rewrite
 * the states until unload(). The test pulse and the shuttle move hold busy_ while they wait;
 * messages can still arrive then, so the event handlers test busy_ before acting. The sensor
 * refresh does not test it and may run during a wait.
 */
#include "motion_io/IoPanel.h"
#include "core/MachineOptions.h"
#include "core/MarkerSystem.h"

#include <algorithm>
#include <limits>

#include "motion_io/MachineMotionIo.h"
#include "core/NumberText.h"
#include "core/PackageRecords.h"
#include "core/Running.h"
#include "core/SettingsFile.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"

namespace {

using Reader = int16_t (mod::Mglobals::*)();

// Grid rows 0 to 10: caption, reader, and which variant fills the row.
enum class Fill { always, variant_a, other_variant };
struct FixedRow {
    int16_t text;
    Reader reader;
    Fill fill;
};
// The index is the grid row. The five station rows start at kFixedRows.size(), so an entry added
// here would shift them past the 16 cells of captions and states.
constexpr std::array<FixedRow, 11> kFixedRows{{
    {50, &mod::Mglobals::sensor_cup_vacuum, Fill::always},               // res_text: 50
    {51, &mod::Mglobals::sensor_opener_up, Fill::always},                // res_text: 51
    {52, &mod::Mglobals::sensor_opener_down, Fill::always},              // res_text: 52
    {53, &mod::Mglobals::sensor_tray1_found, Fill::always},              // res_text: 53
    {54, &mod::Mglobals::sensor_tray2_found, Fill::always},              // res_text: 54
    {55, &mod::Mglobals::sensor_tray3_found, Fill::variant_a},           // res_text: 55
    {56, &mod::Mglobals::sensor_safety_contacts, Fill::always},          // res_text: 56
    {57, &mod::Mglobals::sensor_tray_stack_found, Fill::other_variant},  // res_text: 57
    {58, &mod::Mglobals::sensor_transfer_home, Fill::other_variant},     // res_text: 58
    {59, &mod::Mglobals::sensor_transfer_pos1, Fill::other_variant},     // res_text: 59
    {60, &mod::Mglobals::sensor_transfer_pos2, Fill::other_variant},     // res_text: 60
}};

// Rows 11 to 15 with the label station.
constexpr std::array<FixedRow, 5> kLabelStationRows{{
    {61, &mod::Mglobals::sensor_labeler_up, Fill::always},      // res_text: 61
    {62, &mod::Mglobals::sensor_labeler_down, Fill::always},    // res_text: 62
    {63, &mod::Mglobals::sensor_labeler_vacuum, Fill::always},  // res_text: 63
    {64, &mod::Mglobals::sensor_labeler_door, Fill::always},    // res_text: 64
    {65, &mod::Mglobals::sensor_labeling_done, Fill::always},   // res_text: 65
}};
// Captions of rows 11 to 15 with the shuttle.
constexpr std::array<int16_t, 5> kShuttleTexts{627, 628, 629, 630, 631};  // res_text: 627 628 629 630 631

// The second comparison serves both variants: text 55 gives true == variant_a, text 57 gives false
// == variant_a, so exactly one of the two rows is filled.
bool filled(const FixedRow& row, bool variant_a) {
    return row.fill == Fill::always || (row.fill == Fill::variant_a) == variant_a;
}

// Only these marker systems have the shutter inputs of row 15.
bool shutter_shown(int32_t marker_code) { return marker_system_info(marker_code).shutter; }

// Nearest whole tenth of a second, halves to even, held within the slider's range.
int slider_position(double ms, int max) {
    // Clamping comes before the cast, so a huge value cannot overflow the int. 1250 ms gives 12.5
    // and so 12; 5000 ms gives 50, held at 40 on the pick-up slider.
    return static_cast<int>(std::clamp(round_half_even(ms / 100.0), 0.0, static_cast<double>(max)));
}

// What one switch does under one station choice; read_at_load tells whether its opening position
// comes from the output.
struct CupAction {
    int16_t output;  // 0: a shuttle move (or nothing)
    bool read_at_load;
};

}  // namespace

IoPanel::IoPanel(MachineMotionIo& machine) : m(machine) {
    Timer1.interval = kRefreshMs;
    // The handler keeps this, so the panel must stay at its address. The states are rewritten
    // before the hook runs, so the window shows the new values.
    Timer1.handler = [this] {
        update_sensers();
        if (refreshed) refreshed();
    };
    m.pump.add(Timer1);
}

bool IoPanel::variant_a() const { return m.settings.Orvel_MODE == 'A'; }

// The ink marker setting is read live, but the shuttle comes from config_, which is false until
// load() has run.
IoPanel::Station IoPanel::station() const {
    if (m.settings.InkMarkerInstalled) return Station::label_station;
    if (config_.has_shuttle) return Station::shuttle;
    return Station::none;
}

void IoPanel::load() {
    // Must come first: station(), used for the captions below, reads has_shuttle from it.
    config_ = {is_label_system(m.settings), is_laser_marker(m.settings), has_shuttle(m.settings)};
    auto& w = m.MWzAdds;
    for (size_t r = 0; r < kFixedRows.size(); ++r) {
        const FixedRow& row = kFixedRows[r];
        // update_sensers() uses the same test, so a row's caption and state are blank together.
        captions[r] = filled(row, variant_a()) ? w.res_text(row.text) : std::string();
    }
    for (size_t i = 0; i < 5; ++i) {
        std::string& c = captions[kFixedRows.size() + i];
        switch (station()) {
            case Station::label_station: c = w.res_text(kLabelStationRows[i].text); break;
            case Station::shuttle:
                // Rows 11 to 14 are captioned for every shuttle machine; i == 4 is row 15, which
                // needs the shutter inputs.
                c = (i < 4 || shutter_shown(m.settings.marker_system_code)) ? w.res_text(kShuttleTexts[i])
                                                                            : std::string();
                break;
            case Station::none: c.clear(); break;
        }
    }
    // Clears what an earlier opening left; the cells stay blank until the first timer tick.
    states.fill(std::string());
    m.pump.enable(Timer1, true);
}

void IoPanel::unload() {
    m.pump.enable(Timer1, false);
    m.ContextIDs.quit_help();
}

void IoPanel::exit() {
    // A refused exit writes nothing and leaves the refresh running. The caller gets no result and
    // can only ask busy().
    if (busy_) return;
    m.package_files.write_package_file(m.CStdJob->Package());
    unload();
}

std::string IoPanel::on_off(bool on) { return m.MWzAdds.res_text(on ? 101 : 100); }

void IoPanel::update_sensers() {
    auto& g = m.Mglobals;
    for (size_t r = 0; r < kFixedRows.size(); ++r) {
        const FixedRow& row = kFixedRows[r];
        // An unfilled row's sensor is read all the same.
        const int16_t v = (g.*row.reader)();
        // These inputs are active low: a reading of 0 shows as on.
        states[r] = filled(row, variant_a()) ? on_off(v == 0) : std::string();
    }
    // s[0] is row 11 and s[4] is row 15, the last cell of the array.
    std::string* s = &states[kFixedRows.size()];
    switch (station()) {
        case Station::label_station:
            for (size_t i = 0; i < kLabelStationRows.size(); ++i)
                s[i] = on_off((g.*kLabelStationRows[i].reader)() == 0);
            break;
        case Station::shuttle: {
            s[0] = on_off(g.sensor_shuttle_cup_vacuum(1) == 0);
            s[1] = on_off(g.sensor_shuttle_cup_vacuum(2) == 0);
            // The laser's ready line is active high.
            s[2] = on_off(m.Mquibo.port_bit(4, 2, 2) == 1);
            // This row shows the raw digit instead of the on/off text.
            s[3] = g.sensor_mark_done() == 1 ? "1" : "0";
            if (shutter_shown(m.settings.marker_system_code)) {
                // On needs both inputs low, points 40 and 31. Each is read before the test, so a
                // high first input does not skip the second read.
                const bool line40_low = m.Mquibo.port_bit(4, 0, 2) == 0;
                const bool line31_low = m.Mquibo.port_bit(3, 1, 2) == 0;
                s[4] = on_off(line40_low && line31_low);
            } else {
                s[4].clear();
            }
            break;
        }
        case Station::none:
            for (size_t i = 0; i < 5; ++i) s[i].clear();
            break;
    }
}

std::string IoPanel::marker_tab_caption() const {
    if (config_.is_label_system) return m.MWzAdds.res_text(32);
    if (config_.is_laser_marker) return m.MWzAdds.res_text(507);
    return kLayoutTabCaption;
}

// Tests the label system before the laser, in the same order as test_pulse(), so the caption names
// the output that is pulsed.
std::string IoPanel::test_button_caption() const {
    if (config_.is_label_system) return m.MWzAdds.res_text(25);
    if (config_.is_laser_marker) return m.MWzAdds.res_text(359);
    return kLayoutButtonCaption;
}

// Mode 2 reads the point without changing it; outputs are active low, so 0 means on.
bool IoPanel::output_on(int16_t point) { return m.Mquibo.io_bit(point, 2) == 0; }

void IoPanel::switch_output(int16_t point, bool down) {
    // Writes 0 for on and 1 for off, the inverse of the flag.
    if (!busy_) m.Mquibo.io_bit(point, down ? 0 : 1);
}

bool IoPanel::feeder_fitted(int feeder) const {
    // The range test must precede the array access; the feeder number is the index itself, without
    // an offset.
    return feeder >= 1 && feeder <= 4 && !m.settings.TubeFeederDisabled[static_cast<size_t>(feeder)];
}

void IoPanel::lamp(int16_t command) {
    if (!busy_) m.Mquibo.totem_pole_lamp(command);
}

void IoPanel::gantry_light(bool down) {
    if (busy_) return;
    if (down)
        m.Mquibo.gantry_light_on();
    else
        m.Mquibo.gantry_light_off();
}

void IoPanel::vision_light(bool down) {
    if (busy_) return;
    if (down)
        m.Mquibo.vision_light_on();
    else
        m.Mquibo.vision_light_off();
}

namespace {

// What a marker-station switch does in each station choice.
CupAction cup_action(IoPanel::CupSwitch s, IoPanel::Station st) {
    using C = IoPanel::CupSwitch;
    using S = IoPanel::Station;
    switch (s) {
        // With the shuttle this switch is a move, which cup_switch() handles before it looks at
        // the output, hence 0.
        case C::cup2_mark: return {st == S::label_station ? int16_t{70} : int16_t{0}, false};
        case C::cup2_vacuum:
            if (st == S::label_station) return {71, true};
            if (st == S::shuttle) return {54, true};
            return {0, false};
        // The blow-off is read at load only with the shuttle; at the label station its switch
        // opens up whatever output 72 reads.
        case C::cup2_blow_off:
            if (st == S::label_station) return {72, false};
            if (st == S::shuttle) return {57, true};
            return {0, false};
        // The cup-1 row acts the same whatever the choice; it is shown only with the shuttle.
        case C::cup1_mark: return {0, false};
        // The output is 53 in every choice, but it is read at load only with the shuttle, when the
        // switch is shown.
        case C::cup1_vacuum: return {53, st == S::shuttle};
        case C::cup1_blow_off: return {55, st == S::shuttle};
    }
    // Reached only by a value outside the enumerators.
    return {0, false};
}

bool is_cup1(IoPanel::CupSwitch s) {
    return s == IoPanel::CupSwitch::cup1_mark || s == IoPanel::CupSwitch::cup1_vacuum ||
           s == IoPanel::CupSwitch::cup1_blow_off;
}

}  // namespace

bool IoPanel::cup_switch_shown(CupSwitch s) const { return !is_cup1(s) || station() == Station::shuttle; }

bool IoPanel::cup_switch_opens_down(CupSwitch s) {
    const CupAction a = cup_action(s, station());
    // The order keeps the board from being asked about point 0 or about an output that is not read
    // at load.
    return a.read_at_load && a.output != 0 && output_on(a.output);
}

void IoPanel::cup_switch(CupSwitch s, bool down) {
    if (busy_) return;
    const Station st = station();
    // Cup 2's mark switch is a move only with the shuttle; at the label station it drives output
    // 70 through the table.
    const bool moves = s == CupSwitch::cup1_mark || (s == CupSwitch::cup2_mark && st == Station::shuttle);
    if (moves) {
        // The stations hold the shuttle and move it.
        const Running running(busy_);
        m.move_shuttle_cup(s == CupSwitch::cup1_mark ? int16_t{1} : int16_t{2}, down);
        return;
    }
    const CupAction a = cup_action(s, st);
    // Output 0 means nothing to switch, as for cup2_vacuum without a station.
    if (a.output != 0) switch_output(a.output, down);
}

// Switches one output on, waits and switches it off: 250 ms for the label applicator, 20 ms for
// the laser. Without either system it does nothing.
void IoPanel::test_pulse() {
    int16_t output = 0;
    int32_t ms = 0;
    if (config_.is_label_system) {
        output = kLabelPulseOutput;
        ms = kLabelPulseMs;
    } else if (config_.is_laser_marker) {
        output = kLaserPulseOutput;
        ms = kLaserPulseMs;
    } else {
        return;
    }
    if (busy_) return;
    // Must precede the output: wait_ms() processes messages, and a second click during it would
    // otherwise start another pulse or switch an output.
    const Running running(busy_);
    m.Mquibo.io_bit(output, 0);
    m.Mquibo.wait_ms(ms);
    m.Mquibo.io_bit(output, 1);
}

bool IoPanel::pickup_slider_shown() const { return feeder_fitted(2) || feeder_fitted(3); }

int IoPanel::pickup_slider_position() const {
    return slider_position(m.PackageTable[rec::tube_settle_time], kPickupSliderMax);
}

void IoPanel::pickup_delay_moved(int position) {
    if (busy_) return;
    // The record and the core's running value are set together so that they agree: position 15
    // puts 1500 in both. The package file is not written here.
    m.PackageTable.set(rec::tube_settle_time, position * 100);
    m.core.pickup_delay = position * 100;
}

bool IoPanel::label_settings_shown() const { return marker_system_info(m.settings.marker_system_code).mr_label; }

int IoPanel::label_slider_position() const { return slider_position(m.settings.LabelTimer, kLabelSliderMax); }

void IoPanel::label_time_moved(int position) {
    // Changes the setting in memory only; label_time_mouse() writes it to the file. At the
    // slider's maximum of 25 the value is 2500, well within 16 bits.
    if (!busy_) m.settings.LabelTimer = static_cast<int16_t>(position * 100);
}

void IoPanel::label_time_mouse(int position) {
    // Takes the value from the position passed in, not from LabelTimer, so it does not depend on
    // label_time_moved() having run.
    if (!busy_) ini::write_setting(m, "LabelTimer", std::to_string(position * 100));
}

std::string IoPanel::labels_in_loop_text() const { return std::to_string(m.PackageTable[rec::labels_in_loop]); }

void IoPanel::labels_in_loop_edited(const std::string& text, bool panel_active) {
    if (busy_) return;
    // A number beyond the record's 32 bits is held at its limit.
    constexpr double lo = std::numeric_limits<int32_t>::min();
    // A double holds both limits exactly, so the cast after the clamp cannot overflow: 3000000000
    // becomes 2147483647, and 2.5 rounds to 2.
    constexpr double hi = std::numeric_limits<int32_t>::max();
    const double v = std::clamp(round_half_even(leading_number(text)), lo, hi);
    m.PackageTable.set(rec::labels_in_loop, static_cast<int32_t>(v));
    // exit() also writes the package file, so an edit made while the panel is inactive is still
    // saved there.
    if (panel_active) m.package_files.write_package_file(m.CStdJob->Package());
}

std::string IoPanel::slider_tooltip(int position) { return numtext::plain(position / 10.0) + "sec."; }

bool IoPanel::safety_contacts_ignored() const { return m.PackageTable[rec::door_contacts] == 0; }

bool IoPanel::safety_box_enabled() const { return m.settings.service_mode != 0; }

// Acts only when the box and the record disagree, so a repeated click brings no second message. A
// record other than 0 or 1 is left alone.
void IoPanel::safety_box_clicked(bool ticked) {
    if (busy_) return;
    const int32_t watched = m.PackageTable[rec::door_contacts];
    if (ticked && watched == 1) {
        // The box offers only OK, so it informs and cannot cancel; the record stays 1 until it is
        // closed.
        m.MWzAdds.message_box(m.MWzAdds.res_text(99), MB_STYLE_OK, m.MWzAdds.res_text(1));
        m.PackageTable.set(rec::door_contacts, 0);
    } else if (!ticked && watched == 0) {
        m.PackageTable.set(rec::door_contacts, 1);
    }
}

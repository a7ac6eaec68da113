/*
 * Runs the marker service window: clicks and timer ticks come in, the controls held here change,
 * and notify() lets the window redraw them. Work goes through the loader in m.shuttle, which may
 * be absent. The commands share busy_: one that moves, homes or tests holds it through a Running
 * guard while window messages are still processed, so that a second command arriving meanwhile is
 * refused. load() must come first, since it fills the fields that saving reads back. Jogging
 * changes the loader's positions at once, and saving carries them into the package.
 */
#include "stations/ShuttleService.h"
#include "core/MachineOptions.h"
#include "core/MarkerSystem.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "stations/MachineStations.h"
#include "core/NumberText.h"
#include "core/PackageRecords.h"
#include "core/Running.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "platform/LegacyValues.h"
#include "platform/SerialPort.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"
#include "stations/MarkerDriver.h"
#include "stations/MarkerPort.h"

namespace {

// Package records in the order of the fields Text3(0) to Text3(3), so one index serves field,
// loader position and record. The cup 2 send-chip position is kept in the shuttle_park record.
constexpr std::array<int, 4> kRecords{rec::shuttle_cup2_get_chip, rec::shuttle_cup1_mark, rec::shuttle_cup2_mark,
                                      rec::shuttle_park};

std::string fmt(double v) { return numtext::format(v, "###0.000"); }

}  // namespace

// FormIsActive is a reference to the flag in m.service_windows, so load() and unload() change the
// shared flag itself. The captions set here are fixed; load() fetches the others by number from
// the resource texts.
ShuttleService::ShuttleService(MachineStations& m) : FormIsActive(m.service_windows.FLaser_FormIsActive), m(m) {
    Label4[7].caption = "Cup 2 Send Chip Position";
    Label2.caption = "Label Retries:";
    Label3.caption = "Sensor Status:";
    Text5.read_only = true;
    Frame1.caption = "TapeOutput";
    Text8.caption = "Command";
    SSCommand10.caption = "Get &Status";
    SSCommand11.caption = "Send &Command";
    Command2.caption = "Print/Apply";
    SSCommand9.caption = "goto LabelSensor";
    tabs[0].caption = "Shuttle";
    tabs[1].caption = "Subsystem";
    tabs[2].caption = "Pro Automation Labeler";
}

std::string ShuttleService::text(int16_t number) { return m.MWzAdds.res_text(number); }

// Without a shuttle, or for an index that has no field such as kLabelSensor, the result is 0,
// which the fields show as 0.000.
double ShuttleService::position(int index) const {
    if (!m.shuttle) return 0;
    const CLaserLoader& l = *m.shuttle;
    switch (index) {
        case kCup2GetChip: return l.Cup2_GetchipPosition();
        case kCup1Mark: return l.Cup1_MarkPosition();
        case kCup2Mark: return l.Cup2_MarkPosition();
        case kCup2SendChip: return l.Cup2_SendChipPosition();
        default: return 0;
    }
}

void ShuttleService::set_position(int index, double v) {
    if (!m.shuttle) return;
    CLaserLoader& l = *m.shuttle;
    switch (index) {
        case kCup2GetChip: l.Cup2_GetchipPosition(v); break;
        case kCup1Mark: l.Cup1_MarkPosition(v); break;
        case kCup2Mark: l.Cup2_MarkPosition(v); break;
        case kCup2SendChip: l.Cup2_SendChipPosition(v); break;
        default: break;
    }
}

void ShuttleService::load() {
    // res_text: 1 8 9 12 370 420 422 437 450 458 482 483 484 485 486 487 488 490 491
    FormIsActive = VB_TRUE;
    // Missing air is told to the operator, but the window still loads.
    if (!m.Mquibo.air_ok()) m.MWzAdds.message_box(text(12), MB_STYLE_OK, text(1));
    if (m.shuttle) {
        try {
            SSFrame2.caption = m.shuttle->LaserSystem.Name();
        } catch (const MarkerDriverError&) {
            SSFrame2.caption.clear();
        }
    }
    Timer1 = true;
    // All four fields are filled, even one that is hidden further down, because SSCommand5_Click()
    // reads all four when it saves.
    for (int i = kCup2GetChip; i <= kCup2SendChip; ++i) Text3[static_cast<size_t>(i)].text = fmt(position(i));

    const bool laser = marker_system_info(m.settings.marker_system_code).laser;
    // The marker's driver decides which tabs and fields apply. Without a shuttle the window takes
    // the TaskFile layout, which leaves the tabs alone and hides the cup 2 send-chip field.
    switch (m.shuttle ? m.shuttle->LaserSystem.service_pages() : MarkerServicePages::TaskFile) {
        case MarkerServicePages::Subsystem:
            tabs[1].visible = true;
            tabs[2].visible = false;
            tabs_per_row = 2;
            Label1.visible = Text4.visible = false;
            Text5.read_only = false;
            SSCommand7.visible = false;
            break;
        case MarkerServicePages::LabelerControl:
            tabs[1].visible = false;
            tabs[2].visible = true;
            tabs_per_row = 2;
            break;
        case MarkerServicePages::TaskFile: Text3[kCup2SendChip].visible = Label4[7].visible = false; break;
    }
    const bool sensor = m.settings.LabelSensor != "NONE";
    SSCommand9.visible = Label2.visible = Text5.visible = Label3.visible = Text7.visible = sensor;
    if (sensor && m.shuttle) {
        try {
            Text5.text = std::to_string(m.shuttle->LaserSystem.Max_LabelRetries());
        } catch (const MarkerDriverError&) {
            // A laser has no label retries: the field stays empty.
            Text5.text.clear();
        }
    }
    Frame1.visible = false;

    caption = text(437);
    SSCommand6.caption = text(490);
    SSCommand5.caption = text(370);
    SSCommand3.caption = text(9);
    SSCommand1.caption = text(8);
    Label4[6].caption = text(488);
    Label4[0].caption = text(482);
    Label4[1].caption = text(483);
    Label4[3].caption = text(485);
    Label4[2].caption = text(484);
    Label4[4].caption = text(486);
    Label4[5].caption = text(487);
    Label1.caption = text(481);
    SSCommand7.caption = text(491);
    SSCommand4.caption = laser ? text(422) : text(420);
    SSCommand2.caption = text(458);
    Text1.caption = text(450);
    // The marker test stays locked until go_to() has brought the shuttle to one of the two mark
    // positions.
    SSCommand4.enabled = false;

    // A 2 as the second argument reads the output without switching it. An output at 0 is on, so
    // the switch shows pressed; switch_output() writes by the same rule.
    SSRibbon6.pressed = m.Mquibo.io_bit(io::kShuttleCup1Vacuum, 2) == 0;
    SSRibbon7.pressed = m.Mquibo.io_bit(io::kShuttleCup2Vacuum, 2) == 0;
    SSRibbon1.pressed = m.Mquibo.io_bit(io::kShuttleCup1BlowOff, 2) == 0;
    SSRibbon2.pressed = m.Mquibo.io_bit(io::kShuttleCup2BlowOff, 2) == 0;
    // kLabelSensor stands for no selected field, so a jog made before a position is chosen moves
    // the shuttle without re-teaching anything.
    selected_position = kLabelSensor;
    for (auto& f : Text3) f.highlighted = false;
    for (auto& row : Grid1) row = {"", ""};
    Grid1[0] = {"Test String", "response from plc"};
    notify();
}

void ShuttleService::unload() {
    FormIsActive = VB_FALSE;
    Timer1 = false;
}

void ShuttleService::Command1_Click(int index) {
    if (busy_) return;
    const Running running(busy_);
    go_to(index);
}

// Has no busy check of its own, because its callers already hold the guard and would otherwise be
// refused here. An index without a field is ignored.
void ShuttleService::go_to(int index) {
    if (index < kCup2GetChip || index > kCup2SendChip) return;
    for (auto& f : Text3) f.highlighted = false;
    SSCommand4.enabled = false;
    selected_position = static_cast<int16_t>(index);
    // The window is told before the move starts, so the old highlight and the marker test button
    // do not stay active while the shuttle travels.
    notify();
    if (!m.shuttle) return;
    int16_t result = 0;
    try {
        result = m.shuttle->moveto(position(index));
    } catch (const MarkerDriverError&) {
        result = 0;
    }
    // moveto() answers with a Basic-style truth value: -1 is arrived, 0 is not. A driver error was
    // turned into 0 above, so it also ends here without a highlight.
    if (result != -1) return;
    // The move went to the loader's position and not to the text in the field, so on arrival the
    // field is rewritten from the loader. A typed value that was not saved is replaced.
    Text3[static_cast<size_t>(index)].text = fmt(position(index));
    SSCommand4.enabled = index == kCup1Mark || index == kCup2Mark;
    Text3[static_cast<size_t>(index)].highlighted = true;
    notify();
}

// The index picks a signed step in inches: 1 moves by +0.01 and 4 by -0.01. With cup 1's mark
// position selected and the shuttle at 5.250, index 1 brings it to 5.260 and teaches that value.
void ShuttleService::SSCommand8_Click(int index) {
    static constexpr std::array<double, 6> kSteps{0.1, 0.01, 0.001, -0.001, -0.01, -0.1};
    if (index < 0 || index > 5 || !m.shuttle || busy_) return;
    const Running running(busy_);
    try {
        m.shuttle->MoveRelative(kSteps[static_cast<size_t>(index)]);
    } catch (const MarkerDriverError&) {
        return;
    }
    if (selected_position >= kCup2GetChip && selected_position <= kCup2SendChip) {
        const double now = m.shuttle->LaserCurrentPosition();
        // The new place goes into the loader at once, but not into the package. The cup distance
        // and cup 1's derived places follow when SSCommand5_Click() saves.
        set_position(selected_position, now);
        Text3[static_cast<size_t>(selected_position)].text = fmt(now);
    }
    notify();
}

// The target is worked out from cup 2's mark position and has no field of its own. Selecting
// kLabelSensor keeps a later jog from overwriting a taught position.
void ShuttleService::SSCommand9_Click() {
    if (busy_) return;
    const Running running(busy_);
    selected_position = kLabelSensor;
    for (auto& f : Text3) f.highlighted = false;
    notify();
    if (!m.shuttle) return;
    try {
        m.shuttle->moveto(m.shuttle->Cup2_MarkPosition() + CLaserLoader::kLabelSensorOffset);
    } catch (const MarkerDriverError&) {
    }
}

void ShuttleService::switch_output(Switch& sw, int16_t output, bool pressed) {
    // Refused, the switch shows its output as it stands.
    if (busy_) {
        notify();
        return;
    }
    sw.pressed = pressed;
    // Pressed writes 0, which turns the output on; released writes 1.
    m.Mquibo.io_bit(output, pressed ? 0 : 1);
    notify();
}

void ShuttleService::SSRibbon6_Click(bool pressed) { switch_output(SSRibbon6, io::kShuttleCup1Vacuum, pressed); }
void ShuttleService::SSRibbon7_Click(bool pressed) { switch_output(SSRibbon7, io::kShuttleCup2Vacuum, pressed); }
void ShuttleService::SSRibbon1_Click(bool pressed) { switch_output(SSRibbon1, io::kShuttleCup1BlowOff, pressed); }
void ShuttleService::SSRibbon2_Click(bool pressed) { switch_output(SSRibbon2, io::kShuttleCup2BlowOff, pressed); }

void ShuttleService::show_axis_status() {
    std::vector<std::string> lines(8);
    m.axis_report.axis_status_text(6, lines);
    // Both sizes bound the copy, so a report with fewer lines than there are fields leaves the
    // remaining fields as they were.
    for (size_t i = 0; i < Text6.size() && i < lines.size(); ++i) Text6[i].text = lines[i];
    notify();
}

// Common end for a homing that threw and one that ran out of time. The axis is stopped and marked
// not homed before the message opens, so no later step relies on a home that was never reached.
void ShuttleService::homing_failed() {
    // res_text: 1 492 937
    if (m.shuttle && m.shuttle->LaserLoader_Motor) {
        m.shuttle->LaserLoader_Motor->emergency_stop();
        m.shuttle->LaserLoader_Motor->set_homed(0);
    }
    m.MWzAdds.message_box(text(492) + ": " + text(937), MB_STYLE_OK, text(1));
}

// Repeats single homing steps until one returns non-zero. The door interlock hook runs before each
// step, and the axis status is shown before the result is tested, so the final state appears too.
// A step that finishes counts as success even if the deadline has just passed, since that is
// checked afterwards.
void ShuttleService::SSCommand2_Click() {
    if (!m.shuttle || busy_) return;
    const Running running(busy_);
    const int32_t deadline = Clock::after(m.get_tick(), kLoopLimitMs);
    try {
        for (;;) {
            // Cut short by the program's end: the shuttle stays not homed, and nobody is told.
            if (m.core.program_ending()) return;
            m.run_hooks.door_interlock();
            const int16_t done = m.shuttle->LaserPerform_home();
            show_axis_status();
            if (done != 0) return;
            // A homing that never ends is a failure like any other.
            if (Clock::reached(deadline, m.get_tick())) break;
            m.pump.process_pending();
        }
    } catch (const std::exception& e) {
        // After the report, control falls through to homing_failed(), the same way as after a
        // timeout.
        m.report_fault(std::string("shuttle homing: ") + e.what());
    }
    homing_failed();
}

// Works in three stages: check the four fields, ask the operator, then write records, loader and
// package file. A return in the first two stages leaves the package and the loader unchanged.
void ShuttleService::SSCommand5_Click() {
    if (busy_) return;
    // Every position is checked before anything is asked or taken: a record holds thousandths
    // in 32 bits.
    std::array<double, 4> typed{};
    std::array<int32_t, 4> thousandths{};
    for (size_t i = 0; i < 4; ++i) {
        typed[i] = leading_number(Text3[i].text);
        const std::optional<int32_t> t = cut_thousandths(typed[i]);
        if (!t) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(3309, {trim_blanks(Text3[i].text)}), MB_STYLE_OK, text(1));
            return;
        }
        thousandths[i] = *t;
    }
    // The distance between the cups and cup 1's places come from the positions as the package
    // file holds them: a position beyond the shuttle's travel is the limit.
    std::array<double, 4> held = typed;
    std::array<bool, 4> at_limit{};
    for (size_t i = 0; i < 4; ++i) {
        // If the package file would hold 20000 for a typed 25.0, the record value 25000 differs,
        // the position counts as limited and 20.0 is used from here on. An unlimited position
        // keeps its typed value, with any decimals beyond the thousandths.
        const int32_t h = m.package_files.held_shuttle_position(thousandths[i]);
        at_limit[i] = h != thousandths[i];
        if (at_limit[i]) held[i] = h / 1000.0;
    }
    // With mark positions of 10.0 and 12.5 the distance is 2.5. Its record is scaled by 10000 and
    // gets 25000, while positions are scaled by 1000: a cup 2 get-chip place of 1.0 puts cup 1's
    // at 3.5, recorded as 3500. A result that does not fit 32 bits is refused before the operator
    // is asked.
    const double distance = std::fabs(held[kCup1Mark] - held[kCup2Mark]);
    const std::optional<int32_t> distance_record = to_int32(distance * 10000);
    const std::optional<int32_t> cup1_get_chip = to_int32((held[kCup2GetChip] + distance) * 1000);
    if (!distance_record || !cup1_get_chip) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(3310), MB_STYLE_OK, text(1));
        return;
    }
    // res_text: 1 33 34
    if (m.MWzAdds.message_box(text(33) + "\r" + text(34), MB_STYLE_YES_NO, text(1)) != MB_YES) return;
    // The checks above need no shuttle, so its presence is tested here, after the question has
    // been answered and just before the pointer is used.
    if (!m.shuttle) return;
    CLaserLoader& l = *m.shuttle;
    auto& t = m.PackageTable;
    // The records get the typed values and not the limited ones, so that the limit check that
    // follows can find and tell those beyond the travel.
    for (size_t i = 0; i < 4; ++i) t.set(kRecords[i], thousandths[i]);
    t.set(rec::shuttle_cup_distance, *distance_record);
    t.set(rec::shuttle_cup1_get_chip, *cup1_get_chip);
    // Tells each position held at a limit; cup 1's get-chip place too may lie beyond the travel.
    m.package_files.check_position_limits();
    for (int i = 0; i < 4; ++i) {
        const auto k = static_cast<size_t>(i);
        set_position(i, held[k]);
        if (at_limit[k]) Text3[k].text = fmt(held[k]);
        // The park position follows cup 2's get-chip place, so it is copied after set_position()
        // has stored the new value.
        if (i == kCup2GetChip) l.ParkPosition(l.Cup2_GetchipPosition());
    }
    l.CupDistance(distance);
    const int32_t cup1_get_chip_held = t[rec::shuttle_cup1_get_chip];
    // The record is read back because the limit check may have changed it. If it is unchanged, the
    // sum keeps its full precision; otherwise the limited thousandths are turned back into inches.
    l.Cup1_GetchipPosition(cup1_get_chip_held == *cup1_get_chip ? held[kCup2GetChip] + distance
                                                                : cup1_get_chip_held / 1000.0);
    // Uses cup 2's send-chip position as the loop above has just stored it, so it must stay after
    // that loop.
    l.Cup1_SendChipPosition(l.Cup2_SendChipPosition() + distance);
    m.package_files.write_package_file(m.CStdJob->Package());
    notify();
}

// Drives from cup 2's mark position to its get-chip position. Each move must report arrival, and
// the program must not be ending, before the next one starts.
void ShuttleService::SSCommand6_Click() {
    if (!m.shuttle || busy_) return;
    const Running running(busy_);
    try {
        if (m.shuttle->moveto(m.shuttle->Cup2_MarkPosition()) != -1 || m.core.program_ending()) return;
        if (m.shuttle->moveto(m.shuttle->Cup2_GetchipPosition()) != -1 || m.core.program_ending()) return;
    } catch (const MarkerDriverError&) {
        return;
    }
    // The shuttle already stands at this position; the call selects and highlights its field.
    go_to(0);
}

// Runs the laser part, the label part or both, as the settings say. mark_chip() is repeated until
// it is non-zero, label_apply_cycle() until it returns 2. Both share one deadline, so time spent
// on the first is missing from the second.
void ShuttleService::SSCommand4_Click() {
    if (busy_) return;
    const Running running(busy_);
    Text2.text.clear();
    notify();
    if (!m.shuttle) return;
    const int32_t deadline = Clock::after(m.get_tick(), kLoopLimitMs);
    // Both waits end after kLoopLimitMs: a marker that never answers must not hold the window.
    // The program's end ends them at once.
    const auto in_time = [&] {
        // The program's end is tested before the deadline, so no message box opens during a
        // shutdown. The check runs after an unfinished step, so a step that completes is accepted
        // even if it was late.
        if (m.core.program_ending()) return false;
        if (!Clock::reached(deadline, m.get_tick())) return true;
        m.MWzAdds.message_box(m.MWzAdds.res_text(3311), MB_STYLE_OK, text(1));
        return false;
    };
    try {
        if (is_laser_marker(m.settings)) {
            while (m.shuttle->mark_chip() == 0) {
                if (!in_time()) return;
                m.pump.process_pending();
            }
        }
        if (is_label_system(m.settings)) {
            while (m.station_cycle_hooks.label_apply_cycle() != 2) {
                if (!in_time()) return;
                m.pump.process_pending();
            }
        }
    } catch (const MarkerDriverError& e) {
        m.report_fault(std::string("marker test: ") + e.what());
    } catch (const SerialPortError& e) {
        marker_port::tell_marking_failure(m, e);
    }
}

void ShuttleService::SSCommand7_Click() {
    if (busy_) return;
    const Running running(busy_);
    Text2.text.clear();
    notify();
    if (!m.shuttle) return;
    // A task that cannot be loaded (no driver for it, a port that does not open, a label
    // layout that cannot be read) is told, and the window goes on.
    std::string why;
    // Success returns from inside the try, so the lines after it serve failures alone. A serial
    // port error has its own clause because its text is put together from number, source and
    // description.
    try {
        m.shuttle->load_job(Text4.text);
        return;
    } catch (const SerialPortError& e) {
        why = marker_port::error_text(e);
    } catch (const std::exception& e) {
        why = e.what();
    }
    m.report_fault("load task: " + why);
    m.MWzAdds.message_box(m.MWzAdds.res_text(955) + "\r" + why, MB_STYLE_OK, m.MWzAdds.res_text(1));
}

bool ShuttleService::print_apply_lamp() const {
    return m.shuttle && m.shuttle->LaserSystem.service_lamps().print_apply;
}

bool ShuttleService::busy_lamp() const { return m.shuttle && m.shuttle->LaserSystem.service_lamps().busy; }

// Repeats mark_chip() until it returns 1, the deadline passes or the program ends; a timeout ends
// it without a message. The shuttle is tested again on each pass because window messages are
// processed in between.
void ShuttleService::Command2_Click() {
    if (busy_) return;
    const Running running(busy_);
    Command2.enabled = false;
    notify();
    const int32_t deadline = Clock::after(m.get_tick(), kLoopLimitMs);
    try {
        // The lamps follow the labeller's signals while it works.
        std::pair<bool, bool> lamps{print_apply_lamp(), busy_lamp()};
        while (m.shuttle && !m.core.program_ending() && m.shuttle->mark_chip() != 1 &&
               !Clock::reached(deadline, m.get_tick())) {
            // The window is told when a lamp has changed, not on each pass of the loop.
            if (const std::pair<bool, bool> now{print_apply_lamp(), busy_lamp()}; now != lamps) {
                lamps = now;
                notify();
            }
            m.pump.process_pending();
        }
    } catch (const MarkerDriverError& e) {
        m.report_fault(std::string("print/apply: ") + e.what());
    }
    Command2.enabled = true;
    notify();
}

void ShuttleService::Text5_Change() {
    if (!m.shuttle || busy_) return;
    const double v = leading_number(Text5.text);
    // A number of 5 or more is replaced by 3, so typing 7 sends 3 while typing 4 sends 4. One too
    // low for 16 bits becomes 0.
    const int16_t retries = v < 5 ? to_int16(v).value_or(0) : int16_t{3};
    try {
        m.shuttle->LaserSystem.Max_LabelRetries(retries);
    } catch (const MarkerDriverError&) {
        // A laser has no label retries.
    }
}

// load() hides Frame1, and while it is hidden neither tape output command does anything. The
// unit's error description lands in the second row, second column of the grid.
void ShuttleService::SSCommand10_Click() {
    if (!Frame1.visible || !m.tape_output_unit || busy_) return;
    const Running running(busy_);
    SSCommand10.enabled = false;
    notify();
    Grid1[1][1] = m.tape_output_unit->getErrorDesc();
    SSCommand10.enabled = true;
    notify();
}

void ShuttleService::SSCommand11_Click() {
    // The free-text command stays in the hidden group; a control character never goes out.
    if (!Frame1.visible || busy_) return;
    const Running running(busy_);
    // The cast matters where char is signed: a byte of 0xE9 would be -23, fall below 0x20 and be
    // refused as a control character. The whole text is checked before anything is sent.
    for (const char c : Text8.text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(3312), MB_STYLE_OK, text(1));
            return;
        }
    if (!m.tape_output_unit) return;
    SSCommand11.enabled = false;
    notify();
    // The unit's reply replaces the command in the same field.
    Text8.text = m.tape_output_unit->sendCommand(Text8.text);
    SSCommand11.enabled = true;
    notify();
}

void ShuttleService::SSCommand3_Click() {
    if (!busy_) m.ContextIDs.show_help_topic(kHelpTopic);
}

// Has no busy check, so the state shown can keep up while a command waits and processes window
// messages. A fault in the driver's part is reported, and the window is still told of what was
// read before it.
void ShuttleService::Timer1_Timer() {
    if (!Timer1 || !m.shuttle) return;
    Text1.text = std::to_string(m.shuttle->HomeSensor());
    try {
        m.shuttle->LaserSystem.service_timer(Text2.text);
        if (m.settings.LabelSensor != "NONE") Text7.text = m.Mquibo.port_bit(3, 2, 2) == 0 ? "high" : "low";
    } catch (const std::exception& e) {
        m.report_fault(std::string("marker service timer: ") + e.what());
    }
    notify();
}

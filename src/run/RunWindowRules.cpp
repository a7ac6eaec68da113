/*
 * Works out lamp commands and button states for the run window. LampBlink turns the alarm level
 * into a repeating pattern through a counter kept between calls, and refresh passes the commands
 * on to the lamp. RunButtons overwrites just some flags per situation, so the outcome depends on
 * the order of calls.
 */
#include "run/RunWindowRules.h"

#include "run/MachineRun.h"

namespace {}  // namespace

std::vector<int16_t> LampBlink::next(int16_t alarm_level) {
    // Leaves blink_count as it is, so the next alarm picks up the cycle where the last one
    // stopped.
    if (alarm_level == ALARM_NONE) return {BLUE_LAMP_OFF};
    if (blink_count < 2) {
        ++blink_count;
        switch (alarm_level) {
            case ALARM_RED: return {LAMP_RED};
            case ALARM_STATION_WAIT: return {LAMP_YELLOW};
            case ALARM_FAULT: return {BLUE_LAMP_ON, LAMP_RED};
            case ALARM_EXCHANGE:
            case ALARM_ALARM: return {BLUE_LAMP_ON, LAMP_YELLOW};
            case ALARM_TIMEOUT: return {LAMP_GREEN};
            default: return {};
        }
    }
    // Third call of the cycle. With ALARM_FAULT, calls one and two give BLUE_LAMP_ON and LAMP_RED
    // while the count goes 0, 1, 2; this one gives LAMPS_OFF and BLUE_LAMP_OFF and starts again
    // from 0.
    blink_count = 0;
    switch (alarm_level) {
        case ALARM_STATION_WAIT:
        case ALARM_FAULT:
        case ALARM_EXCHANGE: return {LAMPS_OFF, BLUE_LAMP_OFF};
        case ALARM_ALARM: return {LAMP_RED, BLUE_LAMP_OFF};
        case ALARM_TIMEOUT: return {LAMP_YELLOW, BLUE_LAMP_OFF};
        default: return {BLUE_LAMP_OFF};
    }
}

void LampBlink::refresh(MachineRun& m) {
    // Read once before the loop, because the test after green needs the level from before the lamp
    // call changed it.
    const int16_t level = m.core.alarm_level;
    for (const int16_t command : next(level)) {
        m.Mquibo.totem_pole_lamp(command);
        if (command == LAMP_GREEN && level == ALARM_TIMEOUT) m.core.alarm_level = ALARM_TIMEOUT;
    }
}

void RunButtons::after_load(char variant, bool file_handshake) {
    run = stop = exit = clear = clear_tray = statistics = true;
    finish = false;
    clear_tray_visible = variant != 'A';
    statistics_visible = file_handshake;
}

void RunButtons::run_accepted(bool file_handshake) {
    stop = finish = true;
    clear = clear_tray = run = exit = false;
    if (file_handshake) statistics = false;
}

void RunButtons::run_refused_no_air(bool file_handshake) {
    clear = clear_tray = run = exit = stop = finish = true;
    if (file_handshake) statistics = false;
}

void RunButtons::sixth_stop_press() { run = exit = true; }

void RunButtons::after_loop(bool file_handshake) {
    clear_tray = clear = exit = run = stop = true;
    // Undoes what run_accepted did, so both need the same file_handshake value.
    if (file_handshake) statistics = true;
    finish = false;
}

void RunButtons::stop_pressed() { finish = false; }

void RunButtons::clear_started() {
    exit = run = statistics = clear = finish = false;
    stop = true;
}

void RunButtons::clear_parked() { statistics = true; }

void RunButtons::clear_ended(bool loop_running) {
    exit = run = clear = !loop_running;
    // Without a running loop Stop keeps its earlier state, which is true after clear_started.
    stop = loop_running || stop;
    finish = loop_running;
}

void RunButtons::clear_tray_started() { exit = stop = run = false; }

void RunButtons::clear_tray_ended() { exit = stop = run = true; }

void RunButtons::finish_pressed() { finish = false; }

void RunButtons::statistics_opened() { statistics = false; }

void RunButtons::statistics_closed() { statistics = true; }

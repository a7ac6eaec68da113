#include "run/RunWindowRules.h"

#include "core/Machine.h"

namespace {
constexpr int16_t kRed = 1, kGreen = 2, kYellow = 3, kOff = 4, kBeeperOn = 5, kBeeperOff = 6;
constexpr int16_t kTimeoutLevel = 7;
}  // namespace

std::vector<int16_t> LampBlink::next(int16_t alarm_level) {
    if (alarm_level == 0) return {kBeeperOff};
    if (blink_count < 2) {
        ++blink_count;
        switch (alarm_level) {
            case 1: return {kRed};
            case 3: return {kYellow};
            case 4: return {kBeeperOn, kRed};
            case 5:
            case 6: return {kBeeperOn, kYellow};
            case kTimeoutLevel: return {kGreen};
            default: return {};
        }
    }
    blink_count = 0;
    switch (alarm_level) {
        case 3:
        case 4:
        case 5: return {kOff, kBeeperOff};
        case 6: return {kRed, kBeeperOff};
        case kTimeoutLevel: return {kYellow, kBeeperOff};
        default: return {kBeeperOff};
    }
}

void LampBlink::refresh(Machine& m) {
    const int16_t level = m.core.alarm_level;
    for (const int16_t command : next(level)) {
        m.Mquibo.totem_pole_lamp(command);
        if (command == kGreen && level == kTimeoutLevel) m.core.alarm_level = kTimeoutLevel;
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
    stop = loop_running || stop;
    finish = loop_running;
}

void RunButtons::clear_tray_started() { exit = stop = run = false; }

void RunButtons::clear_tray_ended() { exit = stop = run = true; }

void RunButtons::finish_pressed() { finish = false; }

void RunButtons::statistics_opened() { statistics = false; }

void RunButtons::statistics_closed() { statistics = true; }

#pragma once
#include <cstdint>

// The machine's booleans are 16-bit integers with true = -1; several callers compare with -1.
using vbool = int16_t;
constexpr vbool VB_TRUE = -1;
constexpr vbool VB_FALSE = 0;
inline constexpr vbool vb(bool b) { return b ? VB_TRUE : VB_FALSE; }

// The button sets of the message window: message_box's style.
enum MsgStyle : int16_t {
    MB_STYLE_OK = 1,
    MB_STYLE_YES_NO = 2,
    MB_STYLE_ABORT_RETRY_IGNORE = 3,
    MB_STYLE_RETRY_STOP = 4,         // answers MB_YES (Retry) or MB_NO (Stop)
    MB_STYLE_RETRY_IGNORE_STOP = 5,  // answers MB_ABORT (Retry), MB_RETRY (Ignore) or MB_IGNORE (Stop)
    MB_STYLE_WIDE_OK = 6,            // one wide OK button that closes nothing: the program closes it
};

// Standard message-box answer codes.
enum MsgAnswer : int { MB_OK = 1, MB_CANCEL = 2, MB_ABORT = 3, MB_RETRY = 4, MB_IGNORE = 5, MB_YES = 6, MB_NO = 7 };

// Tower lamp commands (Mquibo.totem_pole_lamp).
enum TowerLamp : int16_t {
    LAMP_RED = 1,
    LAMP_GREEN = 2,
    LAMP_YELLOW = 3,
    LAMPS_OFF = 4,
    BLUE_LAMP_ON = 5,  // the beeper
    BLUE_LAMP_OFF = 6,
};

// core.alarm_level: the tower lamp's blink pattern and the status snapshot show it.
enum AlarmLevel : int16_t {
    ALARM_NONE = 0,
    ALARM_RED = 1,           // a steady red lamp; nothing of the machine sets it
    ALARM_STATION_WAIT = 3,  // labeller or tape output waited for
    ALARM_FAULT = 4,         // air, motion or tray loader
    ALARM_EXCHANGE = 5,      // the operator exchanges trays or tubes
    ALARM_ALARM = 6,
    ALARM_TIMEOUT = 7,
};

#pragma once
#include <cstdint>
#include <string>

// Area numbers: every place the gantry serves. 5, 6 and 10 name nothing.
enum AreaNumber : int16_t {
    TRAY_1 = 1,
    TRAY_2 = 2,
    TRAY_3 = 3,
    TRAY_4 = 4,
    PRECISOR = 7,
    VISION = 8,
    MARKER_1 = 9,   // the two cups of the marker shuttle
    TAPE_1 = 11,    // tape input pocket
    MARKER_2 = 12,  // label station on the deck
    TUBE_1 = 13,
    TUBE_2 = 14,
    TUBE_3 = 15,
    TUBE_4 = 16,
    PROGRAMMER_1 = 17,
    PROGRAMMER_24 = 40,
};

// Area types, set once when an area is created.
enum AreaType : int16_t {
    AREA_TRAY = 0,
    AREA_PRECISOR = 1,
    AREA_PROGRAMMER_SITE = 3,
    AREA_TAPE = 5,
    AREA_VISION = 6,
    AREA_MARKER_SHUTTLE = 7,
    AREA_LABEL_STATION = 8,
};

// Device status codes of a position, socket or gantry cup.
enum DeviceStatus : int16_t {
    EMPTY = 0,
    TESTTING = 1,
    PASS = 2,
    FAIL = 3,
    FAIL_4 = 4,  // a second fail code, handled as FAIL
    NOT_TESTED = 5,
    PROGRAMMING = 6,
    NOT_PRESENT = 7,
    DISABLED = 8,
    DISABLED_9 = 9,
    NOT_LOADING = 10,
    ERROR_11 = 11,
    ERROR_VACUUM = 12,
    ERROR_13 = 13,
    LASER_MARKED = 14,
    AVAILABLE = 15,
    FAIL_16 = 16,
    FAIL_CONTINUITY = 17,
    JOB_LOADED_PROM = 18,
    JOB_LOADED_PAL = 19,
    FAIL_255 = 255,
};

// Caption of a status code as the poll window shows it; codes above 16 have none.
std::string status_caption(int code);

// Roles of a tray (`tray_function`); the single places carry TRAY_OFF.
enum TrayFunction : int16_t { TRAY_INPUT = 0, TRAY_PASS = 1, TRAY_FAIL = 2, TRAY_OFF = 3 };

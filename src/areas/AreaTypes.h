#pragma once
#include <cstdint>
#include <string>

#include "core/Areas.h"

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

// Which statuses count, each rule written once and named for what it decides.
namespace statuses {

// The lot counts a delivered chip as done or as failed; any other code counts as neither.
constexpr bool counts_as_passed(int s) { return s == PASS; }
constexpr bool counts_as_failed(int s) { return s == FAIL || s == FAIL_CONTINUITY; }
// The operator and the event log are told of a chip in this state as failed.
constexpr bool told_as_failed(int s) { return s == FAIL || s == FAIL_4 || s == FAIL_CONTINUITY || s == FAIL_255; }
// A programmer's plain fail, whose answer codes are the fail's.
constexpr bool plain_fail(int s) { return s == FAIL || s == FAIL_4; }
// A fail that counts toward a socket's failures in a row (a pass clears them).
constexpr bool counts_as_socket_failure(int s) { return plain_fail(s) || s == FAIL_CONTINUITY; }

// A socket whose chip is taken to the fail places: a fail, a FAIL_255, or a contact fail already
// seated a second time (its put-back mark FAIL_CONTINUITY).
constexpr bool makes_fail_socket(int s, int put_back) {
    return s == FAIL_255 || s == FAIL || (s == FAIL_CONTINUITY && put_back == FAIL_CONTINUITY);
}
// A contact fail not yet seated again: the chip is seated a second time.
constexpr bool makes_retry_socket(int s, int put_back) { return s == FAIL_CONTINUITY && put_back == 0; }

// A chip sits in the socket: loaded, programming, or with its result waiting to be taken out.
constexpr bool socket_holds_chip(int s) {
    return s == PASS || s == FAIL || s == FAIL_4 || s == NOT_TESTED || s == PROGRAMMING || s == FAIL_16 ||
           s == FAIL_CONTINUITY || s == FAIL_255;
}
// Chips still in process, as the lot's figures count them: in a socket any but an empty, failed,
// disabled or vacuum-lost one or a programmer's job-loaded answer; on the gantry's cup any but
// an empty, failed, disabled or vacuum-lost one; on a shuttle cup a passed or untested chip.
constexpr bool in_process_in_socket(int s) {
    return s != EMPTY && s != FAIL && s != DISABLED && s != DISABLED_9 && s != ERROR_VACUUM && s != JOB_LOADED_PROM &&
           s != JOB_LOADED_PAL;
}
constexpr bool in_process_on_cup(int s) { return s != EMPTY && s != FAIL && s != DISABLED_9 && s != ERROR_VACUUM; }
constexpr bool in_process_on_shuttle(int s) { return s == PASS || s == NOT_TESTED; }

// A socket status the programmer reports that its site takes and shows as it is (the poll adds
// the job-loaded answers, the service window a disabled socket).
constexpr bool shown_at_site(int s) {
    return s == EMPTY || s == PASS || s == FAIL || s == FAIL_4 || s == NOT_TESTED || s == PROGRAMMING ||
           s == FAIL_CONTINUITY;
}

}  // namespace statuses

// Caption of a status code as the poll window shows it; codes above 16 have none.
std::string status_caption(int code);

// Roles of a tray (`tray_function`); the single places carry TRAY_OFF.
enum TrayFunction : int16_t { TRAY_INPUT = 0, TRAY_PASS = 1, TRAY_FAIL = 2, TRAY_OFF = 3 };

/*
 * Looks a device status code up in a fixed caption table.
 */
#include "areas/AreaTypes.h"

#include <array>

std::string status_caption(int code) {
    static constexpr std::array<const char*, 17> captions{
        "EMPTY",        "TESTTING",    "PASS",         "FAIL",      "4",           "NOT_TESTED",
        "PROGRAMMING",  "NOT_PRESENT", "DISABLED",     "DISABLED",  "NOT_LOADING", "ERROR",
        "ERROR_VACUUM", "ERROR",       "LASER_MARKED", "AVAILABLE", "FAIL 16"};
    // Keeps FAIL_CONTINUITY (17) and FAIL_255 from reading past the 17 entries.
    if (code < 0 || code >= static_cast<int>(captions.size())) return "";
    return captions[static_cast<size_t>(code)];
}

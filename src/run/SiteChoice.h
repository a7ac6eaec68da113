#pragma once
#include <cstdint>

#include "run/RunPart.h"

struct MachineRun;

namespace mod {

// The programmer site choice: which socket to load, to unload, to retry or to empty into a
// fail place, and what the sockets are doing.
class SiteChoice : public RunPart {
public:
    explicit SiteChoice(MachineRun& m) : RunPart(m) {}

    // Each answers the area (0 for none) and writes area and socket; the fail and retry
    // searches leave them untouched when they find nothing.
    int16_t choose_site_to_load(int16_t& area, int16_t& socket);
    int16_t choose_site_to_unload(int16_t& area, int16_t& socket);
    int16_t find_fail_socket(int16_t& area, int16_t& socket);
    int16_t find_retry_socket(int16_t& area, int16_t& socket);
    int16_t site_programming() const;  // first site with a socket programming, 0 for none
    int16_t site_waiting() const;      // first site with a socket loaded and waiting for its start
    int16_t count_pass_sockets() const;
    int16_t marker_cup_with_pass() const;  // 1, 2 or 0
};

}  // namespace mod

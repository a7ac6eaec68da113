#pragma once
#include <array>
#include <cstdint>

#include "core/Types.h"

struct MachineAreas;

// What the message window, the close-door dialog and the run window keep up in the background
// over the work areas: the tray watch and the status snapshot for an outside monitor. Core
// reaches both as MWzAdds.check_trays and MWzAdds.write_remote_status.
class AreaWatch {
public:
    explicit AreaWatch(MachineAreas& m) : m(m) {}

    // See MWzAdds.write_remote_status.
    vbool write_remote_status();
    // See MWzAdds.check_trays.
    void check_trays();

private:
    void watch_tray(int tray);

    MachineAreas& m;

    // The snapshot record, kept between writes: a word of a site no longer configured keeps its
    // last value.
    std::array<int16_t, 17> remote_status_{};
    // The last write of the snapshot failed and was told.
    bool remote_status_told_ = false;
    // Tray watch: how deep it is entered, unfinished positions counted since the last warning,
    // and chips_done when that warning was shown.
    int16_t tray_watch_depth_ = 0;
    int16_t unfinished_count_ = 0;
    int32_t chips_done_at_warning_ = 0;
};

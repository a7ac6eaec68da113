#pragma once
#include "run/MachineRun.h"

// The tray watch stays off while a tray stack moves trays, and comes back on whichever way the
// move ends.
class TrayWatchOff {
public:
    explicit TrayWatchOff(MachineRun& m) : m(m) { m.core.tray_present[0] = VB_FALSE; }
    ~TrayWatchOff() { m.core.tray_present[0] = VB_TRUE; }
    TrayWatchOff(const TrayWatchOff&) = delete;
    TrayWatchOff& operator=(const TrayWatchOff&) = delete;

private:
    MachineRun& m;
};

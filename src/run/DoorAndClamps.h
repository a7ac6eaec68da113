#pragma once

#include "run/RunPart.h"

struct MachineRun;

namespace mod {

// What keeps the operator's hands and the moving units apart during a run: the door interlock
// and the tray clamps.
class DoorAndClamps : public RunPart {
public:
    explicit DoorAndClamps(MachineRun& m) : RunPart(m) {}

    // Stops every moving unit while a door is open, shows the close-door dialog and resumes the
    // units once it is closed; true only when called while such a door stop is in progress
    // (m.core.door_interlock_busy).
    vbool door_interlock();
    // The same for a door already seen open.
    void hold_for_open_door();

    // Tray clamps of the run: opened whenever the operator may take a tray out.
    void release_trays_for_operator();
    void clamp_trays_for_run();

private:
    // The tray-clamp outputs of the variant and its options to mode (0 on, 1 off).
    void set_tray_clamps(int16_t mode);
};

}  // namespace mod

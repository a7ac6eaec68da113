#include "run/DoorAndClamps.h"

#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "run/MachineRun.h"
#include "devices/Cgantry.h"
#include "motion_io/IoPointMap.h"
#include "stations/CLaserLoader.h"

namespace mod {

// ---- Door interlock ---------------------------------------------------------------------------

vbool DoorAndClamps::door_interlock() {
    if (m.core.door_interlock_busy) return VB_TRUE;
    if (m.Mglobals.door_stops_units()) hold_for_open_door();
    return m.core.door_interlock_busy;
}

void DoorAndClamps::hold_for_open_door() {
    m.core.door_interlock_busy = VB_TRUE;
    // Whatever leaves this early, the next opened door must be seen again.
    struct Idle {
        vbool& busy;
        ~Idle() { busy = VB_FALSE; }
    } idle{m.core.door_interlock_busy};

    // Every unit that exists stops, whatever the variant and the options.
    if (m.gantry) m.gantry->stopGantry();
    if (m.shuttle) m.shuttle->stopShuttle();
    if (m.tray_loader) m.tray_loader->stopLoader();
    if (m.tray_unloader) m.tray_unloader->stopUnloader();

    // The yellow lamp would itself become the lamp state: keep the one to give back first.
    const int16_t lamp = m.core.lamp_state;
    m.Mquibo.totem_pole_lamp(LAMP_YELLOW);
    m.Mquibo.beep();

    m.show_close_door_dialog();

    if (!m.core.hardware_simulation) {
        if (variant_b()) {
            if (m.tray_loader) m.tray_loader->resumeAfterStop();
            if (m.tray_unloader) m.tray_unloader->resumeAfterStop();
        }
        if (m.setup.cached_options.has_shuttle && m.shuttle) m.shuttle->resumeAfterStop();
        if (m.gantry) m.gantry->resumeAfterStop();
    }
    m.core.lamp_state = lamp;
    m.Mquibo.totem_pole_lamp(lamp);
    m.Mquibo.io_bit(io::kGantryLight, io::kOn);
}

// ---- Tray clamps ------------------------------------------------------------------------------

void DoorAndClamps::set_tray_clamps(int16_t mode) {
    if (!variant_b() && m.settings.UseTrayClamps) m.Mquibo.io_bit(io::kTrayClamps, mode);
    // With the automatic tray loader its own clamps hold the trays.
    if (variant_b() && m.setup.no_auto_tray_loader) {
        m.Mquibo.io_bit(io::kLoaderClamp, mode);
        m.Mquibo.io_bit(io::kUnloaderClamp, mode);
    }
}

void DoorAndClamps::release_trays_for_operator() { set_tray_clamps(io::kOff); }

void DoorAndClamps::clamp_trays_for_run() { set_tray_clamps(io::kOn); }

}  // namespace mod

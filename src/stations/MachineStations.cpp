#include "stations/MachineStations.h"

#include <string>

#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"
#include "stations/CVisionSystem.h"
#include "stations/MarkerDriver.h"

MachineStations::MachineStations(MachineEnv env) : MachineMotionIo(std::move(env)) {
    move_shuttle_cup = [this](int16_t cup, bool down) {
        // The shuttle exists only once the machine objects are made.
        CLaserLoader* s = shuttle.get();
        if (!s) return;
        const double to = cup == 1 ? (down ? s->Cup1_MarkPosition() : s->Cup1_GetchipPosition())
                                   : (down ? s->Cup2_MarkPosition() : s->Cup2_GetchipPosition());
        // A shuttle without a marker driver cannot move; the switch goes on past that.
        try {
            s->moveto(to);
        } catch (const MarkerDriverError& e) {
            report_fault(std::string("I/O panel: ") + e.what());
        }
    };
}

MachineStations::~MachineStations() = default;

#include "devices/MachineDevices.h"

#include "areas/AreaWatch.h"
#include "areas/CArray.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "programmers/CProgrammer.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"
#include "stations/CVisionSystem.h"
#include "stations/MarkerDriver.h"

MachineDevices::MachineDevices(MachineEnv env)
    : MachineMotionIo(std::move(env)), area_watch(std::make_unique<AreaWatch>(*this)) {
    device_hooks.check_trays = [this] { area_watch->check_trays(); };
    device_hooks.write_remote_status = [this] { return area_watch->write_remote_status(); };
    device_hooks.tape_output_comm = [this](vbool available) {
        if (tape_output_unit) tape_output_unit->SerCommAvailable = available;
    };
    device_hooks.journal_machine_state = [this] { Morvel.journal_machine_state(); };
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

MachineDevices::~MachineDevices() = default;

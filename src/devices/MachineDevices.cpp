/*
 * Wires the hooks through which the lower floors reach the area watch, the gantry and the lot's
 * durable state.
 */
#include "devices/MachineDevices.h"

#include "areas/AreaTypes.h"
#include "areas/AreaWatch.h"
#include "devices/Cgantry.h"
#include "stations/CStandAlloneSystem.h"

MachineDevices::MachineDevices(MachineEnv env)
    : MachineProgrammers(std::move(env)), area_watch(std::make_unique<AreaWatch>(*this)) {
    device_hooks.check_trays = [this] { area_watch->check_trays(); };
    device_hooks.write_remote_status = [this] { return area_watch->write_remote_status(); };
    device_hooks.tape_output_comm = [this](vbool available) {
        if (tape_output_unit) tape_output_unit->SerCommAvailable = available;
    };
    // The gantry is empty when this hook is set, so each call tests for it.
    pause_gantry = [this] {
        if (gantry) gantry->PauseRequest(VB_TRUE);
    };
    chip_on_cup_from = [this](int16_t area, int16_t socket) {
        return gantry && gantry->cup_status(1) != EMPTY && durable_lot.lifted_from(area, socket);
    };
}

// Defined here, where AreaWatch and Cgantry are complete types, as deleting through their
// unique_ptr needs.
MachineDevices::~MachineDevices() = default;

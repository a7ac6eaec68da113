/*
 * Passes the image's save and load on to the machine's one DurableLot.
 */
#include "devices/MorvelDevices.h"

#include "devices/MachineDevices.h"

namespace mod {

void MorvelDevices::save_machine_image() { m.durable_lot.save(); }
void MorvelDevices::load_machine_image(vbool with_sites) { m.durable_lot.load(with_sites); }

}  // namespace mod

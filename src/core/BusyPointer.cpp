#include "core/BusyPointer.h"

#include "core/MachineCore.h"

BusyPointer::BusyPointer(MachineCore& m) : m(m) {
    if (m.show_busy_pointer) m.show_busy_pointer(true);
}

BusyPointer::~BusyPointer() {
    if (m.show_busy_pointer) m.show_busy_pointer(false);
}

#include "core/BusyPointer.h"

#include "core/MachineCore.h"

BusyPointer::BusyPointer(MachineCore& m) : m(m) {
    if (m.show_busy_pointer) m.show_busy_pointer(true);
}

BusyPointer::~BusyPointer() {
    // Never throws out of an unwinding: at worst the pointer stays busy.
    try {
        if (m.show_busy_pointer) m.show_busy_pointer(false);
    } catch (...) {
    }
}

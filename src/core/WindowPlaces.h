#pragma once
#include <array>
#include <cstdint>

#include "core/Types.h"

class FormPlace;

namespace mod {

// Where the windows stand: centred on the screen, or parked out of sight and brought back.
class WindowPlaces {
public:
    // Places of parked windows, most recent last.
    struct ParkStack {
        static constexpr int16_t kSlots = 6;
        struct Slot {
            float top = 0;
            float left = 0;
        };
        std::array<Slot, kSlots> places{};
        int16_t count = 0;     // slots in use
        int16_t unstored = 0;  // parks beyond the last slot: they and their returns move nothing
    };

    // Centres the window on the screen.
    void center_form(FormPlace& window);
    // park true: moves the window out of sight and remembers its place; false: brings back
    // the window parked last. Parks nest; every park is matched by a return.
    void park_form(FormPlace& window, vbool park);

    ParkStack park_stack;
};

}  // namespace mod

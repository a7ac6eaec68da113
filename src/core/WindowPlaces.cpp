#include "core/WindowPlaces.h"

#include <cstddef>

#include "core/FormPlace.h"

namespace mod {

void WindowPlaces::center_form(FormPlace& window) {
    window.move((window.screen_width() - window.width()) / 2.0f, (window.screen_height() - window.height()) / 2.0f);
}

void WindowPlaces::park_form(FormPlace& window, vbool park) {
    auto& s = park_stack;
    if (park) {
        // With every slot taken the window stays in view: parked without a place to come back
        // to, it would be lost beyond the screen.
        if (s.count >= ParkStack::kSlots) {
            ++s.unstored;
            return;
        }
        s.places[static_cast<size_t>(s.count)] = {window.top(), window.left()};
        ++s.count;
        window.move(window.screen_width() - 20.0f, window.screen_height() - 20.0f);
        return;
    }
    if (s.unstored > 0) {
        --s.unstored;
        return;
    }
    if (s.count == 0) return;  // nothing parked: the window stays where it is
    --s.count;
    const auto& slot = s.places[static_cast<size_t>(s.count)];
    window.move(slot.left, slot.top);
}

}  // namespace mod

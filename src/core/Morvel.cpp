#include "core/Morvel.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

namespace mod {

int32_t Morvel::get_tick() const { return m.clock.tick(); }

void Morvel::center_form(FormPlace& window) {
    window.move((window.screen_width() - window.width()) / 2.0f, (window.screen_height() - window.height()) / 2.0f);
}

void Morvel::park_form(FormPlace& window, vbool park) {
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

void Morvel::read_ini_settings() { NOT_BUILT_YET(); }
void Morvel::check_configuration() { NOT_BUILT_YET(); }
void Morvel::test_directory_access(const std::string&) { NOT_BUILT_YET(); }

}  // namespace mod

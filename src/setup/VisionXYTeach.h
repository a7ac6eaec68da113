#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Hook.h"

class Machine;
class TeachHand;

// What one inspection at the camera gave: its result ("PASS" when the chip was found) and the
// chip's offsets from the taught reference.
struct VisionOffsets {
    std::string result;
    double x = 0, y = 0, r = 0;
    bool passed() const;
};

// The teach window's X/Y teach by the camera: the cup takes the chip at the selected place to
// the vision station, where the camera measures its offsets, and puts it back. The window adds
// the offsets to its edited values; nothing here changes them.
class VisionXYTeach {
public:
    VisionXYTeach(Machine& m, TeachHand& hand) : m(m), hand(hand) {}
    VisionXYTeach(const VisionXYTeach&) = delete;
    VisionXYTeach& operator=(const VisionXYTeach&) = delete;

    // Shows each inspection as it comes.
    Hook<void(const VisionOffsets&)> shown{"VisionXYTeach.shown", [](const VisionOffsets&) {}};

    // Goes to the selected place and carries its chip to the camera and back (the socket's
    // opener held at a programmer): the inspection at the place's rotation, an empty result
    // when the camera is not in use or the cup could not go down at the camera. Nothing, with
    // nothing carried, when the gantry did not arrive at the place or the cup may not go down
    // there.
    std::optional<VisionOffsets> teach();
    // The same for the chip at the edited place (not the saved one): back returns the gantry
    // there after the inspection. Nothing when the cup may not go down at the edited place.
    std::optional<VisionOffsets> correct(double rotation, bool with_opener, const std::function<void()>& back);

private:
    void take_chip(bool socket);
    VisionOffsets inspect_at_camera(double rotation);
    void put_chip_back(int16_t label, bool socket);
    VisionOffsets inspect(double rotation);

    Machine& m;
    TeachHand& hand;
};

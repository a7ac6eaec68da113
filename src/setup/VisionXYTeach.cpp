/*
 * Carries a chip from its place to the camera and back, and returns what the camera measured.
 * teach() works from the saved place in three steps, take, inspect and put back, while correct()
 * starts where the cup already stands and relies on its caller's function for the way back. Both
 * give nothing when the chip was not taken, and an empty result when it was taken but not
 * inspected.
 */
#include "setup/VisionXYTeach.h"

#include "core/PackageRecords.h"
#include "machine/Machine.h"
#include "motion_io/IoPointMap.h"
#include "platform/LegacyValues.h"
#include "setup/TeachHand.h"
#include "setup/TeachLabels.h"
#include "setup/TeachSteps.h"
#include "stations/CVisionSystem.h"

// Blanks around the word are ignored; the empty result of an inspection that did not take place
// does not pass.
bool VisionOffsets::passed() const { return trim_blanks(result) == "PASS"; }

VisionOffsets VisionXYTeach::inspect(double rotation) {
    VisionOffsets found;
    if (m.vision_link) {
        vbool status = 0;
        found.result = m.vision_link->VisionInspection(status, found.x, found.y, found.r, rotation);
    }
    // Runs without a vision link too, so the display then gets the empty result and zero offsets.
    if (shown) shown(found);
    return found;
}

// The cup is down before the opener frees the chip, and the opener closes only after the cup has
// lifted it out.
void VisionXYTeach::take_chip(bool socket) {
    hand.press(TeachSwitch::pick_up, true);
    if (socket) {
        teach::io(m, io::kSocketOpener, true);
        teach::wait(m, 500);
    }
    teach::io(m, io::kCupVacuum, true);
    teach::wait(m, 200);
    hand.press(TeachSwitch::pick_up, false);
    teach::io(m, io::kSocketOpener, false);
    teach::wait(m, 100);
}

VisionOffsets VisionXYTeach::inspect_at_camera(double rotation) {
    hand.select(teach::kVisionLabel);
    teach::wait(m, 100);
    VisionOffsets found;
    if (hand.arrived() && hand.may_lower_cup()) {
        hand.press(TeachSwitch::pick_up, true);
        teach::wait(m, 250);
        // With vision_use at 0 the cup still goes down and up, but the result stays empty.
        if (m.PackageTable[rec::vision_use] > 0) found = inspect(rotation);
        hand.press(TeachSwitch::pick_up, false);
        teach::wait(m, 100);
    }
    return found;
}

void VisionXYTeach::put_chip_back(int16_t label, bool socket) {
    hand.select(label);
    teach::wait(m, 200);
    if (hand.arrived() && hand.may_lower_cup()) {
        if (socket) {
            teach::io(m, io::kSocketOpener, true);
            teach::wait(m, 500);
        }
        hand.press(TeachSwitch::drop_off, true);
        teach::wait(m, 100);
        // The vacuum goes off before the blow-off pushes the chip from the cup, and the cup rises
        // only after the 200 ms pulse.
        teach::io(m, io::kCupVacuum, false);
        teach::io(m, io::kCupBlowOff, true);
        teach::wait(m, 200);
        teach::io(m, io::kCupBlowOff, false);
        hand.press(TeachSwitch::drop_off, false);
    }
    // Outside the condition, so the opener is also switched off when the gantry did not arrive.
    teach::io(m, io::kSocketOpener, false);
    teach::wait(m, 100);
}

std::optional<VisionOffsets> VisionXYTeach::teach() {
    // Kept in a local because the trip to the camera selects another label, and the chip must
    // return to this one.
    const int16_t label = m.setup.teach_label_index;
    hand.select(label);
    // Read before the camera is selected, while the edited values are still those of the chip's
    // place.
    const double rotation = hand.edited().rotation;
    const bool socket = teach::contains(m.setup.teach_place_name, "PROGRAMMER");
    if (!hand.arrived() || !hand.may_lower_cup()) return std::nullopt;
    take_chip(socket);
    const VisionOffsets found = inspect_at_camera(rotation);
    put_chip_back(label, socket);
    return found;
}

std::optional<VisionOffsets> VisionXYTeach::correct(double rotation, bool with_opener,
                                                    const std::function<void()>& back) {
    if (!hand.may_lower_cup()) return std::nullopt;
    hand.press(TeachSwitch::pick_up, true);
    if (with_opener) {
        teach::io(m, io::kSocketOpener, true);
        teach::wait(m, 500);
    }
    teach::io(m, io::kCupVacuum, true);
    teach::wait(m, 200);

    hand.select(teach::kVisionLabel);
    VisionOffsets found;
    if (hand.arrived() && hand.may_lower_cup()) {
        hand.press(TeachSwitch::pick_up, true);
        if (m.PackageTable[rec::vision_use] >= 1) found = inspect(rotation);
    }
    hand.press(TeachSwitch::pick_up, false);

    // Called even when no inspection took place, as the chip is still to be put down. It must hold
    // a function: calling an empty std::function throws.
    back();
    if (hand.arrived() && hand.may_lower_cup()) {
        if (with_opener) {
            teach::io(m, io::kSocketOpener, true);
            teach::wait(m, 500);
        }
        hand.press(TeachSwitch::drop_off, true);
        if (with_opener) teach::wait(m, 100);
        teach::io(m, io::kCupVacuum, false);
        teach::io(m, io::kCupBlowOff, true);
        teach::wait(m, 200);
        teach::io(m, io::kCupBlowOff, false);
        if (with_opener) {
            teach::io(m, io::kSocketOpener, false);
            teach::wait(m, 500);
        }
    }
    return found;
}

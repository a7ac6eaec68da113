#pragma once
#include <cstdint>
#include <optional>

#include "setup/TeachHand.h"

class Machine;

// The teach window's automatic heights: lowering the cup onto a chip or a socket, and the
// search of the surface under the cup with vacuum on. Both work at the window's edited place as
// it was when they began, and stop when the window's automatic function is stopped (running
// cleared) or the program is to end.
class HeightTeach {
public:
    HeightTeach(Machine& m, TeachHand& hand, const bool& running) : m(m), hand(hand), running(running) {}
    HeightTeach(const HeightTeach&) = delete;
    HeightTeach& operator=(const HeightTeach&) = delete;

    // Steps down and the lag of the Z axis behind its target at which the cup has met
    // something, with the pause after each step: the approach, then the vacuum search.
    static constexpr double kApproachStep = 0.009, kApproachLag = 0.025;
    static constexpr int32_t kApproachPauseMs = 30;
    static constexpr double kProbeStep = 0.004, kProbeLag = 0.01;
    static constexpr int32_t kProbePauseMs = 25;

    // Lowers the cup from the travel height in steps down to limit; it stops early where the
    // Z axis lags behind (the cup met something), on an axis error, a refused or unfinished
    // move, or a stop. Nothing moves when the cup may not go down at the place.
    void approach(double limit);
    void approach_drop_height();
    void approach_pick_height();

    // The height at which the cup, lowered in steps with vacuum on, first holds: nothing when
    // the cup may not go down at the place, a move failed, the search was stopped or cut short
    // by the program's end, or it came to the Z axis's lower limit without a hold. The cup ends
    // at travel height, blown off.
    std::optional<double> find_surface();

private:
    // One step down to z at p: the gantry moves until the Z axis lags lag behind or the move
    // ends; false when the move was refused, did not end in time or the program is to end.
    bool step_to(const TeachPosition& p, double z, double travel, double lag);
    // The lowest height the search came to; the travel height when it never went down.
    double probe();

    Machine& m;
    TeachHand& hand;
    const bool& running;
};

#pragma once
#include <cstdint>

// The edited values of the teach window's selected place: inches, and the rotation.
struct TeachPosition {
    double x = 0, y = 0, z_drop = 0, z_pick = 0, rotation = 0;
};

// The teach window's switches that its automatic functions work.
enum class TeachSwitch {
    drop_off,  // the cup at the place's drop height
    pick_up,   // the cup at the place's pick-up height
    // The marking station's: the vacuum and the blow-off of its cup (cup 2 over the shuttle),
    // and its mark position.
    cup2_vacuum,
    cup2_blow_off,
    mark_position,
};

// What the teach window's automatic functions use of the window: its selected place and edited
// values, the moves that a click on a deck label makes, the switches an operator would press
// and the window's own teach steps. The window (GantryTeach) implements it; each automatic is a
// headless service over it and the machine, so its header shows all that it depends on.
class TeachHand {
public:
    virtual ~TeachHand() = default;

    // Selects a deck label as the operator's left click does: binds its place and goes there.
    virtual void select(int16_t label) = 0;
    // The window's last move arrived: false when it was refused, paused or timed out.
    virtual bool arrived() const = 0;
    // The cup may go down at the edited X and Y (not in the crash zone); the operator is told
    // when not.
    virtual bool may_lower_cup() = 0;
    virtual TeachPosition edited() const = 0;
    // Sets a switch as the operator's click does and runs its handler.
    virtual void press(TeachSwitch s, bool pressed) = 0;
    // Shows a switch so without running its handler: its output was switched directly.
    virtual void show(TeachSwitch s, bool pressed) = 0;

    // The window's teach of the selected place's heights and of its X/Y by the camera, each
    // saved after the operator's yes.
    virtual void teach_height() = 0;
    virtual void teach_xy() = 0;
    // While on, the window's own confirmations answer themselves (the all-sockets teach).
    virtual void answer_own_prompts(bool on) = 0;

protected:
    TeachHand() = default;
    TeachHand(const TeachHand&) = default;
    TeachHand& operator=(const TeachHand&) = default;
};

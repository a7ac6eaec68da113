#pragma once

#include "core/Prompt.h"

// Whoever answers prompts: the Qt message window, or a scripted operator when headless.
// The message window's own logic (timer, auto_confirm, background work) calls these and
// keeps the window modal by processing the pump until it closes.
class Operator {
public:
    // poll_button's answer when the window went away without a button (it was destroyed,
    // or a script gave up on a window that nothing closes).
    static constexpr int kAbandoned = -1;

    virtual ~Operator() = default;
    // The window opens showing the prompt.
    virtual void open(const Prompt& p) = 0;
    // 0 while no button was pressed, otherwise the button's position 1..3 in its set,
    // or kAbandoned.
    virtual int poll_button() = 0;
    // The window closes (answered by the operator or by the program).
    virtual void close() = 0;

    // The close-door dialog: it opens, its OK button changes, it closes. poll answers what the
    // operator did since the last poll: 0 nothing, kDoorOk, kDoorCloseBox or kAbandoned.
    // Without its own dialog an operator presses OK all the time, which counts once OK is
    // enabled.
    static constexpr int kDoorOk = 1;
    static constexpr int kDoorCloseBox = 2;
    virtual void open_door_dialog(const DoorDialog&) {}
    virtual void update_door_dialog(const DoorDialog&) {}
    virtual int poll_door_dialog() { return kDoorOk; }
    virtual void close_door_dialog() {}
};

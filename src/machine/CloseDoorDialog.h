#pragma once
#include <cstdint>

#include "core/Prompt.h"
#include "platform/Pump.h"

class Machine;

// The logic of the close-door dialog DoorClose that the door interlock shows while the moving
// units are stopped: what its load, OK, close box, timer ticks and unload do. The Qt window and
// the scripted operator only show it and report clicks.
class CloseDoorDialog {
public:
    explicit CloseDoorDialog(Machine& m);
    CloseDoorDialog(const CloseDoorDialog&) = delete;
    CloseDoorDialog& operator=(const CloseDoorDialog&) = delete;

    // Loads the dialog, has the operator show it and processes the pump until it is unloaded.
    // Nothing happens while it is already open.
    void show_modal();

    // Events of the dialog.
    void load();
    void tick();
    void click_ok();   // Command1: closes the dialog once it is enabled
    void close_box();  // the window's close box: as OK, ignored until OK is enabled
    void unload();

    bool loaded() const { return loaded_; }
    bool ok_enabled() const { return view_.ok_enabled; }
    const DoorDialog& view() const { return view_; }

    // Ticks on which the doors read closed since the dialog opened (0..4, wrapping), and the
    // tick count (0..6) that runs the tray watch and the status snapshot on every seventh tick;
    // the tick count carries over from one showing to the next.
    int16_t closed_count = 0;
    int16_t tick_count = 0;
    MachineTimer Timer1x;

private:
    // Runs one statement of the tick; an error in it is noted and the tick goes on.
    template <class F>
    void carry_on(const char* what, F&& statement);
    bool doors_closed();
    void tube1_vibrator(bool on);

    Machine& m;
    bool loaded_ = false;
    DoorDialog view_;
};

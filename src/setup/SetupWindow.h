#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/Types.h"

class FormPlace;
class Machine;

// The set-up window's logic: between the start window and the run it loads the job's settings
// and package, shows the job, the programmers' sockets and the roles of the places, takes the
// operator's options and opens the run, the teach window and the service menu. The Qt window
// Fsetup shows its state after every event; tests drive it headless.
class SetupWindow {
public:
    explicit SetupWindow(Machine& m) : m(m) {}
    SetupWindow(const SetupWindow&) = delete;
    SetupWindow& operator=(const SetupWindow&) = delete;

    // ---- Load, job display, actions and the serial port host ---------------------------------



    // ---- Programmer and socket panels, roles, I/O mode, option switches, status timer --------

    // The site and socket panels, painted once (load and every activation).
    void show_programmer_status();
    // The roles of the trays and tubes and the fail-lane count.
    void show_tray_functions();
    // The status timer (Timer1): one site a tick.
    void Timer1_Timer();



private:
    Machine& m;
};

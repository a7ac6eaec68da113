/*
 * Wires the finished machine: the constructor sets the door dialog's show function and registers
 * the run windows' hooks, and only then calls check_hooks; a query names the window hooks still
 * empty.
 */
#include "machine/Machine.h"

Machine::Machine(MachineEnv env) : MachineRun(std::move(env)) {
    show_close_door_dialog = [this] { DoorClose.show_modal(); };
    Mrunning.register_hooks();
    check_hooks();
}

Machine::~Machine() = default;

std::vector<std::string> Machine::window_hooks_not_installed() const {
    return hooks_not_installed(show_statistics_window, show_setup_window, show_start_window, show_run_window,
                               show_label_change_dialog, show_busy_pointer, service_windows.FGantry,
                               service_windows.FProgInterface, service_windows.FLaser,
                               Frunning.show_run_time_status_window);
}

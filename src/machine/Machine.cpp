#include "machine/Machine.h"

Machine::Machine(MachineEnv env) : MachineRun(std::move(env)) {
    show_close_door_dialog = [this] { DoorClose.show_modal(); };
    Mrunning.register_hooks();
    check_hooks();
}

Machine::~Machine() = default;

std::vector<std::string> Machine::window_hooks_not_installed() const {
    std::vector<std::string> out;
    auto note = [&](const auto& hook) {
        if (!hook.installed()) out.emplace_back(hook.name());
    };
    note(show_statistics_window);
    note(show_setup_window);
    note(show_start_window);
    note(show_run_window);
    note(show_label_change_dialog);
    note(show_busy_pointer);
    note(service_windows.FGantry);
    note(service_windows.FProgInterface);
    note(service_windows.FLaser);
    note(Frunning.show_run_time_status_window);
    return out;
}

namespace mod {

MorvelMachine::MorvelMachine(Machine& m) : MorvelDevices(m), m(m) {}

}  // namespace mod

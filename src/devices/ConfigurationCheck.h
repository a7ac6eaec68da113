#pragma once

struct MachineDevices;

namespace mod {

// The configuration checked against the job at the start window's load: contradictory settings
// are told, and the directories the job and the sites use are tested.
class ConfigurationCheck {
public:
    explicit ConfigurationCheck(MachineDevices& m) : m(m) {}

    void check_configuration();

private:
    MachineDevices& m;
};

}  // namespace mod

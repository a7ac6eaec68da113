#pragma once

struct MachineCore;

// The busy (hourglass) mouse pointer for as long as this lives: the start-up, the shutdown and
// the run's preparation and wind-up, whose waits keep the windows live but take their time.
// Without windows it shows nothing. Nests.
class BusyPointer {
public:
    explicit BusyPointer(MachineCore& m);
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    MachineCore& m;
};

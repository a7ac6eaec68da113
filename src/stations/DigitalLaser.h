#pragma once
#include <cstdint>
#include <string>

#include "core/Types.h"
#include "stations/MarkerDriver.h"

class CLaserLoader;
struct MachineStations;

// A laser on digital I/O: output 74 asks for a mark and the laser's mark input reports it done.
// It marks through the shuttle's marking step, loads no job and shows the subsystem page.
class DigitalLaser : public MarkerDriver {
public:
    MarkingStep marking_step() override { return shuttle_marking(); }
    bool checks_label() const override { return false; }
    MarkerServicePages service_pages() const override { return MarkerServicePages::Subsystem; }
    // "DONE MARKING" while the mark is reported done.
    void service_timer(std::string& state) override;
    int16_t load_job(const std::string&) override { return 0; }

protected:
    DigitalLaser(MachineStations& m, CLaserLoader& shuttle) : MarkerDriver(m, shuttle) {}

    // The simulated laser reports the mark done at its third question, which need not wait.
    vbool simulated_mark_done();

private:
    int16_t sim_calls_ = 0;
};

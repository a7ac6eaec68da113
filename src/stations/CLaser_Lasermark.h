#pragma once
#include <cstdint>
#include <string>

#include "stations/MarkerDriver.h"

class CLaserLoader;
struct MachineStations;

// The laser marker on the serial port ("LASERMARK"): it loads a marking job by name, starts
// one marking per chip and learns the end of the marking from the laser's reply "DONE".
// It only reads and writes the port; the set-up window opens and closes it.
class CLaser_Lasermark : public MarkerDriver {
public:
    static constexpr const char* kName = "LaserMark Laser";

    CLaser_Lasermark(MachineStations& m, CLaserLoader& shuttle) : MarkerDriver(m, shuttle) {}

    std::string Name() const override { return kName; }
    MarkingStep marking_step() override { return shuttle_marking(); }
    bool checks_label() const override { return false; }
    MarkerServicePages service_pages() const override { return MarkerServicePages::TaskFile; }
    // What the laser has sent since, while the port is open; it takes it out of the port.
    void service_timer(std::string& state) override;

    // Sends "LOAD JOB <name>" (the name without surrounding blanks); true when sent (or, in
    // hardware simulation, skipped); false after a port error, which it reports itself, or
    // when the name is not a plain name.
    int16_t load_job(const std::string& job_name) override;
    // True when the laser has answered "DONE" (any letter case, possibly across several
    // polls) since the last command. A port error throws SerialPortError.
    int16_t mark_chip_done() override;
    // Sends "MARK", throwing away what the laser said before; 1. A port error throws
    // SerialPortError.
    int16_t mark_chip() override;

    // What of the laser's answer since the last command still matters, upper-cased: "DONE"
    // once it has come, else the last few characters (the start of a word split across polls).
    const std::string& reply() const { return reply_; }

    // The word that ends a marking.
    static constexpr const char* kDoneWord = "DONE";

private:
    std::string reply_;
};

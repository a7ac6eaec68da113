#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Morvel.h"

struct MachineMotionIo;

namespace mod {

// The Morvel routines that read the job and the axes: the axis report and the package file.
// The devices' Morvel (devices/MorvelDevices.h) adds the rest.
class MorvelMotionIo : public Morvel {
public:
    explicit MorvelMotionIo(MachineMotionIo& m);

    // The eight diagnostic lines of a card axis into text(0..7); returns line 0.
    std::string axis_status_text(int16_t axis, std::vector<std::string>& text);
    // Package file in the folder "package" of the program directory.
    int16_t read_package_file(const std::string& name);
    void write_package_file(const std::string& name);
    void check_position_limits();

protected:
    MachineMotionIo& m;

private:
    int16_t job_serial_number_site();
};

}  // namespace mod

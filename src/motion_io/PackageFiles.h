#pragma once
#include <cstdint>
#include <string>

struct MachineMotionIo;

namespace mod {

// The package file in the folder "package" of the program directory: read into the
// PackageTable and written from it, its shuttle positions kept within their limits.
class PackageFiles {
public:
    explicit PackageFiles(MachineMotionIo& m) : m(m) {}

    int16_t read_package_file(const std::string& name);
    void write_package_file(const std::string& name);
    void check_position_limits();
    // A shuttle position as check_position_limits leaves it: within the shuttle's travel.
    int32_t held_shuttle_position(int32_t position) const;

private:
    MachineMotionIo& m;
    int16_t job_serial_number_site();
};

}  // namespace mod

#pragma once
#include <cstdint>
#include <string>

#include "platform/Clock.h"

class Machine;

namespace mod {

// Start-up, settings, package table, image and event log routines.
class Morvel {
public:
    explicit Morvel(Machine& m) : m(m) {}

    int32_t get_tick() const;

    void read_ini_settings();
    void check_configuration();
    void test_directory_access(const std::string& directory);

    void log_event(DateTime date_time, int32_t message_id, std::string event, std::string comment);

    // Package file in the folder "package" of the program directory.
    int16_t read_package_file(const std::string& name);
    void write_package_file(const std::string& name);
    void check_position_limits();

private:
    Machine& m;

    int16_t job_serial_number_site();
};

}  // namespace mod

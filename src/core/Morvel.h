#pragma once
#include <cstdint>
#include <string>

#include "core/Types.h"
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
    vbool check_log_backup();
    vbool restore_log_from_backup(const std::string& day_file);

private:
    Machine& m;
};

}  // namespace mod

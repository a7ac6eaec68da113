#pragma once
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/SerialPort.h"

// What the command line asks for.
struct Options {
    std::filesystem::path program_dir = std::filesystem::current_path();
    std::string io_board = "hardware";
    std::string motion_card = "hardware";
    std::string vision = "hardware";
    std::string programmer_host;  // "sim" or none
    bool hardware_simulation = false;
    TermiosSerialBackend serial_ports;
};

// Reads the command line and checks the program directory, before the window system starts,
// so that a wrong call reads the same with a display or without one. The exit code when the
// program is to end here (0 after --help, the usage on out; 2 with the reason on err), nothing
// when it is to start.
std::optional<int> read_command_line(int argc, char** argv, Options& o, std::ostream& out, std::ostream& err);

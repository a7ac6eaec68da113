#pragma once
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

class Clock;
class MotionCard;
class PortIo;
class Pump;

// What the command line asks for.
struct Options {
    std::filesystem::path program_dir = std::filesystem::current_path();
    std::string io_board = "hardware";
    std::string motion_card = "hardware";
    std::string vision = "hardware";
    std::string programmer_host;  // "sim" or none
    bool hardware_simulation = false;
    TermiosSerialBackend serial_ports;
    // What Qt is given: the program's name, then Qt's own options with their values in their
    // order. Nothing after "--" is Qt's, whatever it looks like.
    std::vector<std::string> qt_arguments;
};

// Reads the command line and checks the program directory, before the window system starts,
// so that a wrong call reads the same with a display or without one. The exit code when the
// program is to end here (0 after --help, the usage on out; 2 with the reason on err), nothing
// when it is to start. "--" ends the options: every argument after it names the program
// directory. A value given is shown escaped, as every name the program did not write itself.
std::optional<int> read_command_line(int argc, char** argv, Options& o, std::ostream& out, std::ostream& err);

// The I/O board's and the motion card's backends of the choices (none in hardware simulation),
// made before the window system starts as the command line is read, and the vision choice
// checked; 2 with the reason on err, the choice escaped, when one is not understood.
struct DeviceBackends {
    std::unique_ptr<PortIo> port_io;
    std::unique_ptr<MotionCard> motion_card;
    DeviceBackends();
    DeviceBackends(DeviceBackends&&) noexcept;
    ~DeviceBackends();
};
std::optional<int> make_device_backends(const Options& o, const Clock& clock, Pump& pump, DeviceBackends& out,
                                        std::ostream& err);

// A device's refusal of its choice as the error output shows it: the choice it quotes escaped.
std::string choice_refusal(const std::string& reason);

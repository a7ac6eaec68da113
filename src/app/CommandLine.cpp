/*
 * Turns the program's arguments into an Options value and then builds the device backends that it
 * names. Both steps answer the same way: an empty optional means carry on, a number is the exit
 * code to end with, 0 after the help text and 2 after a refusal whose reason has gone to the error
 * stream. The parser settles the program directory as well as the choices, and the backend step
 * reads both, so it has to run second. Device choices travel as plain text; the parser checks only
 * which options may be combined, and the make functions judge the text itself.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <ostream>
#include <string_view>

#include "platform/MotionCard.h"
#include "platform/PathMap.h"
#include "platform/PortIo.h"
#include "platform/ProcessStarter.h"
#include "platform/Utf8.h"
#include "platform/VisionLibrary.h"

namespace {
// Goes to the normal output for --help and to the error stream after an unknown option, hence the
// stream parameter.
void usage(std::ostream& out) {
    out << "usage: orvel [options] [--] [program-directory]\n"
           "Without a program directory the program uses the current directory; after --\n"
           "every argument names it, one that begins with - too.\n"
           "  --help        this text\n"
           "  --hardware-simulation\n"
           "                the machine runs in hardware simulation from the start: no port,\n"
           "                card or camera is probed (not with the three options below)\n"
           "  --io-board=hardware|sim[:FAULT,...]\n"
           "                the I/O board: its ports from 0x500 (the default; without them the\n"
           "                machine runs in simulation), or a simulated board with the faults\n"
           "                silent (never answers), no-air (main air missing) and\n"
           "                open-error=HEX (the driver does not open, for this reason)\n"
           "  --motion-card=hardware|sim[:FAULT,...]\n"
           "                the motion card: none answers on this system (the default; the\n"
           "                machine then runs in simulation), or a simulated card with the\n"
           "                faults init=N (initialisation answers N), stall=AXIS (the motor\n"
           "                does not follow) and error-limit=AXIS (its next motion aborts)\n"
           "  --vision=hardware|sim[:FAULT,...]|program:PATH\n"
           "                the vision library and program: none on this system (the default),\n"
           "                a simulated camera and program with the faults no-library,\n"
           "                no-start, task-0 and score=N (percent), or the simulated camera\n"
           "                with the program PATH started and ended for real\n"
           "  --programmer-host=sim\n"
           "                a simulated host software of the programmers answers the command\n"
           "                files on the share, so that the programmers run without\n"
           "                programmer simulation (the demonstration's programmers)\n"
           "  --serial-port=N:DEVICE\n"
           "                the serial line of port COMN (default /dev/ttyS<N-1>); may be given\n"
           "                for several ports; in hardware simulation no line is opened\n"
           "Qt's own options (-platform offscreen) work as usual.\n";
}

// "NAME=VALUE": the value, when a is that option.
std::optional<std::string> option_value(const std::string& a, const char* name) {
    // The equals sign is part of what must match, so a bare "--vision" is not this option and ends
    // up as an unknown one, while "--vision=" matches with an empty value. "--io-board=sim:silent"
    // gives "sim:silent".
    const std::string prefix = std::string(name) + "=";
    if (a.rfind(prefix, 0) != 0) return std::nullopt;
    return a.substr(prefix.size());
}

// NAME=CHOICE picks a device's backend (--io-board, --motion-card, --vision); true when a is
// that option.
bool choice_option(const std::string& a, const char* name, std::string& choice) {
    // The choice is written only on a match, so whatever default the caller holds survives an
    // absent option. When an option is repeated, the last one wins.
    const std::optional<std::string> value = option_value(a, name);
    if (!value) return false;
    choice = *value;
    return true;
}

// --serial-port=N:DEVICE names the device of port COMN; true when a is that option. A value
// that is not of that form is refused with a reason in error.
bool serial_port_option(const std::string& a, TermiosSerialBackend& ports, std::string& error) {
    // True means only that the argument was this option, even when its value is refused; the
    // caller has to look at error as well.
    const std::optional<std::string> option = option_value(a, "--serial-port");
    if (!option) return false;
    const std::string& value = *option;
    const size_t colon = value.find(':');
    int port = 0;
    // The number must end exactly at the first colon: "2:/dev/ttyUSB0" gives port 2, while
    // "2x:/dev/ttyUSB0" stops at the x and is refused. A number too large for int leaves port at
    // 0, which the range check below then catches. Later colons belong to the device name.
    const bool ok = colon != std::string::npos && colon > 0 &&
                    std::from_chars(value.data(), value.data() + colon, port).ptr == value.data() + colon;
    if (!ok || port < 1 || port > 255 || colon + 1 >= value.size())
        error = "--serial-port needs a port number 1 to 255 and a device, as in --serial-port=2:/dev/ttyUSB0";
    else
        ports.devices[static_cast<int16_t>(port)] = value.substr(colon + 1);
    return true;
}

// Qt's own options: those that take the next argument as their value (or "=VALUE"), and those
// that take none. Qt reads them with one dash or two.
bool qt_option(const std::string& a, bool& takes_value) {
    // Names are listed without dashes, because the dashes are stripped before the comparison.
    static constexpr std::string_view kWithValue[] = {
        "platform",    "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",    "display",
        "geometry"};
    static constexpr std::string_view kFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    std::string_view name(a);
    if (name.rfind("--", 0) == 0)
        name.remove_prefix(2);
    else if (name.rfind('-', 0) == 0)
        name.remove_prefix(1);
    else
        return false;
    // Without an equals sign the position is npos, and substr then yields the whole name.
    const size_t equals = name.find('=');
    const std::string_view bare = name.substr(0, equals);
    for (std::string_view q : kWithValue)
        if (bare == q) {
            // "-platform offscreen" leaves its value to the next argument, so this is true;
            // "-platform=offscreen" already carries it, so this is false.
            takes_value = equals == std::string_view::npos;
            return true;
        }
    // The whole name is compared here, not the part before an equals sign, so a flag given a
    // value, such as "-sync=1", is not accepted.
    for (std::string_view q : kFlags)
        if (name == q) {
            takes_value = false;
            return true;
        }
    return false;
}

}  // namespace

std::optional<int> read_command_line(int argc, char** argv, Options& o, std::ostream& out, std::ostream& err) {
    bool device_chosen = false;
    bool qt_value_next = false;
    bool options_ended = false;
    std::optional<std::string> directory;
    // Qt expects the program name as the first argument, so the list starts with it, or with a
    // fixed name when argv has none.
    o.qt_arguments.assign(1, argc > 0 && argv[0] != nullptr ? argv[0] : "orvel");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // After "--" nothing is read as an option. With several directories, here or below, the
        // last one stands.
        if (options_ended) {
            directory = a;
            continue;
        }
        // Tested before any option, so that the value of a Qt option is passed on untouched even
        // if it looks like an option itself, "--" included.
        if (qt_value_next) {
            qt_value_next = false;
            o.qt_arguments.push_back(a);
            continue;
        }
        if (a == "--") {
            options_ended = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            usage(out);
            return 0;
        }
        if (a == "--hardware-simulation") {
            o.hardware_simulation = true;
            continue;
        }
        // Naming a device counts as choosing it even when the value is the default, so
        // "--io-board=hardware" also conflicts with --hardware-simulation.
        if (choice_option(a, "--io-board", o.io_board) || choice_option(a, "--motion-card", o.motion_card) ||
            choice_option(a, "--vision", o.vision)) {
            device_chosen = true;
            continue;
        }
        if (choice_option(a, "--programmer-host", o.programmer_host)) {
            if (o.programmer_host != "sim") {
                err << "orvel: --programmer-host takes sim\n";
                return 2;
            }
            continue;
        }
        std::string serial_error;
        if (serial_port_option(a, o.serial_ports, serial_error)) {
            if (!serial_error.empty()) {
                err << "orvel: " << serial_error << "\n";
                return 2;
            }
            continue;
        }
        // Sets qt_value_next for the following round when the option's value is a separate
        // argument.
        if (qt_option(a, qt_value_next)) {
            o.qt_arguments.push_back(a);
            continue;
        }
        if (!a.empty() && a[0] == '-') {
            err << "orvel: unknown option " << printable_bytes(a) << "\n";
            usage(err);
            return 2;
        }
        directory = a;
    }
    // Checked after the loop, so the order of the two options on the command line does not matter.
    if (o.hardware_simulation && device_chosen) {
        err << "orvel: --hardware-simulation touches no device: it cannot be combined with --io-board, "
               "--motion-card or --vision\n";
        return 2;
    }
    std::error_code ec;
    if (directory) {
        // An empty argument names no directory (the shell's "" or an empty variable).
        o.program_dir = std::filesystem::absolute(*directory, ec);
        if (ec) {
            err << "orvel: program directory \"" << printable_bytes(*directory) << "\" cannot be used: " << ec.message()
                << "\n";
            return 2;
        }
    }
    // Built only now, since program_dir may just have been replaced; without a directory argument
    // it is the value Options came with.
    const std::string shown = "\"" + printable_bytes(o.program_dir.string()) + "\"";
    // A name the system cannot look up (too long, say) is no missing directory.
    const bool exists = std::filesystem::exists(o.program_dir, ec);
    // A directory that is merely missing leaves ec clear and is reported by the next test.
    if (ec) {
        err << "orvel: program directory " << shown << " cannot be used: " << ec.message() << "\n";
        return 2;
    }
    if (!exists) {
        err << "orvel: program directory " << shown << " does not exist\n";
        return 2;
    }
    if (!std::filesystem::is_directory(o.program_dir, ec)) {
        err << "orvel: program directory " << shown << " is not a directory\n";
        return 2;
    }
    return std::nullopt;
}

// Defined after the includes of PortIo.h and MotionCard.h, so that the code moving and destroying
// the members is generated where those types are complete.
DeviceBackends::DeviceBackends() = default;
DeviceBackends::DeviceBackends(DeviceBackends&&) noexcept = default;
DeviceBackends::~DeviceBackends() = default;

// Adds the program's prefix and the line end, so callers pass the bare reason. The reason goes
// through printable_bytes because it may repeat text from the command line.
std::string choice_refusal(const std::string& reason) { return "orvel: " + printable_bytes(reason) + "\n"; }

std::optional<int> make_device_backends(const Options& o, const Clock& clock, Pump& pump, DeviceBackends& out,
                                        std::ostream& err) {
    // In hardware simulation neither backend is made, and both fields of out stay as the caller
    // passed them.
    if (!o.hardware_simulation) {
        std::string error;
        out.port_io = PortIo::make(o.io_board, clock, error);
        if (!out.port_io) {
            err << choice_refusal(error);
            return 2;
        }
        // If this choice is refused, the port backend made above stays in out, whose owner
        // releases it.
        out.motion_card = MotionCard::make(o.motion_card, clock, error);
        if (!out.motion_card) {
            err << choice_refusal(error);
            return 2;
        }
    }
    // The machine's own vision backend is made once the machine exists.
    std::string error;
    ProcessStarter processes{pump};
    // Called only to learn whether the choice is accepted: the result is dropped and a null one
    // refuses the start. It runs in hardware simulation too, and PathMap needs program_dir already
    // settled.
    if (!VisionLibrary::make(o.vision, PathMap{o.program_dir}, processes, error)) {
        err << choice_refusal(error);
        return 2;
    }
    return std::nullopt;
}

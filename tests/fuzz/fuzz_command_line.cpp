// The command line: arguments of any bytes (parted by NUL) are read without harm, as the usage
// says. The first argument that ends the reading decides (--help: 0; an unknown option, a
// programmer host other than sim, a serial port that is not N:DEVICE with N 1 to 255: 2); Qt's
// options and the value after those that take one are left to Qt, and Qt is given those alone;
// "--" ends the options, and every argument after it names the program directory; the last
// other argument is the program directory, which must be a directory; --hardware-simulation
// goes with no device choice. A call that starts holds the last choice given for each device
// and port; one that ends with 2 says why, every value it shows escaped.
#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzMachine.h"
#include "app/CommandLine.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace {

struct Expected {
    std::optional<int> end;
    std::string io_board = "hardware", motion_card = "hardware", vision = "hardware", programmer_host;
    bool hardware_simulation = false;
    std::map<int16_t, std::string> ports;
    std::optional<std::string> directory;
    std::vector<std::string> qt{"orvel"};
};

Expected ended(int code) {
    Expected e;
    e.end = code;
    return e;
}

std::optional<std::string> value_of(const std::string& a, const std::string& name) {
    if (a.compare(0, name.size() + 1, name + "=") != 0) return std::nullopt;
    return a.substr(name.size() + 1);
}

// A Qt option with one dash or two: 1 when it takes the next argument, 0 when not, nothing when
// it is none of Qt's.
std::optional<int> qt_option(const std::string& a) {
    static const std::vector<std::string> with_value = {
        "platform",    "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger", "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",    "display",
        "geometry"};
    static const std::vector<std::string> flags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    std::string name;
    if (a.starts_with("--"))
        name = a.substr(2);
    else if (a.starts_with("-"))
        name = a.substr(1);
    else
        return std::nullopt;
    const size_t equals = name.find('=');
    for (const std::string& q : with_value)
        if (name.substr(0, equals) == q) return equals == std::string::npos ? 1 : 0;
    for (const std::string& q : flags)
        if (name == q) return 0;
    return std::nullopt;
}

// "N:DEVICE", N decimal digits (a minus allowed) with a value 1 to 255, DEVICE not empty.
std::optional<std::pair<int16_t, std::string>> serial_port(const std::string& v) {
    const size_t colon = v.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= v.size()) return std::nullopt;
    const std::string n = v.substr(0, colon);
    const bool minus = n[0] == '-';
    if (n.size() == (minus ? 1u : 0u) || n.find_first_not_of("0123456789", minus ? 1 : 0) != std::string::npos)
        return std::nullopt;
    const std::string digits = n.substr(minus ? 1 : 0);
    const size_t first = digits.find_first_not_of('0');
    if (minus || first == std::string::npos || digits.size() - first > 3) return std::nullopt;
    const int port = std::stoi(digits.substr(first));
    if (port < 1 || port > 255) return std::nullopt;
    return std::pair{static_cast<int16_t>(port), v.substr(colon + 1)};
}

Expected expected(const std::vector<std::string>& args) {
    Expected e;
    bool chosen = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            if (i + 1 < args.size()) e.directory = args.back();
            break;
        }
        if (a == "--help" || a == "-h") return ended(0);
        if (a == "--hardware-simulation") {
            e.hardware_simulation = true;
            continue;
        }
        if (auto v = value_of(a, "--io-board")) {
            e.io_board = *v;
            chosen = true;
            continue;
        }
        if (auto v = value_of(a, "--motion-card")) {
            e.motion_card = *v;
            chosen = true;
            continue;
        }
        if (auto v = value_of(a, "--vision")) {
            e.vision = *v;
            chosen = true;
            continue;
        }
        if (auto v = value_of(a, "--programmer-host")) {
            if (*v != "sim") return ended(2);
            e.programmer_host = *v;
            continue;
        }
        if (auto v = value_of(a, "--serial-port")) {
            const auto port = serial_port(*v);
            if (!port) return ended(2);
            e.ports[port->first] = port->second;
            continue;
        }
        if (const auto takes = qt_option(a)) {
            e.qt.push_back(a);
            if (*takes == 1 && i + 1 < args.size()) e.qt.push_back(args[i + 1]);
            i += static_cast<size_t>(*takes);
            continue;
        }
        if (!a.empty() && a[0] == '-') return ended(2);
        e.directory = a;
    }
    if (e.hardware_simulation && chosen) return ended(2);
    std::error_code ec;
    if (e.directory && (e.directory->empty() || !fs::is_directory(fs::absolute(*e.directory, ec), ec))) return ended(2);
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = fuzz::parts(fuzz::text(data, size), 16);
    if (size == 0) args.clear();
    for (std::string& a : args) a.resize(std::min(a.size(), a.find('\0')));  // the last one may hold more
    std::vector<std::string> line = args;
    line.insert(line.begin(), "orvel");
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    argv.push_back(nullptr);

    Options o;
    std::ostringstream out, err;
    const std::optional<int> end = read_command_line(static_cast<int>(line.size()), argv.data(), o, out, err);
    const Expected e = expected(args);
    FUZZ_CHECK(end == e.end);
    if (end == 0) FUZZ_CHECK(out.str().starts_with("usage: orvel") && err.str().empty());
    if (end == 2) FUZZ_CHECK(err.str().starts_with("orvel: ") && out.str().empty());
    // No control character nor a byte outside a whole UTF-8 character reaches a terminal.
    std::istringstream err_lines(err.str());
    for (std::string line; std::getline(err_lines, line);) FUZZ_CHECK(printable_bytes(line) == line);
    if (end) return 0;
    FUZZ_CHECK(out.str().empty() && err.str().empty());
    FUZZ_CHECK(o.io_board == e.io_board && o.motion_card == e.motion_card && o.vision == e.vision);
    FUZZ_CHECK(o.programmer_host == e.programmer_host && o.hardware_simulation == e.hardware_simulation);
    FUZZ_CHECK(o.serial_ports.devices == e.ports);
    FUZZ_CHECK(o.program_dir == (e.directory ? fs::absolute(*e.directory) : fs::current_path()));
    FUZZ_CHECK(o.qt_arguments == e.qt);
    return 0;
}

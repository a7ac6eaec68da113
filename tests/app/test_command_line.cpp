/*
 * Checks how command line arguments become options and how a refusal is worded. Every test goes
 * through read(), which builds an argument vector like main's, calls read_command_line and hands
 * back its result, the options and both output texts. An empty result lets the program go on, 0
 * follows help and 2 a refusal. The last test takes the options on into make_device_backends when
 * the parser has let a value through.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "app/CommandLine.h"
#include "platform/Clock.h"
#include "platform/Pump.h"
#include "platform/Utf8.h"

namespace {

namespace fs = std::filesystem;

struct Read {
    std::optional<int> end;
    Options options;
    std::string out, err;
};

Read read(std::vector<std::string> args) {
    // Argument 0 is the program's name. It goes in before the pointers are taken, since an
    // insertion moves the strings that argv points into.
    args.insert(args.begin(), "orvel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // As in main, a null pointer follows the last argument; the count passed on leaves it out.
    argv.push_back(nullptr);
    Read r;
    std::ostringstream out, err;
    r.end = read_command_line(static_cast<int>(args.size()), argv.data(), r.options, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The first argument that settles the matter wins: -h before --bogus ends with 0, --bogus before
// --help with 2.
TEST(CommandLine, OptionsChooseTheDevicesAndTheProgramDirectory) {
    TempDir dir;
    write_file(dir / "file", "x");
    const std::string d = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        std::optional<int> end;
        std::string said;  // part of what is written (err, or out after --help)
    } cases[] = {
        {{}, std::nullopt, ""},
        {{d}, std::nullopt, ""},
        {{"--help"}, 0, "usage: orvel"},
        {{"-h", "--bogus"}, 0, "usage: orvel"},
        {{"--bogus", "--help"}, 2, "unknown option --bogus"},
        {{""}, 2, "program directory"},
        {{d + "/none"}, 2, "does not exist"},
        // A name the system cannot take is no missing directory.
        {{d + "/" + std::string(300, 'n')}, 2, "cannot be used: File name too long"},
        {{d + "/none\x1b[2J"}, 2, "none\\x1b[2J\" does not exist"},
        {{d + "/file"}, 2, "is not a directory"},
        {{"--hardware-simulation", "--vision=sim"}, 2, "cannot be combined"},
        {{"--programmer-host=real"}, 2, "--programmer-host takes sim"},
        {{"--serial-port=0:/dev/ttyS0"}, 2, "--serial-port needs"},
        {{"--serial-port=2:"}, 2, "--serial-port needs"},
        {{"--serial-port=:x"}, 2, "--serial-port needs"},
        {{"-platform", "offscreen", d}, std::nullopt, ""},
        {{"--platform=offscreen", "-reverse", d}, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Read r = read(c.args);
        EXPECT_EQ(r.end, c.end);
        // An empty said is found in any text, so for the cases that go on this proves nothing; the
        // empty error text asked for below does.
        EXPECT_NE((c.end == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
        if (c.end) continue;
        EXPECT_EQ(r.err, "");
        // Without a directory the current one is taken. The empty() test comes first because
        // back() needs an element.
        EXPECT_EQ(r.options.program_dir, c.args.empty() || c.args.back() != d ? fs::current_path() : dir.path());
    }

    const Read r = read({"--io-board=sim:silent", "--motion-card=sim", "--vision=sim:no-start", "--programmer-host=sim",
                         "--serial-port=2:/dev/ttyUSB0", "--serial-port=2:/dev/ttyUSB1", "--serial-port=9:/dev/x", d});
    ASSERT_EQ(r.end, std::nullopt) << r.err;
    EXPECT_EQ(r.options.io_board, "sim:silent");
    EXPECT_EQ(r.options.motion_card, "sim");
    EXPECT_EQ(r.options.vision, "sim:no-start");
    EXPECT_EQ(r.options.programmer_host, "sim");
    // Choosing simulated devices one by one does not turn on the overall simulation switch.
    EXPECT_FALSE(r.options.hardware_simulation);
    // Port 2 was given twice, and the later device replaces the earlier.
    EXPECT_EQ(r.options.serial_ports.devices.at(2), "/dev/ttyUSB1");
    EXPECT_EQ(r.options.serial_ports.devices.at(9), "/dev/x");
}

// The current directory changed for a test, and changed back.
class InDirectory {
public:
    // was_ is set before the body changes the directory, so it holds the old one.
    explicit InDirectory(const fs::path& dir) : was_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(was_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    fs::path was_;
};

TEST(CommandLine, DoubleDashEndsTheOptionsAndQtGetsOnlyItsOwn) {
    TempDir dir;
    // Directories named like options, so that a name taken as the program directory exists and is
    // not refused as missing.
    for (const char* name : {"-dir", "--help", "-reverse"}) fs::create_directory(dir / name);
    // Declared after dir and so destroyed first: the process leaves the directory before dir goes.
    // The arguments are bare names, found only from inside it.
    const InDirectory in(dir.path());
    using Args = std::vector<std::string>;
    struct Case {
        Args args;
        std::string directory;  // the program directory chosen, in dir
        Args qt;                // what Qt is given after the program's name
    } cases[] = {
        {{"--", "-dir"}, "-dir", {}},
        {{"--hardware-simulation", "--", "-dir"}, "-dir", {}},
        // After "--" nothing is an option, neither the program's nor Qt's.
        {{"--", "--help"}, "--help", {}},
        {{"-platform", "offscreen", "--", "-reverse"}, "-reverse", {"-platform", "offscreen"}},
        {{"--platform=offscreen", "-reverse", "--", "-dir", "--help"}, "--help", {"--platform=offscreen", "-reverse"}},
        // A Qt option's value is the next argument, whatever it is.
        {{"-style", "--", "--", "-dir"}, "-dir", {"-style", "--"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Read r = read(c.args);
        ASSERT_EQ(r.end, std::nullopt) << r.err;
        EXPECT_EQ(r.err, "");
        // The bare name comes back joined to the current directory. Of two names after "--" the
        // last one counts: -dir, --help gives --help.
        EXPECT_EQ(r.options.program_dir, dir / c.directory);
        // Qt's list begins with the program's name. The "--" that ends the options is not in it,
        // but one that is the value of -style is.
        Args qt{"orvel"};
        qt.insert(qt.end(), c.qt.begin(), c.qt.end());
        EXPECT_EQ(r.options.qt_arguments, qt);
        EXPECT_EQ(r.options.hardware_simulation, c.args[0] == "--hardware-simulation");
    }
    // Without "--" a name that begins with a dash is an option.
    const Read r = read({"-dir"});
    EXPECT_EQ(r.end, 2);
    EXPECT_NE(r.err.find("unknown option -dir"), std::string::npos) << r.err;
}

// Every line of the error output as printable_bytes leaves it: no control character and no byte
// outside a whole UTF-8 character.
bool printable_lines(const std::string& text) {
    std::istringstream lines(text);
    // getline takes the line feed off, so breaks between lines are allowed, while a carriage
    // return stays in the line and is tested.
    for (std::string line; std::getline(lines, line);)
        if (printable_bytes(line) != line) return false;
    return true;
}

TEST(CommandLine, ValuesThatDoNotServeAreToldEscaped) {
    const std::string values[] = {"\x1b]0;T\a", "x\r\ny", "x\ty", "x\x7f\xc2\x9b", "x\xff\xfe"};
    // The option and the text its refusal shows the value in, and the options before it that
    // let it be reached.
    struct Option {
        std::vector<std::string> before;
        std::string option;
        std::string told;
    } options[] = {
        {{"--hardware-simulation"}, "-x", "unknown option -x"},
        {{}, "--bogus", "unknown option --bogus"},
        {{}, "--io-board=", "unknown I/O board \""},
        {{}, "--io-board=sim:", "unknown fault \""},
        {{"--io-board=sim"}, "--motion-card=", "unknown motion card \""},
        {{"--io-board=sim"}, "--motion-card=sim:", "motion card fault \""},
        {{"--io-board=sim"}, "--motion-card=sim:init=", "motion card fault \"init="},
        {{"--io-board=sim", "--motion-card=sim"}, "--vision=", "unknown vision choice \""},
        {{"--io-board=sim", "--motion-card=sim"}, "--vision=sim:", "unknown vision fault \""},
        {{"--io-board=sim", "--motion-card=sim"}, "--vision=sim:score=", "vision fault \"score="},
    };
    RealClock clock;
    Pump pump(clock);
    for (const Option& option : options)
        for (const std::string& value : values) {
            std::vector<std::string> args = option.before;
            args.push_back(option.option + value);
            SCOPED_TRACE(testing::PrintToString(args));
            Read r = read(args);
            // The value passed the parser, so making the devices has to refuse it, and its text
            // takes the place of the parser's.
            if (!r.end) {
                std::ostringstream err;
                DeviceBackends devices;
                r.end = make_device_backends(r.options, clock, pump, devices, err);
                r.err = err.str();
            }
            EXPECT_EQ(r.end, 2);
            // The escaped value must follow the refusal's wording directly. The next check covers
            // the whole text, so a raw copy elsewhere in it fails too.
            EXPECT_NE(r.err.find(option.told + printable_bytes(value)), std::string::npos) << r.err;
            EXPECT_TRUE(printable_lines(r.err)) << r.err;
        }
}

}  // namespace

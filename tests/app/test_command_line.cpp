#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TempFiles.h"
#include "app/CommandLine.h"

namespace {

namespace fs = std::filesystem;

struct Read {
    std::optional<int> end;
    Options options;
    std::string out, err;
};

Read read(std::vector<std::string> args) {
    args.insert(args.begin(), "orvel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Read r;
    std::ostringstream out, err;
    r.end = read_command_line(static_cast<int>(args.size()), argv.data(), r.options, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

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
        EXPECT_NE((c.end == 0 ? r.out : r.err).find(c.said), std::string::npos) << r.out << r.err;
        if (c.end) continue;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.options.program_dir, c.args.empty() || c.args.back() != d ? fs::current_path() : dir.path());
    }

    const Read r = read({"--io-board=sim:silent", "--motion-card=sim", "--vision=sim:no-start", "--programmer-host=sim",
                         "--serial-port=2:/dev/ttyUSB0", "--serial-port=2:/dev/ttyUSB1", "--serial-port=9:/dev/x", d});
    ASSERT_EQ(r.end, std::nullopt) << r.err;
    EXPECT_EQ(r.options.io_board, "sim:silent");
    EXPECT_EQ(r.options.motion_card, "sim");
    EXPECT_EQ(r.options.vision, "sim:no-start");
    EXPECT_EQ(r.options.programmer_host, "sim");
    EXPECT_FALSE(r.options.hardware_simulation);
    EXPECT_EQ(r.options.serial_ports.devices.at(2), "/dev/ttyUSB1");
    EXPECT_EQ(r.options.serial_ports.devices.at(9), "/dev/x");
}

}  // namespace

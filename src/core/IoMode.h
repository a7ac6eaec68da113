#pragma once
#include <array>
#include <cstdint>

// The package's I/O mode (record io_mode): where chips come from and where they go.
enum class IoMode : int32_t {
    TraysToTrays = 0,
    TubesToTubes = 1,
    TapeToTrays = 2,
    TapeToTubes = 3,
    TubesToTrays = 4,
    TraysToTubes = 5,
};

// A kind of input or output place, in the order the set-up window names them.
enum class IoPlace : uint8_t { Trays = 0, Tubes = 1, Tape = 2 };

// What the program asks of an I/O mode. A new mode is one row here plus its own planners.
struct IoModeInfo {
    IoMode mode;
    IoPlace input;
    IoPlace pass_output;
    IoPlace fail_output;
    // The input whose planners the run starts a lot with, goes back to once the gantry has
    // pre-positioned, and marks from when it only marks: the input, but trays to tubes starts
    // with the tape's, which find nothing, so that its first tray load follows a supply check.
    IoPlace start_input;

    // A tape input needs the tape advance installed; without it the mode is not in force.
    constexpr bool tape_input() const { return input == IoPlace::Tape; }
    constexpr bool uses(IoPlace place) const { return input == place || pass_output == place || fail_output == place; }
};

inline constexpr std::array<IoModeInfo, 6> kIoModes{{
    {IoMode::TraysToTrays, IoPlace::Trays, IoPlace::Trays, IoPlace::Trays, IoPlace::Trays},
    {IoMode::TubesToTubes, IoPlace::Tubes, IoPlace::Tubes, IoPlace::Tubes, IoPlace::Tubes},
    {IoMode::TapeToTrays, IoPlace::Tape, IoPlace::Trays, IoPlace::Trays, IoPlace::Tape},
    {IoMode::TapeToTubes, IoPlace::Tape, IoPlace::Tubes, IoPlace::Tubes, IoPlace::Tape},
    {IoMode::TubesToTrays, IoPlace::Tubes, IoPlace::Trays, IoPlace::Trays, IoPlace::Tubes},
    {IoMode::TraysToTubes, IoPlace::Trays, IoPlace::Tubes, IoPlace::Tubes, IoPlace::Tape},
}};

// The row of a record value; nullptr for a value outside the table (no mode at all).
constexpr const IoModeInfo* io_mode_info(int32_t value) {
    for (const auto& row : kIoModes)
        if (static_cast<int32_t>(row.mode) == value) return &row;
    return nullptr;
}

/*
 * Holds the table of digital points, the mode numbers for io_bit and names for the outputs that
 * code switches. find_io_point() searches the table at run time, while is_output() does so during
 * compilation. The static_assert at the end uses the latter to tie the names to the table: a
 * listed name whose number is absent, or is wired as an input, stops the build.
 */
#pragma once
#include <array>
#include <cstdint>

// Every digital point the machine uses: its number (port * 10 + bit), its direction as wired,
// the number of its name on the I/O panel (0 where the panel shows none) and what it is.
struct IoPoint {
    enum Dir : uint8_t { In, Out };
    // Port and bit share one decimal number: 47 is port 4, bit 7.
    int16_t number;
    Dir dir;
    // Not a key: points 63 and 64 share text 456, and 60 and 66 share 454.
    int16_t text;
    const char* name;
};

// The size must match the entry count. A further entry without a larger size fails to compile; a
// size too large leaves zeroed entries, which find_io_point(0) would then return with a null name.
// Numbers must be unique, since both searches stop at the first match.
inline constexpr std::array<IoPoint, 56> io_point_map{{
    {10, IoPoint::In, 50, "SMAC Vacuum"},
    {11, IoPoint::In, 51, "Opener UP"},
    {12, IoPoint::In, 52, "Opener DOWN"},
    {13, IoPoint::In, 53, "Tray 1 found"},
    {14, IoPoint::In, 54, "Tray 2 found"},
    {15, IoPoint::In, 55, "Tray 3 found"},
    {16, IoPoint::In, 56, "Safety Contacts"},
    {17, IoPoint::In, 0, "marking busy/done (SwitchMarkDoneBit)"},
    {20, IoPoint::In, 57, "Tray-Stack found"},
    {21, IoPoint::In, 58, "Tray Transfer Home"},
    {22, IoPoint::In, 59, "Tray Transfer Pos. 1"},
    {23, IoPoint::In, 60, "Tray Transfer Pos. 2"},
    {25, IoPoint::In, 628, "Shuttle Cup2 Vacuum"},
    {27, IoPoint::In, 627, "Shuttle Cup1 Vacuum"},
    {30, IoPoint::In, 61, "Labeler UP"},
    {31, IoPoint::In, 62, "Labeler DOWN"},
    {32, IoPoint::In, 63, "Labeler Vacuum"},
    {33, IoPoint::In, 64, "Labeler Door"},
    {34, IoPoint::In, 65, "Labeling DONE"},
    {35, IoPoint::In, 0, "output shutter of the laser marker station"},
    {36, IoPoint::In, 0, "tape output unit ready"},
    {37, IoPoint::In, 0, "tape output unit error"},
    {40, IoPoint::In, 631, "Laser Shutter closed"},
    {41, IoPoint::In, 0, "air flow at the laser filter"},
    {42, IoPoint::In, 629, "Laser System Ready"},
    {47, IoPoint::In, 630, "Laser busy"},
    {50, IoPoint::Out, 67, "Opener"},
    {51, IoPoint::Out, 16, "Vacuum"},
    {52, IoPoint::Out, 17, "blow off"},
    {53, IoPoint::Out, 0, "shuttle cup 1 vacuum"},
    {54, IoPoint::Out, 0, "shuttle cup 2 vacuum"},
    {55, IoPoint::Out, 0, "shuttle cup 1 blow-off"},
    {56, IoPoint::Out, 0, "servo power"},
    {57, IoPoint::Out, 0, "shuttle cup 2 blow-off"},
    {60, IoPoint::Out, 454, "Stack-Singulate"},
    {61, IoPoint::Out, 453, "transfer"},
    {62, IoPoint::Out, 455, "Tray Stop"},
    {63, IoPoint::Out, 456, "Clamp"},
    {64, IoPoint::Out, 456, "Clamp"},
    {65, IoPoint::Out, 462, "Tray Holder"},
    {66, IoPoint::Out, 454, "Stack-Singulate"},
    {67, IoPoint::Out, 0, "part ready at the tape output unit"},
    {70, IoPoint::Out, 23, "->Mark Pos"},
    {71, IoPoint::Out, 0, "label station vacuum"},
    {72, IoPoint::Out, 0, "label station blow-off"},
    {73, IoPoint::Out, 0, "tray clamps"},
    {74, IoPoint::Out, 359, "Laser &Mark"},
    {75, IoPoint::Out, 0, "laser input shutter (on = closed)"},
    {76, IoPoint::Out, 25, "Apply &Label"},
    {77, IoPoint::Out, 80, "Tape Advance"},
    {90, IoPoint::Out, 73, "Gantry-Light"},
    {91, IoPoint::Out, 74, "Feeder 1"},
    {92, IoPoint::Out, 75, "Feeder 2"},
    {93, IoPoint::Out, 76, "Feeder 3"},
    {94, IoPoint::Out, 72, "Vision-Light"},
    {95, IoPoint::Out, 79, "Feeder 4"},
}};

// The entry of a point number, or null for a point the machine does not use.
inline const IoPoint* find_io_point(int16_t number) {
    // The pointer leads into the table itself, so it stays valid for the whole run. Callers must
    // test for null before using it.
    for (const IoPoint& p : io_point_map)
        if (p.number == number) return &p;
    return nullptr;
}

namespace io {

// What io_bit does with a point.
enum Mode : int16_t { kOn = 0, kOff = 1, kRead = 2, kToggle = 3 };

// The outputs the program switches by name.
constexpr int16_t kSocketOpener = 50;
constexpr int16_t kCupVacuum = 51;
constexpr int16_t kCupBlowOff = 52;
// The panel's cup_action() writes the shuttle and label station outputs as plain numbers (53 to
// 55, 57 and 70 to 72), so a renumbering here must be repeated there.
constexpr int16_t kShuttleCup1Vacuum = 53;
constexpr int16_t kShuttleCup2Vacuum = 54;
constexpr int16_t kShuttleCup1BlowOff = 55;
// Lies between the two shuttle blow-offs: adding 1 to cup 1's blow-off, 55, gives servo power and
// not cup 2's blow-off, which is 57. The vacuum outputs 53 and 54 are adjacent.
constexpr int16_t kServoPower = 56;
constexpr int16_t kShuttleCup2BlowOff = 57;
constexpr int16_t kLoaderStackSingulate = 60;
constexpr int16_t kTrayTransfer = 61;
constexpr int16_t kTrayStop = 62;
constexpr int16_t kLoaderClamp = 63;
constexpr int16_t kUnloaderClamp = 64;
constexpr int16_t kTrayHolder = 65;
constexpr int16_t kUnloaderStackSingulate = 66;
constexpr int16_t kMarkStationDown = 70;
constexpr int16_t kLabelVacuum = 71;
constexpr int16_t kLabelBlowOff = 72;
constexpr int16_t kTrayClamps = 73;
// Pulsed by the panel's test button on laser systems, as kApplyLabel is on label systems. Point 75
// between them is an output too, but has no name here.
constexpr int16_t kLaserMark = 74;
constexpr int16_t kApplyLabel = 76;
constexpr int16_t kTapeAdvance = 77;
constexpr int16_t kGantryLight = 90;

// Repeats the search of find_io_point() because that function is not constexpr and static_assert
// needs a constant. An unknown number gives false, just as an input does.
constexpr bool is_output(int16_t number) {
    for (const IoPoint& p : io_point_map)
        if (p.number == number) return p.dir == IoPoint::Out;
    return false;
}
// The list is kept by hand: a new output constant is checked only once it is added here.
static_assert(is_output(kSocketOpener) && is_output(kCupVacuum) && is_output(kCupBlowOff) &&
              is_output(kShuttleCup1Vacuum) && is_output(kShuttleCup2Vacuum) && is_output(kShuttleCup1BlowOff) &&
              is_output(kServoPower) && is_output(kShuttleCup2BlowOff) && is_output(kLoaderStackSingulate) &&
              is_output(kTrayTransfer) && is_output(kTrayStop) && is_output(kLoaderClamp) &&
              is_output(kUnloaderClamp) && is_output(kTrayHolder) && is_output(kUnloaderStackSingulate) &&
              is_output(kMarkStationDown) && is_output(kLabelVacuum) && is_output(kLabelBlowOff) &&
              is_output(kTrayClamps) && is_output(kLaserMark) && is_output(kApplyLabel) && is_output(kTapeAdvance) &&
              is_output(kGantryLight));

}  // namespace io

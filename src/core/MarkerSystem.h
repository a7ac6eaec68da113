#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// The marker or label system of the machine (setting MarkerSystem), by the number the settings
// keep. Any text the table does not know is None.
enum class MarkerSystem : int32_t {
    MR = 0,
    MR_Tape = 1,
    BradyApollo = 2,
    Etma = 3,
    Lasermark = 4,
    Synrad = 5,
    RofinSinar = 6,
    SynradDigital = 7,
    ProAutomation = 8,
    None = 99,
};

// The driver the shuttle builds for a system; None drives nothing of its own.
enum class MarkerDriverKind : uint8_t { None, MR, BradyApollo, Lasermark, Synrad, RofinSinar, ProAutomation };

// What the rest of the program asks of a marker system. A new system is one row here plus its
// own driver.
struct MarkerSystemInfo {
    MarkerSystem system;
    std::string_view name;    // the setting's text, upper case
    MarkerDriverKind driver;  // built on the shuttle
    bool shuttle;             // the system sits on the shuttle
    bool label_system;        // labels rather than marks
    bool laser;               // a laser marker
    bool ink_marker;          // needs the ink marker installed, and no other system allows it
    bool mr_label;            // an M&R label printer: label text, label timer, extra labels
    bool applicator;          // the label goes on by the applicator on the board's lines
    bool order_label;         // the job's order label is prepared for it
    bool serial_host;         // the set-up window holds its serial port
    bool shutter;             // its shutter lines show on the I/O panel
};

inline constexpr std::array<MarkerSystemInfo, 10> kMarkerSystems{{
    // system, name, driver, shuttle, label, laser, ink, M&R label, applicator, order label, serial,
    // shutter
    {MarkerSystem::MR, "M&R", MarkerDriverKind::None, false, true, false, true, true, true, true, false, false},
    {MarkerSystem::MR_Tape, "M&R+TAPE", MarkerDriverKind::MR, true, true, false, false, true, true, true, false, false},
    {MarkerSystem::BradyApollo, "BRADY_APOLLO", MarkerDriverKind::BradyApollo, true, true, false, false, false, false,
     true, true, false},
    {MarkerSystem::Etma, "ETMA", MarkerDriverKind::None, false, true, false, true, false, true, false, false, false},
    {MarkerSystem::Lasermark, "LASERMARK", MarkerDriverKind::Lasermark, true, false, true, false, false, false, false,
     true, false},
    {MarkerSystem::Synrad, "SYNRAD", MarkerDriverKind::Synrad, true, false, true, false, false, false, false, false,
     false},
    {MarkerSystem::RofinSinar, "ROFIN_SINAR", MarkerDriverKind::RofinSinar, true, false, true, false, false, false,
     false, false, true},
    {MarkerSystem::SynradDigital, "SYNRAD_DIGITAL", MarkerDriverKind::RofinSinar, true, false, true, false, false,
     false, false, false, true},
    {MarkerSystem::ProAutomation, "PRO_AUTOMATION", MarkerDriverKind::ProAutomation, true, true, false, false, false,
     false, false, false, false},
    {MarkerSystem::None, "", MarkerDriverKind::None, false, false, false, false, false, false, false, false, false},
}};

// The row of a settings code; any code the table does not hold reads as None.
constexpr const MarkerSystemInfo& marker_system_info(int32_t code) {
    for (const auto& row : kMarkerSystems)
        if (static_cast<int32_t>(row.system) == code) return row;
    return kMarkerSystems.back();
}

constexpr MarkerSystem marker_system(int32_t code) { return marker_system_info(code).system; }

// The settings code of the setting's text (upper case): 99 for a text the table does not know.
constexpr int32_t marker_system_code(std::string_view upper) {
    for (const auto& row : kMarkerSystems)
        if (!row.name.empty() && row.name == upper) return static_cast<int32_t>(row.system);
    return static_cast<int32_t>(MarkerSystem::None);
}

constexpr bool is_marker(int32_t code, MarkerSystem system) { return marker_system(code) == system; }

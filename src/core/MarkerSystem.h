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
// own driver; a row names only the properties the system has.
struct MarkerSystemInfo {
    MarkerSystem system = MarkerSystem::None;
    std::string_view name;                             // the setting's text, upper case
    MarkerDriverKind driver = MarkerDriverKind::None;  // built on the shuttle
    bool shuttle = false;                              // the system sits on the shuttle
    bool label_system = false;                         // labels rather than marks
    bool laser = false;                                // a laser marker
    bool ink_marker = false;                           // needs the ink marker installed, and no other system allows it
    bool mr_label = false;                             // an M&R label printer: label text, label timer, extra labels
    bool applicator = false;                           // the label goes on by the applicator on the board's lines
    bool finishes_apply = false;   // the shuttle cycle ends the applicator's done wait after it moved on
    bool order_label = false;      // the job's order label is prepared for it
    bool serial_host = false;      // the set-up window holds its serial port
    bool shutter = false;          // its shutter lines show on the I/O panel
    bool job_test = false;         // the set-up window tests a job sent to it
    bool label_by_driver = false;  // the set-up window's label file button has the driver load the label
    bool labeler_page = false;     // the set-up window shows its labeller's page instead of that button
};

inline constexpr std::array<MarkerSystemInfo, 10> kMarkerSystems{{
    {.system = MarkerSystem::MR,
     .name = "M&R",
     .label_system = true,
     .ink_marker = true,
     .mr_label = true,
     .applicator = true,
     .finishes_apply = true,
     .order_label = true},
    {.system = MarkerSystem::MR_Tape,
     .name = "M&R+TAPE",
     .driver = MarkerDriverKind::MR,
     .shuttle = true,
     .label_system = true,
     .mr_label = true,
     .applicator = true,
     .finishes_apply = true,
     .order_label = true},
    {.system = MarkerSystem::BradyApollo,
     .name = "BRADY_APOLLO",
     .driver = MarkerDriverKind::BradyApollo,
     .shuttle = true,
     .label_system = true,
     .finishes_apply = true,
     .order_label = true,
     .serial_host = true,
     .label_by_driver = true},
    {.system = MarkerSystem::Etma,
     .name = "ETMA",
     .label_system = true,
     .ink_marker = true,
     .applicator = true,
     .finishes_apply = true},
    {.system = MarkerSystem::Lasermark,
     .name = "LASERMARK",
     .driver = MarkerDriverKind::Lasermark,
     .shuttle = true,
     .laser = true,
     .serial_host = true,
     .job_test = true},
    {.system = MarkerSystem::Synrad,
     .name = "SYNRAD",
     .driver = MarkerDriverKind::Synrad,
     .shuttle = true,
     .laser = true},
    {.system = MarkerSystem::RofinSinar,
     .name = "ROFIN_SINAR",
     .driver = MarkerDriverKind::RofinSinar,
     .shuttle = true,
     .laser = true,
     .shutter = true},
    {.system = MarkerSystem::SynradDigital,
     .name = "SYNRAD_DIGITAL",
     .driver = MarkerDriverKind::RofinSinar,
     .shuttle = true,
     .laser = true,
     .shutter = true},
    {.system = MarkerSystem::ProAutomation,
     .name = "PRO_AUTOMATION",
     .driver = MarkerDriverKind::ProAutomation,
     .shuttle = true,
     .label_system = true,
     .labeler_page = true},
    {.system = MarkerSystem::None, .name = ""},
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

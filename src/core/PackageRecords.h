#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/Areas.h"

// Record numbers of the PackageTable. Units: lengths 1/1000 in, pitches 1/10000 in, times ms,
// axis speeds and accelerations in motion-card units, gear ratios in counts per inch.
namespace rec {

constexpr int save_stamp = 0;  // its description carries the time of the last save

// The record of each role of one axis.
struct AxisRecords {
    int gear_ratio, zero_offset, acceleration, velocity, homing_acceleration, homing_velocity, upper_limit, lower_limit;
};
constexpr AxisRecords axis_x{1, 2, 3, 4, 5, 6, 7, 8};
constexpr AxisRecords axis_y{9, 10, 11, 12, 13, 14, 15, 16};
constexpr AxisRecords axis_z{17, 33, 18, 19, 20, 21, 22, 23};
constexpr AxisRecords axis_r{24, 35, 25, 26, 27, 28, 29, 30};
// Both lifts and the shuttle home with 241/242; the lifts' own homing records are unused.
constexpr AxisRecords unloader_lift{78, 85, 79, 80, 241, 242, 83, 84};
constexpr AxisRecords loader_lift{88, 95, 89, 90, 241, 242, 93, 94};
constexpr AxisRecords shuttle{238, 245, 239, 240, 241, 242, 243, 244};

// Lift and shuttle positions.
constexpr int unloader_park = 74, unloader_tray_hold = 75, unloader_lift_up = 76, unloader_tray_thickness = 77;
constexpr int loader_park = 96, loader_tray_hold = 97, loader_lift_up = 98;
constexpr int shuttle_cup_distance = 235;  // 1/10000 in, sign ignored
constexpr int shuttle_cup1_get_chip = 236, shuttle_cup2_get_chip = 237;
constexpr int shuttle_park = 246;  // also cup 2's send-chip position
constexpr int shuttle_cup1_mark = 247, shuttle_cup2_mark = 248;
// The shuttle positions held inside the shuttle's travel limits, in the order they are checked.
constexpr std::array<int, 5> shuttle_positions{246, 247, 248, 236, 237};

// Waits, counts and options.
constexpr int door_contacts = 31;
constexpr int vacuum_switches = 32;
constexpr int socket_release_wait = 38;
constexpr int pick_vacuum_wait = 39;
constexpr int blow_off_delay = 40;
constexpr int z_and_r_driven = 42;
constexpr int crash_x = 47, crash_y = 48;
constexpr int vacuum_before_descent = 51;
constexpr int socket_pick_wait = 52;
constexpr int serial_number_site = 54;
constexpr int deeper_retries = 55;
constexpr int auto_tray_loader = 56;
constexpr int socket_error_limit = 57;
constexpr int pick_attempts = 60;
constexpr int place_lift_wait = 61;
constexpr int vision_settle_time = 62;
constexpr int rotation_installed = 63;
constexpr int tray4_used = 65;
constexpr int opener_press_time = 67;
constexpr int socket_pick_vacuum_wait = 68;
constexpr int marking_on = 69;
constexpr int tube_settle_time = 70;
constexpr int precisor_release_wait = 72;
constexpr int loader_settle_time = 73;
constexpr int io_mode = 101;
constexpr int vision_project = 190;  // its description names the default vision project file
constexpr int vision_min_score = 191;
constexpr int vision_theta_offset = 196;  // 1/1000 turn
constexpr int vision_ref_x = 207, vision_ref_y = 208, vision_ref_angle = 209;
constexpr int socket_pre_open = 228;
constexpr int vision_use = 232, precisor_use = 233;  // bits: 1 labelling, 2 tube ends, 4 always
constexpr int beeper = 251;
constexpr int labels_in_loop = 341;

// Tray, tube and device geometry. On machine "B" the pairs 210/211 and 212/213 swap meaning.
constexpr int tray_rows = 210, tray_columns = 211;     // machine "A"
constexpr int tray_pitch_x = 212, tray_pitch_y = 213;  // machine "A"
constexpr int device_size_x = 214, device_size_y = 215;
constexpr int tray4_rows = 337, tray4_columns = 338, tray4_pitch_x = 339, tray4_pitch_y = 340;
constexpr int tube_lane_chips = 231;
constexpr int tube_lanes = 249;
constexpr int tube_lane_pitch = 250;

// Function of tray or tube 1..4 (io_mode decides which).
constexpr int function_of(int n) { return 219 + n; }

// X and Y socket pitch records of four-socket site 1..12 (X then Y on machine "A").
struct PitchRecords {
    int first, second;
};
constexpr std::optional<PitchRecords> flash_site_pitches(int site) {
    if (site < 1 || site > 12) return std::nullopt;
    return PitchRecords{340 + 2 * site, 341 + 2 * site};
}

// The five records of a teachable place.
struct PlaceRecords {
    int x, y, z_drop, z_pick, rotation;
};
constexpr PlaceRecords place_from(int first) { return {first, first + 1, first + 2, first + 3, first + 4}; }

constexpr PlaceRecords park{44, 45, 46, 46, 50};

// First place record of a programmer site 1..24.
constexpr int site_first_record(int site) {
    return site <= 6 ? 102 + 5 * (site - 1) : site == 7 ? 197 : site == 8 ? 202 : 252 + 5 * (site - 9);
}

// Place records by area number; nullopt for an area without place records.
constexpr std::optional<PlaceRecords> place_of_area(int area) {
    switch (area) {
        case TRAY_1: return place_from(132);
        case TRAY_2: return place_from(137);
        case TRAY_3: return place_from(142);
        case TRAY_4: return place_from(332);
        case PRECISOR: return place_from(182);
        case VISION: return place_from(192);
        case MARKER_1: return place_from(157);
        case TAPE_1: return place_from(147);
        case MARKER_2: return place_from(152);
        case TUBE_1:
        case TUBE_2:
        case TUBE_3:
        case TUBE_4: return place_from(162 + 5 * (area - TUBE_1));
        default:
            if (areas::is_site(area)) return place_from(site_first_record(areas::programmer_of(area)));
            return std::nullopt;
    }
}

// The places by their names; PARK has no area (0).
struct NamedPlace {
    std::string_view name;
    int area;
};
constexpr std::array<NamedPlace, 38> named_places{{
    {"TRAY_1", 1},         {"TRAY_2", 2},         {"TRAY_3", 3},         {"TRAY_4", 4},         {"PRECISOR", 7},
    {"VISION", 8},         {"MARKER_1", 9},       {"TAPE_1", 11},        {"MARKER_2", 12},      {"TUBE_1", 13},
    {"TUBE_2", 14},        {"TUBE_3", 15},        {"TUBE_4", 16},        {"PROGRAMMER_1", 17},  {"PROGRAMMER_2", 18},
    {"PROGRAMMER_3", 19},  {"PROGRAMMER_4", 20},  {"PROGRAMMER_5", 21},  {"PROGRAMMER_6", 22},  {"PROGRAMMER_7", 23},
    {"PROGRAMMER_8", 24},  {"PROGRAMMER_9", 25},  {"PROGRAMMER_10", 26}, {"PROGRAMMER_11", 27}, {"PROGRAMMER_12", 28},
    {"PROGRAMMER_13", 29}, {"PROGRAMMER_14", 30}, {"PROGRAMMER_15", 31}, {"PROGRAMMER_16", 32}, {"PROGRAMMER_17", 33},
    {"PROGRAMMER_18", 34}, {"PROGRAMMER_19", 35}, {"PROGRAMMER_20", 36}, {"PROGRAMMER_21", 37}, {"PROGRAMMER_22", 38},
    {"PROGRAMMER_23", 39}, {"PROGRAMMER_24", 40}, {"PARK", 0},
}};

// Place records by place name ("TRAY_1" .. "PROGRAMMER_24", "PARK"); nullopt for any other.
constexpr std::optional<PlaceRecords> place_named(std::string_view name) {
    if (name == "PARK") return park;
    for (const auto& p : named_places)
        if (p.name == name) return place_of_area(p.area);
    return std::nullopt;
}

}  // namespace rec

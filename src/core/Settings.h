#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/Areas.h"
#include "core/Types.h"

// In-memory values of section [Orvel] of winorvel.ini, filled by program_start.read_ini_settings.
// Until the first read they are empty, zero or false.
struct Settings {
    // Passwords as salted hashes (empty: no password); see ini::password_accepted.
    std::string MarkerOnlyPassword;
    std::string PassWord;
    std::string ProgrammerManufactury;
    std::string NetWorkDirectory;
    std::string VisionSystem;
    std::array<vbool, 5> TubeFeederDisabled{};  // 1..4
    std::array<vbool, 5> feeder_sorted{};       // 1..4: sorted switch and tube fitted
    char Orvel_MODE = 0;                        // first character; a blank when the value is empty
    vbool TapeOutputInstalled = 0;
    vbool FlipOutputShutter = 0;
    vbool SwitchMarkDoneBit = 0;
    vbool TapeOutputPLCComm = 0;
    int32_t marker_system_code = 0;  // from MarkerSystem: 0..8, 99 for any other text
    int16_t LaserFilterSensor = 0;
    std::string LabelSensor;  // "LOW", "HIGH" or "NONE"
    int16_t Pickup = 0;
    int16_t Drop = 0;
    vbool InkMarkerInstalled = 0;
    vbool WaitForInkMarker = 0;
    vbool TapeAdvanceInstalled = 0;
    vbool PrecisorInstalled = 0;
    vbool NetIsNetware = 0;
    vbool UseTrayClamps = 0;
    vbool UseTray4 = 0;
    int16_t language_offset = 0;  // LangId
    vbool service_mode = 0;       // ServiceMode
    int16_t DoorCloseTimer = 0;
    int16_t MsgBoxTimer = 200;  // the message window's design interval holds until the first read
    int16_t StatusTimer = 0;
    int16_t HandshakeTimer = 0;
    int16_t LabelTimer = 0;
    vbool DisableTray3 = 0;
    vbool FlipLaserCupVacuum = 0;
    vbool IgnoreLaserCupVacuum = 0;
    vbool system_aborted = 0;  // SystemAborted

    // Why the settings file last read could not serve whole (empty when it could): while such
    // settings are in force no machine status image is saved over the last good one, and
    // nothing is written into the settings file.
    std::string file_fault;

    int16_t last_area = 0;   // TotalProgrammers + 16
    int16_t tray_count = 0;  // 3 or 4; the trays in use are areas::trays_in_use(tray_count)
    // Four-socket sites from Nok4Flash; only ever set while the program runs.
    std::array<vbool, areas::kProgrammers + 1> flash_sites{};       // by site 1..24
    std::array<vbool, areas::kLastArea + 1> flash_sites_by_area{};  // by area 17..40
};

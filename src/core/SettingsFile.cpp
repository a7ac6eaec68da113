#include "core/SettingsFile.h"

#include "core/Machine.h"
#include "platform/LegacyValues.h"
#include "platform/PasswordHash.h"
#include "platform/ProfileFile.h"

namespace ini {

std::string file_text(const Machine& m) { return m.paths.program_dir().string() + "\\winorvel.ini"; }

std::string default_of(const Machine& m, const Key& k) {
    switch (k.base) {
        case DefaultBase::NetWorkDirectory:
            return std::string(trim_blanks(m.settings.NetWorkDirectory)) + std::string(k.def);
        case DefaultBase::ProgramDir:
            return m.paths.program_dir().string() + std::string(k.def);
        case DefaultBase::None:
            break;
    }
    return std::string(k.def);
}

std::string read(Machine& m, const Key& k) {
    return m.MWzAdds.read_ini_value(std::string(k.section), std::string(k.name), default_of(m, k), k.size, file_text(m));
}

vbool read_switch(Machine& m, const Key& k) { return vb(upper_case(read(m, k)) == "TRUE"); }
vbool read_exact_true(Machine& m, const Key& k) { return vb(read(m, k) == "TRUE"); }
double read_number(Machine& m, const Key& k) { return leading_number(read(m, k)); }

bool write_setting(Machine& m, std::string_view key, std::string_view value) {
    return profile::write(m.paths.to_native_matching_case(file_text(m)), kOrvel, key, value);
}

bool write_settings(Machine& m, const std::vector<std::pair<std::string_view, std::string_view>>& keys) {
    std::vector<profile::Entry> entries;
    for (const auto& [key, value] : keys) entries.push_back({kOrvel, key, value});
    return profile::write(m.paths.to_native_matching_case(file_text(m)), entries);
}

JobPaths read_job_paths(Machine& m) {
    if (!m.MWzAdds.is_pexo()) return {};
    return {read(m, AKTJOBFILE), read(m, STATDIR),   read(m, REPORT_PATH),
            read(m, BATCHDEST),  read(m, PGMRBATCH), read(m, PGMRSERNR)};
}

bool password_accepted(const std::string& stored, std::string_view entry) {
    if (stored.empty()) return true;
    std::string clear = upper_case(trim_blanks(entry));
    bool ok = password_hash::verify(stored, clear);
    password_hash::wipe(clear);
    return ok;
}

namespace {

std::string yes_no(vbool v) { return v ? "TRUE" : "FALSE"; }

std::string sites(const Settings& s) {
    std::string out;
    for (size_t i = 1; i < s.flash_sites.size(); ++i)
        if (s.flash_sites[i]) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out.empty() ? "none" : out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> listing(const Machine& m) {
    const Settings& s = m.settings;
    std::vector<std::pair<std::string, std::string>> rows;
    auto add = [&](std::string name, std::string value) { rows.emplace_back(std::move(name), std::move(value)); };
    add("MarkerOnlyPassword", s.MarkerOnlyPassword.empty() ? "(none)" : "(set)");
    add("PassWord", s.PassWord.empty() ? "(none)" : "(set)");
    add("ProgrammerManufactury", s.ProgrammerManufactury);
    add("NetWorkDirectory", s.NetWorkDirectory);
    add("last_area", std::to_string(s.last_area) + " (" + std::to_string(s.last_area - 16) + " sites)");
    add("VisionSystem", s.VisionSystem);
    for (size_t n = 1; n <= 4; ++n) add("TubeFeeder" + std::to_string(n) + "Disabled", yes_no(s.TubeFeederDisabled[n]));
    for (size_t n = 1; n <= 4; ++n) add("feeder_sorted(" + std::to_string(n) + ")", yes_no(s.feeder_sorted[n]));
    add("Orvel_MODE", std::string(1, s.Orvel_MODE ? s.Orvel_MODE : ' '));
    add("TapeOutputInstalled", yes_no(s.TapeOutputInstalled));
    add("FlipOutputShutter", yes_no(s.FlipOutputShutter));
    add("SwitchMarkDoneBit", yes_no(s.SwitchMarkDoneBit));
    add("TapeOutputPLCComm", yes_no(s.TapeOutputPLCComm));
    add("MarkerSystem code", std::to_string(s.marker_system_code));
    add("LaserFilterSensor", std::to_string(s.LaserFilterSensor));
    add("LabelSensor", s.LabelSensor);
    add("Pickup", std::to_string(s.Pickup));
    add("Drop", std::to_string(s.Drop));
    add("InkMarkerInstalled", yes_no(s.InkMarkerInstalled));
    add("WaitForInkMarker", yes_no(s.WaitForInkMarker));
    add("TapeAdvanceInstalled", yes_no(s.TapeAdvanceInstalled));
    add("PrecisorInstalled", yes_no(s.PrecisorInstalled));
    add("NetIsNetware", yes_no(s.NetIsNetware));
    add("UseTrayClamps", yes_no(s.UseTrayClamps));
    add("UseTray4", yes_no(s.UseTray4));
    add("tray_count", std::to_string(s.tray_count));
    add("language_offset", std::to_string(s.language_offset));
    add("service_mode", yes_no(s.service_mode));
    add("DoorCloseTimer", std::to_string(s.DoorCloseTimer));
    add("MsgBoxTimer", std::to_string(s.MsgBoxTimer));
    add("StatusTimer", std::to_string(s.StatusTimer));
    add("HandshakeTimer", std::to_string(s.HandshakeTimer));
    add("LabelTimer", std::to_string(s.LabelTimer));
    add("DisableTray3", yes_no(s.DisableTray3));
    add("FlipLaserCupVacuum", yes_no(s.FlipLaserCupVacuum));
    add("IgnoreLaserCupVacuum", yes_no(s.IgnoreLaserCupVacuum));
    add("system_aborted", yes_no(s.system_aborted));
    add("flash_sites", sites(s));
    return rows;
}

}  // namespace ini

#include "core/ProgramStart.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Areas.h"
#include "core/MarkerSystem.h"
#include "core/MachineCore.h"
#include "core/PackageRecords.h"
#include "core/RunError.h"
#include "core/SettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/LegacyValues.h"
#include "platform/PasswordHash.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

namespace mod {

namespace {

// Source named in the messages of errors that the program raises or meets itself.
constexpr const char* kErrorSource = "Orvel";
// A password in the clear counts with this many characters at most.
constexpr size_t kPasswordChars = 19;

std::string four_socket_site_refused(const MachineCore& m, int site) {
    return m.MWzAdds.res_text(3004, {std::to_string(site)});
}

// The settings file as one reading pass reads it, and why it cannot serve whole ("missing",
// "empty", "unreadable: reason", "too large (over 1 MiB)", "damaged (what is wrong)"; empty when
// it can). A file without settings would silently run the machine on defaults.
struct SettingsFileRead {
    std::string bytes;
    std::optional<std::vector<std::pair<std::string, std::string>>> section;  // [Orvel]
    std::string fault;
    bool damaged = false;  // there, but too large, or without its section or its keys
};

SettingsFileRead read_settings_file(const MachineCore& m, const std::filesystem::path& file) {
    SettingsFileRead r;
    r.fault = ini::file_fault(m);
    if (!r.fault.empty()) return r;
    if (const int err = read_whole_file(file, r.bytes, profile::kFileLimit)) {
        r.bytes.clear();
        r.damaged = err == EFBIG;
        r.fault = err == EFBIG                     ? too_large(profile::kFileLimit)
                  : err == EISDIR || err == EINVAL ? not_regular(file)
                                                   : std::string("unreadable: ") + std::strerror(err);
        return r;
    }
    if (r.bytes.find_first_not_of(" \t\r\n\x1a") == std::string::npos) {
        r.fault = "empty";
        return r;
    }
    r.section = profile::section_of(r.bytes, ini::kOrvel);
    r.damaged = true;
    if (!r.section) {
        r.fault = "damaged (no section [Orvel])";
        return r;
    }
    std::string lacking;
    for (std::string_view key : ini::kEveryMachine)
        if (std::none_of(r.section->begin(), r.section->end(),
                         [&](const auto& kv) { return equal_no_case(kv.first, key); }))
            lacking += (lacking.empty() ? "" : ", ") + std::string(key);
    if (!lacking.empty()) r.fault = "damaged (no " + lacking + " in [Orvel])";
    r.damaged = !lacking.empty();
    return r;
}

// The fault in the operator's language: the words the reading above gives are worded anew; a
// description of the system's (too large, no regular file) is taken as it is.
std::string settings_fault_words(const MachineCore& m, const std::string& fault) {
    const auto& w = m.MWzAdds;
    constexpr std::string_view kUnreadable = "unreadable: ", kDamaged = "damaged (no ", kInOrvel = " in [Orvel])";
    if (fault == ini::kMissing) return w.res_text(3010);
    if (fault == "empty") return w.res_text(3011);
    if (fault == "damaged (no section [Orvel])") return w.res_text(3012);
    if (fault.starts_with(kDamaged) && fault.ends_with(kInOrvel))
        return w.res_text(
            3013, {std::string_view(fault).substr(kDamaged.size(), fault.size() - kDamaged.size() - kInOrvel.size())});
    if (fault.starts_with(kUnreadable)) return w.res_text(3014, {std::string_view(fault).substr(kUnreadable.size())});
    return fault;
}

}  // namespace

void ProgramStart::tell_settings_fault(const std::string& fault, bool some_keys, bool damaged, bool at_start) {
    std::string& told = m.core.settings_fault_told;
    // Told once while it lasts, however often the settings are read.
    if (fault.empty() || fault == told) {
        told = fault;
        return;
    }
    told = fault;
    const auto& w = m.MWzAdds;
    // res_text: 3005 3006
    std::string text = w.res_text(some_keys ? 3005 : 3006,
                                  {printable_bytes(ini::file_path(m).string()), settings_fault_words(m, fault)});
    if (damaged) text += "\r" + w.res_text(3007);
    // No file at the program's start: a directory that was never set up, which this one
    // message says, and what to do; what else it lacks goes to the error output.
    if (at_start && fault == ini::kMissing)
        text += "\r" + w.res_text(3008, {printable_bytes(m.paths.program_dir().string())});
    if (at_start && fault == ini::kMissing) {
        hold_start_message(text, m.MWzAdds.res_text(901));
        return;
    }
    show_past_findings(text, m.MWzAdds.res_text(901));
}

void ProgramStart::show_past_findings(const std::string& text, const std::string& title) {
    // Shown even while the findings go elsewhere: this is the one message they stand behind.
    const int16_t scopes = std::exchange(m.core.findings_elsewhere.scopes, int16_t{0});
    m.MWzAdds.message_box(text, MB_STYLE_OK, title);
    m.core.findings_elsewhere.scopes = scopes;
}

void ProgramStart::hold_start_message(const std::string& text, const std::string& title) {
    auto& f = m.core.findings_elsewhere;
    f.message = text;
    f.message_title = title;
}

void ProgramStart::tell_start_message() {
    auto& f = m.core.findings_elsewhere;
    if (f.message.empty()) return;
    const std::string text = std::exchange(f.message, {}), title = std::exchange(f.message_title, {});
    show_past_findings(text, title);
}

namespace {
// Why no file can be made in a directory (the system's reason), empty when one can: a file of a
// name of its own is made there and removed again.
std::string write_fault_of(const std::filesystem::path& dir) {
    std::random_device rd;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, ".orvel-write-%08x", static_cast<unsigned>(rd()));
        const std::filesystem::path file = dir / name;
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(file.c_str());
            return {};
        }
        if (errno != EEXIST) return std::strerror(errno);
    }
    return {};
}
}  // namespace

void ProgramStart::tell_program_dir_write_fault() {
    const std::filesystem::path dir = m.paths.program_dir();
    std::string& fault = m.core.program_dir_write_fault;
    fault = write_fault_of(dir);
    if (fault.empty()) return;
    hold_start_message(m.MWzAdds.res_text(3009, {printable_bytes(dir.string()), fault}), m.MWzAdds.res_text(1));
}

bool ProgramStart::findings_in_one_message() {
    if (ini::file_fault(m) == ini::kMissing) return true;
    std::string& fault = m.core.program_dir_write_fault;
    // Looked at again only while it lasts: a directory that can be written now shows its
    // findings as any other.
    if (!fault.empty() && write_fault_of(m.paths.program_dir()).empty()) fault.clear();
    return !fault.empty();
}

void ProgramStart::program_started(const std::string& lock_note) {
    // Before anything can show a message: the language the settings give (the default one
    // without a file), and a settings file that cannot be read told first. A directory without
    // one was told as never set up: that it cannot be written either is not news.
    const std::optional<int16_t> language = to_int16(ini::read_number(m, ini::LangId));
    m.settings.language_offset = language.value_or(1000);
    const std::string fault = ini::file_fault(m);
    tell_settings_fault(fault, false, false, true);
    if (fault != ini::kMissing) tell_program_dir_write_fault();
    const FindingsElsewhere findings(m, findings_in_one_message());
    if (!lock_note.empty()) m.event_log.log_event(m.clock.now(), m.core.run_number, lock_note, "Crashed");
    m.event_log.log_event(m.clock.now(), m.core.run_number, "Program started", "Normal");
}

void ProgramStart::read_ini_settings() {
    Settings& s = m.settings;
    // The file is read once for the whole pass: the drive map, then every key from these bytes.
    const std::filesystem::path settings_file = m.paths.to_native_matching_case(ini::file_text(m));
    const SettingsFileRead file = read_settings_file(m, settings_file);
    m.paths.load_drives(file.bytes);
    // Settings that are not the file's own describe another machine: an image saved for them
    // would replace the last good one with the wrong deck.
    s.file_fault = file.fault;
    tell_settings_fault(file.fault, file.section && !file.section->empty(), file.damaged);

    const std::vector<std::pair<std::string, std::string>> no_keys;
    const auto& section = file.section ? *file.section : no_keys;
    // As MWzAdds.read_setting reads a key, from the bytes read above.
    auto text = [&](const char* key, const char* def, int16_t n) {
        return profile::value(section, key, def, std::min<int>(n, MWzAdds::kProfileBuffer));
    };
    auto is_true = [&](const char* key, const char* def) { return vb(upper_case(text(key, def, 6)) == "TRUE"); };
    // A number outside the 16-bit range is reported with its key and replaced by the key's
    // default, and the reading goes on.
    auto number = [&](const char* key, const char* def, int16_t n, double add = 0.0) -> int16_t {
        std::string v = text(key, def, n);
        if (auto r = to_int16(leading_number(v) + add)) return *r;
        m.MWzAdds.message_box(
            error_message(6, kErrorSource,
                          std::string("Overflow: ") + key + " = " + printable_bytes(v) + " (" + def + " used)"),
            MB_STYLE_OK, m.MWzAdds.res_text(901));
        return to_int16(leading_number(def) + add).value_or(0);
    };
    // A password found in the clear is taken once and replaced by its hash in the file at once.
    auto password = [&](const char* key) -> std::string {
        std::string v = text(key, "", 256);
        if (v.empty() || password_hash::is_hash(v)) return v;
        std::string clear = upper_case(trim_blanks(v.substr(0, kPasswordChars)));
        password_hash::wipe(v);
        std::string hash = password_hash::make(clear);
        password_hash::wipe(clear);
        // Without a hash nothing can match: the password stays required rather than disappear.
        if (hash.empty()) return "*";
        if (!ini::write_setting(m, key, hash))
            m.report_fault(std::string("could not replace the password ") + key + " by its hash");
        return hash;
    };

    try {
        s.MarkerOnlyPassword = password("MarkerOnlyPassword");
        s.PassWord = password("PassWord");
        s.ProgrammerManufactury = text("ProgrammerManufactury", "Pexo", 10);
        s.NetWorkDirectory = text("NetWorkDirectory", "M:", 80);
        s.last_area = number("TotalProgrammers", "1", 3, static_cast<double>(PROGRAMMER_1 - 1));
        if (s.last_area < PROGRAMMER_1 || s.last_area > PROGRAMMER_24) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(109), MB_STYLE_OK, m.MWzAdds.res_text(1));
            s.last_area = PROGRAMMER_24;
        }
        s.VisionSystem = text("VisionSystem", "NONE", 20);
        for (size_t n = 1; n <= 4; ++n)
            s.TubeFeederDisabled[n] = is_true(("TubeFeeder" + std::to_string(n) + "Disabled").c_str(), "TRUE");
        for (size_t n = 1; n <= 4; ++n)
            s.feeder_sorted[n] =
                vb(is_true(("Feeder" + std::to_string(n) + "Sorted").c_str(), "FALSE") && !s.TubeFeederDisabled[n]);
        std::string mode = text("Orvel_MODE", "A", 2);
        s.Orvel_MODE = mode.empty() ? ' ' : mode[0];
        s.TapeOutputInstalled = is_true("TapeOutputInstalled", "FALSE");
        s.FlipOutputShutter = is_true("FlipOutputShutter", "FALSE");
        s.SwitchMarkDoneBit = is_true("SwitchMarkDoneBit", "FALSE");
        s.TapeOutputPLCComm = is_true("TapeOutputPLCComm", "FALSE");
        m.device_hooks.tape_output_comm(s.TapeOutputPLCComm);
        s.marker_system_code = marker_system_code(upper_case(text("MarkerSystem", "NONE", 20)));
        s.LaserFilterSensor = number("LaserFilterSensor", "0", 6);
        s.LabelSensor = upper_case(text("LabelSensor", "NONE", 6));
        if (s.LabelSensor != "LOW" && s.LabelSensor != "HIGH") s.LabelSensor = "NONE";
        s.Pickup = number("Pickup", "-25", 6);
        s.Drop = number("Drop", "90", 6);
        s.InkMarkerInstalled = is_true("InkMarkerInstalled", "FALSE");
        s.WaitForInkMarker = is_true("WaitForInkMarker", "FALSE");
        s.TapeAdvanceInstalled = is_true("TapeAdvanceInstalled", "FALSE");
        s.PrecisorInstalled = is_true("PrecisorInstalled", "FALSE");
        s.NetIsNetware = is_true("NetIsNetware", "TRUE");
        s.UseTrayClamps = is_true("UseTrayClamps", "FALSE");
        s.UseTray4 = is_true("UseTray4", "FALSE");
        s.tray_count = (s.Orvel_MODE == 'A' && s.UseTray4) ? 4 : 3;
        s.language_offset = number("LangId", "1000", 5);
        s.service_mode = is_true("ServiceMode", "FALSE");
        s.DoorCloseTimer = number("DoorCloseTimer", "200", 6);
        s.MsgBoxTimer = number("MsgBoxTimer", "200", 6);
        s.StatusTimer = number("StatusTimer", "200", 6);
        s.HandshakeTimer = number("HandshakeTimer", "100", 6);
        s.LabelTimer = number("LabelTimer", "2500", 6);
        s.DisableTray3 = is_true("DisableTray3", "FALSE");
        s.FlipLaserCupVacuum = is_true("FlipLaserCupVacuum", "FALSE");
        s.IgnoreLaserCupVacuum = is_true("IgnoreLaserCupVacuum", "FALSE");
        m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(322),
                              file.fault.empty() ? "OK" : "Failed: " + file.fault);
        s.system_aborted = is_true("SystemAborted", "FALSE");

        // Four-socket sites: a comma list; the flags are only ever set.
        const std::string list = upper_case(text("Nok4Flash", "0", 40));
        if (leading_number(list) > 0) {
            size_t start = 0;
            for (;;) {
                const std::string entry = list.substr(start);
                auto site = to_int16(leading_number(entry));
                if (!site) throw RunError{6, "Overflow: Nok4Flash = " + printable_bytes(list)};
                if (!areas::is_programmer(*site))
                    throw RunError{9, "Subscript out of range: Nok4Flash = " + printable_bytes(list)};
                if (rec::flash_site_pitches(*site)) {
                    s.flash_sites[static_cast<size_t>(*site)] = VB_TRUE;
                    s.flash_sites_by_area[static_cast<size_t>(areas::site_area(*site))] = VB_TRUE;
                } else {
                    // The package has socket pitches for sites 1..12 only: the site is built with
                    // one socket, and every reader of the flags must agree.
                    m.MWzAdds.message_box(four_socket_site_refused(m, *site), 1, m.MWzAdds.res_text(901));
                }
                size_t comma = list.find(',', start);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
    } catch (const RunError& e) {
        m.MWzAdds.message_box(error_message(e.number, kErrorSource, e.description), MB_STYLE_OK,
                              m.MWzAdds.res_text(901));
    } catch (const std::bad_alloc&) {
        m.MWzAdds.message_box(error_message(7, kErrorSource, "Out of memory"), MB_STYLE_OK, m.MWzAdds.res_text(901));
    }
}

void ProgramStart::test_directory_access(const std::string& directory) {
    std::string context = directory;
    std::optional<std::filesystem::path> created;
    auto fail = [&](int32_t number, const std::string& description) {
        if (created) {
            std::error_code ec;
            std::filesystem::remove(*created, ec);
        }
        // A drive-letter path also names the directory it lies in here, so that it can be found.
        std::string where;
        if (context == directory && directory.size() >= 2 && directory[1] == ':')
            where = "\r(" + printable_bytes(m.paths.to_native(directory).string()) + ")";
        // The directory is the settings file's text.
        m.MWzAdds.message_box(
            error_message(number, kErrorSource, description) + ": " + printable_bytes(context) + where, MB_STYLE_OK,
            "WinOrvel.ini");
    };

    // A name of its own for every test, so that no file of the same name is replaced or deleted
    // and two programs testing one share never meet.
    std::random_device rd;
    int fd = -1;
    std::filesystem::path file;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "rwtest-%08x.txt", static_cast<unsigned>(rd()));
        file = m.paths.to_native_matching_case(directory + name);
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const RunError e = file_error(errno, file);
        return fail(e.number, e.description);
    }
    created = file;
    static constexpr std::string_view line = "rw pass\r\n";
    ssize_t written = ::write(fd, line.data(), line.size());
    int write_errno = errno;
    if (::close(fd) != 0 && written >= 0) {
        written = -1;
        write_errno = errno;
    }
    if (written != static_cast<ssize_t>(line.size())) {
        const RunError e = file_error(written < 0 ? write_errno : ENOSPC, file);
        return fail(e.number, e.description);
    }

    // Read back as every other file is: only a regular file is opened, within a bound.
    constexpr size_t kReadbackLimit = 64;
    std::string bytes;
    if (const int err = file_calls::read(file, bytes, kReadbackLimit)) {
        const RunError e = file_error(err, file, kReadbackLimit);
        return fail(e.number, e.description);
    }
    if (bytes.empty()) return fail(62, "Input past end of file");
    std::string first = bytes.substr(0, bytes.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    context = "Readback Error";
    if (first != "rw pass") return fail(-2147221404, "Read/Write Testfile");

    std::error_code ec;
    if (!std::filesystem::remove(file, ec)) {
        const RunError e = file_error(ec ? ec.value() : ENOENT, file);
        return fail(e.number, e.description);
    }
}

}  // namespace mod

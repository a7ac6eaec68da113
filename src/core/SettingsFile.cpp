#include "core/SettingsFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include "core/MachineCore.h"
#include "core/RunError.h"
#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/LegacyValues.h"
#include "platform/PasswordHash.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

namespace ini {

std::string file_text(const MachineCore& m) { return m.paths.program_dir().string() + "\\" + PathMap::kSettingsFile; }

std::filesystem::path file_path(const MachineCore& m) { return m.paths.to_native_matching_case(file_text(m)); }

std::string file_fault(const MachineCore& m) {
    const std::filesystem::path file = file_path(m);
    // Opened only once it is known to be a regular file, and closed at once.
    int fd = -1;
    uint64_t size = 0;
    const int err = file_calls::open_regular(file, fd, size);
    if (fd >= 0) ::close(fd);
    if (err == ENOENT) return kMissing;
    if (err == EISDIR || err == EINVAL) return not_regular(file);
    if (err != 0) return std::string("unreadable: ") + std::strerror(err);
    return {};
}

std::string default_of(const MachineCore& m, const Key& k) {
    switch (k.base) {
        case DefaultBase::NetWorkDirectory:
            return std::string(trim_blanks(m.settings.NetWorkDirectory)) + std::string(k.def);
        case DefaultBase::ProgramDir: return m.paths.program_dir().string() + std::string(k.def);
        case DefaultBase::None: break;
    }
    return std::string(k.def);
}

std::string read(MachineCore& m, const Key& k) {
    const auto value_of = [&](const std::string& def) {
        return m.MWzAdds.read_ini_value(std::string(k.section), std::string(k.name), def, k.size, file_text(m));
    };
    std::string def = default_of(m, k);
    std::string value = value_of(def);
    // A default built on a directory names a file there, however long the directory's path: the
    // key's size limits what the file holds, never that. Whether the file holds the key shows in
    // a read with another default.
    if (k.base != DefaultBase::None && value != def && value_of("") != value) return def;
    return value;
}

vbool read_switch(MachineCore& m, const Key& k) { return vb(upper_case(read(m, k)) == "TRUE"); }
vbool read_exact_true(MachineCore& m, const Key& k) { return vb(read(m, k) == "TRUE"); }
double read_number(MachineCore& m, const Key& k) { return *read_number_as(m, k, NumberForm::Leading).value; }

NumberRead number_in(std::string text, NumberForm form) {
    NumberRead r{std::move(text), std::nullopt};
    if (form == NumberForm::Leading) {
        r.value = leading_number(r.text);
        return r;
    }
    const char* begin = r.text.c_str();
    char* end = nullptr;
    const int saved_errno = errno;
    errno = 0;
    if (form == NumberForm::Whole) {
        const long v = std::strtol(begin, &end, 10);
        if (end != begin && errno != ERANGE && v >= INT_MIN && v <= INT_MAX) r.value = static_cast<double>(v);
    } else {
        const double v = std::strtod(begin, &end);
        if (end != begin && errno != ERANGE) r.value = v;
    }
    errno = saved_errno;
    return r;
}

NumberRead read_number_as(MachineCore& m, std::string_view section, std::string_view key, std::string_view def,
                          int16_t size, const std::string& file, NumberForm form) {
    return number_in(m.MWzAdds.read_ini_value(std::string(section), std::string(key), std::string(def), size, file),
                     form);
}

NumberRead read_number_as(MachineCore& m, const Key& k, NumberForm form) { return number_in(read(m, k), form); }

bool write_setting(MachineCore& m, std::string_view key, std::string_view value) {
    return write_settings(m, {{key, value}});
}

bool write_settings(MachineCore& m, const std::vector<std::pair<std::string_view, std::string_view>>& keys) {
    const std::filesystem::path file = file_path(m);
    // A file of one key would hide a missing one at the next start: the defaults it gives are
    // no settings of this machine.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return false;
    // A file the last reading could not take whole was told and is not used: a key written into
    // it would change what the next start finds wrong, or make it look mended.
    if (!m.settings.file_fault.empty()) return false;
    std::vector<profile::Entry> entries;
    entries.reserve(keys.size());
    for (const auto& [key, value] : keys) entries.push_back({kOrvel, key, value});
    const profile::Written written = profile::write_entries(file, entries);
    if (written.link_replaced) m.report_fault(link_replaced(file, written.link_target));
    if (written.too_large) {
        std::string lost = "[" + std::string(kOrvel) + "]";
        for (const auto& [key, value] : keys) lost += " " + std::string(key) + "=" + printable_bytes(value);
        m.report_fault("Settings file not written, it does not hold " + lost + ": " + printable_bytes(file.string()) +
                       ": " + too_large_to_write(profile::kFileLimit));
    }
    return written.error == 0;
}

void write_system_aborted(MachineCore& m, bool aborted) {
    if (!file_fault(m).empty() || !m.settings.file_fault.empty()) return;
    if (!write_setting(m, "SystemAborted", aborted ? "TRUE" : "FALSE")) m.report_fault("could not write SystemAborted");
}

JobPaths read_job_paths(MachineCore& m) {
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

}  // namespace ini

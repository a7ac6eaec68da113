#include "motion_io/PackageFiles.h"

#include <filesystem>
#include <optional>
#include <string>

#include "core/PackageFile.h"
#include "core/PackageRecords.h"
#include "motion_io/MachineMotionIo.h"
#include "jobs/CStdJob.h"
#include "platform/AtomicFile.h"
#include "platform/LegacyValues.h"
#include "platform/Utf8.h"

namespace mod {

namespace {

using package_file::Error;

constexpr const char* kErrorSource = "Orvel";
constexpr size_t kPackageFileLimit = 64u << 20;  // far beyond any package file

Error bad_name() { return {52, "Bad file name or number"}; }
Error overflow() { return {6, "Overflow"}; }
Error subscript() { return {9, "Subscript out of range"}; }
Error cut_short() { return {62, "Input past end of file"}; }
// A file of which no line is a record line is no package file, whatever else it holds.
constexpr int32_t kNoRecord = 13;
Error no_record(const MachineMotionIo& m) { return {kNoRecord, m.MWzAdds.res_text(3206)}; }

// The package folder's file of that plain name; a name differing only in letter case finds the
// file that is there, as the package names of jobs have always done.
std::filesystem::path package_path(const MachineMotionIo& m, const std::string& plain_name) {
    return m.paths.to_native_matching_case("package\\" + plain_name);
}

// The file's own place, and what the operator can do about it: a file that was read but holds
// no whole listing is damaged; any other one could not be read.
std::string where_and_what_next(const MachineMotionIo& m, const Error& e,
                                const std::optional<std::filesystem::path>& path) {
    if (!path) return {};
    const bool damaged = e.number == cut_short().number || e.number == overflow().number ||
                         e.number == subscript().number || e.number == kNoRecord;
    return "\r(" + printable_bytes(path->string()) + ")\r" +
           m.MWzAdds.res_text(damaged ? 3204 : 3205);  // res_text: 3204 3205
}

}  // namespace

// Until the job object is built, no job names a serial-number site.
int16_t PackageFiles::job_serial_number_site() { return m.CStdJob ? m.CStdJob->UseSerialNumber() : int16_t{0}; }

int16_t PackageFiles::read_package_file(const std::string& name) {
    const std::string trimmed(trim_spaces(name));
    package_file::ParseResult r;
    std::optional<std::filesystem::path> path;
    if (!package_file::is_plain_name(trimmed)) {
        r.error = bad_name();
    } else {
        path = package_path(m, trimmed);
        std::string text;
        if (int err = read_whole_file(*path, text, kPackageFileLimit))
            r.error = file_error(err, *path, kPackageFileLimit);
        else if (package_file::cut_short(text))
            r.error = cut_short();  // the table is left as it was
        else if (r = package_file::parse(text, m.PackageTable); !r.error && !r.record_line)
            r.error = no_record(m);  // nothing was read into the table
    }
    auto fail = [&](const Error& e) {
        // The name may come from a job's or a lot's file.
        const std::string shown = printable_bytes(name);
        m.MWzAdds.message_box(
            error_message(e.number, kErrorSource, shown + ": " + e.description) + where_and_what_next(m, e, path), 1,
            m.MWzAdds.res_text(902));
        m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(321) + shown, "error");
        return int16_t{0};
    };
    if (r.error) return fail(*r.error);
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(320) + trimmed, "OK");

    auto& t = m.PackageTable;
    t.set(rec::serial_number_site, job_serial_number_site());
    // In service mode the door contacts stay as the package file has them, never off unsaid.
    if (!m.settings.service_mode) t.set(rec::door_contacts, 1);
    if (t[rec::tube_lane_pitch] == 0) t.set(rec::tube_lane_pitch, t[rec::tray_pitch_x]);
    if (t[rec::tube_lanes] == 0) t.set(rec::tube_lanes, 5);
    if (m.settings.VisionSystem == "COGNEX") t.set(rec::precisor_use, 0);
    if (m.settings.PrecisorInstalled) t.set(rec::vision_use, 0);
    check_position_limits();

    // Derived values follow every successful read, so no caller sees stale ones.
    if (!m.Mglobals.update_package_globals()) return fail(overflow());
    return r.last_record;
}

int32_t PackageFiles::held_shuttle_position(int32_t position) const {
    const auto& t = m.PackageTable;
    if (position < t[rec::shuttle.lower_limit]) return t[rec::shuttle.lower_limit];
    if (position > t[rec::shuttle.upper_limit]) return t[rec::shuttle.upper_limit];
    return position;
}

void PackageFiles::check_position_limits() {
    auto& t = m.PackageTable;
    for (int n : rec::shuttle_positions) {
        const int32_t held = held_shuttle_position(t[n]);
        if (held == t[n]) continue;
        const std::string text = m.MWzAdds.res_text(t[n] < held ? 941 : 940);
        m.MWzAdds.message_box(text + " #" + std::to_string(n), 1, m.MWzAdds.res_text(902));
        t.set(n, held);
    }
}

void PackageFiles::write_package_file(const std::string& name) {
    check_position_limits();
    const std::string trimmed(trim_spaces(name));
    auto fail = [&](const Error& e) {
        std::string text = error_message(e.number, kErrorSource, e.description);
        m.MWzAdds.message_box(text, 1, m.MWzAdds.res_text(902));
        m.event_log.log_event(m.clock.now(), m.core.run_number, text, "Error");
    };
    if (!package_file::is_plain_name(trimmed)) return fail(bad_name());
    // A save that fails leaves the old file in place, so the table keeps the old stamp too.
    const std::string old_stamp(m.PackageTable.description(rec::save_stamp));
    m.PackageTable.set_description(rec::save_stamp, package_file::save_stamp(m.clock.now()));
    const std::filesystem::path path = package_path(m, trimmed);
    if (int err = write_file_atomically(path, package_file::format(m.PackageTable))) {
        m.PackageTable.records[rec::save_stamp].description = old_stamp;
        return fail(file_error(err, path));
    }
    const std::string& place = m.setup.teach_place_name;
    m.event_log.log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(329) + name,
                          place.empty() ? "OK" : place);
    if (!m.Mglobals.update_package_globals()) fail(Error{6, "Overflow"});
}

}  // namespace mod

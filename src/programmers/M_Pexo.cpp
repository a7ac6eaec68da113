/*
 * Exchanges commands and results with the programmers through two files each: remote.bat carries a
 * command out, remote.rpt brings the answer back. The polls call read_report, which judges by the
 * files present whether to wait or to turn the report's entries into socket statuses, responses
 * and job statistics. insert_chip, remove_chip and resume_programming start programming: the old
 * report is deleted, CONTINUE is written, and the sockets' reported marks go back to 0 so that
 * their next entries are taken. In programmer simulation no command is written, and MProgrammer
 * supplies the results.
 */
#include "programmers/M_Pexo.h"

#include <cerrno>
#include <filesystem>
#include <optional>

#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "programmers/MachineProgrammers.h"
#include "core/MachineOptions.h"
#include "core/RunError.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "platform/AtomicFile.h"
#include "platform/LegacyValues.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace mod {

namespace {

// Tries for one command, made without a pause between them, before the failure is told.
constexpr int kWriteTries = 10;

bool contains(std::string_view text, const char* word) { return text.find(word) != std::string_view::npos; }

// The result number of an entry: from its fifth character on, leading blanks skipped, up to
// the first character that cannot continue a number. Nothing when it does not fit 16 bits.
std::optional<int16_t> entry_number(std::string_view entry) {
    // "FAIL 16 A" leaves " 16 A" after the first four characters, then "16 A", and the cut at the
    // next blank gives "16".
    std::string_view tail = entry.size() > 4 ? entry.substr(4) : std::string_view();
    while (!tail.empty() && (tail.front() == ' ' || tail.front() == '\t')) tail.remove_prefix(1);
    const size_t blank = tail.find_first_of(" \t");
    if (blank != std::string_view::npos) tail = tail.substr(0, blank);
    return to_int16(leading_number(tail));
}

bool has_control_character(const std::string& text) {
    // Taken as unsigned, because bytes from 0x80 up would be negative in a signed char and pass
    // for control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

// files_ keeps a reference to m.paths, so the path map must outlive this object.
M_Pexo::M_Pexo(MachineProgrammers& m) : m(m), files_(m.paths) {}

// Does not check the number, which indexes the path lists directly; the callers do that first with
// programmer_known. The switch of mode is followed before the lookup, so the path fits the present
// mode.
fs::path M_Pexo::file(int16_t programmer, HandshakeFiles::Which which) {
    follow_simulation();
    const ProgrammerState& t = m.programmers;
    const auto n = static_cast<size_t>(programmer);
    return files_.path(programmer, which, t.command_files[n], t.report_files[n]);
}

bool M_Pexo::programmer_known(int16_t programmer, const char* routine) const {
    if (m.programmers.is_programmer(programmer)) return true;
    m.report_fault(std::string("M_Pexo.") + routine + ": programmer " + std::to_string(programmer) + " outside 1.." +
                   std::to_string(m.programmers.programmer_count()));
    return false;
}

// A socket for which no status is held reads as 0.
int16_t M_Pexo::status(int16_t programmer, int socket) const {
    return m.programmers.status(programmer, socket).value_or(0);
}

// Whether every (all) or some socket 1..4 has one of the codes.
bool M_Pexo::socket_in(int16_t programmer, std::initializer_list<int16_t> codes, bool all) const {
    for (int k = 1; k <= ProgrammerState::kSockets; ++k) {
        const int16_t s = status(programmer, k);
        bool hit = false;
        for (int16_t c : codes) hit = hit || s == c;
        if (all && !hit) return false;
        if (!all && hit) return true;
    }
    return all;
}

bool M_Pexo::four_socket_site(int16_t programmer) const {
    // The range test comes first because the number is used as an index into flash_sites.
    return areas::is_programmer(programmer) && m.settings.flash_sites[static_cast<size_t>(programmer)];
}

// Socket k sets bit k - 1. With sockets 1 and 3 loaded the mask is 1 + 4 = 5, and the start
// command becomes "CONTINUE 5".
int16_t M_Pexo::loaded_mask(int16_t programmer) const {
    int16_t mask = 0;
    for (int k = 1; k <= 4; ++k)
        if (status(programmer, k) == NOT_TESTED) mask = static_cast<int16_t>(mask | (1 << (k - 1)));
    return mask;
}

// --- files ----------------------------------------------------------------------------------

std::string M_Pexo::handshake_directory(int16_t programmer) const {
    return std::string(trim_spaces(m.settings.NetWorkDirectory)) + "\\prog" + std::to_string(programmer) + "\\handshak";
}

std::vector<SimulatedProgrammerHost::Programmer> M_Pexo::host_places() {
    std::vector<SimulatedProgrammerHost::Programmer> list;
    // Goes by the programmers fitted on the machine, not by programmer_count. A programmer whose
    // job names no report gets an empty path.
    for (int16_t n = 1; n <= areas::programmers_fitted(m.settings.last_area); ++n) {
        const std::string report = m.CStdJob->programmer_file(n, "default.rpt");
        list.push_back({m.paths.to_native_matching_case(handshake_directory(n)),
                        report.empty() ? fs::path() : share::native(m, report)});
    }
    return list;
}

void M_Pexo::build_handshake_paths() {
    ProgrammerState& t = m.programmers;
    const bool simulation = m.core.programmer_simulation != 0;
    for (int n = 1; n <= t.programmer_count(); ++n) {
        // Programmer 3 gets "3\handshak\" in simulation, and otherwise "\prog3\handshak\" below
        // the network directory. The lists are indexed by the programmer's number itself.
        const std::string dir =
            (simulation ? std::to_string(n) + "\\handshak" : handshake_directory(static_cast<int16_t>(n))) + "\\";
        t.command_files[static_cast<size_t>(n)] = dir + "remote.bat";
        t.report_files[static_cast<size_t>(n)] = dir + "remote.rpt";
    }
    // Notes the mode these paths were built for; follow_simulation compares it with the present
    // one.
    t.paths_simulated = simulation;
}

void M_Pexo::set_handshake_files() {
    build_handshake_paths();
    // At 100 percent the simulator draws no fail as long as its random number stays below 1.
    if (m.core.programmer_simulation) m.programmers.pass_percentage = 100;
}

// Programmer simulation is switched after the paths were built (the set-up window leaves it
// off outside service mode): the files then lie where the new mode has them.
void M_Pexo::follow_simulation() {
    // Empty until the paths are first built, and then nothing is done: the first build is left to
    // set_handshake_files.
    const std::optional<bool>& built = m.programmers.paths_simulated;
    if (built && *built != (m.core.programmer_simulation != 0)) build_handshake_paths();
}

vbool M_Pexo::write_command(int16_t programmer, const std::string& text) {
    // VB_FALSE means that no command lies ready for the programmer. In simulation that is the
    // normal answer and no fault is reported.
    if (!programmer_known(programmer, "write_command")) return VB_FALSE;
    // The host takes one line: a line break in the text would hand it a second command.
    if (has_control_character(text)) {
        m.report_fault("M_Pexo.write_command: a command with a control character is not written");
        return VB_FALSE;
    }
    // A simulated programmer reads no file: none is written, and nothing is missed.
    if (m.core.programmer_simulation) return VB_FALSE;
    const fs::path p = file(programmer, HandshakeFiles::Command);
    // Replaced whole: the host never sees a torn command.
    bool written = false;
    // Stops at the first success; the line break is added here, as the text itself may hold none.
    for (int tries = 0; tries < kWriteTries && !written; ++tries)
        written = write_file_atomically(p, text + "\r\n") == 0;
    const auto n = static_cast<size_t>(programmer);
    // The list grows to the highest number met, so that the number can be the index.
    if (write_failure_told_.size() <= n) write_failure_told_.resize(n + 1);
    if (!written) {
        m.report_fault("M_Pexo.write_command: " + printable_bytes(p.string()) + " could not be written");
        // The fault report is made at each failure, but the event log and the message box come
        // once, until a command gets through and clears the mark.
        if (!write_failure_told_[n]) {
            write_failure_told_[n] = true;
            const std::string who = "Programmer " + std::to_string(programmer);
            const std::string& file_text = m.programmers.command_files[n];
            m.event_log.log_event(m.clock.now(), m.core.run_number, who + ": command not written: " + file_text,
                                  "Error");
            m.MWzAdds.message_box(
                m.MWzAdds.res_text(3451, {std::to_string(programmer), file_text, printable_bytes(p.string())}),
                MB_STYLE_OK, m.MWzAdds.res_text(1));
        }
        return VB_FALSE;
    }
    write_failure_told_[n] = false;
    if (last_command_.size() <= n) last_command_.resize(n + 1);
    // Kept for resume_programming, which must know whether a report found later answers a CONTINUE
    // or some other command.
    last_command_[n] = text;
    // The report to this command is new, so the entries of all four sockets are wanted again.
    for (int k = 1; k <= ProgrammerState::kSockets; ++k) m.programmers.set_reported(programmer, k, 0);
    return VB_TRUE;
}

vbool M_Pexo::delete_report(int16_t programmer) {
    if (!programmer_known(programmer, "delete_report")) return VB_FALSE;
    const fs::path p = file(programmer, HandshakeFiles::Report);
    for (int tries = 0; tries < 2; ++tries) {
        std::error_code ec;
        // True only when a file was there and has been removed. A missing file and a failed
        // removal both give VB_FALSE, so callers that must be sure ask report_file_exists
        // afterwards.
        if (fs::remove(p, ec)) return VB_TRUE;
    }
    return VB_FALSE;
}

namespace {
// A file of length 0 counts as absent, so a report that has been created but not yet filled is not
// read.
bool with_content(const file_calls::Status& s) { return s.regular && s.size > 0; }
}  // namespace

vbool M_Pexo::command_file_exists(int16_t programmer) {
    if (!m.programmers.is_programmer(programmer)) return VB_FALSE;
    follow_simulation();
    const auto n = static_cast<size_t>(programmer);
    return vb(with_content(files_.both(programmer, m.programmers.command_files[n], m.programmers.report_files[n])
                               .status[HandshakeFiles::Command]));
}

vbool M_Pexo::report_file_exists(int16_t programmer) {
    if (!m.programmers.is_programmer(programmer)) return VB_FALSE;
    follow_simulation();
    const auto n = static_cast<size_t>(programmer);
    return vb(with_content(files_.both(programmer, m.programmers.command_files[n], m.programmers.report_files[n])
                               .status[HandshakeFiles::Report]));
}

int16_t M_Pexo::handshake_state(int16_t programmer) { return handshake_state(programmer, nullptr, nullptr); }

// For an unknown programmer the two outputs stay untouched. The path points into files_ and holds
// until its next lookup for any programmer, so the caller must finish with it before asking for
// another file.
int16_t M_Pexo::handshake_state(int16_t programmer, const fs::path** report_path, file_calls::Status* report_status) {
    if (!m.programmers.is_programmer(programmer)) return HANDSHAKE_NO_FILES;
    follow_simulation();
    const auto n = static_cast<size_t>(programmer);
    const HandshakeFiles::Both files =
        files_.both(programmer, m.programmers.command_files[n], m.programmers.report_files[n]);
    if (report_path) *report_path = files.files[HandshakeFiles::Report];
    if (report_status) *report_status = files.status[HandshakeFiles::Report];
    const bool command = with_content(files.status[HandshakeFiles::Command]);
    const bool report = with_content(files.status[HandshakeFiles::Report]);
    if (command) return report ? HANDSHAKE_BOTH : HANDSHAKE_COMMAND_ONLY;
    return report ? HANDSHAKE_REPORT_ONLY : HANDSHAKE_NO_FILES;
}

void M_Pexo::tell_report_no_file(int16_t programmer, const fs::path& path, const file_calls::Status& report) {
    const auto n = static_cast<size_t>(programmer);
    if (no_file_told_.size() <= n) no_file_told_.resize(n + 1);
    // Something stands under the report's name that is no ordinary file, for instance a directory.
    // It cannot count as a report, so without this message the programmer would just seem silent.
    const bool no_file = report.exists && !report.regular;
    // Asked at every poll: told once while it stands there.
    if (no_file && !no_file_told_[n])
        m.report_fault("Report of programmer " + std::to_string(programmer) +
                       " not read, no result of it is taken while it stands there: " + printable_bytes(path.string()) +
                       ": " + file_error(report.directory ? EISDIR : EINVAL, path).description);
    // Follows the present state, so the message comes again if the thing goes away and returns.
    no_file_told_[n] = no_file;
}

// Splits the text at commas and line ends. The entries are views into bytes and are valid only
// while that text is unchanged. Empty entries between separators are kept, because the place of an
// entry decides its socket: "PASS 1,,FAIL 16" gives sockets 1, 2 and 3, with an empty entry for 2.
size_t M_Pexo::report_entries(std::string_view bytes, std::string_view* entries, size_t max_entries) {
    size_t count = 0;
    size_t pos = 0;
    const size_t n = bytes.size();
    auto line_end = [&](size_t i) { return bytes[i] == '\r' || bytes[i] == '\n'; };
    while (count < max_entries && pos < n) {
        while (pos < n && (bytes[pos] == ' ' || bytes[pos] == '\t')) ++pos;
        std::string_view entry;
        if (pos < n && bytes[pos] == '"') {
            // Commas and line ends inside quotes belong to the entry. Without a closing quote the
            // entry runs to the end of the text.
            const size_t close = bytes.find('"', pos + 1);
            const size_t stop = close == std::string_view::npos ? n : close;
            entry = bytes.substr(pos + 1, stop - pos - 1);
            pos = stop == n ? n : stop + 1;
            while (pos < n && bytes[pos] != ',' && !line_end(pos)) ++pos;  // after the quotes: dropped
        } else {
            const size_t start = pos;
            while (pos < n && bytes[pos] != ',' && !line_end(pos)) ++pos;
            entry = bytes.substr(start, pos - start);
        }
        if (pos < n) {
            // CR and LF together are one separator; taken singly they would put an empty entry
            // between two lines and shift the later sockets.
            if (bytes[pos] == '\r' && pos + 1 < n && bytes[pos + 1] == '\n') ++pos;
            ++pos;
        }
        entries[count++] = entry;
    }
    return count;
}

std::vector<std::string> M_Pexo::report_entries(const std::string& bytes, size_t max_entries) {
    // Copies the entries, so that the result does not depend on the life of bytes.
    std::vector<std::string_view> views(max_entries);
    views.resize(report_entries(bytes, views.data(), max_entries));
    return {views.begin(), views.end()};
}

void M_Pexo::read_report(int16_t programmer) {
    if (!programmer_known(programmer, "read_report")) return;
    ProgrammerState& t = m.programmers;
    // With all four sockets out of use there is no result to wait for, and the share is not asked.
    if (socket_in(programmer, {DISABLED_9, ERROR_11, ERROR_VACUUM}, true)) return;

    const fs::path* report_path = nullptr;
    file_calls::Status report{};
    const int16_t state = handshake_state(programmer, &report_path, &report);
    if (report_path) tell_report_no_file(programmer, *report_path, report);
    if (state == HANDSHAKE_NO_FILES) {
        // Files that are missing take no chip out of a socket: only what the programmer
        // answered without a chip (its job loaded, an odd code) is cleared.
        for (int k = 1; k <= ProgrammerState::kSockets; ++k) {
            const int16_t s = status(programmer, k);
            if (s != NOT_TESTED && s != DISABLED_9 && s != ERROR_11 && s != ERROR_VACUUM &&
                !statuses::socket_holds_chip(s))
                t.set_status(programmer, k, EMPTY);
        }
        return;
    }
    // While the command lies there it has not been dealt with, and a report beside it may belong
    // to an earlier one, so it is not read. Sockets that are neither empty nor out of use count as
    // programming.
    if (state == HANDSHAKE_COMMAND_ONLY || state == HANDSHAKE_BOTH) {
        for (int k = 1; k <= ProgrammerState::kSockets; ++k) {
            const int16_t s = status(programmer, k);
            if (s != EMPTY && s != DISABLED_9 && s != ERROR_11 && s != ERROR_VACUUM)
                t.set_status(programmer, k, PROGRAMMING);
        }
        return;
    }
    if (state != HANDSHAKE_REPORT_ONLY) return;

    // Open the report only while some socket still expects an entry.
    auto unreported = [&](int k) { return t.reported(programmer, k).value_or(1) < 1; };
    bool some_unreported = false;
    for (int k = 1; k <= ProgrammerState::kSockets; ++k) some_unreported = some_unreported || unreported(k);
    const ProgrammerSite* site = site_of_area(m, areas::site_area(programmer));
    // A site with one socket goes by socket 1 alone. Otherwise the unused sockets 2 to 4 would
    // have its report opened at every poll.
    if (!(unreported(1) || (some_unreported && site && site->TotalDevice() == 4))) return;

    // Its presence and length were just asked; a file that went meanwhile cannot be read.
    std::string& bytes = report_bytes_;  // its room is kept from poll to poll
    const auto n = static_cast<size_t>(programmer);
    if (too_large_told_.size() <= n) too_large_told_.resize(n + 1);
    // A report too large is told once, not on every poll.
    const int err = share::read_limited(
        m, *report_path, bytes, kReportLimit,
        "M_Pexo.read_report: the report of programmer " + std::to_string(programmer) + ", " + report_path->string(),
        !too_large_told_[n]);
    if (err == EFBIG) {
        too_large_told_[n] = true;
        return;
    }
    if (unreadable_told_.size() <= n) unreadable_told_.resize(n + 1);
    // One gone since it was seen is no fault; one that cannot be read is told once, not on every poll.
    if (err) {
        if (!unreadable_told_[n])
            share::tell_not_read(
                m, err, *report_path, kReportLimit,
                "Report of programmer " + std::to_string(programmer) + " not read, its results are not taken");
        // A file that has just gone leaves the mark false, so a real read error later is still
        // told.
        unreadable_told_[n] = err != ENOENT;
        return;
    }
    // A successful read clears both marks, so a new failure after it is told again.
    too_large_told_[n] = false;
    unreadable_told_[n] = false;
    std::string_view entries[ProgrammerState::kSockets];
    const auto entries_read = static_cast<int16_t>(report_entries(bytes, entries, ProgrammerState::kSockets));
    ::CStdJob& job = *m.CStdJob;
    // Slot 0 holds the mask of the sockets passed to the job and must start at 0 for each report.
    // Results of sockets 1 and 2 make it 1 + 2 = 3.
    job.set_response(0, 0);

    bool passed_on = false;
    // Entry k belongs to socket k. With fewer than four entries the remaining sockets keep what
    // they have.
    for (int k = 1; k <= entries_read; ++k) {
        if (!unreported(k)) continue;
        // Stays -1 when the entry contains none of the words below.
        t.set_response(programmer, k, -1);
        const std::string_view entry = trim_spaces(entries[static_cast<size_t>(k - 1)]);
        if (contains(entry, "PASS") || contains(entry, "FAIL")) {
            const auto code = entry_number(entry);
            if (!code) {
                // A number no socket can hold ends the read. What went to the statistics before
                // it is still counted: those entries are marked reported and never come again.
                m.report_fault("M_Pexo.read_report: programmer " + std::to_string(programmer) + ", entry \"" +
                               printable_bytes(entry) + "\": number out of range");
                if (passed_on) job.UpdateJobStatistic(programmer, entries_read);
                return;
            }
            t.set_response(programmer, k, *code);
            if (contains(entry, "PASS")) {
                std::optional<int16_t> s;
                // The later tests win, so their order matters: "PASS 0" gives FAIL_16, "PASS 10"
                // contains both digits and gives PASS, and PROM or PAL overrule any digit. When
                // none is found the status stays as it was.
                if (contains(entry, "0")) s = FAIL_16;
                if (contains(entry, "1")) s = PASS;
                if (contains(entry, "PROM")) s = JOB_LOADED_PROM;
                if (contains(entry, "PAL")) s = JOB_LOADED_PAL;
                if (s) t.set_status(programmer, k, *s);
            } else {
                t.set_status(programmer, k,
                             contains(entry, "16")    ? FAIL_CONTINUITY
                             : contains(entry, "255") ? FAIL_255
                                                      : FAIL);
            }
        } else if (contains(entry, "ACTIVE")) {
            t.set_response(programmer, k, 0);
            t.set_status(programmer, k, NOT_TESTED);
            // A chip that is only reported as present is no result: the mark 1 keeps it from the
            // job statistics below and closes the socket until the next command.
            t.set_reported(programmer, k, 1);
        } else if (contains(entry, "EMPTY")) {
            t.set_response(programmer, k, 0);
        }
        // Only a socket whose mark is exactly 0 hands its response to the job.
        if (t.reported(programmer, k) == 0) {
            const int16_t response = t.response(programmer, k).value_or(0);
            job.set_response(static_cast<int16_t>(k), response);
            job.set_response(0, static_cast<int16_t>(job.response(0) | (1 << (k - 1))));
            passed_on = true;
            // The response itself becomes the mark, so a code of 1 or more closes the socket until
            // a new command sets the mark back to 0.
            t.set_reported(programmer, k, response);
        }
    }
    // One update covers the whole report, after all its responses and the mask are in place.
    if (passed_on) job.UpdateJobStatistic(programmer, entries_read);
}

void M_Pexo::poll_next_programmer() {
    if (m.core.programmer_simulation) {
        m.MProgrammer.simulate_programmers();
        return;
    }
    ProgrammerState& t = m.programmers;
    const int32_t now = m.get_tick();
    // No tick is held before the first poll, so that one runs at once. Later calls return until
    // more than HandshakeTimer has passed, and the wake-up is set 1 beyond it to match.
    if (t.last_poll_tick && Clock::elapsed(*t.last_poll_tick, now) <= m.settings.HandshakeTimer) {
        m.clock.wake_at(Clock::after(*t.last_poll_tick, m.settings.HandshakeTimer + 1));
        return;
    }
    const int16_t p = t.programmer_count();
    // Reads one programmer per call, in turn. With 6 programmers 5 is followed by 6, while 6 or a
    // number out of range leads to 1.
    t.poll_programmer = (t.poll_programmer >= 1 && t.poll_programmer <= p - 1)
                            ? static_cast<int16_t>(t.poll_programmer + 1)
                            : int16_t{1};
    if (p >= 1) read_report(t.poll_programmer);
    // The tick from before the read is stored, so the time the read took counts towards the
    // interval.
    t.last_poll_tick = now;
}

int16_t M_Pexo::poll_all_programmers() {
    if (m.core.programmer_simulation) {
        m.MProgrammer.simulate_programmers();
        return 0;
    }
    // Reads them all whatever the poll interval says and leaves last_poll_tick alone; the start-up
    // waits depend on getting a fresh look each pass.
    for (int16_t n = 1; n <= m.programmers.programmer_count(); ++n) read_report(n);
    return 0;
}

// --- chip insertion and removal -------------------------------------------------------------

vbool M_Pexo::all_sockets_ready(int16_t programmer) {
    // When the input is running out, empty sockets no longer hold up the start, so a partly filled
    // site is programmed with the chips it has.
    const bool no_more_chips = m.run_hooks.input_running_out();
    const ProgrammerSite* site = site_of_area(m, areas::site_area(programmer));
    if (!site) {
        m.report_fault("M_Pexo.all_sockets_ready: no site for programmer " + std::to_string(programmer));
        return VB_FALSE;
    }
    for (int k = 1; k <= site->TotalDevice(); ++k) {
        const int16_t s = status(programmer, k);
        const bool ready = s == NOT_TESTED || s == DISABLED_9 || (s == EMPTY && no_more_chips);
        if (ready) continue;
        // The answer also steers the filling: a four-socket site that is not ready becomes the one
        // to be filled first, and a ready one clears that choice.
        if (four_socket_site(programmer)) m.MProgInterface.site_in_filling = programmer;
        return VB_FALSE;
    }
    if (four_socket_site(programmer)) m.MProgInterface.site_in_filling = 0;
    return VB_TRUE;
}

void M_Pexo::delete_report_surely(int16_t programmer) {
    delete_report(programmer);
    // The result of the first call cannot tell a missing file from a failed removal, so the
    // directory is asked before trying again.
    if (report_file_exists(programmer)) delete_report(programmer);
}

// Writes a start command, once more when remote.bat is missing or empty right afterwards.
bool M_Pexo::write_start(int16_t programmer, const std::string& command) {
    const bool written = write_command(programmer, command) != 0;
    if (written && command_file_exists(programmer)) return true;
    // If the first write succeeded, the start counts as written even when the repeat fails.
    return write_command(programmer, command) != 0 || written;
}

void M_Pexo::start_not_written(int16_t programmer, int16_t mask) {
    ProgrammerState& t = m.programmers;
    ProgrammerSite* site = site_of_area(m, areas::site_area(programmer));
    // Without a site only socket 1 is taken to exist.
    const int sockets = site ? site->TotalDevice() : 1;
    for (int k = 1; k <= ProgrammerState::kSockets; ++k) {
        int16_t to = status(programmer, k);
        // Sockets in the mask hold a chip that did not get started and go to ERROR_11. Empty ones
        // of the site become DISABLED_9, and the rest keep their status. With mask 3 on four
        // sockets, 1 and 2 get the error while an empty 3 and 4 are disabled.
        if (mask & (1 << (k - 1)))
            to = ERROR_11;
        else if (to == EMPTY && k <= sockets)
            to = DISABLED_9;
        else
            continue;
        t.set_status(programmer, k, to);
        if (site && k <= sockets) site->Setstatus(k, to);
    }
    // A site that cannot be started must not stay the one to be filled first.
    if (m.MProgInterface.site_in_filling == programmer) m.MProgInterface.site_in_filling = 0;
}

void M_Pexo::insert_chip(int16_t programmer, int16_t socket) {
    if (!programmer_known(programmer, "insert_chip")) return;
    if (socket < 1 || socket > ProgrammerState::kSockets) {
        m.report_fault("M_Pexo.insert_chip: socket " + std::to_string(socket) + " outside 1..4");
        return;
    }
    ProgrammerState& t = m.programmers;
    // Has to come before the readiness test and the mask, since both count sockets by NOT_TESTED.
    t.set_status(programmer, socket, NOT_TESTED);
    // On a four-socket site the chip waits here until the others are in; the insertion that
    // completes the site starts them together.
    if (!all_sockets_ready(programmer)) return;

    ProgrammerSite* site = site_of_area(m, areas::site_area(programmer));
    if (!site) return;
    const bool simulation = m.core.programmer_simulation != 0;
    // The old report must be gone before the new command is written, or the next poll could take
    // its entries for the results of these chips.
    if (!simulation) delete_report_surely(programmer);

    const bool four = site->TotalDevice() == 4;
    // A single socket is bit 0 and gets a plain CONTINUE without a number.
    const int16_t mask = four ? loaded_mask(programmer) : int16_t{1};
    auto start_sockets = [&](bool unreported) {
        for (int k = 1; k <= 4; ++k) {
            if (!(mask & (1 << (k - 1)))) continue;
            t.set_status(programmer, k, PROGRAMMING);
            if (unreported) t.set_reported(programmer, k, 0);
        }
    };
    if (simulation) {
        start_sockets(false);
    } else if (!write_start(programmer, four ? "CONTINUE " + std::to_string(mask) : std::string("CONTINUE"))) {
        start_not_written(programmer, mask);
        return;
    } else {
        // With the command still pending this read already moves the loaded sockets to
        // PROGRAMMING; start_sockets then sets that for the started ones whatever the read found.
        read_report(programmer);
        start_sockets(true);
        if (four) m.MProgInterface.site_in_filling = 0;
    }
    if (mask > 0) site->StartNow();
}

void M_Pexo::resume_programming(int16_t programmer) {
    if (!programmer_known(programmer, "resume_programming")) return;
    ProgrammerSite* site = site_of_area(m, areas::site_area(programmer));
    if (!site) return;
    ProgrammerState& t = m.programmers;
    // The deck as the image restored it: a socket shown programming holds a chip being
    // programmed, whatever the programmer interface last heard.
    for (int k = 1; k <= site->TotalDevice(); ++k)
        if (site->Getstatus(k) == PROGRAMMING && status(programmer, k) == EMPTY)
            t.set_status(programmer, k, PROGRAMMING);
    // The simulation programs whatever is programming.
    if (m.core.programmer_simulation) return;
    // A command still pending gets its own answer.
    const int16_t state = handshake_state(programmer);
    // Writing again would replace a command that the programmer has yet to deal with.
    if (state == HANDSHAKE_COMMAND_ONLY || state == HANDSHAKE_BOTH) return;
    const auto programming = [&] {
        int16_t mask = 0;
        for (int k = 1; k <= ProgrammerState::kSockets; ++k)
            if (status(programmer, k) == PROGRAMMING) mask = static_cast<int16_t>(mask | (1 << (k - 1)));
        return mask;
    };
    int16_t mask = programming();
    if (mask == 0) return;
    // A report there answers the last command the programmer took. When that was the start of
    // these sockets (this program's, or the one before it when it ended without quitting the
    // programmers) it holds their results: it is read, never thrown away. A report after a QUIT
    // or a start-up command holds none, and goes, as at every start of programming.
    const auto n = static_cast<size_t>(programmer);
    // Empty when this program has not yet written a command to the programmer; system_aborted then
    // decides whether the report is from the earlier run.
    const std::string last = n < last_command_.size() ? last_command_[n] : std::string();
    // rfind from position 0 tests whether the text begins with CONTINUE, so "CONTINUE 5" matches
    // too.
    const bool answers_start =
        last.empty() ? m.settings.system_aborted != 0 : upper_case(last).rfind("CONTINUE", 0) == 0;
    if (state == HANDSHAKE_REPORT_ONLY && answers_start) {
        // read_report passes over sockets already marked as reported, so the marks are opened
        // first.
        for (int k = 1; k <= ProgrammerState::kSockets; ++k)
            if (mask & (1 << (k - 1))) t.set_reported(programmer, k, 0);
        read_report(programmer);
        // Sockets that received their result drop out of the mask: from 15, with sockets 1 and 2
        // finished, 12 is left to be started again.
        mask = programming();
        if (mask == 0) return;
    }
    const bool four = site->TotalDevice() == 4;
    delete_report_surely(programmer);
    if (!write_start(programmer, four ? "CONTINUE " + std::to_string(mask) : std::string("CONTINUE"))) {
        start_not_written(programmer, mask);
        return;
    }
    // write_command has cleared these marks only if it succeeded on its last call; here they are
    // cleared for the restarted sockets in either case.
    for (int k = 1; k <= ProgrammerState::kSockets; ++k)
        if (mask & (1 << (k - 1))) t.set_reported(programmer, k, 0);
    m.event_log.log_event(m.clock.now(), m.core.run_number,
                          "Programmer " + std::to_string(programmer) + " started again: its programming was cut off",
                          "Normal");
    site->StartNow();
}

void M_Pexo::remove_chip(int16_t programmer, int16_t socket) {
    if (!programmer_known(programmer, "remove_chip")) return;
    // Socket 0 is allowed: no socket is emptied then, and the start rule alone is applied.
    if (socket < 0 || socket > ProgrammerState::kSockets) {
        m.report_fault("M_Pexo.remove_chip: socket " + std::to_string(socket) + " outside 0..4");
        return;
    }
    ProgrammerState& t = m.programmers;
    if (socket_in(programmer, {DISABLED_9, ERROR_11, ERROR_VACUUM}, true)) return;
    const bool simulation = m.core.programmer_simulation != 0;
    const bool four = four_socket_site(programmer);
    // The only chip's report has served its purpose. On a four-socket site the file may still hold
    // results of the other sockets, so it stays until the next start.
    if (!four && !simulation) delete_report_surely(programmer);
    if (socket > 0) {
        const int16_t s = status(programmer, socket);
        // A disabled socket and one with FAIL_255 keep their status when the chip is taken out, so
        // they do not become free for a new chip.
        if (s != DISABLED_9 && s != FAIL_255) t.set_status(programmer, socket, EMPTY);
    }

    // Asked after the socket was emptied, because that may be what makes the site ready or not
    // ready.
    const bool ready = all_sockets_ready(programmer) != 0;
    ProgrammerSite* site = site_of_area(m, areas::site_area(programmer));
    if (!site) return;
    site->StopNow();
    if (!ready) {
        // Nothing is started yet, but the report may have entries for the other sockets.
        if (!simulation) read_report(programmer);
        return;
    }
    // A single-socket site is started from insert_chip or resume_programming, not by a removal.
    if (!four) return;

    // A removal can complete a site: with sockets 1 to 3 loaded, 4 just emptied and the input
    // running out, the mask is 7 and the three are started.
    const int16_t mask = loaded_mask(programmer);
    if (simulation) {
        for (int k = 1; k <= 4; ++k)
            if (mask & (1 << (k - 1))) t.set_status(programmer, k, PROGRAMMING);
    } else if (mask > 0) {
        delete_report_surely(programmer);
        if (!write_start(programmer, "CONTINUE " + std::to_string(mask))) {
            start_not_written(programmer, mask);
            return;
        }
        m.MProgInterface.site_in_filling = 0;
        // The marks are opened before the read, so that it can take any entry the programmer has
        // already delivered.
        for (int k = 1; k <= 4; ++k)
            if (mask & (1 << (k - 1))) t.set_reported(programmer, k, 0);
        read_report(programmer);
    }
    // With mask 0 each socket is empty or disabled, and the site stays stopped.
    if (mask > 0) site->StartNow();
}

}  // namespace mod

#include "jobs/CStatistic.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <vector>

#include "core/RunError.h"
#include "jobs/MachineJobs.h"
#include "jobs/CStdJob.h"
#include "jobs/JobHelpers.h"
#include "platform/FileCalls.h"
#include "platform/LegacyValues.h"
#include "jobs/ShareFiles.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOpenAttempts = 6;

// One open of a record file as the statistics files are opened: a missing file in an existing
// directory opens empty (the open would create it); a file that cannot be read, or a missing
// directory, is a failed open and is tried again at once, up to `attempts` times. A file too
// large to be a record is not read and not tried again.
struct RecordRead {
    bool opened = false;
    std::string bytes;
    bool too_large = false;
    std::string unreadable;  // why a file that is there could not be read, at the last attempt
    bool there = false;      // the bytes are a file's, not those of a missing one
};

RecordRead read_record_file(MachineJobs& m, const fs::path& p, int attempts) {
    RecordRead failed;
    for (int i = 0; i < attempts; ++i) {
        failed.unreadable.clear();
        std::error_code ec;
        if (fs::exists(p, ec)) {
            if (fs::is_regular_file(p, ec)) {
                int err = 0;
                if (auto bytes = share::read_bytes(m, p, share::kReadLimit, &err))
                    return {true, std::move(*bytes), false, {}, true};
                if (err == EFBIG) return {false, {}, true, {}};
                failed.unreadable = std::error_code(err, std::generic_category()).message();
            } else {
                const auto& w = m.MWzAdds;
                switch (fs::status(p, ec).type()) {
                    case fs::file_type::directory: failed.unreadable = w.res_text(3103); break;
                    case fs::file_type::fifo: failed.unreadable = w.res_text(3104); break;
                    case fs::file_type::socket: failed.unreadable = w.res_text(3105); break;
                    case fs::file_type::character:
                    case fs::file_type::block: failed.unreadable = w.res_text(3106); break;
                    default: failed.unreadable = w.res_text(3107); break;
                }
            }
        } else if (fs::is_directory(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec)) {
            return {true, {}, false, {}};
        }
    }
    return failed;
}

// The operator's name of a record file, of which `what` is the name in the log.
std::string file_noun(const MachineJobs& m, const char* what) {
    return m.MWzAdds.res_text(std::string_view(what) == "socket counter file" ? 3102 : 3101);  // res_text: 3101 3102
}

// A record file that is there but shorter than one record, or empty: a power loss may keep a
// file's new name without its bytes.
void set_aside_if_cut(MachineJobs& m, RecordRead& rd, const fs::path& p, size_t record_size, const char* what) {
    if (!rd.there || rd.bytes.size() >= record_size) return;
    // What it held cannot be counted on: it is kept aside for whoever looks into it, and the
    // counting goes on from an empty record.
    const size_t cut_to = rd.bytes.size();
    rd.bytes.clear();
    int err = 0;
    const std::optional<fs::path> aside = set_aside(p, p, ".damaged", &err);
    const auto& w = m.MWzAdds;
    const std::string noun = file_noun(m, what), name = printable_bytes(p.string());
    std::string text = cut_to == 0
                           ? w.res_text(3108, {noun, name})
                           : w.res_text(3109, {noun, name, std::to_string(cut_to), std::to_string(record_size)});
    text += aside ? w.res_text(3110, {aside->filename().string()})
                  : w.res_text(3111, {std::error_code(err, std::generic_category()).message()});
    m.event_log.log_event(m.clock.now(), m.core.run_number,
                          std::string(what) + (cut_to == 0 ? " empty" : " cut short") +
                              (aside ? ", set aside: " + aside->filename().string() : ": " + p.filename().string()),
                          "Error");
    m.MWzAdds.message_box(text, 1, m.MWzAdds.res_text(1));
}

// Record 1 of a file into a record; a file shorter than one record leaves the record as it was.
template <typename Record>
bool take_record(const std::string& bytes, Record& r) {
    if (bytes.size() < Record::kSize) return false;
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(Record::kSize), r.bytes.begin());
    return true;
}

template <typename Record>
bool write_record(const fs::path& p, const Record& r) {
    return share::write_atomic(p, std::string(r.bytes.begin(), r.bytes.end()));
}

}  // namespace

fs::path CStatistic::path_of(const std::string& text) const { return share::native(m, jobs::trim(text)); }

int32_t CStatistic::now_seconds() const { return static_cast<int32_t>(m.clock.now().epoch_seconds()); }

int16_t CStatistic::response(int16_t index) const {
    return index >= 0 && index <= 4 ? response_[static_cast<size_t>(index)] : 0;
}

void CStatistic::set_response(int16_t index, int16_t value) {
    if (index >= 0 && index <= 4) response_[static_cast<size_t>(index)] = value;
}

template <typename Record>
bool CStatistic::know(Kept& kept, const std::string& text, Record& record, const char* what) {
    if (kept.known) return true;
    // Without a name there is no file (the empty name is the program directory, never read).
    if (jobs::trim(text).empty()) return false;
    const fs::path p = path_of(text);
    RecordRead rd = read_record_file(m, p, 1);
    if (!rd.opened) {
        if (!rd.unreadable.empty()) tell_unreadable(p, what, rd.unreadable);
        return false;
    }
    std::erase(unreadable_told_, p);
    set_aside_if_cut(m, rd, p, Record::kSize, what);
    take_record(rd.bytes, record);
    kept = {p, true, false, false};
    return true;
}

void CStatistic::tell_unreadable(const fs::path& p, const char* what, const std::string& why) {
    // Asked again at every chip: told once until the file can be read.
    if (std::find(unreadable_told_.begin(), unreadable_told_.end(), p) != unreadable_told_.end()) return;
    unreadable_told_.push_back(p);
    m.event_log.log_event(m.clock.now(), m.core.run_number,
                          std::string(what) + " not readable, counts not written: " + p.filename().string(), "Error");
    m.MWzAdds.message_box(m.MWzAdds.res_text(3112, {file_noun(m, what), printable_bytes(p.string()), why}), 1,
                          m.MWzAdds.res_text(1));
}

void CStatistic::tell_not_written(Kept& kept, int err, const char* counts) {
    kept.told = true;
    m.report_fault(std::string(&kept == &socket_kept_ ? "Socket counter file" : "Job status file") + " not written, " +
                   counts + ": " + printable_bytes(kept.path.string()) + ": " + file_error(err, kept.path).description);
}

template <typename Record>
int CStatistic::write_kept(Kept& kept, const Record& record, Write how) {
    if (!kept.known || !(kept.changed || (how == Write::save_point && kept.unflushed))) return 0;
    const std::string bytes(record.bytes.begin(), record.bytes.end());
    // Whole after a kill. Noted: the journal beside the image carries it until a save point
    // flushes it; else nothing would bring it back after a power loss.
    const bool durable = how != Write::noted;
    const int err = durable ? write_file_atomically(kept.path, bytes) : replace_file(kept.path, bytes);
    if (err != 0) {
        // Tried again at every write; told once until one succeeds.
        if (!kept.told) tell_not_written(kept, err, "its counts are kept for its next write");
        return err;
    }
    kept.changed = false;
    kept.unflushed = !durable;
    kept.told = false;
    return 0;
}

template <typename Record>
void CStatistic::let_go(Kept& kept, const Record& record) {
    // Named anew: what the file did not take now is not written to it later. No journal record
    // of the job under its new names brings it back: it is flushed.
    if (kept.known && kept.changed) {
        const std::string bytes(record.bytes.begin(), record.bytes.end());
        if (const int err = write_file_atomically(kept.path, bytes))
            tell_not_written(kept, err, "the counts since its last write are not in it");
    }
    kept = {};
}

void CStatistic::job_file_written(const fs::path& p, bool known) {
    const bool unflushed = job_kept_.known && job_kept_.path == p && job_kept_.unflushed && !known;
    job_kept_ = {p, known, false, unflushed};
}

void CStatistic::set_STATFILE(const std::string& path) {
    if (path != statfile_) let_go(job_kept_, job_record_);
    statfile_ = path;
}

void CStatistic::UpdateJobStatistic(int16_t pgmr, int16_t entries) {
    // Every result of a run passes here: counted in memory, written with the next delivery.
    const bool known = know_job();

    const bool own_slot = pgmr >= 1 && pgmr <= 12;
    for (int k = 1; k <= 4; ++k) {
        int16_t code = response_[static_cast<size_t>(k)];
        if (code == 0 || entries < k || (response_[0] & (1 << (k - 1))) == 0) continue;
        ResultClass c = result_class(code);
        if (c == ResultClass::None || c == ResultClass::Count) continue;
        job_record_.add(k, c, 0, 1);
        if (own_slot) job_record_.add(k, c, pgmr, 1);
        if (c == ResultClass::Pass) continue;
        // A contact failure counts as a reject only the first time; the chip is then seated again.
        if (c == ResultClass::Continuity && m.core.socket_put_back(pgmr, static_cast<int16_t>(k)) != 0) continue;
        job_record_.set_reject_count(stat_layout::clamp_sum(job_record_.reject_count(), 1));
    }
    job_record_.set_state("Running");
    job_record_.set_change_time(now_seconds());
    if (known) job_kept_.changed = true;
}

int32_t CStatistic::FailDevices(int16_t slot) const {
    int64_t sum = 0;
    for (int s = 1; s <= 4; ++s)
        for (ResultClass c : {ResultClass::Continuity, ResultClass::BlankCheck, ResultClass::Program,
                              ResultClass::Verify, ResultClass::IdCheck})
            sum += job_record_.counter(s, c, slot);
    return stat_layout::clamp_sum(sum, 0);
}

int32_t CStatistic::PassDevices(int16_t slot) const {
    int64_t sum = 0;
    for (int s = 1; s <= 4; ++s) sum += job_record_.counter(s, ResultClass::Pass, slot);
    return stat_layout::clamp_sum(sum, 0);
}

int32_t CStatistic::SocketPassDevices(int16_t slot) const {
    int64_t sum = 0;
    for (int s = 1; s <= 4; ++s) sum += socket_record_.counter(s, ResultClass::Count, slot);
    return stat_layout::clamp_sum(sum, 0);
}

void CStatistic::InitDeviceStatisticFile(const std::string& path, const std::string& device_code) {
    let_go(job_kept_, job_record_);
    statfile_ = path;
    job_record_ = JobStatRecord::fresh(device_code);
    // Without a statistics directory (another programmer make) no file is made.
    if (job.PGMRSTATUSPATH().empty()) return;
    fs::path p = path_of(statfile_);
    std::error_code ec;
    if (fs::exists(p, ec)) return;
    write_record(p, job_record_);
}

void CStatistic::SetPgmrStatusFile() {
    // Named anew: read again at the next update.
    let_go(socket_kept_, socket_record_);
    const std::string package = job.Package();
    auto n = to_int32(leading_number(package));
    // A number beyond any file name leaves no file, rather than the previous package's.
    if (!n) {
        socket_file_.clear();
        return;
    }
    std::string t = "00" + std::to_string(*n);
    t = t.substr(t.size() - 3);
    size_t letter_pos = package.find(t) != std::string::npos ? 3 : 2;
    std::string letter = letter_pos < package.size() ? package.substr(letter_pos, 1) : "";
    socket_file_ = job.PGMRSTATUSPATH() + "\\" + t + letter + ".sts";
}

void CStatistic::InitSocketStatisticFile() {
    SetPgmrStatusFile();
    if (job.Package().empty() || job.PGMRSTATUSPATH().empty()) return;
    fs::path p = path_of(socket_file_);
    std::error_code ec;
    if (fs::exists(p, ec)) return;
    write_record(p, SocketStatRecord{});
}

vbool CStatistic::close_job(const char* state_word, const char* history_word) {
    if (!m.MWzAdds.is_pexo()) return VB_FALSE;
    flush_changed_files();
    fs::path p = path_of(statfile_);
    RecordRead rd = read_record_file(m, p, kOpenAttempts);
    if (!rd.opened) return VB_FALSE;
    set_aside_if_cut(m, rd, p, JobStatRecord::kSize, "job status file");
    take_record(rd.bytes, job_record_);
    job_record_.set_state(job.VerifyOnly() ? "tested" : state_word);
    job_record_.set_change_time(now_seconds());
    const bool written = write_record(p, job_record_);
    job_file_written(p, written);
    if (!written) return VB_FALSE;
    if (m.lot.chips_done > 0) {
        DateTime now = m.clock.now();
        job.AddStatus(std::string(history_word) + " (" + std::to_string(m.lot.chips_done) + ") " +
                      jobs::format_date(now, m.MWzAdds.res_text(429), m.settings.language_offset));
    }
    return VB_TRUE;
}

vbool CStatistic::SetStatFileToDone() { return close_job("Done", "Done"); }
vbool CStatistic::SetStatFileToStorno() { return close_job("Storno", "Storno"); }

vbool CStatistic::SetStatFileToStopped() {
    if (!m.MWzAdds.is_pexo()) return VB_FALSE;
    flush_changed_files();
    fs::path p = path_of(statfile_);
    RecordRead rd = read_record_file(m, p, 1);
    if (!rd.opened) return VB_FALSE;
    set_aside_if_cut(m, rd, p, JobStatRecord::kSize, "job status file");
    take_record(rd.bytes, job_record_);
    job_file_written(p, true);
    if (job_record_.state().substr(0, 7) == "Running") {
        job_record_.set_state("Stopped");
        job_record_.set_change_time(now_seconds());
        const bool written = write_record(p, job_record_);
        job_file_written(p, written);
        if (!written) return VB_FALSE;
    }
    return VB_TRUE;
}

vbool CStatistic::SetStatFileToRunning() {
    if (!m.MWzAdds.is_pexo()) return VB_FALSE;
    flush_changed_files();
    job_record_ = JobStatRecord::fresh(job.Pexo_DevCode());
    fs::path p = path_of(statfile_);
    std::error_code ec;
    if (!fs::exists(p, ec) && !write_record(p, job_record_)) return VB_FALSE;

    RecordRead rd = read_record_file(m, p, 1);
    if (rd.opened) {
        set_aside_if_cut(m, rd, p, JobStatRecord::kSize, "job status file");
        take_record(rd.bytes, job_record_);
    }
    job_record_.set_device_code(jobs::trim(job.Pexo_DevCode()));
    job_record_.set_state("Running");
    int32_t now = now_seconds();
    if (job_record_.start_time() == 0) job_record_.set_start_time(now);
    job_record_.set_change_time(now);
    job_file_written(p, rd.opened && write_record(p, job_record_));

    job.SaveStatus("Running " + jobs::format_date(m.clock.now(), m.MWzAdds.res_text(429), m.settings.language_offset));
    return VB_TRUE;
}

void CStatistic::UpdateCounters(int16_t code, int16_t pgmr, int16_t socket, const std::string& sts) {
    if (!m.MWzAdds.is_pexo()) return;
    // Counted in memory, written with the next delivery.
    const bool known = know_socket();
    if (code > 100) {
        socket_record_.set_state_number(static_cast<int16_t>(code - 100));
    } else if (socket >= 1 && socket <= 4 && pgmr >= 1 && pgmr <= 12) {
        ResultClass c = result_class(code);
        if (c != ResultClass::None) socket_record_.add(socket, c, pgmr, 1);
    }
    socket_record_.set_state(sts);
    if (known) socket_kept_.changed = true;
    // PassDevices and FailDevices see the job status file: read once, then kept as written.
    know_job();
}

void CStatistic::save_counters() {
    write_kept(socket_kept_, socket_record_, Write::save_point);
    write_kept(job_kept_, job_record_, Write::save_point);
}

void CStatistic::write_changed_files() {
    write_kept(socket_kept_, socket_record_, Write::noted);
    write_kept(job_kept_, job_record_, Write::noted);
}

void CStatistic::flush_changed_files() {
    write_kept(socket_kept_, socket_record_, Write::flushed);
    write_kept(job_kept_, job_record_, Write::flushed);
}

void CStatistic::read_counter_file() {
    if (m.MWzAdds.is_pexo()) know_socket();
}

std::vector<journal::FileCopy> CStatistic::files_for_journal() {
    std::vector<journal::FileCopy> out;
    if (!m.MWzAdds.is_pexo()) return out;
    if (know_socket())
        out.push_back({counter_file_name(), std::string(socket_record_.bytes.begin(), socket_record_.bytes.end())});
    if (job_kept_.known)
        out.push_back({job_file_name(), std::string(job_record_.bytes.begin(), job_record_.bytes.end())});
    return out;
}

namespace {

std::string last_name(const std::string& text) {
    const std::string trimmed = jobs::trim(text);
    const size_t slash = trimmed.find_last_of("\\/");
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

std::string CStatistic::counter_file_name() const { return last_name(socket_file_); }
std::string CStatistic::job_file_name() const { return last_name(statfile_); }

void CStatistic::restore_file(const journal::FileCopy& copy) {
    const bool counters = !counter_file_name().empty() && equal_no_case(copy.path, counter_file_name());
    const bool job_file = !job_file_name().empty() && equal_no_case(copy.path, job_file_name());
    // Once read or written by this program, its own record is the newer one.
    if (counters && !socket_kept_.known && copy.bytes.size() == SocketStatRecord::kSize) {
        const fs::path p = path_of(socket_file_);
        std::string on_disk;
        const bool same = file_calls::read(p, on_disk, SocketStatRecord::kSize + 1) == 0 && on_disk == copy.bytes;
        const int err = same ? 0 : write_file_atomically(p, copy.bytes);
        take_record(copy.bytes, socket_record_);
        // The same bytes may still lie on the disk unflushed: the next save point flushes them.
        // Bytes the file did not take stay newer than it, for its next write.
        socket_kept_ = {p, true, err != 0, same};
        if (err != 0) tell_not_written(socket_kept_, err, "the lot's counts are kept for its next write");
    } else if (job_file && !job_kept_.known && copy.bytes.size() == JobStatRecord::kSize) {
        const fs::path p = path_of(statfile_);
        std::string on_disk;
        const auto closed = [](const JobStatRecord& r) {
            const std::string state = r.state();
            return state.starts_with("Done") || state.starts_with("Storno") || state.starts_with("tested");
        };
        // A job status file that is gone was added into the period totals; one that is closed was
        // written durably when it closed: neither comes back as it was before. A closed copy is
        // of a job that the totals take or took, whatever file now stands in its place.
        if (file_calls::read(p, on_disk, JobStatRecord::kSize + 1) != 0) return;
        JobStatRecord there{}, copied{};
        take_record(copy.bytes, copied);
        if (closed(copied)) return;
        if (take_record(on_disk, there) && on_disk.size() == JobStatRecord::kSize && closed(there)) return;
        const bool same = on_disk == copy.bytes;
        const int err = same ? 0 : write_file_atomically(p, copy.bytes);
        take_record(copy.bytes, job_record_);
        job_kept_ = {p, true, err != 0, same};
        if (err != 0) tell_not_written(job_kept_, err, "the lot's counts are kept for its next write");
    }
}

void CStatistic::ShowStatistics() {
    if (m.show_statistics_window) m.show_statistics_window();
}

int16_t CStatistic::LoadStatBuffer(vbool sk, const std::string& fname) {
    // The window shows the files as this program counts them.
    flush_changed_files();
    const fs::path p = path_of(fname);
    int err = 0;
    auto bytes = share::read_bytes(m, p, share::kReadLimit, &err);
    if (!bytes) {
        share::tell_not_read(m, err, p, share::kReadLimit, "Statistics file not read, the window shows what it showed");
        return -2;
    }
    bool full = sk ? take_record(*bytes, window_socket_) : take_record(*bytes, window_job_);
    return full ? 0 : -2;
}

int16_t CStatistic::SaveStatBuffer(const std::string& fname) {
    const fs::path p = path_of(fname);
    std::string bytes(window_socket_.bytes.begin(), window_socket_.bytes.end());
    const bool written = share::write_atomic(p, bytes);
    // The counters of the job's package: this program counts on from them. Whoever saved them
    // tells the lot's durable state, whose journal must take them, or a restart would bring back
    // the ones it holds.
    if (written && !jobs::trim(socket_file_).empty() &&
        p == (socket_kept_.known ? socket_kept_.path : path_of(socket_file_))) {
        take_record(bytes, socket_record_);
        socket_kept_ = {p, true, false, false};
    }
    return written ? 0 : -2;
}

int32_t CStatistic::stat_get(ResultClass c, vbool sk, int16_t socket, int16_t pgmr) const {
    return sk ? window_socket_.counter(socket, c, pgmr) : window_job_.counter(socket, c, pgmr);
}

void CStatistic::stat_set(ResultClass c, vbool sk, int16_t socket, int16_t pgmr, int32_t v) {
    if (sk) window_socket_.set_counter(socket, c, pgmr, v);
}

int32_t CStatistic::StatD_L_CHANGE(int16_t socket, int16_t pgmr) const {
    double d = window_socket_.reset_date(socket, pgmr);
    if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(std::nearbyint(d));
}

void CStatistic::set_StatD_L_CHANGE(int16_t socket, int16_t pgmr, int32_t day) {
    window_socket_.set_reset_date(socket, pgmr, static_cast<double>(day));
}

// --- end-of-job totals ---
//
// The job status file is renamed to "<file>.closing" and then added into the four period files
// one after the other. Beside it "<file>.closing.progress" tells which periods were meant (the
// date when the update began) and, for the period being written, the hash of the record that
// goes into it; so an update cut short by a crash is finished at the next start with every
// period holding the job exactly once.

namespace {

constexpr const char* kClosing = ".closing";
constexpr const char* kProgress = ".progress";
constexpr const char* kDamaged = ".damaged";

uint64_t record_hash(const JobStatRecord& r) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : r.bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct Progress {
    std::array<std::string, 4> endings;
    int step = 0;       // the period being written (0 day .. 3 year)
    uint64_t hash = 0;  // of the record written into it; 0 before it is written
};

std::string progress_text(const Progress& pr) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(pr.hash));
    return pr.endings[0] + " " + pr.endings[1] + " " + pr.endings[2] + " " + pr.endings[3] + "\r\n" +
           std::to_string(pr.step) + " " + hash + "\r\n";
}

std::optional<Progress> parse_progress(const std::string& text) {
    Progress pr;
    std::istringstream in(text);
    std::string hash;
    for (std::string& e : pr.endings)
        if (!(in >> e) || e.size() > 3 || !jobs::is_plain_name(e)) return std::nullopt;
    if (!(in >> pr.step >> hash) || pr.step < 0 || pr.step > 3 || hash.size() != 16) return std::nullopt;
    char* end = nullptr;
    pr.hash = std::strtoull(hash.c_str(), &end, 16);
    if (end != hash.c_str() + 16) return std::nullopt;
    return pr;
}

}  // namespace

vbool CStatistic::UpdateStatistiks() {
    flush_changed_files();
    const auto endings = jobs::period_endings(m.clock.now());
    fs::path p = path_of(statfile_);
    fs::path claimed = p;
    claimed += kClosing;
    std::error_code ec;
    // An earlier close of this job that was cut short is finished first; its record is never
    // overwritten by this one.
    if (fs::exists(fs::symlink_status(claimed, ec)) && !finish_closing(claimed)) return VB_FALSE;

    RecordRead rd = read_record_file(m, p, kOpenAttempts);
    // Only a whole record read from the file is added: a missing or cut file adds nothing, and a
    // cut one is set aside and told.
    if (rd.opened) set_aside_if_cut(m, rd, p, JobStatRecord::kSize, "job status file");
    if (!rd.opened || !take_record(rd.bytes, job_record_)) return VB_FALSE;

    std::string d = job_record_.device_code().substr(0, 6);
    if (!jobs::is_plain_name(d)) {
        m.report_fault("period totals: device code of " + statfile_ + " is not a plain name");
        return VB_FALSE;
    }
    // The file is taken out of the way before anything is added, so that a file that cannot be
    // removed is never added a second time; its record stays on disk under the new name until
    // the totals are written.
    fs::path progress = claimed;
    progress += kProgress;
    if (!share::write_atomic(progress, progress_text(Progress{endings, 0, 0}))) return VB_FALSE;
    if (file_calls::rename(p, claimed) != 0) {
        share::remove_file(progress);
        return VB_FALSE;
    }
    // Gone from where the job counts: nothing writes it back.
    if (job_kept_.path == p) job_kept_ = {};
    // The claim is on the disk before any total grows: after a power loss the job status file
    // never stands beside totals that already hold it.
    file_calls::flush_directory(claimed.parent_path());
    return vb(finish_closing(claimed));
}

bool CStatistic::finish_closing(const fs::path& claimed) {
    fs::path progress_path = claimed;
    progress_path += kProgress;
    JobStatRecord record{};
    RecordRead rd = read_record_file(m, claimed, kOpenAttempts);
    if (!rd.opened) return false;
    // Such a record would stay forever and keep every later close of its job from the totals.
    if (!take_record(rd.bytes, record))
        return set_aside_damaged(
            claimed, m.MWzAdds.res_text(3113, {std::to_string(rd.bytes.size()), std::to_string(JobStatRecord::kSize)}));
    const std::string d = record.device_code().substr(0, 6);
    if (!jobs::is_plain_name(d)) return set_aside_damaged(claimed, m.MWzAdds.res_text(3114));

    Progress pr{jobs::period_endings(m.clock.now()), 0, 0};
    int err = 0;
    if (auto bytes = share::read_bytes(m, progress_path, share::kReadLimit, &err)) {
        if (auto read = parse_progress(*bytes)) pr = *read;
    } else if (err == EFBIG) {
        return false;  // begun afresh it could add the job twice
    }

    // The job record stays for a later close or start. The progress record then names the period
    // that could not take it as not yet written, so that the periods before it are never taken
    // again whatever happens to them meanwhile; one begun in an earlier pass keeps its hash.
    const auto keep_for_later = [&](int step) {
        if (step != pr.step) share::write_atomic(progress_path, progress_text(Progress{pr.endings, step, 0}));
        return false;
    };
    for (int step = pr.step; step < 4; ++step) {
        const fs::path period_path =
            path_of(job.PGMRSTATUSPATH() + "\\" + d + "." + pr.endings[static_cast<size_t>(step)]);
        JobStatRecord period{};
        RecordRead prd = read_record_file(m, period_path, kOpenAttempts);
        // A total that cannot be read whole cannot take the job (told by the read).
        if (prd.too_large) return keep_for_later(step);
        if (!prd.opened) {
            tell_totals_wait(
                period_path, claimed,
                m.MWzAdds.res_text(3115, {printable_bytes(period_path.string()),
                                          prd.unreadable.empty() ? m.MWzAdds.res_text(3116) : prd.unreadable}));
            return keep_for_later(step);
        }
        // A cut file keeps what it holds; the rest of the record reads zero.
        std::copy_n(prd.bytes.begin(), std::min(prd.bytes.size(), JobStatRecord::kSize), period.bytes.begin());
        // The record of the step in progress may be there already.
        if (step == pr.step && pr.hash != 0 && record_hash(period) == pr.hash) continue;
        if (!add_into(period, record)) {
            // It never will: waiting would keep every later close of the job from the totals.
            tell_period_full(period_path, claimed);
            continue;
        }
        const Progress next{pr.endings, step, record_hash(period)};
        if (!share::write_atomic(progress_path, progress_text(next))) {
            tell_totals_wait(progress_path, claimed,
                             m.MWzAdds.res_text(3117, {printable_bytes(progress_path.string())}));
            return false;
        }
        // The progress record knows the total as it would be: a later pass adds the job only
        // where the total is not so.
        if (!write_record(period_path, period)) {
            tell_totals_wait(period_path, claimed, m.MWzAdds.res_text(3118, {printable_bytes(period_path.string())}));
            return false;
        }
    }
    // What was told of it is over.
    std::erase_if(period_told_, [&](const auto& told) { return told.first == claimed; });
    // The job record goes first and for good: a progress record that a power loss kept without
    // it is removed at the next start, while a job record without its progress record would be
    // added again.
    if (!share::remove_file(claimed)) return false;
    file_calls::flush_directory(claimed.parent_path());
    share::remove_file(progress_path);
    file_calls::flush_directory(claimed.parent_path());
    return true;
}

void CStatistic::tell_totals_wait(const fs::path& file, const fs::path& claimed, const std::string& what_is_wrong) {
    // Met again at every start while it lasts: told once while the program runs.
    const std::pair<fs::path, fs::path> told{claimed, file};
    if (std::find(period_told_.begin(), period_told_.end(), told) != period_told_.end()) return;
    period_told_.push_back(told);
    m.event_log.log_event(m.clock.now(), m.core.run_number,
                          "End-of-job totals kept for later: " + file.filename().string(), "Error");
    m.MWzAdds.message_box(m.MWzAdds.res_text(3119, {printable_bytes(claimed.string()), what_is_wrong}), 1,
                          m.MWzAdds.res_text(1));
}

void CStatistic::tell_period_full(const fs::path& period, const fs::path& claimed) {
    m.event_log.log_event(m.clock.now(), m.core.run_number,
                          "Period totals full, job not added: " + period.filename().string(), "Error");
    m.MWzAdds.message_box(
        m.MWzAdds.res_text(3120, {printable_bytes(period.string()), printable_bytes(claimed.string())}), 1,
        m.MWzAdds.res_text(1));
}

bool CStatistic::set_aside_damaged(const fs::path& claimed, const std::string& why) {
    fs::path base = claimed;
    base.replace_extension();  // the job status file's own name
    int err = 0;
    const std::optional<fs::path> moved_to = set_aside(claimed, base, kDamaged, &err);
    const bool moved = moved_to.has_value();
    const fs::path aside = moved_to.value_or(fs::path());
    std::error_code ec(err, std::generic_category());
    const auto& w = m.MWzAdds;
    std::string text = w.res_text(3121, {printable_bytes(claimed.string()), why});
    if (moved) {
        fs::path progress = claimed;
        progress += kProgress;
        share::remove_file(progress);
        text += w.res_text(3122, {aside.filename().string()});
    } else {
        // Found again at every close of the job: told once while the program runs.
        if (std::find(damaged_told_.begin(), damaged_told_.end(), claimed) != damaged_told_.end()) return false;
        damaged_told_.push_back(claimed);
        text += w.res_text(3123, {ec.message()});
    }
    m.event_log.log_event(m.clock.now(), m.core.run_number,
                          (moved ? "End-of-job totals set aside: " + aside.filename().string()
                                 : "End-of-job totals not added: " + claimed.filename().string()),
                          "Error");
    m.MWzAdds.message_box(text, 1, m.MWzAdds.res_text(1));
    return moved;
}

void CStatistic::finish_interrupted_updates() {
    if (job.PGMRSTATUSPATH().empty()) return;
    const fs::path dir = path_of(job.PGMRSTATUSPATH());
    std::error_code ec;
    std::vector<fs::path> closing, progress;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(kClosing))
            closing.push_back(it->path());
        else if (name.ends_with(std::string(kClosing) + kProgress))
            progress.push_back(it->path());
    }
    for (const fs::path& c : closing) finish_closing(c);
    // A progress record without its job record: the update had finished, or never began.
    for (const fs::path& pr : progress) {
        fs::path c = pr;
        c.replace_extension();
        if (!fs::exists(fs::symlink_status(c, ec))) share::remove_file(pr);
    }
}

bool CStatistic::add_into(JobStatRecord& period, const JobStatRecord& record) {
    JobStatRecord sum = period;
    for (int i = 0; i < JobStatRecord::kCounters; ++i) {
        int64_t v = static_cast<int64_t>(sum.counter_at(i)) + record.counter_at(i);
        if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return false;
        sum.set_counter_at(i, static_cast<int32_t>(v));
    }
    period = sum;
    return true;
}

void CStatistic::AccumulateStatFile(const JobStatRecord& record, const std::string& path) {
    JobStatRecord period{};
    fs::path p = path_of(path);
    RecordRead rd = read_record_file(m, p, kOpenAttempts);
    if (!rd.opened) return;
    // A cut file keeps what it holds; the rest of the record reads zero.
    std::copy_n(rd.bytes.begin(), std::min(rd.bytes.size(), JobStatRecord::kSize), period.bytes.begin());
    if (add_into(period, record)) write_record(p, period);
}

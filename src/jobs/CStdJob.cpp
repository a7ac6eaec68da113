#include "jobs/CStdJob.h"
#include "core/Areas.h"
#include "core/MarkerSystem.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "jobs/MachineJobs.h"
#include "core/RunError.h"
#include "core/SettingsFile.h"
#include "jobs/JobHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/LegacyValues.h"
#include "jobs/ShareFiles.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

namespace fs = std::filesystem;
using jobs::trim;

namespace {

constexpr const char* kPromCmd = "PROM -MS:\\DEFAULT.JOB";
constexpr const char* kPalCmd = "PAL -MS:\\DEFAULT.JOB";
// Room for any 32-bit count with its sign and surrounding blanks.
constexpr int16_t kCountChars = 32;
// The room a job's status line gets when read.
constexpr int16_t kStatusLineChars = 80;
// A status line starts with its word and the count in brackets: "Done (250) ..." or, for a
// cancelled job, "Storno (17) ...". The count is cut after the cancelled word's opening, or
// else after as many characters as "Done (" has.
constexpr std::string_view kCancelledOpening = "Storno (";
constexpr std::string_view kDoneOpening = "Done (";
constexpr const char* kLotKeys[11] = {"R032", "R056", "R065", "R069", "R101", "R220",
                                      "R221", "R222", "R223", "R232", "R233"};

// Everything before the first ".job" (any case); the whole text when there is none.
std::string job_stem(const std::string& path) {
    size_t pos = jobs::ifind(path, ".job");
    return pos == std::string::npos ? path : path.substr(0, pos);
}

// The text after the last path separator.
std::string after_last_separator(const std::string& path) {
    size_t pos = path.find_last_of("\\/");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Characters of the revision text that would change the line of the programmers' batch file.
bool batch_safe(const std::string& s) { return s.find_first_of("&|<>^%\"") == std::string::npos; }

// The start command that the first digit of a device code calls for.
const char* start_command_for(const std::string& device_code) {
    return leading_number(device_code.substr(0, 1)) < 6 ? kPalCmd : kPromCmd;
}

}  // namespace

CStdJob::CStdJob(MachineJobs& m) : Statistic(m, *this), m(m) {
    const ini::JobPaths paths = ini::read_job_paths(m);
    ACTJOBTXT_ = paths.AKTJOBFILE;
    PGMRSTATUSPATH_ = paths.STATDIR;
    REPORT_PATH_ = paths.REPORT_PATH;
    BATCHDEST_ = paths.BATCHDEST;
    PGMRBATCH_ = paths.PGMRBATCH;
    PGMRSERNO_ = paths.PGMRSERNR;
    AutoAnr_ = ini::read(m, ini::AutoAnr);
    LoadLabelOnly_ = ini::read_switch(m, ini::LdLblOnly);
    AutoLoadJob_ = ini::read_switch(m, ini::AutoLdJob);
}

std::string CStdJob::ini(const std::string& key, const std::string& def, int16_t size) const {
    return m.MWzAdds.read_ini_value("Job", key, def, size, ActJobINI_);
}

std::string CStdJob::program_dir_text() const { return m.paths.program_dir().string(); }

std::string CStdJob::programmer_file(int n, const std::string& name) const {
    if (n < 1 || BATCHDEST_.empty()) return {};
    if (m.settings.NetIsNetware) return BATCHDEST_ + std::to_string(n) + "\\" + name;
    // Drive letters go as far as Z.
    const char first = BATCHDEST_[0];
    const char last = first >= 'a' && first <= 'z' ? 'z' : 'Z';
    const bool drive = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (!drive || n - 1 > last - first) {
        m.report_fault("CStdJob.programmer_file: programmer " + std::to_string(n) + " has no drive after " +
                       BATCHDEST_);
        return {};
    }
    return std::string(1, static_cast<char>(first + n - 1)) + BATCHDEST_.substr(1) + name;
}

std::string CStdJob::auto_job_path() const {
    if (jobs::ifind(AutoAnr_, ".job") != std::string::npos) return AutoAnr_;
    return PGMRBATCH_ + "\\" + AutoAnr_ + ".job";
}

bool CStdJob::refuse_names(const std::vector<std::pair<int16_t, std::string>>& names) {
    constexpr int16_t kRevisionText = 3134;
    auto& w = m.MWzAdds;
    for (const auto& [what, value] : names) {
        bool plain = jobs::is_plain_name(value) && (what != kRevisionText || batch_safe(value));
        if (plain) continue;
        // res_text: 3130 3131 3132 3133 3134 3135 3136 3137
        w.message_box(w.res_text(3124, {w.res_text(what), printable_bytes(value),
                                        what == kRevisionText ? w.res_text(3125) : std::string()}),
                      1, w.res_text(1));
        return true;
    }
    return false;
}

bool CStdJob::refuse_outside(const std::vector<PlacedFile>& files) {
    for (const PlacedFile& f : files) {
        if (jobs::lies_in(f.path, f.dir)) continue;
        // A name with a control character names no file, wherever it would lie.
        const bool control = std::any_of(f.path.begin(), f.path.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
        auto& w = m.MWzAdds;
        // res_text: 3138 3139 3140 3141
        const std::string what = w.res_text(f.what), path = printable_bytes(f.path);
        w.message_box(control ? w.res_text(3126, {what, path})
                              : w.res_text(3127, {what, path, w.res_text(f.dir_name), printable_bytes(f.dir)}),
                      1, w.res_text(1));
        return true;
    }
    return false;
}

int32_t CStdJob::lot_last_done() const {
    tell_lot_file_not_read();
    auto v = to_int32(leading_number(m.MWzAdds.read_ini_value("LotInfo", "LastDone", "0", kCountChars, ActJobLOT_)));
    return v.value_or(0);
}

void CStdJob::tell_lot_file_not_read() const {
    if (ActJobLOT_.empty()) return;
    std::string bytes;
    const fs::path file = share::native(m, ActJobLOT_);
    const int err = profile::read_file(file, bytes);
    // Without a lot file no lot was kept, which is no fault.
    if (err == 0 || err == ENOENT) return;
    if (err == EFBIG)
        m.report_fault(printable_bytes(file.string()) + " is " + too_large(profile::kFileLimit) +
                       " and is not read: the lot's values take their defaults");
    else
        m.report_fault("Lot file not read, the lot's values take their defaults: " + printable_bytes(file.string()) +
                       ": " + file_error(err, file, profile::kFileLimit).description);
}

bool CStdJob::write_profile_or_tell(const char* what, const std::string& file_text, const std::string& section,
                                    const std::vector<std::pair<std::string, std::string>>& keys) {
    // Without a job there is no such file to write.
    if (file_text.empty()) return false;
    int write_err = 0;
    if (share::write_profile(m, section, keys, file_text, &write_err)) return true;
    const fs::path file = share::native(m, file_text);
    std::string bytes;
    const int err = profile::read_file(file, bytes);
    std::error_code ec;
    const bool no_directory = err == ENOENT && !fs::is_directory(file.parent_path(), ec);
    // A file that reads within the bound was refused for what the keys would make of it.
    const std::string fault = err == 0 && write_err == EFBIG  ? too_large_to_write(profile::kFileLimit)
                              : err == 0                      ? "it could not be replaced"
                              : err != ENOENT || no_directory ? file_error(err, file, profile::kFileLimit).description
                                                              : "it could not be made";
    // What it should have held is told, so that nothing goes unsaid.
    std::string lost = "[" + section + "]";
    for (const auto& [key, value] : keys) lost += " " + key + "=" + printable_bytes(value);
    m.report_fault(std::string(what) + " not written, it does not hold " + lost + ": " +
                   printable_bytes(file.string()) + ": " + fault);
    return false;
}

CStdJob::JobIni CStdJob::read_job_ini(const std::string& ini_path) const {
    std::string bytes;
    const fs::path file = share::native(m, ini_path);
    if (const int err = profile::read_file(file, bytes)) {
        if (err == ENOENT) return {};
        return {{}, file_error(err, file, profile::kFileLimit).description};
    }
    auto section = profile::section_of(bytes, "Job");
    if (!section) return {{}, m.MWzAdds.res_text(3142)};
    return {std::move(*section), {}};
}

void CStdJob::tell_job_ini_not_read(const std::string& order, const std::string& ini_path, const std::string& fault,
                                    int16_t values) {
    const std::string file = printable_bytes(ini_path);
    // res_text: 3143 3144
    m.MWzAdds.message_box(m.MWzAdds.res_text(3145, {file, fault, m.MWzAdds.res_text(values)}), 1,
                          m.MWzAdds.res_text(1));
    m.event_log.log_event(m.clock.now(), m.core.run_number,
                          "Job " + printable_bytes(order) + ": job ini file " + file + " not read: " + fault, "Error");
}

void CStdJob::report_failed_load(const std::string& order, const std::vector<std::string>& failures) {
    std::string text = m.MWzAdds.res_text(3146, {printable_bytes(order)});
    for (const std::string& f : failures) {
        text += "\r" + f;
        m.event_log.log_event(m.clock.now(), m.core.run_number, "Job " + printable_bytes(order) + " not loaded: " + f,
                              "Error");
    }
    m.MWzAdds.message_box(text + "\r" + m.MWzAdds.res_text(3147), 1, m.MWzAdds.res_text(1));
}

void CStdJob::write_settings_for_reload(const std::string& auto_anr, const char* auto_ld_job) {
    ini::write_settings(m, {{"AutoAnr", auto_anr}, {"LdLblOnly", "FALSE"}, {"AutoLdJob", auto_ld_job}});
}

// What a load reads before it changes anything, and what it gathers on its way.
struct CStdJob::JobLoad {
    std::string path, stem, base, order, ini_path;
    fs::path job_file;
    std::optional<std::string> job_bytes;   // the job file, read once for every programmer
    std::string job_fault;                  // why it was not read
    std::optional<std::string> first_line;  // the device code; none for an empty file
    std::vector<std::pair<std::string, std::string>> job_section;
    std::string ini_fault;  // why the job's ini file was not read; empty when it was or is missing
    // The order label: the file that shows it is ready, the program that prints it.
    std::string check_file, label_program;
    std::vector<std::string> label_args;
    // Hand-off files that could not be written: the load goes on, but is not reported done.
    std::vector<std::string> failures;

    // A key of [Job] as MWzAdds.read_ini_value reads it: at most 255 characters.
    std::string ini(const std::string& key, const std::string& def, int16_t size) const {
        const int n = std::min<int>(size, 256);
        return n <= 0 ? std::string() : profile::value(job_section, key, def, n);
    }
};

void CStdJob::LoadJob(const std::string& job_path) {
    std::optional<JobLoad> job = checked_job(job_path);
    if (!job) return;
    if (!job->ini_fault.empty()) tell_job_ini_not_read(job->order, job->ini_path, job->ini_fault, 3143);
    take_names(*job);
    prepare_label(*job);
    if (LoadLabelOnly_) return print_label_only(*job);

    // A normal load: from here on a step that fails is skipped.
    AutoAnr_.clear();
    AutoLoadJob_ = VB_FALSE;
    m.lot.extra_labels = 0;
    write_settings_for_reload("", "FALSE");
    hand_to_programmers(*job);
    take_job_values(*job);
    write_revision_line(*job);
    if (!job->failures.empty()) return report_failed_load(job->order, job->failures);
    write_active_job_file(*job);
}

// Everything that names a file or goes to the programmers is checked before anything is
// written or changed. The job's [Job] section and its file are read once for the whole load.
std::optional<CStdJob::JobLoad> CStdJob::checked_job(const std::string& job_path) {
    JobLoad job;
    job.path = job_path;
    job.stem = job_stem(job_path);
    job.base = job_stem(after_last_separator(job_path));
    job.order = AutoLoadJob_ ? AutoAnr_ : job.base;
    job.ini_path = job.stem + ".ini";
    // A job the active-job file could not name again would be refused by every later start: the
    // file read and what the active-job file will name lie in the job directory.
    if (refuse_outside({in_job_directory(job_path), in_job_directory(job.stem)})) return std::nullopt;
    job.job_file = share::native(m, trim(job_path));
    int err = 0;
    job.job_bytes = share::read_bytes(m, job.job_file, share::kJobFileLimit, &err);
    if (!job.job_bytes && !file_calls::status(job.job_file).regular) {
        // Something else in its place is no missing file.
        auto& w = m.MWzAdds;
        w.message_box(err == ENOENT
                          ? w.res_text(3154, {printable_bytes(job_path)})
                          : w.res_text(3155, {printable_bytes(job_path), file_error(err, job.job_file).description}),
                      1, w.res_text(1));
        return std::nullopt;
    }
    // The programmers do not get it: that goes with the load's failures, and why.
    if (!job.job_bytes)
        job.job_fault = m.MWzAdds.res_text(
            3148, {printable_bytes(job_path), file_error(err, job.job_file, share::kJobFileLimit).description});
    JobIni ini = read_job_ini(job.ini_path);
    job.job_section = std::move(ini.section);
    job.ini_fault = std::move(ini.fault);
    if (job.job_bytes && !job.job_bytes->empty())
        job.first_line = job.job_bytes->substr(0, job.job_bytes->find_first_of("\r\n"));
    if (refuse_names({{3130, job.order},
                      {3131, job.base},
                      {3132, trim(job.ini("Package", "", 40))},
                      {3133, trim(job.first_line.value_or(""))},
                      {3134, job.ini("Pexo_Program", "", 80)},
                      {3135, job.ini("VisionPRJ", "", 13)},
                      {3136, trim(job.ini("Device", "", 40))},
                      {3137, trim(job.ini("Checksum", "", 5))}}))
        return std::nullopt;
    return job;
}

// The job's files and names.
void CStdJob::take_names(const JobLoad& job) {
    ActJobINI_ = job.ini_path;
    ActJobLOT_ = program_dir_text() + "\\lot\\" + job.order + ".Lot";
    ActJobIMG_ = program_dir_text() + "\\lot\\" + job.order + ".Img";
    OrderNumber_ = job.order;
    Description_ = job.ini("Description", "", 80);
    status_ = job.ini("Status1", "", kStatusLineChars);
    if (auto v = to_int16(leading_number(job.ini("SerPgmr", "-1", 3)))) SerPgmr_ = *v;
}

// The order label for the label systems: its text file, or the blank label through the batch.
void CStdJob::prepare_label(JobLoad& job) {
    if (!marker_system_info(m.settings.marker_system_code).order_label) return;
    if (leading_number(job.ini("UseMarker", "0", 2)) != 0) {
        std::string text = job.ini("LabelTyp", "1", 2) + "\r\n";
        for (int i = 1; i <= 4; ++i) text += job.ini("MarkLine" + std::to_string(i), "", 100) + "\r\n";
        for (int i = 1; i <= 4; ++i) text += job.ini("Symbol" + std::to_string(i), "", 180) + "\r\n";
        if (!share::write_atomic(share::native(m, "c:\\lbl.txt"), text))
            job.failures.push_back(m.MWzAdds.res_text(3149, {"c:\\lbl.txt"}));
        job.check_file = "c:\\lbl.txt";
        job.label_program = program_dir_text() + "\\mrprt";
        job.label_args = {share::native(m, "c:\\lbl.txt").string()};
    } else {
        job.label_program = ini::read(m, ini::LabelBatch);
        job.check_file = ini::read(m, ini::Labels) + "\\blank.prn";
        job.label_args = {"blank"};
    }
}

// The label-only pass prints the next order's label and arms the automatic reload.
void CStdJob::print_label_only(const JobLoad& job) {
    // An old label text would be printed for the new order.
    if (!job.failures.empty()) return report_failed_load(job.order, job.failures);
    std::error_code ec;
    if (job.check_file.empty() || !fs::exists(share::native(m, job.check_file), ec)) {
        m.MWzAdds.message_box(m.MWzAdds.res_text(250) + "\r" + job.order + "\r" + m.MWzAdds.res_text(251), 1,
                              m.MWzAdds.res_text(1));
        return;
    }
    if (!job.label_program.empty()) {
        int64_t handle = m.processes.start(share::native(m, job.label_program), job.label_args);
        if (handle > 0) m.processes.send_keys(handle, "{ENTER}");
    }
    LoadLabelOnly_ = VB_FALSE;
    AutoAnr_ = job.order;
    AutoLoadJob_ = VB_TRUE;
    write_settings_for_reload(job.order, "TRUE");
    m.lot.extra_labels = static_cast<int16_t>(m.MWzAdds.labels_in_loop() + 1);
}

// Every programmer gets the job (the serial-number programmer its serial job and numbers), all
// copies written as one group.
void CStdJob::hand_to_programmers(JobLoad& job) {
    // A serial-number programmer chosen before the load is kept.
    if (auto v = to_int16(leading_number(job.ini("SerPgmr", "-1", 3)))) {
        SerPgmr_ = *v;
        if (SerPgmr_ != -1 && UseSerialNumber_ == 0) UseSerialNumber_ = SerPgmr_;
    }
    if (auto v = to_int16(leading_number(job.ini("UseMarker", "-1", 3)))) UseMarkerSystem_ = *v;

    struct Target {
        int n;
        std::string text;
        fs::path path;
        std::optional<size_t> write;  // its entry in the group; none when there is nothing to write
        bool serial = false;
    };
    std::vector<Target> targets;
    std::vector<FileWrite> writes;
    std::optional<std::string> ser_job, ser_numbers;
    const int sites = areas::programmers_fitted(m.settings.last_area);
    for (int n = 1; n <= sites; ++n) {
        Target t{n, programmer_file(n, "default.job"), {}, std::nullopt, false};
        if (t.text.empty()) continue;
        t.path = share::native(m, trim(t.text));
        if (n == UseSerialNumber_) {
            const auto read_serial_file = [&](const char* ending) {
                const fs::path file = share::native(m, trim(job.stem + ending));
                int err = 0;
                auto bytes = share::read_bytes(m, file, share::kJobFileLimit, &err);
                if (!bytes)
                    share::tell_not_read(
                        m, err, file, share::kJobFileLimit,
                        "Serial-number file not read, programmer " + std::to_string(n) + " gets the ordinary job");
                return bytes;
            };
            ser_job = read_serial_file(".ser");
            if (ser_job) ser_numbers = read_serial_file(".sn");
            if (ser_job && ser_numbers) {
                t.serial = true;
                t.write = writes.size();
                writes.push_back({t.path, *ser_job});
                writes.push_back({share::native(m, programmer_file(n, "serfile.sn")), *ser_numbers});
                targets.push_back(std::move(t));
                continue;
            }
            // Without its serial files the programmer gets the ordinary job.
            UseSerialNumber_ = 0;
        }
        if (job.job_bytes) {
            t.write = writes.size();
            writes.push_back({t.path, *job.job_bytes});
        }
        targets.push_back(std::move(t));
    }
    if (!job.job_fault.empty()) job.failures.push_back(job.job_fault);
    const std::vector<int> results = write_files_atomically(writes);
    for (const Target& t : targets) {
        bool ok = t.write && results[*t.write] == 0;
        if (t.serial) {
            if (ok && results[*t.write + 1] == 0) continue;
            UseSerialNumber_ = 0;
            ok = job.job_bytes && share::write_atomic(t.path, *job.job_bytes);
        }
        if (!ok) job.failures.push_back(m.MWzAdds.res_text(3150, {std::to_string(t.n), printable_bytes(t.text)}));
    }
}

// Amount, the count already done, vision project, device code, package, device, checksum,
// action and revision; the job status file is made when missing.
void CStdJob::take_job_values(const JobLoad& job) {
    if (auto v = to_int32(leading_number(job.ini("Amount", "0", 10)))) TotalChipsToDo_ = *v;
    {
        std::string last = job.ini("Status1", "0", kStatusLineChars);
        std::string count = last.rfind(kCancelledOpening, 0) == 0 ? last.substr(kCancelledOpening.size())
                            : last.size() > kDoneOpening.size()   ? last.substr(kDoneOpening.size())
                                                                  : "";
        if (auto v = to_int32(leading_number(count))) m.lot.chips_done = *v;
    }
    VisionPRJ_ = job.ini("VisionPRJ", "", 13);
    if (job.first_line) Pexo_DevCode_ = *job.first_line;
    Statistic.InitDeviceStatisticFile(PGMRSTATUSPATH_ + "\\" + trim(job.base) + ".STX", Pexo_DevCode_);

    Package_ = trim(job.ini("Package", "", 40));
    {
        std::string device = trim(job.ini("Device", "", 40));
        size_t us = device.find('_');
        DevName_ = us == std::string::npos ? device : device.substr(us + 1);
    }
    CKSM_ = trim(job.ini("Checksum", "", 5));
    VerifyOnly_ = vb(job.ini("Action", "Programmierung", 15) == "NUR VERIFY");
    revision_ = job.ini("Pexo_Program", "", 80);
    if (revision_.empty()) revision_ = "STD";
}

// The revision line for the programmers' batch.
void CStdJob::write_revision_line(JobLoad& job) {
    size_t last = PGMRSTATUSPATH_.find_last_of('\\');
    std::string setrev = (last == std::string::npos ? "" : PGMRSTATUSPATH_.substr(0, last + 1)) + "BATCH\\SETREV.BAT";
    std::string line = (leading_number(Pexo_DevCode_) > 600000 ? "SET PROMREV=" : "SET PALREV=") + revision_;
    if (!share::write_atomic(share::native(m, setrev), line + "\r\n"))
        job.failures.push_back(m.MWzAdds.res_text(3151, {printable_bytes(setrev)}));
}

// The active-job file names the loaded job to a restart; without it the load ends here.
void CStdJob::write_active_job_file(const JobLoad& job) {
    std::string act;
    for (const std::string& line :
         {job.stem, trim(Statistic.STATFILE()), trim(Pexo_DevCode_), trim(CKSM_), std::to_string(TotalChipsToDo_),
          trim(Package_), std::string(VerifyOnly_ ? "NUR VERIFY" : "Programmierung"), DevName_,
          std::to_string(UseSerialNumber_)})
        act += line + "\r\n";
    // Longer than its reader takes, it would name no job to a restart.
    const bool fits = act.size() <= share::kReadLimit;
    if (ACTJOBTXT_.empty() || !fits || !share::write_atomic(share::native(m, ACTJOBTXT_), act)) {
        // The programmers already have the new job; a restart would not know it.
        const std::string file = printable_bytes(ACTJOBTXT_);
        return report_failed_load(job.order,
                                  {fits ? m.MWzAdds.res_text(3152, {file})
                                        : m.MWzAdds.res_text(3153, {file, too_large_to_write(share::kReadLimit)})});
    }
    m.core.present_job_label = OrderNumber_ + (VerifyOnly_ ? ", NUR VERIFY" : "");
    int32_t last_done = lot_last_done();
    NewJob_ = vb(last_done == 0 || last_done == TotalChipsToDo_);
    m.settings.system_aborted = VB_FALSE;
}

std::string CStdJob::ReadActJobFile() {
    Statistic.finish_interrupted_updates();
    PGMRStartCMD_ = kPromCmd;
    UseSerialNumber_ = 0;

    std::string job_path = ActJobINI_.empty() ? std::string() : job_stem(ActJobINI_);
    std::string statfile = Statistic.STATFILE();
    std::string device_code = Pexo_DevCode_, cksm = CKSM_, package = Package_, dev_name = DevName_;
    int32_t total = TotalChipsToDo_;
    vbool verify = VerifyOnly_;
    int16_t serial = 0;

    const fs::path act_path = share::native(m, ACTJOBTXT_);
    std::error_code ec;
    std::optional<std::string> act;
    if (!ACTJOBTXT_.empty() && fs::exists(act_path, ec)) {
        int err = 0;
        act = share::read_bytes(m, act_path, share::kReadLimit, &err);
        // A file there that cannot be read is no absent one: programmer 1's job would stand in.
        if (err != 0 && err != ENOENT) {
            auto& w = m.MWzAdds;
            const std::string why = err == EFBIG    ? too_large(share::kReadLimit)
                                    : err == EISDIR ? w.res_text(3157)
                                    : err == EINVAL ? not_regular(act_path)
                                                    : w.res_text(3158, {std::generic_category().message(err)});
            w.message_box(w.res_text(3156, {printable_bytes(ACTJOBTXT_), why}), 1, w.res_text(1));
            return {};
        }
    }
    if (!act) {
        // Without an active-job file, programmer 1's job tells the device code.
        job_path = m.settings.NetIsNetware ? BATCHDEST_ + "1\\default.job" : BATCHDEST_ + "default.job";
        const fs::path job_file = share::native(m, job_path);
        int err = 0;
        if (auto line = share::first_line(m, job_file, &err))
            device_code = *line;
        else
            share::tell_not_read(m, err, job_file, share::kReadLimit,
                                 "Job file of programmer 1 not read, the device code is not taken from it");
    } else {
        std::vector<std::string> lines = share::split_lines(*act);
        auto line = [&](size_t i) -> const std::string* { return i <= lines.size() ? &lines[i - 1] : nullptr; };
        if (auto l = line(1)) job_path = *l;
        if (auto l = line(2)) statfile = *l;
        if (auto l = line(3)) device_code = *l;
        if (auto l = line(4)) cksm = *l;
        if (auto l = line(5))
            if (auto v = to_int32(leading_number(*l))) total = *v;
        if (auto l = line(6)) package = *l;
        if (auto l = line(7)) verify = vb(*l == "NUR VERIFY");
        if (auto l = line(8)) dev_name = *l;
        if (auto v = to_int16(leading_number(line(9) ? *line(9) : "0"))) serial = *v;
        // The file names where the job's status and statistics are written: only inside
        // the job and the statistics directories.
        if (refuse_outside({in_job_directory(job_path), {3139, trim(statfile), PGMRSTATUSPATH_, 3141}})) return {};
    }
    std::string order = after_last_separator(job_path);
    const std::string vision = m.MWzAdds.read_ini_value("Job", "VisionPRJ", "", 13, job_path + ".ini");
    if (refuse_names({{3130, order},
                      {3132, package},
                      {3133, trim(device_code)},
                      {3137, trim(cksm)},
                      {3136, trim(dev_name)},
                      {3135, vision}}))
        return {};

    if (const JobIni ini = read_job_ini(job_path + ".ini"); !ini.fault.empty())
        tell_job_ini_not_read(order, job_path + ".ini", ini.fault, 3144);

    Statistic.set_STATFILE(statfile);
    Pexo_DevCode_ = device_code;
    CKSM_ = cksm;
    Package_ = package;
    VerifyOnly_ = verify;
    DevName_ = dev_name;
    PGMRStartCMD_ = start_command_for(Pexo_DevCode_);
    TotalChipsToDo_ = total;
    UseSerialNumber_ = serial;

    ActJobINI_ = job_path + ".ini";
    TmpPackage_ = Package_;
    Description_ = ini("Description", "", 80);
    VisionPRJ_ = vision;
    status_ = ini("Status1", "", kStatusLineChars);
    if (auto v = to_int16(leading_number(ini("SerPgmr", "-1", 3)))) SerPgmr_ = *v;
    // The job's own marking, as its load took it: a restored order runs as the loaded one did.
    UseMarkerSystem_ = -1;
    if (auto v = to_int16(leading_number(ini("UseMarker", "-1", 3)))) UseMarkerSystem_ = *v;

    ActJobLOT_ = program_dir_text() + "\\lot\\" + order + ".LOT";
    ActJobIMG_ = program_dir_text() + "\\lot\\" + order + ".IMG";
    int32_t last_done = lot_last_done();
    NewJob_ = vb((last_done == 0 || last_done == TotalChipsToDo_) && !m.settings.system_aborted);

    OrderNumber_ = order;
    Statistic.InitSocketStatisticFile();
    Statistic.InitDeviceStatisticFile(PGMRSTATUSPATH_ + "\\" + trim(order) + ".STX", Pexo_DevCode_);
    return order;
}

void CStdJob::AddStatus(const std::string& text) {
    std::string s1 = ini("Status1", "", kStatusLineChars);
    std::string s2 = ini("Status2", "", kStatusLineChars);
    std::string s3 = ini("Status3", "", kStatusLineChars);
    write_profile_or_tell("Job ini file", ActJobINI_, "Job",
                          {{"Status4", s3}, {"Status3", s2}, {"Status2", s1}, {"Status1", text}, {"Status", ""}});
}

void CStdJob::SaveStatus(const std::string& text) {
    write_profile_or_tell("Job ini file", ActJobINI_, "Job", {{"Status", text}});
}

vbool CStdJob::checkCKSM(int16_t pgmr_index) {
    if (!m.MWzAdds.is_pexo()) return VB_TRUE;
    if (pgmr_index < 0 || pgmr_index >= areas::programmers_fitted(m.settings.last_area)) return VB_FALSE;
    // Without a directory of the programmer (told where it is looked up) there is no report.
    const std::string text = programmer_file(pgmr_index + 1, "default.rpt");
    if (text.empty()) return VB_FALSE;
    const fs::path file = share::native(m, text);
    int err = 0;
    auto report = share::read_bytes(m, file, share::kReadLimit, &err);
    if (!report) {
        share::tell_not_read(
            m, err, file, share::kReadLimit,
            "Report of programmer " + std::to_string(pgmr_index + 1) + " not read, its checksum is not confirmed");
        return VB_FALSE;
    }
    for (const std::string& line : share::split_lines(*report)) {
        if (jobs::ifind(line, "hecksum") == std::string::npos) continue;
        // The value after the colon is compared whole, so a checksum is never matched by a
        // longer one that contains it.
        size_t colon = line.find(':');
        if (colon == std::string::npos) return VB_FALSE;
        std::string value = trim(line.substr(colon + 1));
        if (trim(CKSM_).empty()) CKSM_ = value;
        return vb(equal_no_case(value, trim(CKSM_)));
    }
    return VB_FALSE;
}

// --- lot file, lot settings and the lot's image copy ---

vbool CStdJob::LoadLotInfo() {
    tell_lot_file_not_read();
    std::error_code ec;
    bool exists = fs::exists(share::native(m, ActJobLOT_), ec);
    auto read = [&](const char* key, const std::string& def, int16_t size) {
        return m.MWzAdds.read_ini_value("LotInfo", key, def, size, ActJobLOT_);
    };
    TmpPackage_ = read("Package", "", 200);
    // Whole numbers: a count of 10,000,000 has eight digits.
    if (auto v = to_int32(leading_number(read("ChipsToDo", "0", kCountChars)))) TmpToDo_ = *v;
    if (auto v = to_int32(leading_number(read("LastDone", "0", kCountChars)))) LastDone_ = *v;
    if (auto v = to_int32(leading_number(read("LastFail", "0", kCountChars)))) LastFail_ = *v;
    return vb(exists);
}

void CStdJob::SaveLotInfo() {
    std::error_code ec;
    fs::create_directories(share::native(m, program_dir_text() + "\\lot"), ec);
    write_profile_or_tell("Lot file", ActJobLOT_, "LotInfo",
                          {{"Package", TmpPackage_},
                           {"ChipsToDo", std::to_string(TmpToDo_)},
                           {"LastDone", std::to_string(LastDone_)},
                           {"LastFail", std::to_string(LastFail_)}});
}

vbool CStdJob::LoadSettings() {
    tell_lot_file_not_read();
    std::error_code ec;
    bool exists = fs::exists(share::native(m, ActJobLOT_), ec);
    useTapeout_ = upper_case(m.MWzAdds.read_ini_value("Settings", "useTapeout", "", 6, ActJobLOT_));
    for (size_t i = 0; i < kLotRecords.size(); ++i) {
        std::string v = m.MWzAdds.read_ini_value("Settings", kLotKeys[i], "-255", 5, ActJobLOT_);
        if (auto n = to_int32(leading_number(v))) lot_values_[i] = *n;
    }
    return vb(exists);
}

void CStdJob::ApplySettings() {
    for (size_t i = 0; i < kLotRecords.size(); ++i) {
        // A value the lot file does not hold leaves the job's own, or else the package's.
        if (lot_values_[i] == -255) continue;
        m.PackageTable.set(kLotRecords[i], lot_values_[i]);
        if (kLotRecords[i] == 69)
            if (auto v = to_int16(lot_values_[i])) UseMarkerSystem_ = *v;
    }
    UseTapeout_ = vb(useTapeout_ == "TRUE");
}

void CStdJob::SaveSettings() {
    std::error_code ec;
    fs::create_directories(share::native(m, program_dir_text() + "\\lot"), ec);
    std::vector<std::pair<std::string, std::string>> keys;
    for (size_t i = 0; i < kLotRecords.size(); ++i)
        keys.emplace_back(kLotKeys[i], std::to_string(m.PackageTable[kLotRecords[i]]));
    keys.emplace_back("useTapeout", UseTapeout_ ? "True" : "False");
    write_profile_or_tell("Lot file", ActJobLOT_, "Settings", keys);
}

vbool CStdJob::SaveImage() {
    std::error_code ec;
    fs::create_directories(share::native(m, program_dir_text() + "\\lot"), ec);
    const fs::path image = share::native(m, program_dir_text() + "\\machstat.img");
    const fs::path copy = share::native(m, ActJobIMG_);
    std::string bytes;
    // A continued lot then takes machstat.img as it stands.
    const std::string what = "Lot's image copy not made, a continued lot starts from machstat.img as it then stands";
    if (const int err = read_whole_file(image, bytes, share::kImageCopyLimit)) {
        // No image, no copy: nothing has run yet.
        if (err != ENOENT)
            m.report_fault(what + ": " + printable_bytes(image.string()) + ": " +
                           file_error(err, image, share::kImageCopyLimit).description);
        return VB_FALSE;
    }
    if (const int err = write_file_atomically(copy, bytes)) {
        m.report_fault(what + ": " + printable_bytes(copy.string()) + ": " + file_error(err, copy).description);
        return VB_FALSE;
    }
    return VB_TRUE;
}

vbool CStdJob::RestoreImage(const std::function<bool(const std::string& bytes)>& is_whole) {
    // Read once: the bytes judged are the bytes put in place.
    std::string bytes;
    if (read_whole_file(share::native(m, ActJobIMG_), bytes, share::kImageCopyLimit) != 0) return VB_FALSE;
    if (is_whole && !is_whole(bytes)) return VB_FALSE;
    // The copy is kept until it has been restored; a failed restore can be tried again.
    if (write_file_atomically(share::native(m, program_dir_text() + "\\machstat.img"), bytes) != 0) return VB_FALSE;
    KillImage();
    return VB_TRUE;
}

bool CStdJob::has_lot_image() const {
    std::error_code ec;
    return !ActJobIMG_.empty() && fs::exists(share::native(m, ActJobIMG_), ec);
}

void CStdJob::KillImage() { share::remove_file(share::native(m, ActJobIMG_)); }

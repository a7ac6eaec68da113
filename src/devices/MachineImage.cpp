// The machine status image machstat.img (Morvel): the job's package, the lot counters and the
// blocks of the work areas, one item per line.
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "areas/CArray.h"
#include "areas/AreaTypes.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "devices/Cgantry.h"
#include "devices/JournalNames.h"
#include "devices/MachineDevices.h"
#include "core/Morvel.h"
#include "jobs/CStdJob.h"
#include "platform/AtomicFile.h"
#include "platform/JournalFile.h"
#include "platform/LegacyValues.h"

namespace mod {

namespace {

using RunError = Morvel::RunError;

constexpr const char* kFileName = "machstat.img";
// The journal beside the image holds whole states of the machine, oldest first: a state record
// holds the image as it stood at a delivery, an autosave or a save, with copies of the job's files
// of that moment, each under the job's own name for it. Its records follow the image they start
// from, the first record whose image is the one on the disk: a copy of the image brought back
// from a lot is followed by none, and stands alone. Older journals hold naming records, which
// name an image by the checksum and length of its bytes ('I', and 'N' with the counter file),
// and state records without ('S') or with ('C') the counter file named by its path; they are
// still read.
constexpr const char* kJournalName = "machstat.jnl";
constexpr char kStateWithFiles = 'F';
constexpr char kImageRecord = 'I';
constexpr char kStateRecord = 'S';
constexpr char kImageWithCounters = 'N';
constexpr char kStateWithCounters = 'C';
// Past this the next delivery makes a durable save and the journal starts again: a restart
// reads at most a few hundred images.
constexpr uintmax_t kJournalBound = 4u << 20;

std::string image_name(const std::string& image) {
    return std::to_string(journal::checksum(image)) + " " + std::to_string(image.size());
}

std::string state_record(const std::vector<journal::FileCopy>& files, std::string_view image) {
    return std::string(1, kStateWithFiles).append(journal::with_files(files, image));
}

struct JournalRecord {
    bool names_image = false;  // the body is an image's name, not an image
    bool paths = false;        // the files are named by paths (older records)
    std::string_view body;
    std::vector<journal::FileCopy> files;
};

std::optional<JournalRecord> read_record(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    JournalRecord r;
    std::string_view rest = payload.substr(1);
    switch (payload[0]) {
        case kStateWithFiles: {
            std::optional<std::vector<journal::FileCopy>> files = journal::split_files(rest, rest);
            if (!files) return std::nullopt;
            r.files = std::move(*files);
            break;
        }
        case kImageWithCounters:
        case kStateWithCounters: {
            std::optional<journal::FileCopy> counters = journal::split_file(rest, rest);
            if (!counters) return std::nullopt;
            r.files.push_back(std::move(*counters));
            r.paths = true;
            break;
        }
        case kImageRecord:
        case kStateRecord: break;
        default: return std::nullopt;
    }
    r.names_image = payload[0] == kImageRecord || payload[0] == kImageWithCounters;
    r.body = rest;
    return r;
}

// The records that read whole, up to the first that does not: a journal is used up to its first
// damage. They view the payloads, which must outlive them.
std::vector<JournalRecord> read_records(const std::vector<std::string>& payloads) {
    std::vector<JournalRecord> out;
    for (const std::string& payload : payloads) {
        std::optional<JournalRecord> r = read_record(payload);
        if (!r) break;
        out.push_back(std::move(*r));
    }
    return out;
}

// The last record that holds or names this image; nothing when the journal does not follow it.
std::optional<size_t> anchor_of(const std::vector<JournalRecord>& records, const std::string& image) {
    const std::string name = image_name(image);
    for (size_t i = records.size(); i-- > 0;)
        if (records[i].names_image ? records[i].body == name : records[i].body == image) return i;
    return std::nullopt;
}

std::optional<std::string> own_name(const JournalRecord& r, const journal::FileCopy& f,
                                    const std::vector<std::string>& own_names) {
    return journal_names::own_name(f.path, r.paths, own_names);
}

bool names_own_files(const JournalRecord& r, const std::vector<std::string>& own_names) {
    return std::all_of(r.files.begin(), r.files.end(),
                       [&](const journal::FileCopy& f) { return own_name(r, f, own_names).has_value(); });
}

// The order of the other job of the package that wrote a record: every file it names is this
// job's own or that job's status file. Empty when the record is not another job's.
std::string other_job_of(const JournalRecord& r, const std::vector<std::string>& own_names) {
    std::string order;
    for (const journal::FileCopy& f : r.files) {
        if (own_name(r, f, own_names)) continue;
        const std::optional<std::string> job = journal_names::other_job(f.path, r.paths, own_names);
        if (!job || (!order.empty() && !equal_no_case(*job, order))) return {};
        order = *job;
    }
    return order;
}

constexpr size_t kPackageNameLength = 20;
constexpr size_t kImageFileLimit = 16u << 20;  // far beyond any image

const RunError kNoObject{91, "Object variable or With block variable not set"};

template <class T>
T& object(const std::unique_ptr<T>& p) {
    if (!p) throw kNoObject;
    return *p;
}

int last_site_area(const MachineDevices& m) { return std::min<int>(m.settings.last_area, 40); }
int tray_count(const MachineDevices& m) { return std::min<int>(m.settings.tray_count, 6); }

// A number item of the header or of a skipped block.
int32_t read_number(ImageReader& file) {
    if (file.at_end()) throw RunError{62, "Input past end of file"};
    int32_t v = 0;
    if (!file.number(v)) throw RunError{13, "Type mismatch"};
    return v;
}

std::string read_text(ImageReader& file) {
    std::string s;
    if (!file.text(s)) throw RunError{62, "Input past end of file"};
    return s;
}

// Reads items of the kinds the writer wrote (numbers, and texts whole to their line end, as the
// blocks' readers take them); a missing item, one cut by the end of the file or a number that is
// none fails.
void read_items(ImageReader& file, const std::vector<bool>& number_items) {
    for (bool is_number : number_items) {
        int32_t v = 0;
        std::string s;
        if (file.at_end()) throw RunError{62, "Input past end of file"};
        const bool read = is_number ? file.number(v) : file.line(s);
        if (!file.item_ended()) throw RunError{62, "Input past end of file"};
        if (!read) throw RunError{13, "Type mismatch"};
    }
}

std::string message(const RunError& e) { return run_error_message(e); }

// The sockets show what the programmer interface holds: a result that came in since the deck
// was last drawn is saved as the result, not as the programming it replaced.
void sockets_as_programmer_interface_has_them(MachineDevices& m) {
    if (!m.CProgrammer) return;
    for (int a = 17; a <= last_site_area(m); ++a) {
        ProgrammerSite* site = m.sites[static_cast<size_t>(a)].get();
        if (!site) continue;
        for (int k = 1; k <= site->TotalDevice(); ++k)
            if (const std::optional<int16_t> s = m.programmers.status(a - 16, k); s && *s != site->Getstatus(k))
                site->Setstatus(k, *s);
    }
}

// The blocks of every work area, in file order.
void save_blocks(MachineDevices& m, ImageWriter& file) {
    for (int n = 1; n <= tray_count(m); ++n) object(m.trays[static_cast<size_t>(n)]).save_image(file);
    for (int a = 13; a <= 16; ++a) object(m.tubes[static_cast<size_t>(a)]).save_image(file);
    for (int a = 17; a <= last_site_area(m); ++a) object(m.sites[static_cast<size_t>(a)]).save_image(file);
    for (const auto* area : {&m.precisor_area, &m.vision_area, &m.shuttle_cups_area, &m.tape_area})
        object(*area).save_image(file);
}

// The whole image as the save writes it.
std::string image_bytes(MachineDevices& m) {
    sockets_as_programmer_interface_has_them(m);
    ImageWriter file;
    const LotCounters& r = m.lot;
    file.text(m.CStdJob->Package());
    for (int32_t counter : {r.image_counter, r.chips_done, r.chips_failed, r.lot_reset_counter, r.chips_to_tubes})
        file.number(counter);
    save_blocks(m, file);
    return file.bytes();
}

// The files of the job that a state record carries with the image.
std::vector<journal::FileCopy> job_files(MachineDevices& m) {
    return m.CStdJob ? m.CStdJob->Statistic.files_for_journal() : std::vector<journal::FileCopy>{};
}

// The files of the job, once the journal holds them: written without a flush.
void write_job_files(MachineDevices& m) {
    if (m.CStdJob) m.CStdJob->Statistic.write_changed_files();
}

// An image's header read, and the reader at its first block.
struct ImageHeader {
    std::string package;  // as the comparison takes it: at most 20 characters, trimmed
    std::array<int32_t, 5> counters{};
    ImageReader blocks{""};
};

// Reads the header; with the job's package given, a package other than it ends the reading
// there (nothing). Otherwise the image must hold at least what the writer writes for the areas as
// they stand: one cut short or damaged anywhere throws.
std::optional<ImageHeader> read_header(MachineDevices& m, std::string bytes, const std::string* job_package) {
    ImageHeader h;
    ImageReader file(std::move(bytes));
    const std::string name = read_text(file);
    h.package = std::string(trim_spaces(std::string_view(name).substr(0, kPackageNameLength)));
    if (job_package &&
        !equal_no_case(h.package, trim_spaces(std::string_view(*job_package).substr(0, kPackageNameLength))))
        return std::nullopt;
    for (int32_t& counter : h.counters) counter = read_number(file);
    ImageWriter layout;
    save_blocks(m, layout);
    ImageReader probe = file;
    read_items(probe, layout.number_items());
    h.blocks = std::move(file);
    return h;
}

bool image_is_whole(MachineDevices& m, const std::string& bytes) {
    try {
        read_header(m, bytes, nullptr);
        return true;
    } catch (const RunError&) {
        return false;
    }
}

}  // namespace

int MorvelDevices::open_image_journal() {
    if (image_journal_) return 0;
    auto journal_file = std::make_unique<JournalFile>(m.program_dir / kJournalName);
    const JournalFile::Contents contents = journal_file->contents();
    const std::vector<JournalRecord> records = read_records(contents.records);
    std::string image;
    const bool image_whole =
        read_whole_file(m.program_dir / kFileName, image, kImageFileLimit) == 0 && image_is_whole(m, image);
    // Kept as it stands when appends to it will be read; else its records that count, rewritten.
    // A symbolic link is replaced by the file: appends never go through it.
    std::error_code ec;
    const bool link = std::filesystem::is_symlink(journal_file->path(), ec);
    const auto keep_from = [&](size_t first) {
        if (first == 0 && records.size() == contents.records.size() && contents.whole && !link) return 0;
        return journal_file->rewrite(
            std::vector<std::string>(contents.records.begin() + static_cast<std::ptrdiff_t>(first),
                                     contents.records.begin() + static_cast<std::ptrdiff_t>(records.size())));
    };
    int err = 0;
    try {
        if (image_whole) {
            const std::optional<size_t> anchor = anchor_of(records, image);
            err = anchor ? keep_from(*anchor) : journal_file->restart(state_record(job_files(m), image));
        } else if (!records.empty()) {
            // A damaged image: a restart takes the newest state of the journal, whole.
            err = keep_from(0);
        } else {
            err = journal_file->restart(state_record(job_files(m), image_bytes(m)));
        }
    } catch (const RunError&) {
        return EINVAL;  // an area missing: the next save tells it
    }
    if (err != 0) return err;
    image_journal_ = std::move(journal_file);
    return 0;
}

bool MorvelDevices::note_state(const std::string& bytes) {
    int err = open_image_journal();
    if (err == 0) err = image_journal_->append(state_record(job_files(m), bytes));
    if (err == 0) {
        noted_ = image_name(bytes);
        journal_failure_told_ = false;
        write_job_files(m);
        return true;
    }
    // Nothing may go on as if the state were on the disk: it is saved whole and durably in the
    // image instead, at every chip while the journal fails, which costs a few flushes a chip
    // but lets the lot go on. The operator learns it once.
    if (!journal_failure_told_) {
        journal_failure_told_ = true;
        // Short enough for the event log's field (100 characters).
        const std::string text = std::string(kJournalName) + " cannot be written (" + file_error(err).description +
                                 "): " + kFileName + " is saved at each chip";
        m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914));
        log_event(m.clock.now(), m.core.run_number, text, "Error");
    }
    // When the image cannot be saved either, no record of the chips holds: the run stops.
    if (!write_image_durably() && m.run_hooks.run_loop_active()) m.run_hooks.press_run_stop();
    write_job_files(m);
    return false;
}

void MorvelDevices::journal_machine_state() {
    if (!m.CStdJob) return;
    // Without a journal the job's files are still written as they stand, whole after a kill.
    if (!m.settings.file_fault.empty()) {
        write_job_files(m);
        return;
    }
    std::string bytes;
    try {
        bytes = image_bytes(m);
    } catch (const RunError&) {
        // An area missing: the next save tells it.
        write_job_files(m);
        return;
    }
    if (!note_state(bytes)) return;
    if (image_journal_->size() > kJournalBound) save_machine_image();
}

bool MorvelDevices::refresh_machine_image() {
    if (!m.settings.file_fault.empty() || !m.CStdJob) {
        save_machine_image();
        return true;
    }
    // A chip on the gantry's cup is in no place of the image: a state noted now would lose it.
    if (m.gantry && m.gantry->cup_status(1) != EMPTY) return false;
    std::string bytes;
    try {
        bytes = image_bytes(m);
    } catch (const RunError& e) {
        tell_image_not_saved(e);
        return true;
    }
    // Replaced only after a flushed journal record holds the same state: whatever a power loss
    // then keeps of the image, cut or old, the journal has it whole. A state that moved on since
    // the last record with no delivery (chips seated, input places emptied) is noted first, one
    // flush a minute; a journal that fails has saved the image durably instead.
    if (image_name(bytes) != noted_ && !note_state(bytes)) return true;
    replace_image(bytes);
    return true;
}

void MorvelDevices::replace_image(const std::string& bytes) {
    if (int err = replace_file(m.program_dir / kFileName, bytes)) {
        tell_image_not_saved(file_error(err, m.program_dir / kFileName));
        return;
    }
    tell_image_saved();
}

void MorvelDevices::tell_image_not_saved(const RunError& e) {
    m.MWzAdds.message_box(message(e), MB_STYLE_OK, m.MWzAdds.res_text(914));
    log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(331) + kFileName, "error");
}

void MorvelDevices::tell_image_saved() {
    log_event(m.clock.now(), m.core.run_number,
              m.MWzAdds.res_text(330) + m.paths.program_dir().string() + "\\" + kFileName, "OK");
}

void MorvelDevices::save_machine_image() { write_image_durably(); }

bool MorvelDevices::write_image_durably() {
    // Settings that are not the file's own describe another deck: the last good image stays.
    if (!m.settings.file_fault.empty()) {
        log_event(m.clock.now(), m.core.run_number,
                  std::string("Machine-Image not saved: winorvel.ini is ") + m.settings.file_fault, "Error");
        return false;
    }
    try {
        const std::string bytes = image_bytes(m);
        // The counters reach the disk before the image that the journal will no longer cover.
        if (m.CStdJob) m.CStdJob->Statistic.save_counters();
        const std::string state = state_record(job_files(m), bytes);
        // The journal holds the new state before the image changes: a journal that a power loss
        // keeps from before this save then still ends with the image that is on the disk.
        if (open_image_journal() == 0) image_journal_->append(state);
        // Written whole and renamed into place: a failed save leaves the last complete image.
        if (int err = write_file_atomically(m.program_dir / kFileName, bytes))
            throw file_error(err, m.program_dir / kFileName);
        if (!image_journal_) image_journal_ = std::make_unique<JournalFile>(m.program_dir / kJournalName);
        // The journal starts again after this image.
        if (image_journal_->restart(state) != 0) image_journal_.reset();
        noted_ = image_name(bytes);
    } catch (const RunError& e) {
        tell_image_not_saved(e);
        return false;
    }
    tell_image_saved();
    return true;
}

void MorvelDevices::tell_journal_refused(const std::string& name) {
    const std::string text = std::string(kJournalName) + ": a record names the file \"" + name +
                             "\", which is not one of the job's statistics files; the journal is used only up to it.";
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914));
    log_event(m.clock.now(), m.core.run_number, text, "Error");
}

void MorvelDevices::tell_journal_of_other_job(const std::string& order) {
    const std::string text = m.MWzAdds.res_text(972) + order;
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914));
    log_event(m.clock.now(), m.core.run_number, text, "Normal");
}

void MorvelDevices::tell_journal_too_large() {
    const std::string text = std::string(kJournalName) +
                             " is larger than any journal this program writes (64 MiB) and "
                             "is not read; " +
                             kFileName + " is loaded as it is.";
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914));
    // Short enough for the event log's field (100 characters).
    log_event(m.clock.now(), m.core.run_number, std::string(kJournalName) + " over 64 MiB is not read", "Error");
}

void MorvelDevices::load_machine_image(vbool with_sites) {
    // Whatever this load finds, the next write opens the journal again after the image it leaves.
    image_journal_.reset();
    noted_.clear();
    try {
        std::string image;
        const int read_err = read_whole_file(m.program_dir / kFileName, image, kImageFileLimit);
        // No image (a first start): the journal is not used either.
        if (read_err == ENOENT) throw file_error(read_err, m.program_dir / kFileName, kImageFileLimit);
        const JournalFile::Contents journal_contents = JournalFile(m.program_dir / kJournalName).contents();
        // Larger than any journal this program writes: told as damage is, and the image loads alone.
        if (journal_contents.error == EFBIG) tell_journal_too_large();
        const std::vector<std::string>& payloads = journal_contents.records;
        const std::vector<JournalRecord> records = read_records(payloads);
        const std::string job_package = m.CStdJob->Package();
        const std::vector<std::string> own_names{m.CStdJob->Statistic.counter_file_name(),
                                                 m.CStdJob->Statistic.job_file_name()};

        // The records that follow the image on the disk. An image that did not reach the disk
        // whole is not used: the journal's newest state is, when it has one.
        const bool damaged_image = read_err != 0 || !image_is_whole(m, image);
        std::optional<size_t> from;
        if (!damaged_image)
            from = anchor_of(records, image);
        else if (std::any_of(records.begin(), records.end(), [](const JournalRecord& r) { return !r.names_image; }))
            from = 0;
        size_t cut = records.size();
        std::optional<size_t> refused;

        const JournalRecord* state = nullptr;  // the record whose image is loaded; none: the image
        const JournalRecord* files = nullptr;  // the record whose copies of the job's files come back
        std::optional<ImageHeader> header;
        for (;;) {
            state = files = nullptr;
            if (from && *from < cut) {
                for (size_t i = cut; i-- > *from && !state;)
                    if (!records[i].names_image) state = &records[i];
                files = state ? state : &records[*from];
            }
            if (!state && read_err != 0) throw file_error(read_err, m.program_dir / kFileName, kImageFileLimit);
            header = read_header(m, state ? std::string(state->body) : image, &job_package);
            if (!header) {
                log_event(m.clock.now(), m.core.run_number, "", "Error");
                return;
            }
            // A record that names any other file than the job's own ends the journal there, as
            // damage does; a journal of another package is never looked at.
            std::optional<size_t> bad;
            for (size_t i = from.value_or(cut); i < cut && !bad; ++i)
                if (!names_own_files(records[i], own_names)) bad = i;
            if (!bad) break;
            // Another job of the package wrote it from there on: its states are that job's, kept
            // as they stand for its next load.
            if (const std::string order = other_job_of(records[*bad], own_names); !order.empty()) {
                tell_journal_of_other_job(order);
                cut = *bad;
                continue;
            }
            std::string names;
            for (const journal::FileCopy& f : records[*bad].files)
                if (!own_name(records[*bad], f, own_names)) names += (names.empty() ? "" : ", ") + f.path;
            tell_journal_refused(names);
            refused = cut = *bad;
        }

        LotCounters& r = m.lot;
        const std::array<int32_t*, 5> run_counters{&r.image_counter, &r.chips_done, &r.chips_failed,
                                                   &r.lot_reset_counter, &r.chips_to_tubes};
        // Nothing is restored before the whole image has been read: read_header has checked that
        // it holds at least what the writer writes for the areas as they stand.
        if (!m.CStdJob->NewJob())
            for (size_t i = 0; i < run_counters.size(); ++i) *run_counters[i] = header->counters[i];
        ImageReader& file = header->blocks;
        for (int n = 1; n <= tray_count(m); ++n) object(m.trays[static_cast<size_t>(n)]).read_image(file);
        for (int a = 13; a <= 16; ++a) object(m.tubes[static_cast<size_t>(a)]).read_image(file);
        for (int a = 17; a <= last_site_area(m); ++a) {
            ProgrammerSite& site = object(m.sites[static_cast<size_t>(a)]);
            if (with_sites) {
                site.read_image(file);
                continue;
            }
            // Skipped item by item as the site's own block is laid out.
            ImageWriter block;
            site.save_image(block);
            read_items(file, block.number_items());
        }
        for (const auto* area : {&m.precisor_area, &m.vision_area, &m.shuttle_cups_area, &m.tape_area})
            object(*area).read_image(file);
        // The job's files of the same moment as the image, as a power loss may not have kept them.
        if (files)
            for (const journal::FileCopy& f : files->files)
                if (std::optional<std::string> name = own_name(*files, f, own_names))
                    m.CStdJob->Statistic.restore_file({*name, f.bytes});
        if (state && damaged_image)
            log_event(m.clock.now(), m.core.run_number,
                      std::string(kFileName) + " was not whole; loaded as " + kJournalName + " holds it", "Error");
        // The refused records are not read again, nor told again.
        if (refused)
            JournalFile(m.program_dir / kJournalName)
                .rewrite(std::vector<std::string>(payloads.begin(),
                                                  payloads.begin() + static_cast<std::ptrdiff_t>(*refused)));
    } catch (const RunError& e) {
        const std::string text = message(e);
        m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914));
        log_event(m.clock.now(), m.core.run_number, text, "Error");
        return;
    }
    log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(332), "OK");
}

}  // namespace mod

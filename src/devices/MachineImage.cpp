// The machine status image machstat.img (Morvel): the job's package, the lot counters and the
// blocks of the work areas, one item per line.
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "devices/MachineDevices.h"
#include "core/Morvel.h"
#include "jobs/CStdJob.h"
#include "platform/AtomicFile.h"
#include "platform/LegacyValues.h"

namespace mod {

namespace {

using RunError = Morvel::RunError;

constexpr const char* kErrorSource = "Orvel";
constexpr const char* kFileName = "machstat.img";
// The journal beside the image. A naming record names an image by the checksum and length of
// its bytes: the first names the durable image the journal follows, later ones each image that
// an autosave put in place without a flush, noted before it. A state record holds the whole
// image as it stood at a delivery. Either form may carry the socket counter file as written
// then, and the newest record that tells the image also tells the counters.
constexpr const char* kJournalName = "machstat.jnl";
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

std::string journal_record(bool names_image, const std::optional<journal::FileCopy>& counters, std::string_view body) {
    if (!counters) return std::string(1, names_image ? kImageRecord : kStateRecord).append(body);
    return std::string(1, names_image ? kImageWithCounters : kStateWithCounters)
        .append(journal::with_file(*counters, body));
}

struct JournalRecord {
    bool names_image = false;
    std::string_view body;
    std::optional<journal::FileCopy> counters;
};

std::optional<JournalRecord> read_record(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    JournalRecord r;
    std::string_view rest = payload.substr(1);
    switch (payload[0]) {
        case kImageWithCounters:
        case kStateWithCounters:
            r.counters = journal::split_file(rest, rest);
            if (!r.counters) return std::nullopt;
            break;
        case kImageRecord:
        case kStateRecord: break;
        default: return std::nullopt;
    }
    r.names_image = payload[0] == kImageRecord || payload[0] == kImageWithCounters;
    r.body = rest;
    return r;
}

// The records from the last that names this image on; none when no record names it (a journal
// of another image, or of an older one that a durable save replaced).
std::vector<JournalRecord> records_after(const std::vector<std::string>& payloads, const std::string& image) {
    std::vector<JournalRecord> out;
    const std::string name = image_name(image);
    for (const std::string& payload : payloads) {
        std::optional<JournalRecord> r = read_record(payload);
        if (!r) break;
        if (r->names_image && r->body == name) out.clear();
        if (!out.empty() || (r->names_image && r->body == name)) out.push_back(std::move(*r));
    }
    return out;
}

// The newest state the journal holds for this image, or the image itself, and the counters
// written at that state, when the record holds them.
struct NewestState {
    std::string image;
    std::optional<journal::FileCopy> counters;
};

NewestState newest_state(const std::filesystem::path& journal_path, std::string image) {
    const std::vector<std::string> payloads = JournalFile(journal_path).read();
    const std::vector<JournalRecord> records = records_after(payloads, image);
    for (size_t i = records.size(); i-- > 0;) {
        if (records[i].names_image && i > 0) continue;  // an autosave's image that did not land
        if (records[i].names_image) return {std::move(image), records[i].counters};
        return {std::string(records[i].body), records[i].counters};
    }
    return {std::move(image), std::nullopt};
}

// The counter file brought back as the journal holds it, unless it already is so.
void restore_counters(const journal::FileCopy& counters) {
    const std::filesystem::path p(counters.path);
    if (read_regular_file(p) == counters.bytes) return;
    write_file_atomically(p, counters.bytes);
}

constexpr size_t kPackageNameLength = 20;
constexpr size_t kImageFileLimit = 16u << 20;  // far beyond any image

RunError file_error(int err) {
    switch (err) {
        case ENOENT: return {53, "File not found"};
        case ENOTDIR: return {76, "Path not found"};
        case EACCES:
        case EPERM:
        case EROFS: return {70, "Permission denied"};
        case ENOSPC:
        case EDQUOT: return {61, "Disk full"};
        case EFBIG:
        case ENOMEM: return {7, "Out of memory"};
        default: return {75, "Path/File access error"};
    }
}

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

std::string message(const RunError& e) {
    return "Error # " + std::to_string(e.number) + " was generated by " + kErrorSource + "\r" + e.description;
}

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

}  // namespace

bool MorvelDevices::open_image_journal() {
    if (image_journal_) return true;
    std::string image;
    if (read_whole_file(m.program_dir / kFileName, image, kImageFileLimit) != 0) return false;
    image_journal_ = std::make_unique<JournalFile>(m.program_dir / kJournalName);
    if (records_after(image_journal_->read(), image).empty())
        image_journal_->restart(journal_record(true, m.CStdJob->Statistic.counters_as_written(), image_name(image)));
    return true;
}

void MorvelDevices::journal_machine_state() {
    if (!m.settings.file_fault.empty() || !m.CStdJob || !open_image_journal()) return;
    try {
        image_journal_->append(journal_record(false, m.CStdJob->Statistic.counters_as_written(), image_bytes(m)));
    } catch (const RunError&) {
        // An area missing: the next save tells it.
        return;
    }
    if (image_journal_->size() > kJournalBound) save_machine_image();
}

void MorvelDevices::refresh_machine_image() {
    if (!m.settings.file_fault.empty() || !m.CStdJob || !open_image_journal()) {
        save_machine_image();
        return;
    }
    try {
        const std::string bytes = image_bytes(m);
        // Noted first: a journal that does not name the image on the disk is not used.
        if (int err = image_journal_->append(
                journal_record(true, m.CStdJob->Statistic.counters_as_written(), image_name(bytes)), false))
            throw file_error(err);
        if (int err = replace_file(m.program_dir / kFileName, bytes)) throw file_error(err);
    } catch (const RunError& e) {
        tell_image_not_saved(e);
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

void MorvelDevices::save_machine_image() {
    // Settings that are not the file's own describe another deck: the last good image stays.
    if (!m.settings.file_fault.empty()) {
        log_event(m.clock.now(), m.core.run_number,
                  std::string("Machine-Image not saved: winorvel.ini is ") + m.settings.file_fault, "Error");
        return;
    }
    try {
        const std::string bytes = image_bytes(m);
        // The counters reach the disk before the image that the journal will no longer cover.
        if (m.CStdJob) m.CStdJob->Statistic.save_counters();
        // Written whole and renamed into place: a failed save leaves the last complete image.
        if (int err = write_file_atomically(m.program_dir / kFileName, bytes)) throw file_error(err);
        // The journal starts again after this image; until that reaches the disk, the journal
        // names an older image and is not used.
        if (!image_journal_) image_journal_ = std::make_unique<JournalFile>(m.program_dir / kJournalName);
        std::optional<journal::FileCopy> counters;
        if (m.CStdJob) counters = m.CStdJob->Statistic.counters_as_written();
        image_journal_->restart(journal_record(true, counters, image_name(bytes)));
    } catch (const RunError& e) {
        tell_image_not_saved(e);
        return;
    }
    tell_image_saved();
}

void MorvelDevices::load_machine_image(vbool with_sites) {
    try {
        std::string bytes;
        if (int err = read_whole_file(m.program_dir / kFileName, bytes, kImageFileLimit)) throw file_error(err);
        NewestState newest = newest_state(m.program_dir / kJournalName, std::move(bytes));
        ImageReader file(std::move(newest.image));

        const std::string name = read_text(file);
        const std::string_view kept = trim_spaces(std::string_view(name).substr(0, kPackageNameLength));
        const std::string job_package = m.CStdJob->Package();
        if (!equal_no_case(kept, trim_spaces(std::string_view(job_package).substr(0, kPackageNameLength)))) {
            log_event(m.clock.now(), m.core.run_number, "", "Error");
            return;
        }
        LotCounters& r = m.lot;
        const std::array<int32_t*, 5> run_counters{&r.image_counter, &r.chips_done, &r.chips_failed,
                                                   &r.lot_reset_counter, &r.chips_to_tubes};
        std::array<int32_t, 5> counters{};
        for (int32_t& counter : counters) counter = read_number(file);
        // Nothing is restored before the whole image has been read: a file cut short or damaged
        // anywhere leaves every counter and area as it was. It must hold at least what the
        // writer writes for the areas as they stand.
        ImageWriter layout;
        save_blocks(m, layout);
        ImageReader probe = file;
        read_items(probe, layout.number_items());

        if (!m.CStdJob->NewJob())
            for (size_t i = 0; i < counters.size(); ++i) *run_counters[i] = counters[i];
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
        // The counters of the same moment as the image, as a power loss may not have kept them.
        if (newest.counters) restore_counters(*newest.counters);
    } catch (const RunError& e) {
        const std::string text = message(e);
        m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914));
        log_event(m.clock.now(), m.core.run_number, text, "Error");
        return;
    }
    log_event(m.clock.now(), m.core.run_number, m.MWzAdds.res_text(332), "OK");
}

}  // namespace mod

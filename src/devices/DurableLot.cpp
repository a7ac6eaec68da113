#include "devices/DurableLot.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "devices/Cgantry.h"
#include "devices/JournalNames.h"
#include "devices/MachineDevices.h"
#include "devices/MachineImage.h"
#include "jobs/CStdJob.h"
#include "jobs/JobHelpers.h"
#include "jobs/ShareFiles.h"
#include "jobs/StatRecords.h"
#include "motion_io/IoPointMap.h"
#include "platform/AtomicFile.h"
#include "platform/FileCalls.h"
#include "platform/JournalFile.h"
#include "platform/LegacyValues.h"
#include "platform/Utf8.h"
#include "programmers/CProgrammer.h"
#include "programmers/ProgrammerState.h"

namespace fs = std::filesystem;
using lot_journal::Lot;
using lot_journal::Record;

namespace {

constexpr const char* kPrimary = "machstat.jnl";
constexpr const char* kSecondary = "machstat.jn2";
// Past this the next delivery makes a save point and the journal starts again: a restart reads
// at most a few hundred images.
constexpr uintmax_t kJournalBound = 4u << 20;
// What the event log's field holds of an event.
constexpr size_t kEventChars = 100;

std::vector<std::string> own_names_of(const CStdJob& job) {
    return {job.Statistic.counter_file_name(), job.Statistic.job_file_name()};
}

std::optional<std::string> own_name(const Record& r, const journal::FileCopy& f, const std::vector<std::string>& own) {
    return journal_names::own_name(f.path, r.paths, own);
}

bool names_own_files(const Record& r, const std::vector<std::string>& own) {
    return std::all_of(r.files.begin(), r.files.end(),
                       [&](const journal::FileCopy& f) { return own_name(r, f, own).has_value(); });
}

// The other job whose state a record is: the job its header names, or in an older record the job
// whose status file it carries beside this job's files; empty for this job's own or when it
// cannot be told. A job name that is no plain name is no job.
std::string other_job_of(const Record& r, const std::string& order, const std::vector<std::string>& own) {
    if (!r.lot.job.empty()) {
        if (equal_no_case(r.lot.job, order)) return {};
        return jobs::is_plain_name(r.lot.job) ? r.lot.job : std::string();
    }
    std::string other;
    for (const journal::FileCopy& f : r.files) {
        if (own_name(r, f, own)) continue;
        const std::optional<std::string> job = journal_names::other_job(f.path, r.paths, own);
        if (!job || (!other.empty() && !equal_no_case(*job, other))) return {};
        other = *job;
    }
    return jobs::is_plain_name(other) ? other : std::string();
}

bool closed_record(const JobStatRecord& r) {
    const std::string state = r.state();
    return state.starts_with("Done") || state.starts_with("Storno") || state.starts_with("tested");
}

// A chip on the cup from a socket, not programmed: one lifted to be seated again after a contact
// fail, which the programmer interface was not told had left its socket.
bool lifted_to_be_seated_again(const lot_journal::ChipInHand& hand) {
    return areas::is_site(hand.area) && hand.status == NOT_TESTED;
}

// A socket counter file's bytes with such a chip counted out of its socket as a contact fail, as
// the programmer's result would have been; bytes of no counter file stay as they are.
void count_out(std::string& bytes, const lot_journal::ChipInHand& hand) {
    if (bytes.size() != SocketStatRecord::kSize) return;
    SocketStatRecord r;
    std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
    r.add(hand.position, result_class(RESPONSE_CONTINUITY), areas::programmer_of(hand.area), 1);
    bytes.assign(r.bytes.begin(), r.bytes.end());
}

const Record* newest_state_before(const std::vector<Record>& records, size_t from, size_t cut) {
    for (size_t i = cut; i-- > from;)
        if (!records[i].names_image) return &records[i];
    return nullptr;
}

}  // namespace

// One journal file and its writer while it is in use.
struct DurableLot::Slot {
    const char* name;
    std::unique_ptr<JournalFile> file;
};

struct DurableLot::Journals {
    Slot primary{kPrimary, nullptr};
    Slot secondary{kSecondary, nullptr};
};

namespace {

// One journal as read: its payloads, and the records that view them.
struct Held {
    fs::path path;
    JournalFile::Contents contents;
    std::vector<Record> records;
    bool link = false;
};

void read_into(Held& h, const fs::path& path) {
    h.path = path;
    h.contents = JournalFile(path).contents();
    h.records = lot_journal::read_records(h.contents.records);
    std::error_code ec;
    h.link = fs::is_symlink(path, ec);
}

// The image as it lies on the disk: the items of the areas and, when it was written while no
// journal could take its state, that state at its end.
struct OnDisk {
    std::string bytes;
    int err = 0;                     // of the read
    std::optional<RunError> damage;  // why it is not whole for the deck as it stands
    size_t end = 0;                  // where the items of the areas end
    std::optional<Record> carried;   // the state its end holds, with the items as its image
    // Whole items and after them no whole end: written to carry its state when no journal could
    // take it, so every journal on the disk is older.
    bool end_damaged = false;
    // Written for another package than the job's: not loaded, and no damage.
    bool other_package = false;
    bool whole() const { return err == 0 && !damage && !other_package; }
    std::string_view items() const { return std::string_view(bytes).substr(0, end); }
    std::optional<uint64_t> number() const {
        return carried ? std::optional<uint64_t>(carried->lot.number) : std::nullopt;
    }
};

// The bytes read judged: of the job's package, the items whole for the deck, then nothing or a
// whole state they carry. Not moved afterwards: the carried state views the bytes.
void judge_image(MachineDevices& m, OnDisk& d) {
    // The package first, as the load reads it: another package's deck is no damaged one.
    if (m.CStdJob && machine_image::of_another_package(d.bytes, m.CStdJob->Package())) {
        d.other_package = true;
        return;
    }
    try {
        d.end = machine_image::read_header(m, d.bytes, nullptr)->end;
    } catch (const RunError& e) {
        d.damage = e;
        return;
    }
    if (d.end == d.bytes.size()) return;
    // Items beyond those of the areas as they stand (an image of a larger deck) are no state of
    // this deck.
    d.carried = lot_journal::read_image_end(std::string_view(d.bytes).substr(d.end));
    if (!d.carried) {
        d.damage = RunError{13, "Type mismatch"};
        d.end_damaged = true;
        return;
    }
    d.carried->body = d.items();
}

void read_image(MachineDevices& m, const fs::path& path, OnDisk& d) {
    d.err = read_whole_file(path, d.bytes, machine_image::kFileLimit);
    if (d.err == 0) judge_image(m, d);
}

// Why these bytes would not be loaded as machstat.img: damaged for the deck, or (other_package) of
// another package; nothing when they would.
std::optional<RunError> damage_of(MachineDevices& m, const std::string& bytes, bool& other_package) {
    OnDisk d;
    d.bytes = bytes;
    judge_image(m, d);
    other_package = d.other_package;
    return d.damage;
}

// Which journal follows the image on the disk, and from which record. Of a whole image, of the
// journals that hold its state the one whose newest state is the newest: one left from an earlier
// lot may hold the same bytes, and one that a failure left behind the same image, but neither goes
// on to a newer number; of equal numbers (older journals number nothing) the one that holds the
// image under the higher number, then the one whose records after it go furthest. Of an image that
// carried its own state and whose end is damaged, only a journal started anew while it lay on the
// disk, which names its items first, is as new: so of those. Of another image not whole for the
// deck, the journal with the newest state that is whole for it; cut: the records up to that state.
struct Found {
    Held* held = nullptr;
    std::optional<size_t> from;
    size_t cut = 0;
};

std::optional<size_t> named_by_anchor(const std::vector<Record>& records, std::string_view items) {
    const std::string name = lot_journal::image_name(items);
    for (size_t i = records.size(); i-- > 0;)
        if (records[i].names_image && records[i].body == name) return i;
    return std::nullopt;
}

Found choose(MachineDevices& m, std::array<Held, 2>& held, const OnDisk& image) {
    Found best;
    // An image of another package is not loaded, nor any journal instead of it.
    if (image.other_package) return best;
    // The newest state's number, the holding record's, the records from it on.
    std::tuple<uint64_t, uint64_t, size_t> best_rank{};
    uint64_t best_number = 0;
    for (Held& h : held) {
        if (image.whole() || image.end_damaged) {
            const std::optional<size_t> anchor = image.end_damaged
                                                     ? named_by_anchor(h.records, image.items())
                                                     : lot_journal::anchor_of(h.records, image.items(), image.number());
            if (!anchor) continue;
            const Record* newest = lot_journal::newest_state(h.records, *anchor);
            const uint64_t holding = h.records[*anchor].lot.number;
            const std::tuple<uint64_t, uint64_t, size_t> rank{newest ? newest->lot.number : holding, holding,
                                                              h.records.size() - *anchor};
            if (best.held && rank <= best_rank) continue;
            best = {&h, anchor, h.records.size()};
            best_rank = rank;
            continue;
        }
        for (size_t i = h.records.size(); i-- > 0;) {
            const Record& r = h.records[i];
            if (r.names_image || (best.held && r.lot.number <= best_number)) continue;
            if (!machine_image::is_whole(m, std::string(r.body))) continue;
            best = {&h, 0, i + 1};
            best_number = r.lot.number;
            break;
        }
    }
    return best;
}

}  // namespace

DurableLot::DurableLot(MachineDevices& m) : m(m), journals_(std::make_unique<Journals>()) {}

DurableLot::~DurableLot() = default;

fs::path DurableLot::image_path() const { return m.program_dir / machine_image::kFileName; }

std::string DurableLot::title() const { return m.MWzAdds.res_text(914) + machine_image::kFileName; }

// ---- The state as a record holds it ------------------------------------------------------------

Lot DurableLot::lot_now() const {
    Lot lot;
    if (m.CStdJob) {
        lot.job = m.CStdJob->OrderNumber();
        lot.quantity = std::max(m.CStdJob->TotalChipsToDo(), 0);
    }
    if (m.gantry)
        if (const int16_t cup = m.gantry->cup_status(1); cup != EMPTY)
            lot.hand = ChipInHand{cup, hand_area_, hand_position_, lies_on_precisor() ? int16_t{PRECISOR} : int16_t{0}};
    if (m.label_area) lot.label_station = m.label_area->Getstatus(1);
    lot.closed = !closed_job_.empty() && equal_no_case(closed_job_, lot.job);
    return lot;
}

std::string DurableLot::image_now() {
    std::optional<machine_image::Place> in_hand;
    if (m.gantry && m.gantry->cup_status(1) != EMPTY) in_hand = machine_image::Place{hand_area_, hand_position_};
    return machine_image::bytes_of(m, in_hand);
}

bool DurableLot::lies_on_precisor() const {
    const Cgantry::PreciseState s = m.gantry->precise_state();
    return s == Cgantry::PreciseState::Free || s == Cgantry::PreciseState::ToPick ||
           s == Cgantry::PreciseState::WaitVacuum;
}

std::vector<journal::FileCopy> DurableLot::files_now() const {
    if (!m.CStdJob) return {};
    return m.CStdJob->Statistic.files_for_journal();
}

std::string DurableLot::record_of(const Lot& lot, const std::string& image) const {
    return lot_journal::state_record(lot, files_now(), image);
}

std::string DurableLot::identity_of(Lot lot, const std::string& image) const {
    lot.number = 0;
    return lot_journal::image_name(record_of(lot, image));
}

// ---- What happened ---------------------------------------------------------------------------

void DurableLot::lifted(int16_t area, int16_t position) {
    hand_area_ = area;
    hand_position_ = position;
}

bool DurableLot::delivered(int16_t status, bool into_tube) {
    // The lot starts or goes on before any of its chips moves: a chip delivered from a deck made
    // anew, or while a service function runs, is that function's test chip, no chip of the lot.
    if (deck_not_the_lots()) return true;
    LotCounters& r = m.lot;
    if (statuses::counts_as_passed(status)) ++r.chips_done;
    if (statuses::counts_as_failed(status)) ++r.chips_failed;
    if (into_tube) ++r.chips_to_tubes;
    // However the chip came here (the loop, Clear, the put-down at Stop), it is on the disk before
    // anything goes on that counts it as done.
    return note();
}

bool DurableLot::lot_started(bool tube_count) {
    // A chip of the last lot on the label station is no chip of the new lot: the operator takes it
    // off, as the programmers are emptied for a new lot. The set-up window may have made the
    // station anew since, so the last state's word on it counts too.
    const int16_t on_station = m.label_area ? m.label_area->Getstatus(1) : int16_t{EMPTY};
    if (const int16_t chip = on_station != EMPTY ? on_station : label_station_known_; chip != EMPTY) {
        tell_chip_on_label_station(chip, true);
        if (m.label_area) m.label_area->Setstatus(1, EMPTY);
    }
    LotCounters& r = m.lot;
    r.chips_done = r.chips_failed = 0;
    if (tube_count) r.chips_to_tubes = 0;
    r.lot_reset_counter = 0;
    closed_job_.clear();
    m.CStdJob->KillImage();
    // The image on disk is the new lot's from now on: a restart before the first autosave must
    // not bring the last lot's counters back.
    deck_anew_ = false;
    return save();
}

void DurableLot::lot_continued(vbool with_sites) {
    put_back(with_sites);
    // The operator goes on with the lot: when its state could not be put back (told), it goes on
    // from the deck as it stands.
    deck_anew_ = false;
}

void DurableLot::put_back(vbool with_sites) {
    ::CStdJob& job = *m.CStdJob;
    // Without the lot's copy machstat.img stands as it is; a copy that could not be put back is
    // kept for a retry. A damaged copy never replaces machstat.img: it is set aside.
    std::optional<RunError> damage;
    std::optional<std::string> other_package;
    const auto is_whole = [&](const std::string& bytes) {
        bool other = false;
        damage = damage_of(m, bytes, other);
        if (other)
            if (const std::optional<machine_image::HeaderItems> h = machine_image::header_items(bytes))
                other_package = h->package;
        return !damage && !other;
    };
    if (job.has_lot_image() && !job.RestoreImage(is_whole)) {
        if (damage)
            tell_damaged_lot_image(*damage);
        else if (other_package)
            tell_lot_of_another_package(*other_package);
        else
            m.report_fault("lot start: the lot's image copy was not restored; the lot continues from machstat.img");
    }
    load(with_sites);
    if (!image_of_other_job_.empty()) tell_image_of_other_job(image_of_other_job_);
}

void DurableLot::lot_kept(bool image_copy) {
    // A lot that the deck could not take keeps what its lot file and its copy hold: the deck's
    // counts and machstat.img are not the lot's.
    if (lot_kept_off_deck()) return;
    ::CStdJob& job = *m.CStdJob;
    job.set_LastDone(m.lot.chips_done);
    job.set_LastFail(m.lot.chips_failed);
    job.SaveLotInfo();
    if (image_copy) job.SaveImage();
}

void DurableLot::job_closing() {
    // The closed job's lot is over: the state holds it closed, whatever the deck, and no copy of it
    // stays to be put back.
    deck_anew_ = false;
    if (m.CStdJob) {
        closed_job_ = m.CStdJob->OrderNumber();
        m.CStdJob->KillImage();
    }
    save();
}

void DurableLot::kept_lot_ends() {
    if (!m.CStdJob) return;
    ::CStdJob& job = *m.CStdJob;
    // Nothing of it is left to continue, even after a restart: no copy, no counts in its lot file.
    job.KillImage();
    job.set_LastDone(0);
    job.set_LastFail(0);
    job.SaveLotInfo();
    job.set_NewJob(VB_TRUE);
    if (equal_no_case(lot_on_disk_, job.OrderNumber())) lot_on_disk_.clear();
    // Its chips in the sockets go with it, as a new lot's start empties the programmers; a socket
    // out of use stays so.
    if (!m.CProgrammer) return;
    for (int16_t area = PROGRAMMER_1; area <= areas::last_site(m.settings.last_area); ++area) {
        const ProgrammerSite* site = m.sites[static_cast<size_t>(area)].get();
        const int16_t programmer = areas::programmer_of(area);
        for (int16_t k = 1; site && k <= site->TotalDevice(); ++k) {
            const int16_t status = m.CProgrammer->Getstatus(programmer, k);
            if (status != EMPTY && status != DISABLED_9 && status != ERROR_11 && status != ERROR_VACUUM)
                m.MProgInterface.set_status(programmer, k, EMPTY);
        }
    }
}

void DurableLot::job_files_rewritten() { note(); }

void DurableLot::deck_made_anew() {
    deck_anew_ = true;
    if (lot_kept_off_deck()) put_back(vb(!m.settings.system_aborted));
}

bool DurableLot::kept_lot_of_job() const {
    if (!m.CStdJob) return false;
    const ::CStdJob& job = *m.CStdJob;
    if (!lot_on_disk_.empty() && equal_no_case(lot_on_disk_, job.OrderNumber())) return true;
    // Another job's write since, or an end of the program, kept the lot in its own copy: it stays
    // this job's whatever the newest state is, as long as its lot file has a lot to continue.
    return !job.NewJob() && job.has_lot_image() && !equal_no_case(closed_job_, job.OrderNumber());
}

// ---- Saves -------------------------------------------------------------------------------------

bool DurableLot::note() {
    if (!m.CStdJob) return true;
    // The deck is not the lot's: the lot's last record stands; the job's own files are still
    // written as they stand.
    if (deck_not_the_lots()) {
        m.CStdJob->Statistic.flush_changed_files();
        return true;
    }
    // Without a journal the job's files are still written as they stand, whole after a kill and
    // after a power loss: no record brings them back.
    if (!m.settings.file_fault.empty()) {
        m.CStdJob->Statistic.flush_changed_files();
        return true;
    }
    std::string image;
    try {
        image = image_now();
    } catch (const RunError&) {
        // An area missing: the next save tells it.
        m.CStdJob->Statistic.flush_changed_files();
        return true;
    }
    return note_state(image, lot_now());
}

bool DurableLot::note_state(const std::string& image, const Lot& lot_in) {
    // A journal that does not go on from the image on the disk with this job's states would pair
    // that image with files as they stand now: the state is saved whole instead.
    if (!journal_goes_on()) return save_now(image, lot_in) && in_use_ != nullptr;
    Lot lot = lot_in;
    lot.number = number_ + 1;
    const int err = in_use_->file->append(record_of(lot, image));
    if (err == 0) {
        number_ = noted_number_ = lot.number;
        noted_ = identity_of(lot, image);
        label_station_known_ = lot.label_station;
        lot_on_disk_ = lot.closed ? std::string() : lot.job;
        if (in_use_ == &journals_->primary) primary_failure_told_ = false;
        m.CStdJob->Statistic.write_changed_files();
        if (in_use_->file->size() > kJournalBound) save_now(image, lot);
        return true;
    }
    // Nothing may go on as if the state were on the disk: a journal starts again where it can
    // with this state, and the image is saved after it; what became of it is told then.
    return save_now(image, lot, in_use_ == &journals_->primary ? err : 0) && in_use_ != nullptr;
}

bool DurableLot::save() {
    // The lot kept on the disk stays as it is until it is continued or a new lot starts. With no
    // lot kept the deck made anew is saved, so that the next start finds the deck as it stands.
    if (service_chip_ || lot_kept_off_deck()) {
        if (m.CStdJob) m.CStdJob->Statistic.flush_changed_files();
        log_event("Machine-Image not saved: the work areas do not hold the lot, which stays as it was kept", "Normal");
        return true;
    }
    // Settings that are not the file's own describe another deck: the last good image stays.
    if (!m.settings.file_fault.empty()) {
        log_event(std::string("Machine-Image not saved: winorvel.ini is ") + m.settings.file_fault, "Error");
        return false;
    }
    std::string image;
    try {
        image = image_now();
    } catch (const RunError& e) {
        tell_image_not_saved(e);
        return false;
    }
    if (!save_now(image, lot_now())) return false;
    // The deck as it stands is the state now: what follows notes it.
    deck_anew_ = false;
    return true;
}

bool DurableLot::save_now(const std::string& image, Lot lot, int primary_err) {
    if (!m.settings.file_fault.empty()) return false;
    // Another job's newer state is kept for it before this save replaces it.
    const bool goes_on = journal_goes_on();
    lot.number = ++number_;
    const std::vector<journal::FileCopy> files = files_now();
    const std::string record = lot_journal::state_record(lot, files, image);
    // A journal that the restart takes holds the state before the image changes: the one in use,
    // which holds every image put in place since it began; else one started anew, which names the
    // image on the disk first. That image is the last put in place: its name is made durable.
    bool held = false;
    if (goes_on) {
        const bool primary = in_use_ == &journals_->primary;
        const int err = in_use_->file->append(record);
        held = err == 0;
        if (primary && err != 0) primary_err = err;
    }
    Started started;
    if (!held) {
        file_calls::flush_directory(m.program_dir);
        std::vector<std::string> payloads;
        if (!disk_name_.empty() && (disk_end_ || disk_name_ != lot_journal::image_name(image)))
            payloads.push_back(lot_journal::anchor_record(disk_number_, disk_name_));
        payloads.push_back(record);
        started = start_journals(payloads);
        held = started.in != nullptr;
        if (started.primary_err != 0) primary_err = started.primary_err;
    }
    // With no journal the image carries the state at its end (its number, the chip in hand, the
    // job's files): whatever a crash keeps, the image and the files it counts for agree.
    const std::string bytes = held ? image : image + lot_journal::image_end(lot, files);
    // Written whole and renamed into place: a failed save leaves the last complete image.
    if (int err = write_file_atomically(image_path(), bytes)) {
        if (!held) tell_no_journal(started.secondary_err, false);
        if (started.in) tell_journal_started(*started.in, primary_err);
        tell_image_not_saved(file_error(err, image_path()));
        return false;
    }
    disk_name_ = lot_journal::image_name(image);
    disk_number_ = lot.number;
    disk_end_ = !held;
    // The journals left hold older states than the image now does.
    if (!held) drop_journals_behind_image();
    // The journal starts again after the new image.
    if (held && !started.in) {
        started = start_journals({record});
        if (started.primary_err != 0) primary_err = started.primary_err;
    }
    // A state holds the job's files now; they reach the disk as they stand.
    if (m.CStdJob) m.CStdJob->Statistic.save_counters();
    noted_ = identity_of(lot, image);
    noted_number_ = lot.number;
    label_station_known_ = lot.label_station;
    lot_on_disk_ = lot.closed ? std::string() : lot.job;
    // What became of a journal that failed, now that it has happened.
    if (started.in)
        tell_journal_started(*started.in, primary_err);
    else
        tell_no_journal(started.secondary_err, true);
    tell_image_saved();
    return true;
}

DurableLot::Started DurableLot::start_journals(const std::vector<std::string>& payloads) {
    Slot& primary = journals_->primary;
    Slot& secondary = journals_->secondary;
    const fs::path dir = m.program_dir;
    Started out;
    if (!primary.file) primary.file = std::make_unique<JournalFile>(dir / primary.name);
    out.primary_err = primary.file->rewrite(payloads);
    if (out.primary_err == 0) {
        in_use_ = out.in = &primary;
        no_journal_told_ = false;
        // machstat.jn2 has served once machstat.jnl holds the state.
        secondary.file.reset();
        std::error_code ec;
        if (fs::exists(fs::symlink_status(dir / secondary.name, ec)) && file_calls::remove(dir / secondary.name) == 0)
            file_calls::flush_directory(dir);
        return out;
    }
    primary.file.reset();
    if (!secondary.file) secondary.file = std::make_unique<JournalFile>(dir / secondary.name);
    out.secondary_err = secondary.file->rewrite(payloads);
    if (out.secondary_err != 0) {
        secondary.file.reset();
        in_use_ = nullptr;
        return out;
    }
    in_use_ = out.in = &secondary;
    no_journal_told_ = false;
    return out;
}

void DurableLot::drop_journals_behind_image() {
    const std::string order = m.CStdJob ? m.CStdJob->OrderNumber() : std::string();
    const std::vector<std::string> own = m.CStdJob ? own_names_of(*m.CStdJob) : std::vector<std::string>();
    bool removed = false;
    for (const char* name : {kPrimary, kSecondary}) {
        const fs::path path = m.program_dir / name;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
        // Another job's journal is that job's: it never stands in for this job's image.
        Held h;
        read_into(h, path);
        const Record* newest = lot_journal::newest_state(h.records, 0);
        if (newest && !other_job_of(*newest, order, own).empty()) continue;
        if (const int err = file_calls::remove(path)) {
            tell_journal_not_removed(name, err);
            continue;
        }
        removed = true;
    }
    if (removed) file_calls::flush_directory(m.program_dir);
}

void DurableLot::autosave() {
    if (!m.settings.file_fault.empty() || !m.CStdJob || deck_not_the_lots()) {
        save();
        return;
    }
    std::string image;
    try {
        image = image_now();
    } catch (const RunError& e) {
        tell_image_not_saved(e);
        return;
    }
    // Replaced only after a flushed journal record holds the same state: whatever a power loss then
    // keeps of the image, cut or old, the journal has it whole. A state that moved on since the last
    // record with no delivery (chips seated, a chip taken up) is noted first, one flush a minute.
    const Lot lot = lot_now();
    if (identity_of(lot, image) != noted_ && !note_state(image, lot)) return;
    // With no journal the state was saved whole, the image carrying it: nothing to put in place.
    if (!in_use_) return;
    if (int err = replace_file(image_path(), image)) {
        tell_image_not_saved(file_error(err, image_path()));
        return;
    }
    disk_name_ = lot_journal::image_name(image);
    disk_number_ = noted_number_;
    disk_end_ = false;
    tell_image_saved();
}

// ---- The journals before the first write -------------------------------------------------------

bool DurableLot::journal_goes_on() {
    if (looked_) return in_use_ != nullptr;
    looked_ = true;
    in_use_ = nullptr;
    if (!m.CStdJob) return false;
    OnDisk image;
    read_image(m, image_path(), image);
    std::array<Held, 2> held;
    read_into(held[0], m.program_dir / kPrimary);
    read_into(held[1], m.program_dir / kSecondary);
    const std::string& order = m.CStdJob->OrderNumber();
    const std::vector<std::string> own = own_names_of(*m.CStdJob);
    // The newest state of another job that this job's first write is about to replace is kept for
    // that job first, unless that job was closed.
    for (const Held& h : held) {
        const Record* newest = lot_journal::newest_state(h.records, 0);
        if (!newest) continue;
        if (const std::string other = other_job_of(*newest, order, own); !other.empty() && !newest->lot.closed)
            keep_state_of(other, std::string(newest->body), *newest);
    }
    const Found found = choose(m, held, image);
    if (!found.held || !found.from || !image.whole()) return false;
    const std::vector<Record>& records = found.held->records;
    const size_t from = *found.from;
    for (size_t i = from; i < records.size(); ++i)
        if (!other_job_of(records[i], order, own).empty() || !names_own_files(records[i], own)) return false;
    // Kept as it stands when appends to it will be read; else its records that count, rewritten.
    // A symbolic link is replaced by the file: appends never go through it.
    Slot& slot = found.held == &held[0] ? journals_->primary : journals_->secondary;
    slot.file = std::make_unique<JournalFile>(found.held->path);
    const std::vector<std::string>& payloads = found.held->contents.records;
    if (from != 0 || records.size() != payloads.size() || !found.held->contents.whole || found.held->link) {
        const std::vector<std::string> kept(payloads.begin() + static_cast<std::ptrdiff_t>(from),
                                            payloads.begin() + static_cast<std::ptrdiff_t>(records.size()));
        if (slot.file->rewrite(kept) != 0) {
            slot.file.reset();
            return false;
        }
    }
    in_use_ = &slot;
    return true;
}

void DurableLot::keep_state_of(const std::string& order, const std::string& image, const Record& newest) {
    ::CStdJob& job = *m.CStdJob;
    std::optional<machine_image::Header> header;
    try {
        header = machine_image::read_header(m, image, nullptr);
    } catch (const RunError&) {
        return;  // not whole: nothing of it can be continued
    }
    const std::string lot = m.paths.program_dir().string() + "\\lot\\" + order;
    std::error_code ec;
    fs::create_directories(m.program_dir / "lot", ec);
    // A lot file that cannot take the counts is told by name with why.
    const bool kept = share::write_atomic(share::native(m, lot + ".Img"), image) &&
                      job.write_profile_or_tell("Lot file", lot + ".Lot", "LotInfo",
                                                {{"LastDone", std::to_string(header->counters[1])},
                                                 {"LastFail", std::to_string(header->counters[2])}});
    // Its job status file as the state holds it, unless that job was closed since.
    for (const journal::FileCopy& f : newest.files) {
        const std::optional<std::string> name = journal_names::other_job(f.path, newest.paths, own_names_of(job));
        if (!name || !equal_no_case(*name, order) || f.bytes.size() != JobStatRecord::kSize) continue;
        const fs::path p = share::native(m, job.PGMRSTATUSPATH() + "\\" + order + ".STX");
        JobStatRecord copy{}, there{};
        std::copy(f.bytes.begin(), f.bytes.end(), copy.bytes.begin());
        std::string on_disk;
        if (closed_record(copy) || file_calls::read(p, on_disk, JobStatRecord::kSize + 1) != 0) continue;
        if (on_disk.size() == JobStatRecord::kSize) {
            std::copy(on_disk.begin(), on_disk.end(), there.bytes.begin());
            if (closed_record(there)) continue;
        }
        if (on_disk != f.bytes) share::write_atomic(p, f.bytes);
    }
    log_event(kept ? "Machine state of task " + order + " kept in lot\\" + order + ".Img"
                   : "Machine state of task " + order + " could not be kept in its lot",
              kept ? "Normal" : "Error");
}

// ---- The load ----------------------------------------------------------------------------------

// One load's steps, over what it read from the disk.
struct DurableLot::Loading {
    explicit Loading(DurableLot& lot)
        : d(lot), m(lot.m), job(*lot.m.CStdJob), order(job.OrderNumber()), own(own_names_of(job)) {}

    // The image and both journals, and the newest number any of them holds.
    void read_disk() {
        read_image(m, d.image_path(), image);
        // No image (a first start): the journal is not used either.
        if (image.err == ENOENT) throw file_error(image.err, d.image_path(), machine_image::kFileLimit);
        read_into(held[0], m.program_dir / kPrimary);
        read_into(held[1], m.program_dir / kSecondary);
        for (const Held& h : held) {
            // Larger than any journal this program writes: told as damage is, and not read.
            // A directory there is told when the journal is written.
            if (h.contents.error == EFBIG || h.contents.error == EINVAL)
                d.tell_journal_not_read(h.path, h.contents.error);
            for (const Record& r : h.records) d.number_ = std::max(d.number_, r.lot.number);
        }
        if (image.carried) d.number_ = std::max(d.number_, image.carried->lot.number);
        // The records that follow the image on the disk. An image that did not reach the disk
        // whole is not used: the journal's newest state whole for the deck is, when it has one.
        found = choose(m, held, image);
        if (found.held) records = &found.held->records;
        cut = found.held ? found.cut : 0;
        // The state the image carries itself, when no journal follows it.
        carried = !found.held && image.carried ? &*image.carried : nullptr;
    }

    // The state to load and the record whose files come back with it; false when there is none
    // to load (told).
    bool choose_state() {
        const std::string job_package = job.Package();
        for (;;) {
            state = nullptr;
            files = carried;
            if (found.from && *found.from < cut) {
                state = newest_state_before(*records, *found.from, cut);
                files = state ? state : &(*records)[*found.from];
            }
            if (!state && image.err != 0) throw file_error(image.err, d.image_path(), machine_image::kFileLimit);
            // An image of another package is not loaded, as no state of it is: only the event says so.
            if (!state && image.other_package) {
                for (Held& h : held)
                    if (const std::optional<size_t> at = lot_journal::anchor_of(h.records, image.bytes))
                        if (const Record* newest = lot_journal::newest_state(h.records, *at)) rejected = newest;
                rejected_header = machine_image::header_items(image.bytes);
                d.log_event("", "Error");
                return false;
            }
            if (!state && !image.whole()) {
                // Not used, and kept aside for whoever looks into it: the next save writes anew.
                d.tell_damaged_image(*image.damage);
                return false;
            }
            header = machine_image::read_header(m, std::string(state ? state->body : image.items()), &job_package);
            if (!header) {
                rejected = state ? state : (found.from && *found.from < cut ? &(*records)[*found.from] : carried);
                rejected_header = machine_image::header_items(std::string(state ? state->body : image.items()));
                d.log_event("", "Error");
                return false;
            }
            // A record of another job, or one that names any other file than the job's own, ends
            // the journal there, as damage does; a journal of another package is never looked at.
            std::optional<size_t> bad;
            for (size_t i = found.from.value_or(cut); i < cut && !bad; ++i)
                if (!other_job_of((*records)[i], order, own).empty() || !names_own_files((*records)[i], own)) bad = i;
            if (!bad) return true;
            // Another job of the package wrote it from there on: its states are that job's, kept as
            // they stand for its next load, and told when they hold a lot of it still under way.
            if (const std::string other = other_job_of((*records)[*bad], order, own); !other.empty()) {
                const Record* newest = lot_journal::newest_state(*records, *bad);
                if (d.under_way(newest)) d.tell_journal_of_other_job(other);
                if (!other_state && newest && !other_job_of(*newest, order, own).empty()) other_state = newest;
                cut = *bad;
                continue;
            }
            std::string names;
            for (const journal::FileCopy& f : (*records)[*bad].files)
                if (!own_name((*records)[*bad], f, own)) names += (names.empty() ? "" : ", ") + f.path;
            d.tell_journal_refused(names);
            refused = cut = *bad;
        }
    }

    // The lot's counts, when the state is this job's to take, the areas and the job's files.
    void restore(vbool with_sites, bool restart) {
        // The job that wrote the state loaded: a job never takes counts from another job's state.
        lot_record = state ? state : (found.from && *found.from < records->size() ? &(*records)[*found.from] : carried);
        if (!state && lot_record) d.image_of_other_job_ = other_job_of(*lot_record, order, own);
        const bool this_lot = lot_record && equal_no_case(lot_record->lot.job, order) && !lot_record->lot.closed;
        // The quantity the lot ran with, which the job's order may not hold (one typed for the lot).
        const int32_t quantity =
            this_lot && lot_record->lot.quantity > 0 ? lot_record->lot.quantity : job.TotalChipsToDo();
        take_counters = !job.NewJob();
        if (!d.image_of_other_job_.empty()) {
            take_counters = false;
        } else if (job.NewJob() && this_lot && quantity > 0 && header->counters[1] >= quantity) {
            // A lot that reached its quantity and was not closed (an end by a signal): its counts
            // come back, so that the next Exit closes the job into its totals.
            take_counters = true;
        }
        // The restart's Exit and the run compare with it, not with the order's.
        if (take_counters && this_lot && restart) job.set_TotalChipsToDo(quantity);

        LotCounters& r = m.lot;
        const std::array<int32_t*, 5> run_counters{&r.image_counter, &r.chips_done, &r.chips_failed,
                                                   &r.lot_reset_counter, &r.chips_to_tubes};
        // Nothing is restored before the whole image has been read: read_header has checked that it
        // holds what the writer writes for the areas as they stand.
        if (take_counters)
            for (size_t i = 0; i < run_counters.size(); ++i) *run_counters[i] = header->counters[i];
        machine_image::read_blocks(m, header->blocks, with_sites);
        // The chips the image does not hold are those of the newest state: another job's that
        // followed the state loaded, or else the state loaded itself.
        chips = other_state ? other_state : lot_record;
        // The chip on the label station: this job's lot takes it on where the deck has the station;
        // any other is told.
        if (chips) label_station = chips->lot.label_station;
        if (label_station != NOT_TESTED && label_station != PASS) label_station = EMPTY;
        station_taken = label_station != EMPTY && this_lot && !other_state && d.image_of_other_job_.empty() &&
                        m.label_area && m.settings.InkMarkerInstalled;
        if (m.label_area) m.label_area->Setstatus(1, station_taken ? label_station : int16_t{EMPTY});
        // Held as its put-down held it, so that the station, at rest again, labels it.
        if (station_taken && label_station == NOT_TESTED) m.Mquibo.io_bit(io::kLabelVacuum, io::kOn);
        // The job's files of the same moment as the image, as a power loss may not have kept them.
        if (files && other_job_of(*files, order, own).empty())
            for (const journal::FileCopy& f : files->files)
                if (std::optional<std::string> name = own_name(*files, f, own))
                    job.Statistic.restore_file({*name, f.bytes});
    }

    // What the next write and the operator go on from: the journal without its refused records,
    // the image on the disk as a journal started anew names it, the chip on the cup.
    void note_loaded() {
        if (state && !image.whole() && !image.other_package)
            d.tell_loaded_from_journal(image.err != 0 ? file_error(image.err, d.image_path()) : *image.damage,
                                       found.held->path.filename().string());
        // The refused records are not read again, nor told again.
        if (refused) {
            const std::vector<std::string>& payloads = found.held->contents.records;
            JournalFile(found.held->path)
                .rewrite(std::vector<std::string>(payloads.begin(),
                                                  payloads.begin() + static_cast<std::ptrdiff_t>(*refused)));
        }
        // The image on the disk as a journal started anew names it: the number of the state that
        // holds it, or a new one when none does.
        if (image.whole()) {
            d.disk_name_ = lot_journal::image_name(image.items());
            d.disk_number_ = found.from ? (*records)[*found.from].lot.number : image.number().value_or(0);
            if (d.disk_number_ == 0) d.disk_number_ = ++d.number_;
            d.disk_end_ = image.carried.has_value();
        }
        // A chip on the cup when the state was noted is in no place: the operator learns where it
        // came from, once.
        if (chips && chips->lot.hand && d.told_number_ != chips->lot.number) {
            d.told_number_ = chips->lot.number;
            d.chip_told_ = chips->lot.hand;
            d.tell_chip_in_hand(*chips->lot.hand);
            hand_told = true;
        }
        if (lot_record && lot_record->lot.closed) d.closed_job_ = lot_record->lot.job;
        // A state that names no job (the lot's own copy put back, an image that no record or only
        // a journal's anchor holds) is the lot of this job whose counts it gave.
        const std::string named = lot_record ? lot_record->lot.job : std::string();
        if (lot_record && lot_record->lot.closed)
            d.lot_on_disk_.clear();
        else if (!named.empty())
            d.lot_on_disk_ = named;
        else
            d.lot_on_disk_ = take_counters && d.image_of_other_job_.empty() ? order : std::string();
        d.label_station_known_ = station_taken ? label_station : int16_t{EMPTY};
        if (label_station != EMPTY && !station_taken && d.station_told_number_ != chips->lot.number) {
            d.station_told_number_ = chips->lot.number;
            d.tell_chip_on_label_station(label_station, false);
            station_told = true;
        }
    }

    // A lot of this job to continue (chips counted, its lot file not done) that the deck could not
    // take for its package stays the job's kept lot, off the deck: nothing writes the deck over it,
    // and the operator learns why.
    void note_rejected() {
        if (!rejected || !rejected_header || rejected->lot.closed || !equal_no_case(rejected->lot.job, order) ||
            job.NewJob() || rejected_header->counters[1] + rejected_header->counters[2] <= 0)
            return;
        d.lot_on_disk_ = order;
        d.tell_lot_of_another_package(rejected_header->package);
    }

    // The state that held the chips told, without them; nothing when none was told, or when that
    // state cannot be written again where a restart finds it (another job's that the image carries
    // at its end, or one of records refused).
    std::optional<Told> told() const {
        if (!hand_told && !station_told) return std::nullopt;
        Told t;
        t.lot = chips->lot;
        t.lot.hand.reset();
        if (station_told) t.lot.label_station = 0;
        if (other_job_of(*chips, order, own).empty()) {
            t.image = std::string(state ? state->body : image.items());
            if (hand_told && lifted_to_be_seated_again(*chips->lot.hand)) t.lifted = chips->lot.hand;
            return t;
        }
        const auto at = std::find_if(records->begin(), records->end(), [&](const Record& r) { return &r == chips; });
        if (at == records->end() || (refused && *refused <= static_cast<size_t>(at - records->begin())))
            return std::nullopt;
        t.image = std::string(chips->body);
        t.files = chips->files;
        // That job's copy of the package's counter file counts it out, as this job's file would.
        if (hand_told && lifted_to_be_seated_again(*chips->lot.hand) && m.MWzAdds.is_pexo())
            for (journal::FileCopy& f : t.files)
                if (equal_no_case(f.path, job.Statistic.counter_file_name())) count_out(f.bytes, *chips->lot.hand);
        t.journal = found.held->path;
        const std::vector<std::string>& payloads = found.held->contents.records;
        t.payloads.assign(payloads.begin(), payloads.begin() + static_cast<std::ptrdiff_t>(records->size()));
        return t;
    }

    DurableLot& d;
    MachineDevices& m;
    ::CStdJob& job;
    const std::string& order;
    const std::vector<std::string> own;
    OnDisk image;
    std::array<Held, 2> held;
    Found found;
    inline static const std::vector<Record> kNone;
    const std::vector<Record>* records = &kNone;
    size_t cut = 0;
    std::optional<size_t> refused;
    const Record* carried = nullptr;
    const Record* state = nullptr;       // the record whose image is loaded; none: the image
    const Record* files = nullptr;       // the record whose copies of the job's files come back
    const Record* lot_record = nullptr;  // the record of the lot the load found
    // Another job's newest state, which followed the state loaded; and the state whose chips the
    // image does not hold (the chip in hand, the one on the label station).
    const Record* other_state = nullptr;
    const Record* chips = nullptr;
    int16_t label_station = EMPTY;  // the chip on the label station it holds
    bool station_taken = false;     // and whether the deck took it on
    bool hand_told = false, station_told = false;
    bool take_counters = false;  // the lot's counts come from the state loaded
    // The state not loaded because it names another package, and its header.
    const Record* rejected = nullptr;
    std::optional<machine_image::HeaderItems> rejected_header;
    std::optional<machine_image::Header> header;
};

void DurableLot::forget_journals() {
    looked_ = false;
    in_use_ = nullptr;
    journals_->primary.file.reset();
    journals_->secondary.file.reset();
    noted_.clear();
    disk_name_.clear();
    image_of_other_job_.clear();
    chip_told_.reset();
    label_station_told_ = 0;
}

void DurableLot::load(vbool with_sites) {
    forget_journals();
    const bool restart = !loaded_;
    loaded_ = true;
    bool restored = false;
    const std::optional<Told> told = load_state(with_sites, restart, restored);
    // The deck holds what the load found: from here on it is the state. A kept lot that the load
    // could not put back (an image the deck cannot take) stays kept, and the deck is not its state.
    if (restored || !kept_lot_of_job()) deck_anew_ = false;
    if (!restored && !deck_anew_) lot_on_disk_.clear();
    // Once a journal's copy of it is back, a counter file that still does not read whole is told
    // by name, before anything counts into it.
    if (restart && m.CStdJob) m.CStdJob->Statistic.read_counter_file();
    if (told) settle(*told);
}

std::optional<DurableLot::Told> DurableLot::load_state(vbool with_sites, bool restart, bool& restored) {
    std::optional<Told> told;
    try {
        Loading loading(*this);
        loading.read_disk();
        if (!loading.choose_state()) {
            loading.note_rejected();
            return std::nullopt;
        }
        loading.restore(with_sites, restart);
        loading.note_loaded();
        restored = true;
        told = loading.told();
    } catch (const RunError& e) {
        const std::string text = run_error_message(e);
        m.MWzAdds.message_box(text, MB_STYLE_OK, title());
        log_event(text, "Error");
        return std::nullopt;
    }
    log_event(m.MWzAdds.res_text(332), "OK");
    return told;
}

void DurableLot::settle(const Told& told) {
    // Settings that are not the file's own describe another deck: nothing is written for them.
    if (!m.settings.file_fault.empty() || !m.CStdJob) return;
    if (told.journal.empty()) {
        // A chip lifted to be seated again was never counted out of its socket: it leaves it now.
        if (told.lifted)
            m.CStdJob->UpdateCounters(RESPONSE_CONTINUITY, areas::programmer_of(told.lifted->area),
                                      told.lifted->position, "Running");
        note_state(told.image, told.lot);
        return;
    }
    // Another job's state is kept for that job as it was, but for the chips told.
    Lot lot = told.lot;
    lot.number = ++number_;
    std::vector<std::string> payloads = told.payloads;
    payloads.push_back(lot_journal::state_record(lot, told.files, told.image));
    if (const int err = JournalFile(told.journal).rewrite(payloads))
        tell_journal_not_settled(told.journal.filename().string(), err);
}

bool DurableLot::under_way(const Record* newest) {
    if (!newest || newest->lot.closed) return false;
    try {
        const std::optional<machine_image::Header> h =
            machine_image::read_header(m, std::string(newest->body), nullptr);
        return h && h->counters[1] + h->counters[2] > 0;
    } catch (const RunError&) {
        return false;
    }
}

// ---- What the operator and the event log are told ---------------------------------------------

namespace {

// A place of the deck as the operator knows it, and the chip's state.
std::string place_text(mod::MWzAdds& w, int16_t area, int16_t position) {
    const std::string at = " / " + std::to_string(position);
    if (areas::is_tray_slot(area)) return w.res_text(96) + std::to_string(area) + at;
    if (areas::is_tube(area)) return w.res_text(97) + std::to_string(areas::tube_number(area)) + at;
    if (areas::is_site(area)) return w.res_text(980) + std::to_string(areas::programmer_of(area)) + at;
    switch (area) {
        case PRECISOR: return w.res_text(975);
        case VISION: return w.res_text(976);
        case MARKER_1: return w.res_text(977) + std::to_string(position);
        case TAPE_1: return w.res_text(978);
        case MARKER_2: return w.res_text(979);
        default: return std::to_string(area) + at;
    }
}

std::string status_text(mod::MWzAdds& w, int16_t status) {
    if (status == NOT_TESTED) return w.res_text(981);
    if (statuses::counts_as_passed(status)) return w.res_text(982);
    if (statuses::told_as_failed(status)) return w.res_text(983);
    return std::to_string(status);
}

// The event log's field keeps this much of a text.
std::string for_the_log(std::string text) {
    if (text.size() > kEventChars) text.resize(kEventChars);
    return text;
}

}  // namespace

void DurableLot::log_event(const std::string& event, const std::string& comment) {
    m.event_log.log_event(m.clock.now(), m.core.run_number, event, comment);
}

void DurableLot::tell_image_saved() {
    log_event(
        m.MWzAdds.res_text(330) + printable_bytes(m.paths.program_dir().string()) + "/" + machine_image::kFileName,
        "OK");
}

void DurableLot::tell_image_not_saved(const RunError& e) {
    m.MWzAdds.message_box(run_error_message(e), MB_STYLE_OK, title());
    log_event(m.MWzAdds.res_text(331) + machine_image::kFileName, "error");
}

void DurableLot::tell_journal_started(const Slot& slot, int primary_err) {
    if (primary_err == 0 || primary_failure_told_) return;
    primary_failure_told_ = true;
    // Short enough for the event log's field.
    const std::string text =
        &slot == &journals_->primary
            ? m.MWzAdds.res_text(3501, {kPrimary, file_error(primary_err).description})
            : m.MWzAdds.res_text(3502, {kPrimary, file_error(primary_err).description, kSecondary});
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914) + kPrimary);
    log_event(text, "Error");
}

void DurableLot::tell_no_journal(int err, bool image_saved) {
    if (no_journal_told_) return;
    no_journal_told_ = primary_failure_told_ = true;
    const std::string text =
        image_saved
            ? m.MWzAdds.res_text(3503, {kPrimary, kSecondary, file_error(err).description, machine_image::kFileName})
            : m.MWzAdds.res_text(3504, {kPrimary, kSecondary, file_error(err).description});
    m.MWzAdds.message_box(text + (image_saved ? m.MWzAdds.res_text(3505) : std::string(".")), MB_STYLE_OK,
                          m.MWzAdds.res_text(914) + kPrimary);
    log_event(for_the_log(text), "Error");
}

void DurableLot::tell_journal_not_removed(const std::string& name, int err) {
    const std::string text = m.MWzAdds.res_text(3506, {name, file_error(err).description, machine_image::kFileName});
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914) + name);
    log_event(for_the_log(text), "Error");
}

void DurableLot::tell_journal_not_settled(const std::string& name, int err) {
    const std::string text = m.MWzAdds.res_text(3507, {name, file_error(err).description});
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914) + name);
    log_event(for_the_log(text), "Error");
}

void DurableLot::tell_journal_refused(const std::string& names) {
    const std::string text = m.MWzAdds.res_text(3508, {kPrimary, names});
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914) + kPrimary);
    log_event(for_the_log(text), "Error");
}

void DurableLot::tell_journal_of_other_job(const std::string& order) {
    const std::string text = m.MWzAdds.res_text(972) + order;
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914) + kPrimary);
    log_event(text, "Normal");
}

void DurableLot::tell_journal_not_read(const fs::path& path, int err) {
    const std::string name = path.filename().string();
    const std::string why =
        err == EFBIG ? "is larger than any journal this program writes (64 MiB)" : "is " + not_regular(path);
    const std::string text = err == EFBIG
                                 ? m.MWzAdds.res_text(3509, {name, machine_image::kFileName})
                                 : m.MWzAdds.res_text(3510, {name, not_regular(path), machine_image::kFileName});
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914) + name);
    log_event(err == EFBIG ? name + " over 64 MiB is not read" : name + " " + why + " and is not read", "Error");
}

void DurableLot::tell_damaged_image(const RunError& e) {
    const fs::path path = image_path();
    int err = 0;
    const std::optional<fs::path> aside = set_aside(path, path, ".damaged", &err);
    const std::string kept = aside ? m.MWzAdds.res_text(3511, {aside->filename().string()})
                                   : m.MWzAdds.res_text(3512, {file_error(err).description});
    const std::string text = run_error_message(e) + "\r" + m.MWzAdds.res_text(3513, {machine_image::kFileName}) + kept;
    m.MWzAdds.message_box(text, MB_STYLE_OK, title());
    if (aside)
        log_event(std::string(machine_image::kFileName) + " set aside as " + aside->filename().string(), "Error");
    log_event(run_error_message(e), "Error");
}

void DurableLot::tell_damaged_lot_image(const RunError& e) {
    const fs::path copy = share::native(m, m.CStdJob->lot_image_path());
    int err = 0;
    const std::optional<fs::path> aside = set_aside(copy, copy, ".damaged", &err);
    const std::string name = printable_bytes(copy.string());
    const std::string kept = aside ? m.MWzAdds.res_text(3511, {printable_bytes(aside->filename().string())})
                                   : m.MWzAdds.res_text(3512, {file_error(err).description});
    const std::string text = run_error_message(e) + "\r" + m.MWzAdds.res_text(3514, {name}) + kept + "\r" +
                             m.MWzAdds.res_text(3515, {machine_image::kFileName});
    m.MWzAdds.message_box(text, MB_STYLE_OK, m.MWzAdds.res_text(914) + printable_bytes(copy.filename().string()));
    log_event(for_the_log("Lot's image copy " + printable_bytes(copy.filename().string()) +
                          (aside ? " damaged, set aside as " + printable_bytes(aside->filename().string())
                                 : " damaged, not set aside")),
              "Error");
    log_event(run_error_message(e), "Error");
}

void DurableLot::tell_lot_of_another_package(const std::string& package) {
    // Once a session: every deck made anew tries the lot again.
    if (equal_no_case(other_package_told_, package)) return;
    other_package_told_ = package;
    const std::string text =
        m.MWzAdds.res_text(3517, {printable_bytes(package), printable_bytes(m.CStdJob->Package())});
    m.MWzAdds.message_box(text, MB_STYLE_OK, title());
    log_event(for_the_log("Kept lot of package " + printable_bytes(package) + " not on the deck"), "Error");
}

void DurableLot::tell_loaded_from_journal(const RunError& e, const std::string& journal) {
    const std::string text =
        run_error_message(e) + "\r" + m.MWzAdds.res_text(3516, {machine_image::kFileName, journal});
    m.MWzAdds.message_box(text, MB_STYLE_OK, title());
    log_event(std::string(machine_image::kFileName) + " was not whole; loaded as " + journal + " holds it", "Error");
}

void DurableLot::tell_chip_in_hand(const ChipInHand& hand) {
    mod::MWzAdds& w = m.MWzAdds;
    const std::string where = place_text(w, hand.area, hand.position) + " (" + status_text(w, hand.status) + ")";
    const bool precisor = hand.lies_on == PRECISOR;
    w.message_box(w.res_text(precisor ? 988 : 973) + where, MB_STYLE_OK, w.res_text(1));
    log_event(for_the_log(std::string(precisor ? "Chip on the precisor" : "Chip on the cup") +
                          " when the program ended: " + where),
              "Error");
}

void DurableLot::tell_chip_on_label_station(int16_t status, bool new_lot) {
    mod::MWzAdds& w = m.MWzAdds;
    label_station_told_ = status;
    const std::string what = w.res_text(status == PASS ? 987 : 986);
    w.message_box(w.res_text(new_lot ? 985 : 984) + what, MB_STYLE_OK, w.res_text(1));
    log_event(for_the_log((new_lot ? "Chip of the last lot on the label station: "
                                   : "Chip on the label station not taken on: ") +
                          what),
              "Error");
}

void DurableLot::tell_image_of_other_job(const std::string& order) {
    const std::string text = m.MWzAdds.res_text(974) + order;
    m.MWzAdds.message_box(text, MB_STYLE_OK, title());
    log_event(for_the_log(text), "Error");
}

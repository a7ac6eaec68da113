#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/RunError.h"
#include "core/Types.h"
#include "devices/LotJournal.h"

class JournalFile;
struct MachineDevices;

// The lot's durable state, one owner per machine: the lot counters, the chip on the gantry's cup
// and where it came from, the machine status image, the journal beside it and the job's counter
// and status files. The run and the stations tell it what happened; it answers whether that is on
// the disk, and the caller decides whether the run must stop.
//
// A state is durable once a flushed journal record holds it whole: the image's bytes, the job's
// files as they stand, the job whose state it is, the quantity its lot runs to and the chip in
// hand. Deliveries are noted so. A save point starts the journal again, first naming the image on
// the disk with the number of its state and then holding the new state, before it writes the
// image whole and durably and then the job's files; the minute's autosave notes a state that moved
// on and then puts the image in place without a flush. Of the journals that hold the image's state
// a restart takes the one that goes on to the newest state, never one left from an earlier lot
// with the same bytes, nor one that a failure left behind. So it finds the newest acknowledged
// state whatever the disk kept, and never depends on the order in which unflushed writes reached
// it. When machstat.jnl cannot be written the journal is kept in machstat.jn2 until a save point
// can start machstat.jnl again; when neither can be written, the image carries its state at its
// end, where a reader of its items never looks, and the journals behind it go: no journal state
// that may be older than the image ever stands in for it.
class DurableLot {
public:
    explicit DurableLot(MachineDevices& m);
    ~DurableLot();
    DurableLot(const DurableLot&) = delete;
    DurableLot& operator=(const DurableLot&) = delete;

    using ChipInHand = lot_journal::ChipInHand;

    // ---- What happened --------------------------------------------------------------------
    // A chip was taken up on the gantry's cup from this place.
    void lifted(int16_t area, int16_t position);
    // The place the last chip taken up came from.
    bool lifted_from(int16_t area, int16_t position) const { return hand_area_ == area && hand_position_ == position; }
    // A chip reached an output: it is counted once and noted before anything goes on. False when
    // no journal could take it: the image was then saved whole, if it could be.
    bool delivered(int16_t status, bool into_tube);
    // A new lot begins: its counters cleared (the tube count with tube_count), the last lot's
    // image copy dropped and a save point made. False when the image could not be saved.
    bool lot_started(bool tube_count);
    // The last lot goes on: its image copy put back and the image loaded (with the sites unless
    // the machine was not shut down properly).
    void lot_continued(vbool with_sites);
    // The lot under way is kept for the next Run (Exit, an end by a signal): its counts in the lot
    // file and, with image_copy, the image as it stands in the lot's copy.
    void lot_kept(bool image_copy);
    // The job is closed into its period totals: a save point that holds it closed, so that no
    // restart brings back its files as they were before.
    void job_closing();
    // The lot kept for "continue last Lot" ends without going on (another package chosen): its
    // image copy goes, its lot file counts nothing, and the next Run starts a new lot.
    void kept_lot_ends();
    // The job's counter file was rewritten outside a delivery (the statistics window).
    void job_files_rewritten();
    // The work areas were made anew, empty (the set-up window, a geometry change). A lot of this
    // job kept on the disk goes back onto them at once, as "continue last Lot" puts it back, so
    // that every window works on the lot's own chips. Until a load or a lot start fills them, that
    // deck is not the lot's state: no note writes it, no chip delivered from it is counted, and
    // while a kept lot could not be put back no save writes it either.
    void deck_made_anew();
    // The deck made anew has no kept lot to take: the caller's own load fills it.
    bool deck_waits_for_load() const { return deck_anew_ && !lot_kept_off_deck(); }
    // A lot of this job is kept: its lot, not closed, is the newest state written or loaded, or
    // its own image copy holds it while its lot file has a lot to continue (another job wrote since,
    // or an end kept it there). "continue last Lot", a new lot's start, the job's close or
    // kept_lot_ends ends it.
    bool kept_lot_of_job() const;
    // A service function's chip is on the deck (the teach window's Mark Test) until it ends: no
    // chip of the lot. Meanwhile nothing is written as the lot's state and nothing is counted.
    void service_chip(bool on) { service_chip_ = on; }
    // A lot of this job is kept on the disk that the deck, made anew, does not show.
    bool lot_kept_off_deck() const { return deck_anew_ && kept_lot_of_job(); }

    // ---- Saves ------------------------------------------------------------------------------
    // The save point (Morvel.save_machine_image): the image written whole and durably, the
    // journal started again after it, the job's files flushed. False when the image was not saved.
    bool save();
    // Notes the state in the journal. False as delivered.
    bool note();
    // The minute's autosave: a state that moved on since the last record is noted first, then the
    // image is put in place without a flush. Any moment can be saved, a chip on the cup included.
    void autosave();
    // Reads the image back (Morvel.load_machine_image), as the journal brings it up to date.
    void load(vbool with_sites);

    // The chip on the cup that the last load told the operator of; nothing when there was none.
    const std::optional<ChipInHand>& chip_told() const { return chip_told_; }
    // The status of a chip on the label station that was told to the operator instead of being
    // taken on (by the last load, or by a new lot's start); 0 when none was.
    int16_t label_station_told() const { return label_station_told_; }

private:
    struct Slot;
    struct Journals;
    struct Loading;
    // What a load told the operator of, to be gone from the lot's state before anything else is
    // written: the state that held the chips, without them, and its image; for another job's
    // state, its job's files as it holds them and the journal that holds it, whose records it
    // follows; the chip on the cup that was lifted to be seated again, if one was told.
    struct Told {
        lot_journal::Lot lot;
        std::string image;
        std::vector<journal::FileCopy> files;
        std::filesystem::path journal;
        std::vector<std::string> payloads;
        std::optional<ChipInHand> lifted;
    };
    // The lot's image copy put back and the image loaded; a kept lot that the deck cannot take
    // stays kept off it.
    void put_back(vbool with_sites);
    // The state as a record holds it, with its number still to be given, and the image of it.
    lot_journal::Lot lot_now() const;
    std::string image_now();
    // The cup has let go of its chip on the precisor, which aligns it.
    bool lies_on_precisor() const;
    std::vector<journal::FileCopy> files_now() const;
    std::string record_of(const lot_journal::Lot& lot, const std::string& image) const;
    // The record without its number: two equal states have the same.
    std::string identity_of(lot_journal::Lot lot, const std::string& image) const;
    // Looks at the journals once after a load, before the first write: the one that follows the
    // image on the disk with this job's states is opened to go on; a newer state of another job
    // is kept for that job first. False when no journal goes on: the next write is a save point.
    bool journal_goes_on();
    // Appends a record to the journal in use (flushed); a failure is told and the state saved
    // whole instead. False when no journal holds the state afterwards.
    bool note_state(const std::string& image, const lot_journal::Lot& lot);
    // The save point of this state: the record in the journal in use (or, when that cannot take it,
    // in a journal started anew that names the image on the disk first), the image written whole
    // and durably, the journals started again, the job's files flushed. With no journal the image
    // carries the state at its end, and the journals left behind it go. primary_err: why
    // machstat.jnl failed to take the state just before, told with what became of it.
    bool save_now(const std::string& image, lot_journal::Lot lot, int primary_err = 0);
    // What a start of the journals came to: the journal that holds the records (none when neither
    // could be started), and why each that was tried failed.
    struct Started {
        Slot* in = nullptr;
        int primary_err = 0, secondary_err = 0;
    };
    // Starts machstat.jnl again with these records, else machstat.jn2; machstat.jn2 goes once
    // machstat.jnl holds them.
    Started start_journals(const std::vector<std::string>& payloads);
    // Once the image carries its own state, no journal of this job on the disk is as new: each is
    // removed, so that none stands in for the image should it be damaged later.
    void drop_journals_behind_image();
    // Whether another job's newest state holds a lot of it still under way: chips delivered, and
    // the job not closed.
    bool under_way(const lot_journal::Record* newest);
    // Another job's newest state, which a write of this job is about to replace: its image into
    // that job's lot copy, its counts into its lot file, its job status file as noted.
    void keep_state_of(const std::string& order, const std::string& image, const lot_journal::Record& newest);
    std::filesystem::path image_path() const;
    // The deck holds something else than the lot: it was made anew, or a service chip lies on it.
    bool deck_not_the_lots() const { return deck_anew_ || service_chip_; }
    // Whatever a load finds, the next write looks at the journals again.
    void forget_journals();
    // The state the load finds, restored (restart: the program's first load); what it told.
    std::optional<Told> load_state(vbool with_sites, bool restart, bool& restored);
    // The chips told are gone from the state that held them: this job's is noted again without
    // them (a chip lifted to be seated again counted out of its socket first); another job's is
    // added to its journal so.
    void settle(const Told& told);

    // What the operator and the event log are told.
    void log_event(const std::string& event, const std::string& comment);
    void tell_image_saved();
    void tell_image_not_saved(const RunError& e);
    // machstat.jnl failed (primary_err) and this journal took the state: a new machstat.jnl, or
    // machstat.jn2. Told once until machstat.jnl takes a record again.
    void tell_journal_started(const Slot& slot, int primary_err);
    // Neither journal could take the state (err: machstat.jn2's failure); the image holds it, or not.
    void tell_no_journal(int err, bool image_saved);
    void tell_journal_not_removed(const std::string& name, int err);
    void tell_loaded_from_journal(const RunError& e, const std::string& journal);
    void tell_journal_refused(const std::string& names);
    // Another job's journal could not take its state without the chips told.
    void tell_journal_not_settled(const std::string& name, int err);
    void tell_journal_of_other_job(const std::string& order);
    void tell_journal_not_read(const std::filesystem::path& path, int err);
    void tell_damaged_image(const RunError& e);
    // The lot's image copy is not whole for the deck: set aside, and machstat.img left as it is.
    void tell_damaged_lot_image(const RunError& e);
    // The lot's image copy is of another package than the job's: kept, off the deck.
    void tell_lot_of_another_package(const std::string& package);
    void tell_chip_in_hand(const ChipInHand& hand);
    // A chip on the label station that this lot does not take on: the operator takes it off.
    void tell_chip_on_label_station(int16_t status, bool new_lot);
    void tell_image_of_other_job(const std::string& order);
    std::string title() const;

    MachineDevices& m;
    std::unique_ptr<Journals> journals_;
    // The journals have been looked at since the last load.
    bool looked_ = false;
    // The journal that takes the next record; none when neither can be written.
    Slot* in_use_ = nullptr;
    // The identity of the state the last flushed record holds, and its number.
    std::string noted_;
    uint64_t noted_number_ = 0;
    // The number of the newest state written or read.
    uint64_t number_ = 0;
    // The image on the disk as a journal started anew names it first: its name, the number of its
    // state and whether it carries that state at its end; no name when the disk holds no image
    // whole for the deck.
    std::string disk_name_;
    uint64_t disk_number_ = 0;
    bool disk_end_ = false;
    // A load has run since the machine was made: the first is the restart's.
    bool loaded_ = false;
    // Where the chip on the cup was taken from.
    int16_t hand_area_ = 0, hand_position_ = 0;
    // The job closed into its period totals, until a new lot begins.
    std::string closed_job_;
    // The job that wrote the state the last load found, when it was another job.
    std::string image_of_other_job_;
    // The chip on the cup the last load told, and the number of its state (told once).
    std::optional<ChipInHand> chip_told_;
    std::optional<uint64_t> told_number_;
    // The chip on the label station as the newest state written or loaded holds it.
    int16_t label_station_known_ = 0;
    int16_t label_station_told_ = 0;
    std::optional<uint64_t> station_told_number_;
    // The operator knows that this journal cannot be written (until it can again).
    bool primary_failure_told_ = false, no_journal_told_ = false;
    // The job whose lot, not closed, is the newest state written or loaded (or the lot whose
    // counts the last load took); empty when none is.
    std::string lot_on_disk_;
    // The deck was made anew and no load or lot start has filled it since.
    bool deck_anew_ = false;
    bool service_chip_ = false;
    // The package of a kept lot's copy that the operator was told this deck cannot take.
    std::string other_package_told_;
};

#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Types.h"
#include "jobs/StatRecords.h"
#include "platform/JournalFile.h"

struct MachineJobs;
class CStdJob;

// The statistics object of the job: the job status file, the socket counter file of the
// package, the period totals and the two buffers of the statistics window. Every operation
// opens its file, handles the one record and lets go of the file before it returns.
class CStatistic {
public:
    CStatistic(MachineJobs& m, CStdJob& job) : m(m), job(job) {}
    CStatistic(const CStatistic&) = delete;
    CStatistic& operator=(const CStatistic&) = delete;

    // Socket mask (index 0) and result code per socket (1..4) of the report just read.
    int16_t response(int16_t index) const;
    void set_response(int16_t index, int16_t value);
    void UpdateJobStatistic(int16_t pgmr, int16_t entries);

    const std::string& STATFILE() const { return statfile_; }
    void set_STATFILE(const std::string& path);
    const std::string& socket_file() const { return socket_file_; }

    int32_t FailDevices(int16_t slot) const;
    int32_t PassDevices(int16_t slot) const;
    int32_t SocketPassDevices(int16_t slot) const;

    void InitDeviceStatisticFile(const std::string& path, const std::string& device_code);
    void InitSocketStatisticFile();
    void SetPgmrStatusFile();
    vbool SetStatFileToDone();
    vbool UpdateStatistiks();
    void AccumulateStatFile(const JobStatRecord& record, const std::string& path);
    // Finishes the end-of-job totals that a crash cut short (the ".closing" records in the
    // statistics directory); called at start-up.
    void finish_interrupted_updates();
    vbool SetStatFileToStorno();
    vbool SetStatFileToStopped();
    vbool SetStatFileToRunning();
    void UpdateCounters(int16_t code, int16_t pgmr, int16_t socket, const std::string& sts);
    void ShowStatistics();
    int16_t LoadStatBuffer(vbool sk, const std::string& fname);
    int16_t SaveStatBuffer(const std::string& fname);

    // Counters of the window buffers: the socket buffer when sk is true, else the job buffer.
    int32_t StatPASS(vbool sk, int16_t socket, int16_t pgmr) const {
        return stat_get(ResultClass::Pass, sk, socket, pgmr);
    }
    int32_t StatCONTINUITY(vbool sk, int16_t socket, int16_t pgmr) const {
        return stat_get(ResultClass::Continuity, sk, socket, pgmr);
    }
    int32_t StatIDCHECK(vbool sk, int16_t socket, int16_t pgmr) const {
        return stat_get(ResultClass::IdCheck, sk, socket, pgmr);
    }
    int32_t StatBLANKCHECK(vbool sk, int16_t socket, int16_t pgmr) const {
        return stat_get(ResultClass::BlankCheck, sk, socket, pgmr);
    }
    int32_t StatPROGRAM(vbool sk, int16_t socket, int16_t pgmr) const {
        return stat_get(ResultClass::Program, sk, socket, pgmr);
    }
    int32_t StatVERIFY(vbool sk, int16_t socket, int16_t pgmr) const {
        return stat_get(ResultClass::Verify, sk, socket, pgmr);
    }
    void set_StatPASS(vbool sk, int16_t socket, int16_t pgmr, int32_t v) {
        stat_set(ResultClass::Pass, sk, socket, pgmr, v);
    }
    void set_StatCONTINUITY(vbool sk, int16_t socket, int16_t pgmr, int32_t v) {
        stat_set(ResultClass::Continuity, sk, socket, pgmr, v);
    }
    void set_StatIDCHECK(vbool sk, int16_t socket, int16_t pgmr, int32_t v) {
        stat_set(ResultClass::IdCheck, sk, socket, pgmr, v);
    }
    void set_StatBLANKCHECK(vbool sk, int16_t socket, int16_t pgmr, int32_t v) {
        stat_set(ResultClass::BlankCheck, sk, socket, pgmr, v);
    }
    void set_StatPROGRAM(vbool sk, int16_t socket, int16_t pgmr, int32_t v) {
        stat_set(ResultClass::Program, sk, socket, pgmr, v);
    }
    void set_StatVERIFY(vbool sk, int16_t socket, int16_t pgmr, int32_t v) {
        stat_set(ResultClass::Verify, sk, socket, pgmr, v);
    }
    int32_t StatCOUNT(int16_t socket, int16_t pgmr) const {
        return stat_get(ResultClass::Count, VB_TRUE, socket, pgmr);
    }
    void set_StatCOUNT(int16_t socket, int16_t pgmr, int32_t v) {
        stat_set(ResultClass::Count, VB_TRUE, socket, pgmr, v);
    }
    int32_t StatD_L_CHANGE(int16_t socket, int16_t pgmr) const;
    void set_StatD_L_CHANGE(int16_t socket, int16_t pgmr, int32_t day);

    // Writes the socket counter file and the job status file durably when they changed, or were
    // written without a flush, since the last call (at the image's save points).
    void save_counters();
    // The two files while a run counts into them: their records are kept in memory once read and
    // never read back nor looked at while this program writes them, which it does at most once
    // per delivered chip, after the journal beside the machine image has noted them
    // (files_for_journal), and durably at the image's save points (save_counters) and wherever no
    // journal record holds what changed (flush_changed_files). The job status file is read again
    // where a run starts, stops or the job closes, the counter file when a job or the set-up
    // window sets it anew: there a write from elsewhere is seen.

    // The copies the journal beside the machine image carries: each file under its own name (the
    // job's, never a path) with its record as this program holds it; the counter file is read
    // once for it when no update has read it yet. Only whole records.
    std::vector<journal::FileCopy> files_for_journal();
    // Writes what changed since the last write, without a flush: after the journal noted it.
    void write_changed_files();
    // Writes what changed since the last write, each file flushed before its rename: where no
    // journal record holds it, a power loss could leave it empty with nothing to bring it back.
    void flush_changed_files();
    // Reads the counter file now unless this program holds it already, as a restart does once a
    // journal's copy is back: one that does not read whole is told by name before anything
    // counts into it.
    void read_counter_file();
    // The names of the job's socket counter file and job status file without their directories;
    // empty without one.
    std::string counter_file_name() const;
    std::string job_file_name() const;
    // Brings one of the two files back to the record a journal record holds, durably, while this
    // program has not read it yet (a restart): the counter file unless it holds that record
    // already, the job status file unless it is gone, the job was closed since or the copy is of
    // the job closed. A copy of another name or that is no whole record changes nothing. A copy
    // the file cannot take now is told and kept for the file's next write.
    void restore_file(const journal::FileCopy& copy);

    // The records as last read or written (for the drawing of the job totals and for tests).
    const JobStatRecord& job_record() const { return job_record_; }
    const SocketStatRecord& socket_record() const { return socket_record_; }

private:
    int32_t stat_get(ResultClass c, vbool sk, int16_t socket, int16_t pgmr) const;
    void stat_set(ResultClass c, vbool sk, int16_t socket, int16_t pgmr, int32_t v);
    std::filesystem::path path_of(const std::string& text) const;
    // A record file as this program holds it.
    struct Kept {
        std::filesystem::path path;  // where it was read
        bool known = false;          // the record holds the file as read once, or written since
        bool changed = false;        // the record is newer than the file
        bool unflushed = false;      // written without a flush since the last durable write
        bool told = false;           // a write that failed was told; until one succeeds
    };
    // Reads the file of that text once into the record; true while the record holds it (a
    // missing file in an existing directory opens empty, as its open would create it). A file
    // that is there but cannot be read (a directory, no permission) is told, once.
    template <typename Record>
    bool know(Kept& kept, const std::string& text, Record& record, const char* what);
    bool know_job() { return know(job_kept_, statfile_, job_record_, "job status file"); }
    bool know_socket() { return know(socket_kept_, socket_file_, socket_record_, "socket counter file"); }
    // Tells the operator and the event log that the counts cannot reach the file at p.
    void tell_unreadable(const std::filesystem::path& p, const char* what, const std::string& why);
    // How a kept record is written: when it changed, without a flush (a journal record holds it)
    // or with one; or at a save point, flushed also when it was written without a flush.
    enum class Write { noted, flushed, save_point };
    // Writes a kept record as `how` says: 0, or the errno value of a write that failed (told, once
    // until one succeeds; the record stays newer than the file).
    template <typename Record>
    int write_kept(Kept& kept, const Record& record, Write how);
    // Tells by name that a kept record did not reach its file, and what then holds its counts.
    void tell_not_written(Kept& kept, int err, const char* counts);
    // The file of a kept record is about to be named anew: what changed is written first.
    template <typename Record>
    void let_go(Kept& kept, const Record& record);
    // The job status file as an operation that reads it from the disk found and wrote it.
    void job_file_written(const std::filesystem::path& p, bool known);
    int32_t now_seconds() const;
    vbool close_job(const char* state_word, const char* history_word);
    // Adds the job record taken aside as claimed into its periods; false when it stays.
    bool finish_closing(const std::filesystem::path& claimed);
    // Moves a job record taken aside that can never be added (cut, or of a device code that is
    // no plain name) out of the way under a name that says so, and tells the operator once;
    // false when it could not be moved.
    bool set_aside_damaged(const std::filesystem::path& claimed, const std::string& why);
    // Tells the operator and the event log that the job record taken aside as claimed is kept for
    // a later close or start because of the file named (what_is_wrong says what it is and why);
    // once per job record and file while it lasts.
    void tell_totals_wait(const std::filesystem::path& file, const std::filesystem::path& claimed,
                          const std::string& what_is_wrong);
    // Tells that a period total can never take the job: a sum would leave the 32-bit range.
    void tell_period_full(const std::filesystem::path& period, const std::filesystem::path& claimed);
    // Adds the counters; false, and period unchanged, when a sum leaves the 32-bit range.
    static bool add_into(JobStatRecord& period, const JobStatRecord& record);

    MachineJobs& m;
    CStdJob& job;
    std::string statfile_;
    std::string socket_file_;
    JobStatRecord job_record_{};
    SocketStatRecord socket_record_{};
    Kept job_kept_, socket_kept_;
    JobStatRecord window_job_{};
    SocketStatRecord window_socket_{};
    std::array<int16_t, 5> response_{};
    std::vector<std::filesystem::path> damaged_told_;     // damaged records that could not be moved
    std::vector<std::filesystem::path> unreadable_told_;  // record files told as unreadable
    // Job records taken aside (.closing) with the file that keeps each waiting, as told.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> period_told_;
};

#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Types.h"
#include "jobs/StatRecords.h"
#include "platform/FileCalls.h"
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
    void set_STATFILE(const std::string& path) { statfile_ = path; }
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

    // Writes the socket counter file durably when updates since the last call were written
    // without a flush (at the image's save points).
    void save_counters();
    // The socket counter file as the journal beside the machine image carries it: under its own
    // name (the job's, never a path) with the bytes this program last wrote, or read once when it
    // has written none, while the file on the disk is still that one. Nothing without a whole
    // record.
    std::optional<journal::FileCopy> counters_for_journal();
    // The name of the job's socket counter file without its directory; empty without one.
    std::string counter_file_name() const;
    // Brings the job's socket counter file back to the bytes a journal record holds, durably,
    // unless it holds them already; a copy that is no whole record is not written.
    void restore_counters(const std::string& bytes);

    // The records as last read or written (for the drawing of the job totals and for tests).
    const JobStatRecord& job_record() const { return job_record_; }
    const SocketStatRecord& socket_record() const { return socket_record_; }

    // A record file as this program last wrote it (the job status file also as last read): the
    // bytes and the file's stamp. While the file still carries that stamp nobody else has
    // written it, and the bytes serve instead of a reading.
    struct OwnWrite {
        std::filesystem::path path;
        file_calls::Status stamp;
        std::string bytes;
    };

private:
    int32_t stat_get(ResultClass c, vbool sk, int16_t socket, int16_t pgmr) const;
    void stat_set(ResultClass c, vbool sk, int16_t socket, int16_t pgmr, int32_t v);
    std::filesystem::path path_of(const std::string& text) const;
    struct MappedPath;
    // A file's native path, mapped again only when its text or the drive map changed, or when
    // the file is no longer where it was found.
    static const std::filesystem::path& mapped(const CStatistic& self, MappedPath& c, const std::string& text);
    const std::filesystem::path& statfile_path() { return mapped(*this, statfile_mapped_, statfile_); }
    // Reads the record file of that text at its mapped path, mapped afresh when it is not found
    // there, from memory while it is the file this program last wrote: the path, and the bytes
    // when the file opened. Without a name there is no file (the empty name is the program
    // directory, which is never read).
    // The job status file into the job record, from memory while it is unchanged.
    void take_job_file();
    std::filesystem::path read_mapped(MappedPath& c, const std::string& text, const OwnWrite& own,
                                      std::optional<std::string>& bytes);
    int32_t now_seconds() const;
    vbool close_job(const char* state_word, const char* history_word);
    // Adds the job record taken aside as claimed into its periods; false when it stays.
    bool finish_closing(const std::filesystem::path& claimed);
    // Moves a job record taken aside that can never be added (cut, or of a device code that is
    // no plain name) out of the way under a name that says so, and tells the operator once;
    // false when it could not be moved.
    bool set_aside_damaged(const std::filesystem::path& claimed, const std::string& why);
    // Adds the counters; false, and period unchanged, when a sum leaves the 32-bit range.
    static bool add_into(JobStatRecord& period, const JobStatRecord& record);

    MachineJobs& m;
    CStdJob& job;
    std::string statfile_;
    struct MappedPath {
        std::string text;
        uint64_t generation = 0;
        std::filesystem::path path;
    };
    MappedPath statfile_mapped_, socket_mapped_;
    std::string socket_file_;
    JobStatRecord job_record_{};
    SocketStatRecord socket_record_{};
    // The socket counter file as last written without a flush, until a save point flushes it.
    std::filesystem::path socket_unflushed_;
    JobStatRecord window_job_{};
    SocketStatRecord window_socket_{};
    std::array<int16_t, 5> response_{};
    std::vector<std::filesystem::path> damaged_told_;  // damaged records that could not be moved

    OwnWrite job_written_, socket_written_;
};

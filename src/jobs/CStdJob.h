#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Types.h"
#include "jobs/CStatistic.h"

struct MachineJobs;

// The job: the one order the machine works on. It finds the job's files in the programmers'
// job directory, hands the job to every programmer's directory, keeps the active-job file, the
// lot file and the lot's copy of the machine status image, and owns the statistics object.
// Paths are texts as the settings give them; they are mapped to native paths when used.
class CStdJob {
public:
    explicit CStdJob(MachineJobs& m);
    CStdJob(const CStdJob&) = delete;
    CStdJob& operator=(const CStdJob&) = delete;

    CStatistic Statistic;

    // --- properties ---
    int16_t response(int16_t index) const { return Statistic.response(index); }
    void set_response(int16_t index, int16_t value) { Statistic.set_response(index, value); }
    void UpdateJobStatistic(int16_t pgmr, int16_t sockets) { Statistic.UpdateJobStatistic(pgmr, sockets); }

    vbool AutoLoadJob() const { return AutoLoadJob_; }
    void set_AutoLoadJob(vbool v) { AutoLoadJob_ = v; }
    vbool LoadLabelOnly() const { return LoadLabelOnly_; }
    void set_LoadLabelOnly(vbool v) { LoadLabelOnly_ = v; }
    vbool VerifyOnly() const { return VerifyOnly_; }
    void set_VerifyOnly(vbool v) { VerifyOnly_ = v; }
    const std::string& OrderNumber() const { return OrderNumber_; }
    const std::string& ActJobName() const { return OrderNumber_; }
    const std::string& PGMRBATCH() const { return PGMRBATCH_; }
    const std::string& PGMRSERNO() const { return PGMRSERNO_; }
    const std::string& BATCHDEST() const { return BATCHDEST_; }
    const std::string& ACTJOBTXT() const { return ACTJOBTXT_; }
    const std::string& PGMRSTATUSPATH() const { return PGMRSTATUSPATH_; }
    const std::string& REPORT_PATH() const { return REPORT_PATH_; }
    const std::string& AutoAnr() const { return AutoAnr_; }
    void set_AutoAnr(const std::string& v) { AutoAnr_ = v; }
    int16_t UseSerialNumber() const { return UseSerialNumber_; }
    void set_UseSerialNumber(int16_t v) { UseSerialNumber_ = v; }
    const std::string& Package() const { return Package_; }
    void set_Package(const std::string& v) { Package_ = v; }
    const std::string& Pexo_DevCode() const { return Pexo_DevCode_; }
    const std::string& PGMRStartCMD() const { return PGMRStartCMD_; }
    void set_PGMRStartCMD(const std::string& v) { PGMRStartCMD_ = v; }
    const std::string& VisionPRJ() const { return VisionPRJ_; }
    void set_VisionPRJ(const std::string& v) { VisionPRJ_ = v; }
    vbool NewJob() const { return NewJob_; }
    void set_NewJob(vbool v) { NewJob_ = v; }
    const std::string& DevName() const { return DevName_; }
    const std::string& CKSM() const { return CKSM_; }
    int32_t TotalChipsToDo() const { return TotalChipsToDo_; }
    void set_TotalChipsToDo(int32_t v) { TotalChipsToDo_ = v; }
    int16_t UseMarkerSystem() const { return UseMarkerSystem_; }
    int16_t Storno() const { return Storno_; }
    void set_Storno(int16_t v) { Storno_ = v; }
    const std::string& ActJobINI() const { return ActJobINI_; }
    const std::string& ActJobLOT() const { return ActJobLOT_; }
    const std::string& lot_image_path() const { return ActJobIMG_; }
    vbool StornoJob() const { return StornoJob_; }
    vbool UseTapeout() const { return UseTapeout_; }
    void set_UseTapeout(vbool v) { UseTapeout_ = v; }
    const std::string& Description() const { return Description_; }
    const std::string& status() const { return status_; }
    int16_t SerPgmr() const { return SerPgmr_; }
    const std::string& revision() const { return revision_; }
    const std::string& TmpPackage() const { return TmpPackage_; }
    void set_TmpPackage(const std::string& v) { TmpPackage_ = v; }
    int32_t TmpToDo() const { return TmpToDo_; }
    void set_TmpToDo(int32_t v) { TmpToDo_ = v; }
    int32_t LastDone() const { return LastDone_; }
    void set_LastDone(int32_t v) { LastDone_ = v; }
    int32_t LastFail() const { return LastFail_; }
    void set_LastFail(int32_t v) { LastFail_ = v; }

    // --- operations ---
    void AddStatus(const std::string& text);
    void SaveStatus(const std::string& text);
    std::string ReadActJobFile();
    vbool SaveImage();
    // Puts the lot's image copy in place of machstat.img and removes it. With is_whole, only a
    // copy whose bytes it takes replaces machstat.img; one it refuses stays where it is.
    vbool RestoreImage(const std::function<bool(const std::string& bytes)>& is_whole = {});
    void KillImage();
    // Whether the lot's image copy is there to be restored.
    bool has_lot_image() const;
    vbool checkCKSM(int16_t pgmr_index);
    void LoadJob(const std::string& job_path);
    vbool LoadLotInfo();
    void SaveLotInfo();
    vbool LoadSettings();
    void ApplySettings();
    void SaveSettings();

    // The file of that name in programmer n's directory (n from 1), by the directory layout of
    // NetIsNetware; empty when there is no such directory.
    std::string programmer_file(int n, const std::string& name) const;
    // The job file the automatic reload loads: the stored order number in the job directory.
    std::string auto_job_path() const;

    // --- statistics ---
    const std::string& STATFILE() const { return Statistic.STATFILE(); }
    void InitSocketStatisticFile() { Statistic.InitSocketStatisticFile(); }
    void UpdateCounters(int16_t code, int16_t pgmr, int16_t socket, const std::string& sts) {
        Statistic.UpdateCounters(code, pgmr, socket, sts);
    }
    vbool SetStatFileToStorno() { return Statistic.SetStatFileToStorno(); }
    vbool SetStatFileToDone() { return Statistic.SetStatFileToDone(); }
    vbool SetStatFileToStopped() { return Statistic.SetStatFileToStopped(); }
    vbool SetStatFileToRunning() { return Statistic.SetStatFileToRunning(); }
    vbool UpdateStatistiks() { return Statistic.UpdateStatistiks(); }
    int32_t PassDevices(int16_t pgmr) const { return Statistic.PassDevices(pgmr); }
    int32_t FailDevices(int16_t pgmr) const { return Statistic.FailDevices(pgmr); }
    int32_t SocketPassDevices(int16_t pgmr) const { return Statistic.SocketPassDevices(pgmr); }
    void ShowStatistics() { Statistic.ShowStatistics(); }

    // Lot settings in the order R032, R056, R065, R069, R101, R220..R223, R232, R233; -255 = not set.
    static constexpr std::array<int, 11> kLotRecords{32, 56, 65, 69, 101, 220, 221, 222, 223, 232, 233};
    const std::array<int32_t, 11>& lot_values() const { return lot_values_; }

    // Writes the keys of one section of a profile file (the lot file, the job's ini file) in one
    // replace; one that is not written is told by name, with what is wrong with it and what it
    // should have held. True when it was written.
    bool write_profile_or_tell(const char* what, const std::string& file_text, const std::string& section,
                               const std::vector<std::pair<std::string, std::string>>& keys);

private:
    std::string ini(const std::string& key, const std::string& def, int16_t size) const;
    std::string program_dir_text() const;
    // Each name with the text number of what it names ("the order number", ...).
    bool refuse_names(const std::vector<std::pair<int16_t, std::string>>& names);
    // A file named by the active-job file, and the directory it must lie in; what it is and the
    // directory's name are text numbers ("the job file", "the job directory").
    struct PlacedFile {
        int16_t what;
        std::string path, dir;
        int16_t dir_name;
    };
    // True, with the operator told, when a file does not lie in its directory.
    bool refuse_outside(const std::vector<PlacedFile>& files);
    // A job file as it must lie: in the job directory, where the active-job file may name it.
    PlacedFile in_job_directory(const std::string& path) const { return {3138, path, PGMRBATCH_, 3140}; }
    int32_t lot_last_done() const;
    // A lot file that is there and is not read (too large for the profile reader, no regular
    // file) is told; its keys then give their defaults.
    void tell_lot_file_not_read() const;
    // The [Job] section of a job's ini file, and why it was not read: empty when it was read, and
    // when there is no file (every value then takes its default unsaid).
    struct JobIni {
        std::vector<std::pair<std::string, std::string>> section;
        std::string fault;
    };
    JobIni read_job_ini(const std::string& ini_path) const;
    // Tells the operator and the event log that the job's ini file was not read, and which of
    // the job's values therefore take their defaults (values: the text number of their list).
    void tell_job_ini_not_read(const std::string& order, const std::string& ini_path, const std::string& fault,
                               int16_t values);
    // Tells the operator and the event log what the load could not hand over.
    void report_failed_load(const std::string& order, const std::vector<std::string>& failures);
    void write_settings_for_reload(const std::string& auto_anr, const char* auto_ld_job);

    // The steps of LoadJob, in their order.
    struct JobLoad;
    std::optional<JobLoad> checked_job(const std::string& job_path);
    void take_names(const JobLoad& job);
    void prepare_label(JobLoad& job);
    void print_label_only(const JobLoad& job);
    void hand_to_programmers(JobLoad& job);
    void take_job_values(const JobLoad& job);
    void write_revision_line(JobLoad& job);
    void write_active_job_file(const JobLoad& job);

    MachineJobs& m;

    std::string VisionPRJ_;
    vbool StornoJob_ = VB_FALSE;
    vbool NewJob_ = VB_FALSE;
    vbool AutoLoadJob_ = VB_FALSE;
    std::string AutoAnr_;
    vbool LoadLabelOnly_ = VB_FALSE;
    // A job restored at a start has said nothing of marking until it is loaded or its lot's
    // settings are applied: the package's own setting holds meanwhile.
    int16_t UseMarkerSystem_ = -1;
    std::string Description_;
    std::string status_;

    std::string ACTJOBTXT_, PGMRSTATUSPATH_, REPORT_PATH_, BATCHDEST_, PGMRBATCH_, PGMRSERNO_;
    std::string revision_;
    std::string PGMRStartCMD_;

    int16_t UseSerialNumber_ = 0;
    int16_t SerPgmr_ = 0;
    int16_t Storno_ = 0;
    int32_t TotalChipsToDo_ = 0;

    std::string Pexo_DevCode_, CKSM_, DevName_, OrderNumber_, Package_;
    vbool VerifyOnly_ = VB_FALSE;

    std::string ActJobINI_, ActJobLOT_, ActJobIMG_;
    std::string TmpPackage_;
    int32_t TmpToDo_ = 0, LastDone_ = 0, LastFail_ = 0;
    std::string useTapeout_;
    vbool UseTapeout_ = VB_FALSE;
    std::array<int32_t, 11> lot_values_{-255, -255, -255, -255, -255, -255, -255, -255, -255, -255, -255};
};

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "motion_io/MorvelMotionIo.h"

struct MachineDevices;

namespace mod {

// The Morvel routines that read the job and the devices: the configuration check against the
// job and the machine status image, beside the axis report and the package file of the motion
// and I/O part (motion_io/MorvelMotionIo.h).
class MorvelDevices : public MorvelMotionIo {
public:
    explicit MorvelDevices(MachineDevices& m);

    void check_configuration();

    // Writes the machine status image machstat.img: the job's package, the lot counters and
    // the status of every place but the label station.
    void save_machine_image();
    // Reads machstat.img back into the lot counters and the work areas, when it belongs to the
    // job's package; with_sites false skips the programmer sites' blocks.
    void load_machine_image(vbool with_sites);
    // Notes the state of the machine as the image would hold it, with the job's counter file, in
    // the journal beside the image (one flush), so that a restart after a crash or a power loss
    // finds every chip delivered since the last save.
    void journal_machine_state();
    // Brings machstat.img and the durable state up to date (the minute's autosave): a state
    // that the last journal record does not hold is noted there first (one flush), then the
    // image is replaced without a flush, so that a restart never depends on what the disk kept
    // of it and knows the chips seated since the last delivery. False, and nothing done, while
    // the gantry carries a chip: the state is noted once it has put it down.
    bool refresh_machine_image();

protected:
    MachineDevices& m;

private:
    // Opens the journal at the first write since the start: it goes on when it follows the
    // image on the disk, else it starts again after that image. 0 or an errno value.
    int open_image_journal();
    // Notes the state in the journal, flushed, and writes the job's files. When the journal
    // cannot be written the operator is told once and the image is saved durably instead, and
    // the run stops when that fails too. True when the journal holds the state.
    bool note_state(const std::string& bytes);
    // The durable save of the image; false when the image was not saved.
    bool write_image_durably();
    // The event log's line, and the operator's message on a failure, of a save of the image.
    void tell_image_saved();
    void tell_image_not_saved(const RunError& e);
    // A journal record that names another file than the job's own: told as damaged input is.
    void tell_journal_refused(const std::string& names);
    // A journal whose states since the image another job of the package wrote: kept, and told
    // whose it is.
    void tell_journal_of_other_job(const std::string& order);
    // A journal larger than any this program writes, which is not read.
    void tell_journal_too_large();
    // Replaces machstat.img without a flush and tells it, as an autosave does.
    void replace_image(const std::string& bytes);
    // The image that the last flushed journal record holds, by its checksum and length.
    std::string noted_;
    // The operator knows that the journal cannot be written (until it can again).
    bool journal_failure_told_ = false;
};

}  // namespace mod

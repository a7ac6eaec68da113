/*
 * Sorts result codes into the classes the statistics are counted by, and builds the starting job
 * record.
 */
#include "jobs/StatRecords.h"

#include "jobs/JobHelpers.h"

ResultClass result_class(int code) {
    switch (code) {
        case 0: return ResultClass::Count;
        case 1: return ResultClass::Pass;
        case 16:
        case 17:
        case 18:
        case 19:
        case 36: return ResultClass::Continuity;
        case 20:
        case 21: return ResultClass::IdCheck;
        case 22:
        case 23:
        case 24:
        case 25: return ResultClass::BlankCheck;
        case 26:
        case 30:
        case 31: return ResultClass::Program;
        case 27:
        case 28:
        case 29:
        case 32:
        case 33:
        case 34:
        case 35: return ResultClass::Verify;
        // None lies above IdCheck, the highest class both record types accept, so adding an
        // unlisted code such as 2 changes no counter.
        default: return ResultClass::None;
    }
}

JobStatRecord JobStatRecord::fresh(const std::string& device_code) {
    JobStatRecord r;
    // Seven letters and the zero byte fill the 8-byte field exactly.
    r.set_state("Stopped");
    r.set_device_code(jobs::trim(device_code));
    return r;
}

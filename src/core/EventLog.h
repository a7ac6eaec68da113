#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/Types.h"

struct MachineCore;
struct DateTime;

namespace mod {

struct EventLogFile;
class FaultTelling;

// The event log: one database per weekday in the log directory, emptied on its weekday of a
// later week, repaired from the template log.BAK.
class EventLog {
public:
    explicit EventLog(MachineCore& m);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void log_event(DateTime date_time, int32_t message_id, std::string event, const std::string& comment);
    // A failure that the program gets past on its own (a step skipped, a bad value replaced):
    // written to the event log with the comment "Error" and told on the diagnostics, so that a
    // machine in production keeps it too.
    void log_error(const std::string& text);
    vbool check_log_backup();
    vbool restore_log_from_backup(const std::string& day_file);

private:
    MachineCore& m;
    // The day file kept open while it is today's and nobody else replaces it.
    std::shared_ptr<EventLogFile> file_;
    // The faults told since the last event that was logged (each its message and the file it
    // concerns): a log that stays broken is told once, not at every event.
    std::optional<std::set<std::string>> fault_told_;
    // What is wrong with the template log.BAK (its message), nothing when it can repair a day file.
    std::optional<std::string> log_template_fault();
    // Today's day file, the one kept open or else opened, repaired from the template at most once
    // and checked as a log; nothing when it cannot serve, and why told.
    std::shared_ptr<EventLogFile> open_day_file(const std::string& day_file, FaultTelling& telling);
    // The event written into the file as one change; true when the file holds it.
    bool write_event(const std::shared_ptr<EventLogFile>& log, const DateTime& today, DateTime date_time,
                     int32_t message_id, std::string event, const std::string& comment, FaultTelling& telling);
};

}  // namespace mod

// Event-log day files: a file of any bytes is shown by the viewer and takes an event without
// harm; afterwards the day file is still there, and when nobody was told of a fault it holds
// the event (cut to its field, as the log cuts it).
#include <memory>

#include "FuzzMachine.h"
#include "core/LogFileView.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool with_template = [] {
        // The template the log is repaired from, as the program ships it.
        const fs::path log = fuzz::scratch_dir() / "log";
        fs::create_directories(log);
        fs::copy_file(fs::path(ORVEL_SOURCE_DIR) / "demo" / "log" / "log.BAK", log / "log.BAK",
                      fs::copy_options::overwrite_existing);
        return true;
    }();
    (void)with_template;
    // A machine of its own each time: the log keeps its day file open between events.
    auto rig = std::make_unique<fuzz::MachineRig>();
    LogFileView view(rig->m);
    // 13 December 2026 is a Sunday: the day file log1.MDB.
    const fs::path day = view.log_directory() / "log1.MDB";
    for (const char* side : {"-journal", "-wal", "-shm"}) fs::remove(day.string() + side);
    fuzz::put(day, fuzz::text(data, size));
    view.read(day);
    rig->op.shown.clear();

    const std::string event = "fuzz event";
    rig->m.event_log.log_event(rig->clock.now(), 7, event, "comment");
    FUZZ_CHECK(fs::exists(day));
    const auto rows = view.read(day);
    if (rig->op.shown.empty()) {
        FUZZ_CHECK(rows.has_value());
        bool found = false;
        for (const LogFileView::Row& r : *rows) found = found || event.ends_with(r[2]);
        FUZZ_CHECK(found);
    }
    return 0;
}

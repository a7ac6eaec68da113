// The event log's template log.BAK of any bytes: a template that is no log is told and never
// copied over a day file, and a log that stays broken is told once; a template that is a log
// repairs the missing day file, which then holds the event. The template itself never changes.
#include "FuzzMachine.h"
#include "core/LogFileView.h"
#include "core/EventLog.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A machine of its own each time: the log keeps its day file open between events.
    auto rig = std::make_unique<fuzz::MachineRig>();
    Machine& m = rig->m;
    const fs::path log = fuzz::scratch_dir() / "log";
    fs::remove_all(log);
    fs::create_directories(log);
    const std::string bytes(fuzz::text(data, size));
    fuzz::put(log / "log.BAK", bytes);
    // 13 December 2026 is a Sunday: the day file log1.MDB, missing.
    const fs::path day = log / "log1.MDB";

    m.event_log.log_event(rig->clock.now(), 7, "first event", "OK");
    bool template_told = false;
    for (const Prompt& p : rig->op.shown)
        template_told = template_told ||
                        (p.caption == m.MWzAdds.res_text(913) &&
                         (p.text.starts_with(m.MWzAdds.res_text(920)) || p.text.starts_with(m.MWzAdds.res_text(924))));
    FUZZ_CHECK(fuzz::read_bytes(log / "log.BAK") == bytes);
    FUZZ_CHECK(!fs::exists(log / "test.bak"));
    if (template_told) {
        FUZZ_CHECK(!fs::exists(day));
        // Broken as before: not told again.
        const size_t told = rig->op.shown.size();
        m.event_log.log_event(rig->clock.now(), 8, "second event", "OK");
        FUZZ_CHECK(rig->op.shown.size() == told);
        FUZZ_CHECK(!fs::exists(day));
        return 0;
    }
    // Taken for a log: the day file is made from it and takes the event, or says why not.
    FUZZ_CHECK(fs::exists(day));
    bool failed = false;
    for (const Prompt& p : rig->op.shown) failed = failed || p.caption == m.MWzAdds.res_text(900);
    if (!failed) {
        LogFileView view(m);
        const auto rows = view.read(day);
        FUZZ_CHECK(rows.has_value());
        bool found = false;
        // The event as its field holds it: cut from the left to the field's size.
        for (const LogFileView::Row& r : *rows)
            found = found || (!r[2].empty() && std::string("first event").ends_with(r[2]));
        FUZZ_CHECK(found);
    }
    return 0;
}

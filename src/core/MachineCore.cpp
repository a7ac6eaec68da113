/*
 * Sets up the machine's lowest floor and reports faults: each goes to the diagnostics, but quick
 * repeats are held back from the event log.
 */
#include "core/MachineCore.h"

#include <iostream>

#include "platform/Clock.h"

MachineCore::MachineCore(MachineEnv env)
    : clock(env.clock), pump(env.pump), op(env.op), program_dir(std::move(env.program_dir)) {
    // serial_lines is declared before setup, so it outlives this pointer.
    setup.MSComm1.backend = &serial_lines;
}

MachineCore::~MachineCore() = default;

int32_t MachineCore::get_tick() const { return clock.tick(); }

void MachineCore::diag_to_stderr(const std::string& line) { std::cerr << line << '\n'; }

void MachineCore::note_not_built(const char* routine) {
    if (not_built_.insert(routine).second) diag(std::string("not built yet: ") + routine);
}

void MachineCore::report_fault(const std::string& text) {
    diag(text);
    const int32_t now = get_tick();
    const auto recent = [&](int32_t logged) {
        const int32_t since = Clock::elapsed(logged, now);
        return since >= 0 && since < kFaultRepeatMs;
    };
    // A held-back repeat keeps the old tick: logged at 0, a constant fault is written again from
    // 60000 on.
    if (const auto it = faults_logged_.find(text); it != faults_logged_.end() && recent(it->second)) return;
    std::erase_if(faults_logged_, [&](const auto& entry) { return !recent(entry.second); });
    faults_logged_[text] = now;
    event_log.log_event(clock.now(), core.run_number, text, "Error");
}

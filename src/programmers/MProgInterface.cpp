#include "programmers/MProgInterface.h"

#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "core/Machine.h"
#include "jobs/CStdJob.h"
#include "programmers/CProgrammer.h"

namespace mod {

int16_t MProgInterface::insert_chip(int16_t programmer, int16_t socket) {
    if (m.CProgrammer) m.CProgrammer->InsertChip(programmer, socket);
    m.CStdJob->UpdateCounters(0, programmer, socket, "Running");
    return 1;
}

vbool MProgInterface::remove_chip(int16_t programmer, int16_t socket) {
    int16_t code = 0;
    if (m.CProgrammer) {
        code = m.programmers.response(programmer, socket).value_or(0);
        m.CProgrammer->RemoveChip(programmer, socket);
    }
    m.CStdJob->UpdateCounters(code, programmer, socket, "Running");
    return VB_TRUE;
}

int16_t MProgInterface::set_status(int16_t programmer, int16_t socket, int16_t status) {
    if (m.CProgrammer) m.CProgrammer->Setstatus(programmer, socket, status);
    return 0;
}

int16_t MProgInterface::show_next_socket(Canvas& picture, int16_t socket) {
    ProgrammerState& t = m.programmers;
    const int16_t last = static_cast<int16_t>(m.settings.last_area - 16);
    if (t.display_programmer < 1 || t.display_programmer > last) t.display_programmer = 1;
    const int16_t programmer = t.display_programmer;
    auto move_on = [&] { t.display_programmer = programmer < last ? static_cast<int16_t>(programmer + 1) : int16_t{1}; };

    ProgrammerSite* site = site_of_area(m, programmer + 16);
    // Without a site there is nothing to show; the display goes on to the next programmer.
    if (!site) {
        move_on();
        return -1;
    }
    if (socket > site->TotalDevice()) return -1;

    int16_t result = 0;
    const auto status = m.CProgrammer ? t.status(programmer, socket) : std::nullopt;
    if (status) {
        switch (*status) {
            case EMPTY: case PASS: case FAIL: case 4: case NOT_TESTED: case PROGRAMMING:
            case FAIL_CONTINUITY: case JOB_LOADED_PROM: case JOB_LOADED_PAL:
                site->ShowDevice(picture, socket, *status);
                result = *status;
                break;
            case FAIL_16: {
                // The programmer's answer to QUIT: it is out of use.
                const int sockets = site->TotalDevice() >= 4 ? 4 : 1;
                for (int16_t k = 1; k <= sockets; ++k) {
                    site->ShowDevice(picture, k, DISABLED_9);
                    m.CProgrammer->Setstatus(programmer, k, DISABLED_9);
                }
                break;
            }
            default: break;
        }
    }
    if (socket == site->TotalDevice()) {
        move_on();
        result = -1;
    }
    return result;
}

void MProgInterface::sync_status_from_areas() {
    if (!m.CProgrammer) return;
    for (int16_t p = 1; p <= m.programmers.programmer_count(); ++p) {
        ProgrammerSite* site = site_of_area(m, p + 16);
        if (!site) continue;
        for (int16_t k = 1; k <= 4; ++k) m.CProgrammer->Setstatus(p, k, site->Getstatus(k));
    }
}

void MProgInterface::set_simulation_time(int16_t programmer, int32_t seconds) {
    if (m.CProgrammer) m.CProgrammer->SetProgrammerSimulationMode(programmer, seconds);
}

void MProgInterface::set_handshake_interval(int32_t ms) { m.FProgrammer.set_interval(ms); }

}  // namespace mod

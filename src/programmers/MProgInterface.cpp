/*
 * Links the machine's chip handling, run picture and start-up to the programmer object, the job
 * counters and the sites. init_programmers builds the object, quits the programmers, sends the
 * job's command line, waits for the loaded answers and compares checksums; one flag per programmer
 * runs through these steps and decides at the end which sites are disabled. The two waits share
 * programmer_wait_count and poll through M_Pexo themselves, so the poll timer is switched off
 * before them. The object exists from init_programmers to close_programmers, and the calls that
 * use it test for it first.
 */
#include "programmers/MProgInterface.h"

#include <array>
#include <exception>
#include <memory>

#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "programmers/MachineProgrammers.h"
#include "core/MachineOptions.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"
#include "programmers/CProgrammer.h"

namespace mod {

int16_t MProgInterface::insert_chip(int16_t programmer, int16_t socket) {
    // Without a programmer object the chip still goes to the job counters, with code 0 because no
    // result exists yet.
    if (m.CProgrammer) m.CProgrammer->InsertChip(programmer, socket);
    m.CStdJob->UpdateCounters(0, programmer, socket, "Running");
    return 1;
}

vbool MProgInterface::remove_chip(int16_t programmer, int16_t socket) {
    int16_t code = 0;
    if (m.CProgrammer) {
        // Read before RemoveChip, so that the counters get the code of the chip that leaves; a
        // socket without a response counts as 0.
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
    const int16_t last = areas::programmers_fitted(m.settings.last_area);
    // The turn is kept between calls, so it is brought back to 1 when it lies outside the
    // programmers now fitted.
    if (t.display_programmer < 1 || t.display_programmer > last) t.display_programmer = 1;
    const int16_t programmer = t.display_programmer;
    auto move_on = [&] {
        // Passes the turn round: with 6 programmers fitted, 5 is followed by 6 and 6 by 1.
        t.display_programmer = programmer < last ? static_cast<int16_t>(programmer + 1) : int16_t{1};
    };

    ProgrammerSite* site = site_of_area(m, areas::site_area(programmer));
    // Without a site there is nothing to show; the display goes on to the next programmer.
    if (!site) {
        move_on();
        return -1;
    }
    // The turn stays where it is here; it moves on when the site's last socket is shown, or when
    // the programmer has no site.
    if (socket > site->TotalDevice()) return -1;

    int16_t result = 0;
    // Empty without a programmer object, so the branches below may use the object without a test
    // of their own.
    const auto status = m.CProgrammer ? t.status(programmer, socket) : std::nullopt;
    if (status) {
        if (statuses::shown_at_site(*status) || *status == JOB_LOADED_PROM || *status == JOB_LOADED_PAL) {
            // A chip lifted to be seated again leaves its contact fail with the programmer; the
            // socket stays as the lift drew it, or the site would count that fail once more.
            if (!m.chip_on_cup_from(areas::site_area(programmer), socket)) site->ShowDevice(picture, socket, *status);
            // The status is returned even when the lifted chip kept it from being drawn.
            result = *status;
        } else if (*status == FAIL_16) {
            // The programmer's answer to QUIT: it is out of use.
            const int sockets = site->TotalDevice() >= 4 ? 4 : 1;
            // The answer stands for the whole programmer, not just the socket asked for. Once the
            // sockets carry DISABLED_9 they no longer match FAIL_16, so this runs once per answer.
            for (int16_t k = 1; k <= sockets; ++k) {
                site->ShowDevice(picture, k, DISABLED_9);
                m.CProgrammer->Setstatus(programmer, k, DISABLED_9);
            }
        }
    }
    // The last socket ends the programmer's turn, and -1 replaces the status just shown. On a site
    // with one socket, a call for socket 1 therefore gives -1.
    if (socket == site->TotalDevice()) {
        move_on();
        result = -1;
    }
    return result;
}

void MProgInterface::sync_status_from_areas() {
    if (!m.CProgrammer) return;
    for (int16_t p = 1; p <= m.programmers.programmer_count(); ++p) {
        ProgrammerSite* site = site_of_area(m, areas::site_area(p));
        if (!site) continue;
        for (int16_t k = 1; k <= 4; ++k) m.CProgrammer->Setstatus(p, k, site->Getstatus(k));
    }
}

void MProgInterface::set_simulation_time(int16_t programmer, int32_t seconds) {
    if (m.CProgrammer) m.CProgrammer->SetProgrammerSimulationMode(programmer, seconds);
}

void MProgInterface::set_handshake_interval(int32_t ms) { m.FProgrammer.set_interval(ms); }

// --- start-up and shut-down -----------------------------------------------------------------

namespace {

// Pause between two looks at the programmers. The job-loaded wait makes at most 61 passes (0 to
// 60), which is 122 s of pauses.
constexpr int32_t kProgrammerWaitMs = 2000;

// Runs the steps of the start-up. The first step that fails tells the operator that the
// programmers need a restart of the machine and is tried once more; any later failure only
// skips its step, so the start-up always ends.
class StartupSteps {
public:
    explicit StartupSteps(MachineProgrammers& m) : m(m) {}

    // A step can run twice, so its body has to bear repetition. warned_ belongs to the whole
    // start-up: once one step has used up the warning and the second try, a later failing step is
    // reported and left.
    template <class F>
    void operator()(const char* step, F&& f) {
        if (attempt(step, f)) return;
        if (warned_) return;
        warned_ = true;
        m.MWzAdds.message_box(m.MWzAdds.res_text(938), MB_STYLE_OK, m.MWzAdds.res_text(1));
        attempt(step, f);
    }

private:
    template <class F>
    bool attempt(const char* step, F& f) {
        // Catches what derives from std::exception and puts the step's name into the fault report,
        // so that the steps after it still run.
        try {
            f();
            return true;
        } catch (const std::exception& e) {
            m.report_fault(std::string("MProgInterface.init_programmers: ") + step + ": " + e.what());
            return false;
        }
    }

    MachineProgrammers& m;
    bool warned_ = false;
};

// "2,5," for programmers 2 and 5 whose flag is false.
std::string failed_list(const ProgrammerFlags& flags, int16_t programmers) {
    std::string list;
    for (int16_t p = 1; p <= programmers; ++p)
        if (!flags[static_cast<size_t>(p - 1)]) list += std::to_string(p) + ",";
    return list;
}

}  // namespace

int16_t MProgInterface::init_programmers(const std::string& command_line) {
    StartupSteps step(m);
    const bool aborted = m.settings.system_aborted != 0;
    const bool hardware_simulation = m.core.hardware_simulation != 0;
    const bool programmer_simulation = m.core.programmer_simulation != 0;
    const bool pexo = m.MWzAdds.is_pexo() != 0;

    // No timer poll may run into the waits: they poll themselves.
    step("poll timer off", [&] { m.FProgrammer.set_enabled(false); });

    // The old object is released before the new one is built, and a second try of this step begins
    // from nothing again.
    step("programmer object", [&] {
        m.CProgrammer.reset();
        m.CProgrammer = std::make_unique<::CProgrammer>(m);
        ::CProgrammer& c = *m.CProgrammer;
        c.SetMaxSockets(areas::programmers_fitted(m.settings.last_area));
        c.SetNetWorkDirectory(m.settings.NetWorkDirectory);
        c.SetProgrammerManufactury(m.settings.ProgrammerManufactury);
        c.SetGetstatusTimerInteval(m.settings.HandshakeTimer);
        if (pexo) c.SetSTX_File(m.CStdJob->STATFILE());
        c.SetProzent(programmer_simulation ? 97 : 100);
    });
    // When both tries failed to build the object there is nothing to start, and the reference
    // below would have no target.
    if (!m.CProgrammer) return 0;
    ::CProgrammer& c = *m.CProgrammer;
    const int16_t programmers = m.programmers.programmer_count();
    const int16_t serial_area = serial_site_area(m.PackageTable, m.settings);

    for (int16_t p = 1; p <= programmers; ++p) {
        step("socket statuses", [&] {
            // After an abort the programmers kept their job, so the socket statuses are not reset
            // to EMPTY.
            if (!aborted)
                for (int16_t k = 1; k <= 4; ++k) c.Setstatus(p, k, EMPTY);
            int32_t seconds = 0;
            if (programmer_simulation)
                seconds = areas::site_area(p) == serial_area ? 3 : m.core.simulated_programming_time;
            c.SetProgrammerSimulationMode(p, seconds);
        });
    }

    ProgrammerFlags loaded{};
    // Comes before the command line is sent, because the wait in quit_programmers looks for the
    // answers to QUIT.
    step("quit", [&] { quit_programmers(); });

    if (!hardware_simulation) {
        const std::string command(trim_spaces(command_line));
        vbool all_loaded = VB_FALSE;
        // Stays true until wait_job_loaded stores the operator's answer in it, so a failed wait
        // step leads to another round.
        vbool retry = VB_TRUE;
        // An end of the program asked for meanwhile stops the start-up waiting and asking.
        while (!all_loaded && retry && !m.core.program_ending()) {
            // In a further round the command goes again to those programmers whose flag is still
            // false; the loaded ones are left alone.
            if (!aborted)
                for (int16_t p = 1; p <= programmers; ++p)
                    if (!loaded[static_cast<size_t>(p - 1)]) step("start command", [&] { c.sendCommand(p, command); });
            if (aborted) {
                // The programmers kept their job: each counts as loaded and is read once.
                retry = VB_FALSE;
                if (pexo) {
                    loaded.fill(VB_TRUE);
                    for (int16_t p = 1; p <= programmers; ++p) step("read", [&] { m.M_Pexo.poll_next_programmer(); });
                }
                break;
            }
            all_loaded = VB_FALSE;
            step("job-loaded wait", [&] { all_loaded = wait_job_loaded(loaded, retry); });
        }
        // An end of the program leaves before the timer is switched on and before sockets or sites
        // are changed.
        if (m.core.program_ending()) return 0;
        step("poll timer on", [&] { m.FProgrammer.set_enabled(true); });
        // Needs the flags of the finished wait. It clears those with another checksum, and the
        // site loop below then disables them like programmers that did not load.
        if (pexo) step("checksums", [&] { compare_checksums(loaded); });
    }

    if (!aborted) {
        // The reports still on the share answer the start-up commands. They go before the run
        // begins, so that none is read as the result of a chip.
        for (int16_t p = 1; p <= programmers; ++p) {
            for (int16_t k = 1; k <= 4; ++k) step("socket emptied", [&] { c.RemoveChip(p, k); });
            step("report deleted", [&] {
                m.M_Pexo.delete_report(p);
                if (m.M_Pexo.report_file_exists(p)) m.M_Pexo.delete_report(p);
            });
        }
    }

    for (int16_t p = 1; p <= programmers; ++p) {
        step("site statuses", [&] {
            ProgrammerSite* site = site_of_area(m, areas::site_area(p));
            if (!site) {
                m.report_fault("MProgInterface.init_programmers: no site for programmer " + std::to_string(p));
                return;
            }
            // In hardware simulation no programmer was asked to load, so a false flag says nothing
            // there and disables no site.
            const bool disable = !loaded[static_cast<size_t>(p - 1)] && !hardware_simulation;
            for (int16_t k = 1; k <= 4; ++k) {
                if (disable) {
                    site->Setstatus(k, DISABLED_9);
                    c.Setstatus(p, k, DISABLED_9);
                } else {
                    // The site's status wins, so the job-loaded status left by the start-up gives
                    // way to what the site holds.
                    c.Setstatus(p, k, site->Getstatus(k));
                }
            }
            if (disable) site->Program(kDisabledProgram);
        });
    }
    return 0;
}

void MProgInterface::quit_programmers() {
    if (!m.CProgrammer) return;
    ::CProgrammer& c = *m.CProgrammer;
    const bool aborted = m.settings.system_aborted != 0;
    const int16_t programmers = m.programmers.programmer_count();
    if (!aborted) {
        for (int16_t p = 1; p <= programmers; ++p) {
            c.DeletResult(p);
            c.sendCommand(p, "QUIT");
        }
    }
    // A reference to the shared count, which goes on from the value it has on entry. From 0 it
    // allows eleven passes, that is up to 22 s of pauses.
    int16_t& passes = m.core.programmer_wait_count;
    while (passes <= 10) {
        m.M_Pexo.poll_all_programmers();
        int16_t answered = 0;
        if (!aborted)
            for (int16_t p = 1; p <= programmers; ++p) {
                // Socket 1 speaks for the whole programmer. FAIL_16 is what M_Pexo makes of a
                // "PASS 0" entry.
                const int16_t s = c.Getstatus(p, 1);
                if (s == FAIL_16 || s == PASS) ++answered;
            }
        // After an abort no QUIT was sent, so one poll is enough and the loop ends.
        if (answered >= programmers || aborted || m.core.program_ending()) break;
        // In hardware simulation the passes run without a pause but are still counted, so the loop
        // ends there too.
        if (!m.core.hardware_simulation) m.Mquibo.wait_ms(kProgrammerWaitMs);
        ++passes;
    }
}

vbool MProgInterface::wait_job_loaded(ProgrammerFlags& programmer_loaded, vbool& retry) {
    // Leaves the flags and retry as the caller set them.
    if (m.settings.system_aborted || !m.CProgrammer) return VB_FALSE;
    ::CProgrammer& c = *m.CProgrammer;
    const int16_t programmers = m.programmers.programmer_count();
    int16_t& passes = m.core.programmer_wait_count;
    vbool result = VB_FALSE;
    // Each round asked for by the operator gets the full number of passes.
    passes = 0;
    while (passes <= 60) {
        if (m.MWzAdds.is_pexo()) m.M_Pexo.poll_all_programmers();
        int16_t answered = 0;
        for (int16_t p = 1; p <= programmers; ++p) {
            const int16_t s = c.Getstatus(p, 1);
            const bool loaded = s == JOB_LOADED_PROM || s == JOB_LOADED_PAL;
            // Written anew on each pass, so the caller ends up with the state of the last look,
            // not a collection of earlier ones.
            programmer_loaded[static_cast<size_t>(p - 1)] = vb(loaded);
            if (loaded) ++answered;
        }
        // After the first answer the others get 20 more passes.
        if (answered > 0 && passes < 40) passes = 40;
        if (answered >= programmers) {
            result = VB_TRUE;
            break;
        }
        // Leaves without asking the operator, since a message box would hold up the end of the
        // program.
        if (m.core.program_ending()) return VB_FALSE;
        m.Mquibo.wait_ms(kProgrammerWaitMs);
        ++passes;
    }
    if (!result) {
        auto& w = m.MWzAdds;
        const std::string text = w.res_text(107) + "Programmer  " + failed_list(programmer_loaded, programmers) +
                                 "\r\n\n" + w.res_text(133) + "\r\n" + w.res_text(134);
        // Any answer other than No counts as a wish to try again.
        retry = vb(w.message_box(text, MB_STYLE_YES_NO, w.res_text(1)) != MB_NO);
    }
    return result;
}

int16_t MProgInterface::compare_checksums(ProgrammerFlags& programmer_loaded) {
    m.set_start_status(m.MWzAdds.res_text(146));
    if (!m.CProgrammer) return 0;
    const int16_t programmers = m.programmers.programmer_count();
    const int16_t serial_area = serial_site_area(m.PackageTable, m.settings);
    int16_t passed = 0;
    for (int16_t p = 1; p <= programmers; ++p) {
        // A reference into the caller's array: clearing it here is what later disables the site in
        // init_programmers.
        vbool& flag = programmer_loaded[static_cast<size_t>(p - 1)];
        // The serial-number site runs its own job.
        if (flag && areas::site_area(p) != serial_area) flag = m.CStdJob->checkCKSM(static_cast<int16_t>(p - 1));
        // A false flag may come from the comparison or from a job that did not load before; both
        // get QUIT.
        if (flag)
            ++passed;
        else
            m.CProgrammer->sendCommand(p, "QUIT");
    }
    if (passed < programmers) {
        auto& w = m.MWzAdds;
        w.message_box(w.res_text(108) + "Programmer  " + failed_list(programmer_loaded, programmers), MB_STYLE_OK,
                      w.res_text(1));
    }
    return 0;
}

void MProgInterface::resume_programming() {
    if (!m.CProgrammer) return;
    for (int16_t p = 1; p <= m.programmers.programmer_count(); ++p) m.M_Pexo.resume_programming(p);
}

bool MProgInterface::take_results() {
    // A simulated programmer leaves no report.
    if (!m.CProgrammer || m.core.programmer_simulation) return false;
    bool taken = false;
    for (int16_t p = 1; p <= m.programmers.programmer_count(); ++p) {
        // Five places, so that sockets 1 to 4 index it directly. It must be filled before
        // read_report, which changes the statuses it is compared with.
        std::array<bool, 5> programming{};
        bool any = false;
        for (int k = 1; k <= 4; ++k) {
            programming[static_cast<size_t>(k)] = m.programmers.status(p, k) == PROGRAMMING;
            any = any || programming[static_cast<size_t>(k)];
        }
        // Only a report that may hold a result is read: the end changes nothing else.
        if (!any || m.M_Pexo.handshake_state(p) != HANDSHAKE_REPORT_ONLY) continue;
        m.M_Pexo.read_report(p);
        // A result counts as taken when a socket noted above has left PROGRAMMING.
        for (int k = 1; k <= 4; ++k)
            taken = taken || (programming[static_cast<size_t>(k)] && m.programmers.status(p, k) != PROGRAMMING);
    }
    return taken;
}

void MProgInterface::close_programmers() {
    // QUIT has to go out while the object still exists; the answers are not waited for.
    if (m.CProgrammer)
        for (int16_t p = 1; p <= m.programmers.programmer_count(); ++p) m.CProgrammer->sendCommand(p, "QUIT");
    m.CProgrammer.reset();
}

}  // namespace mod

#include <array>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/MachineOptions.h"
#include "run/MachineRun.h"
#include "platform/Pump.h"
#include "programmers/CProgrammer.h"
#include "run/Mrunning.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"

// The planners: one RunCycle state each. A planner asks the finders and choosers for a source
// and a destination, writes the planned move and the availability flag of its kind, and sets
// RunCycle to Move (a move is planned) or NothingPlanned. They keep no state of their own.
namespace mod {

int16_t Planners::plan_move(int16_t from_area, int16_t from_pos, int16_t goto_area, int16_t goto_pos) {
    m.run.from_area = from_area;
    m.run.from_pos = from_pos;
    m.run.goto_area = goto_area;
    m.run.goto_pos = goto_pos;
    return m.run.set_run_cycle(RunCycleState::Move);
}

int16_t Planners::plan_nothing() { return m.run.set_run_cycle(RunCycleState::NothingPlanned); }

namespace {

struct Deck {
    MachineRun& m;
    ChipAccounting& accounting;
    SiteChoice& sites;

    // New chips are taken only while the lot still needs them.
    bool input_open() {
        accounting.count_chips_in_process();
        return m.run.quantity_reached != 1 && !m.run.input_exhausted;
    }
    int16_t serial_area() {
        return m.setup.cached_options.serial_site_valid ? ::serial_site_area(m.PackageTable, m.settings) : int16_t{0};
    }
    int16_t serial_status() {
        const int16_t s = serial_area();
        return s != 0 && m.CProgrammer ? m.CProgrammer->Getstatus(areas::programmer_of(s), 1) : int16_t{-1};
    }
    bool label_station_holds(int16_t status) { return m.label_area && m.label_area->Getstatus(1) == status; }
    int16_t empty_marker_cup() { return m.shuttle_cups_area ? m.shuttle_cups_area->get_a_empty_device(VB_FALSE) : 0; }
    bool tape_output_used() { return m.tape_output_unit && m.tape_output_unit->UnitUsed; }
    // The marker cup whose PASS chip may go on: cup 1 only while the tape output unit takes
    // the chips of cup 2, and none while the shuttle's cycle runs (the gantry's call for a cup
    // would cut the cycle short).
    int16_t marker_cup_to_unload() {
        if (m.run.shuttle_cycle_state != number(ShuttleState::Idle)) return 0;
        const int16_t cup = sites.marker_cup_with_pass();
        if (tape_output_used()) return cup == 1 ? cup : int16_t{0};
        return cup;
    }
};

}  // namespace

// ---- From the input ----------------------------------------------------------------------

int16_t Planners::plan_tray_to_site(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    RunState& run = m.run;
    if (!deck.input_open() || run.chips_to_start <= 0) return plan_nothing();
    // Both searches run, so that each flag tells what its own search found now.
    int16_t site = 0, socket = 0;
    const bool site_found = site_choice_.choose_site_to_load(site, socket) != 0;
    int16_t tray = 0, place = 0;
    const bool chip_found = finders_.find_input_tray_chip(tray, place) > 0;
    if (!site_found) run.site_free_found = VB_FALSE;
    if (!chip_found) run.input_tray_chip_found = VB_FALSE;
    if (!site_found || !chip_found) return plan_nothing();
    run.site_free_found = VB_TRUE;
    run.input_tray_chip_found = VB_TRUE;
    return plan_move(tray, place, site, socket);
}

int16_t Planners::plan_tray_to_labeler(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    if (!deck.input_open() || !deck.label_station_holds(EMPTY)) return plan_nothing();
    int16_t tray = 0, place = 0;
    if (finders_.find_input_tray_chip(tray, place) <= 0) {
        m.run.input_tray_chip_found = VB_FALSE;
        return plan_nothing();
    }
    m.run.input_tray_chip_found = VB_TRUE;
    return plan_move(tray, place, MARKER_2, 1);
}

int16_t Planners::plan_tube_to_labeler(Canvas& picture) {
    Deck deck{m, chip_accounting_, site_choice_};
    if (!deck.input_open() || !deck.label_station_holds(EMPTY)) return plan_nothing();
    int16_t tube = 0, lane = 0;
    if (finders_.find_input_tube_chip(picture, tube, lane) <= 0) {
        m.run.input_tube_chip_found = VB_FALSE;
        return plan_nothing();
    }
    m.run.input_tube_chip_found = VB_TRUE;
    return plan_move(tube, lane, MARKER_2, 1);
}

int16_t Planners::plan_tray_to_marker(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    if (!deck.input_open()) return plan_nothing();
    const int16_t cup = deck.empty_marker_cup();
    if (cup <= 0) return plan_nothing();
    int16_t tray = 0, place = 0;
    if (finders_.find_input_tray_chip(tray, place) <= 0) {
        m.run.input_tray_chip_found = VB_FALSE;
        return plan_nothing();
    }
    m.run.input_tray_chip_found = VB_TRUE;
    return plan_move(tray, place, MARKER_1, cup);
}

// ---- To an output tray or a pass tube ---------------------------------------------------------

// The source is fixed by the caller; the destination search decides and writes its flag.
int16_t Planners::plan_to_output_tray(int16_t from_area, int16_t from_pos) {
    int16_t tray = 0, place = 0;
    if (finders_.find_output_tray_place(tray, place) <= 0) {
        m.run.output_place_found = VB_FALSE;
        return plan_nothing();
    }
    m.run.output_place_found = VB_TRUE;
    return plan_move(from_area, from_pos, tray, place);
}

int16_t Planners::plan_to_pass_tube(Canvas& picture, int16_t from_area, int16_t from_pos) {
    int16_t tube = 0, lane = 0;
    if (finders_.find_pass_tube_place(picture, tube, lane) <= 0) {
        m.run.pass_tube_full = VB_TRUE;
        return plan_nothing();
    }
    m.run.pass_tube_full = VB_FALSE;
    return plan_move(from_area, from_pos, tube, lane);
}

int16_t Planners::plan_marker_to_output_tray(Canvas&) {
    const int16_t cup = Deck{m, chip_accounting_, site_choice_}.marker_cup_to_unload();
    return cup ? plan_to_output_tray(MARKER_1, cup) : plan_nothing();
}

int16_t Planners::plan_marker_to_pass_tube(Canvas& picture) {
    const int16_t cup = Deck{m, chip_accounting_, site_choice_}.marker_cup_to_unload();
    return cup ? plan_to_pass_tube(picture, MARKER_1, cup) : plan_nothing();
}

int16_t Planners::plan_site_to_output_tray(Canvas&) {
    int16_t site = 0, socket = 0;
    return site_choice_.choose_site_to_unload(site, socket) ? plan_to_output_tray(site, socket) : plan_nothing();
}

int16_t Planners::plan_site_to_pass_tube(Canvas& picture) {
    int16_t site = 0, socket = 0;
    return site_choice_.choose_site_to_unload(site, socket) ? plan_to_pass_tube(picture, site, socket) : plan_nothing();
}

int16_t Planners::plan_serial_to_output_tray(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    return deck.serial_status() == PASS ? plan_to_output_tray(deck.serial_area(), 1) : plan_nothing();
}

int16_t Planners::plan_serial_to_pass_tube(Canvas& picture) {
    Deck deck{m, chip_accounting_, site_choice_};
    return deck.serial_status() == PASS ? plan_to_pass_tube(picture, deck.serial_area(), 1) : plan_nothing();
}

int16_t Planners::plan_labeler_to_pass_tube(Canvas& picture) {
    Deck deck{m, chip_accounting_, site_choice_};
    const bool up = m.Mglobals.sensor_labeler_down() != 0 || m.core.hardware_simulation;
    return up && deck.label_station_holds(PASS) ? plan_to_pass_tube(picture, MARKER_2, 1) : plan_nothing();
}

int16_t Planners::plan_labeler_to_output_tray(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    // The simulated board reads every input active, the station's down too: in hardware simulation
    // the station is up, as for a pass tube, whether or not the programmers are simulated.
    const bool up = m.Mglobals.sensor_labeler_down() != 0 || m.core.hardware_simulation || m.core.programmer_simulation;
    return up && deck.label_station_holds(PASS) ? plan_to_output_tray(MARKER_2, 1) : plan_nothing();
}

// ---- Between stations -----------------------------------------------------------------------

int16_t Planners::plan_site_to_marker(Canvas&) {
    int16_t site = 0, socket = 0;
    if (site_choice_.choose_site_to_unload(site, socket) == 0) return plan_nothing();
    const int16_t cup = Deck{m, chip_accounting_, site_choice_}.empty_marker_cup();
    return cup > 0 ? plan_move(site, socket, MARKER_1, cup) : plan_nothing();
}

int16_t Planners::plan_site_to_serial(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    int16_t site = 0, socket = 0;
    if (site_choice_.choose_site_to_unload(site, socket) == 0 || deck.serial_status() != EMPTY) return plan_nothing();
    return plan_move(site, socket, deck.serial_area(), 1);
}

int16_t Planners::plan_serial_to_marker(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    if (!m.shuttle || !m.shuttle->IsAtAnyGetChipPosition() || deck.serial_status() != PASS) return plan_nothing();
    const int16_t cup = deck.empty_marker_cup();
    return cup > 0 ? plan_move(deck.serial_area(), 1, MARKER_1, cup) : plan_nothing();
}

int16_t Planners::plan_serial_to_labeler(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    if (m.Mglobals.sensor_labeler_up() == 1 || deck.serial_status() != PASS || !deck.label_station_holds(EMPTY))
        return plan_nothing();
    return plan_move(deck.serial_area(), 1, MARKER_2, 1);
}

int16_t Planners::plan_site_to_labeler(Canvas&) {
    int16_t site = 0, socket = 0;
    if (site_choice_.choose_site_to_unload(site, socket) == 0 ||
        !Deck{m, chip_accounting_, site_choice_}.label_station_holds(EMPTY))
        return plan_nothing();
    return plan_move(site, socket, MARKER_2, 1);
}

// ---- Failed and retried chips ---------------------------------------------------------------

int16_t Planners::plan_fail_to_tray(Canvas&) {
    RunState& run = m.run;
    int16_t area = 0, socket = 0;
    if (site_choice_.find_retry_socket(area, socket)) return plan_move(area, socket, area, socket);
    const int16_t fail_site = site_choice_.find_fail_socket(area, socket);
    int16_t tray = 0, place = 0;
    if (finders_.find_fail_tray_place(tray, place) <= 0) {
        run.fail_tray_full = VB_TRUE;
        return plan_nothing();
    }
    if (fail_site == 0) return plan_nothing();
    run.fail_tray_full = VB_FALSE;
    return plan_move(fail_site, socket, tray, place);
}

// A fail tube that only waits out its lane spacing is not full: nothing is planned now and the
// next pass searches again.
int16_t Planners::plan_to_fail_tube(Canvas& picture, int16_t from_area, int16_t from_pos, int16_t fail_code) {
    int16_t tube = 0, lane = 0;
    if (finders_.find_fail_tube_place(picture, tube, lane, fail_code) > 0) {
        m.run.fail_tube_full = VB_FALSE;
        return plan_move(from_area, from_pos, tube, lane);
    }
    if (!finders_.fail_tube_place_pending()) m.run.fail_tube_full = VB_TRUE;
    return plan_nothing();
}

int16_t Planners::plan_fail_to_tube(Canvas& picture) {
    int16_t area = 0, socket = 0;
    if (site_choice_.find_retry_socket(area, socket)) return plan_move(area, socket, area, socket);
    if (site_choice_.find_fail_socket(area, socket) == 0) return plan_nothing();
    // Every failed chip leaves its socket; its result code only chooses the lane.
    const int16_t code = m.CProgrammer ? m.CProgrammer->GetResponse(areas::programmer_of(area), socket) : int16_t{0};
    return plan_to_fail_tube(picture, area, socket, code);
}

// A contact fail of the serial-number site is seated again, unless the site reported the chip
// as a failed one.
static bool serial_put_back(MachineRun& m, int16_t serial, int16_t status) {
    if (status != FAIL_CONTINUITY) return false;
    const auto& site = m.sites[static_cast<size_t>(serial)];
    return !site || site->ID().find("FAIL_16") == std::string::npos;
}

int16_t Planners::plan_serial_fail_to_tray(Canvas&) {
    Deck deck{m, chip_accounting_, site_choice_};
    const int16_t serial = deck.serial_area();
    const int16_t status = deck.serial_status();
    if (serial == 0) return plan_nothing();
    if (serial_put_back(m, serial, status)) return plan_move(serial, 1, serial, 1);
    if (status != FAIL) return plan_nothing();
    int16_t tray = 0, place = 0;
    if (finders_.find_fail_tray_place(tray, place) <= 0) {
        m.run.fail_tray_full = VB_TRUE;
        return plan_nothing();
    }
    m.run.fail_tray_full = VB_FALSE;
    return plan_move(serial, 1, tray, place);
}

int16_t Planners::plan_serial_fail_to_tube(Canvas& picture) {
    Deck deck{m, chip_accounting_, site_choice_};
    const int16_t serial = deck.serial_area();
    const int16_t status = deck.serial_status();
    if (serial == 0) return plan_nothing();
    if (serial_put_back(m, serial, status)) return plan_move(serial, 1, serial, 1);
    if (status != FAIL) return plan_nothing();
    const int16_t code =
        m.MWzAdds.is_pexo() && m.CProgrammer ? m.CProgrammer->GetResponse(areas::programmer_of(serial), 1) : int16_t{0};
    return plan_to_fail_tube(picture, serial, 1, code);
}

// ---- Where the gantry waits -----------------------------------------------------------------

int16_t Planners::plan_idle_wait(Canvas& picture) {
    RunState& run = m.run;
    const auto show_sockets = [&] {
        for (int16_t s = 1; s <= 4; ++s)
            if (m.MProgInterface.show_next_socket(picture, s) < 0) break;
    };
    if (run.gantry_waiting) {
        const auto statuses = [&] {
            const ProgrammerState& t = m.programmers;
            std::array<int16_t, ProgrammerState::kMaxProgrammers * ProgrammerState::kSockets> s{};
            for (int p = 1; p <= t.programmer_count(); ++p)
                for (int k = 1; k <= ProgrammerState::kSockets; ++k)
                    s[static_cast<size_t>((p - 1) * ProgrammerState::kSockets + k - 1)] = t.status(p, k).value_or(0);
            return s;
        };
        const auto before = statuses();
        m.M_Pexo.poll_next_programmer();
        // A result that came in lets the next round plan at once; without one the round waits
        // for the poll's own deadline.
        if (statuses() != before) m.pump.moved_on();
        show_sockets();
        run.poll_phase = 0;
        return plan_nothing();
    }
    int16_t area = 0, socket = 0;
    const bool can_load =
        site_choice_.choose_site_to_load(area, socket) != 0 && run.quantity_reached != 1 && !run.input_exhausted;
    // Nothing to carry: the plan can change with the next poll of the programmers at the earliest.
    const auto nothing_until_the_next_poll = [&] {
        if (const auto poll = m.FProgrammer.next_poll()) m.clock.wake_at(*poll);
        run.poll_phase = 0;
        return plan_nothing();
    };
    if (can_load) return nothing_until_the_next_poll();
    if (site_choice_.choose_site_to_unload(area, socket) == 0) area = finders_.next_area_to_finish();
    if (area == 0 || m.MProgInterface.site_in_filling != 0) return nothing_until_the_next_poll();
    run.from_area = run.goto_area = area;
    if (area == MARKER_1) {
        run.from_pos = run.goto_pos = 2;
    } else if (area == MARKER_2) {
        run.from_pos = run.goto_pos = 1;
    } else if (areas::is_site(area)) {
        if (auto& site = m.sites[static_cast<size_t>(area)]) {
            for (int16_t s = site->TotalDevice(); s >= 1; --s) {
                const int16_t st = site->Getstatus(s);
                if (st == PASS || st == PROGRAMMING) {
                    run.from_pos = run.goto_pos = s;
                    break;
                }
            }
        }
    }
    run.gantry_waiting = VB_TRUE;
    show_sockets();
    run.poll_phase = 1;
    return run.set_run_cycle(RunCycleState::Preposition);
}

}  // namespace mod

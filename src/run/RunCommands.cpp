#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "core/NumberText.h"
#include "core/Variant.h"
#include "devices/Cgantry.h"
#include "programmers/CProgrammer.h"
#include "programmers/ProgrammerState.h"

namespace {
constexpr int16_t kFailCode = 16;
constexpr int16_t kCup = 1;
// A gantry step that has not moved on for this long is given up.
constexpr int32_t kStallLimitMs = 60000;
// Longest wait for a fail lane held back by its one-second spacing.
constexpr int32_t kLaneSpacingWaitMs = 1500;
// A chip found on the cup again and again after it was put down: the cup sensor is not to be
// trusted, so the socket is not repeated for ever.
constexpr int kCupRepeatLimit = 4;

}  // namespace

namespace mod {

// ---- Clear: the programmers emptied into fail places ---------------------------------------

namespace {

// A refused move has asked for a pause, so it ends the emptying as a pause does.
enum class StepEnd { done, paused, refused, given_up };

// How one attempt at a socket ended: the socket is done with, it is tried again, or Clear ends.
enum class Attempt { next_socket, again, stop };

// Clear's emptying, one socket after the other: a chip still on the cup is put down first,
// then the socket's chip is taken out, each into a fail place of the I/O mode's fail output.
class Emptying {
public:
    // The parts of the sequencer that Clear uses.
    struct Parts {
        ChipTransfer& chip_transfer;
        SupplyChecks& supply_checks;
        DoorAndClamps& door_and_clamps;
        Finders& finders;
    };

    Emptying(MachineRun& m, const Parts& parts, Canvas& picture, bool trays)
        : parts(parts),
          m(m),
          g(*m.gantry),
          r(m.run),
          w(m.MWzAdds),
          picture(picture),
          simulation(m.core.hardware_simulation != 0),
          trays(trays) {}

    void all_sockets() {
        const int16_t last = areas::last_site(m.settings.last_area);
        for (int16_t k = PROGRAMMER_1; k <= last; ++k) {
            const int16_t site = areas::programmer_of(k);
            const int16_t sockets = m.settings.flash_sites_by_area[static_cast<size_t>(k)] ? 4 : 1;
            for (int16_t s = 1; s <= sockets; ++s)
                if (!socket(k, site, s)) return;
        }
    }

private:
    // One socket, attempt after attempt; false when Clear ends.
    bool socket(int16_t area, int16_t site, int16_t s) {
        int cup_repeats = 0;
        for (;;) {
            const Attempt attempt = attempt_at(area, site, s, cup_repeats);
            if (attempt == Attempt::stop) return false;
            if (attempt == Attempt::next_socket) break;
        }
        m.Mquibo.wait_ms(10);
        if (g.PauseRequested() != 0) {
            parts.chip_transfer.park_gantry(picture, VB_FALSE);
            return false;
        }
        if (!simulation && m.CProgrammer->Getstatus(site, s) == ERROR_VACUUM) {
            // The pick found no chip: the socket is empty, not failed.
            m.deck.show_area_device(picture, r.from_area, r.from_pos, ERROR_VACUUM);
            m.MProgInterface.set_status(site, s, EMPTY);
            m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        }
        return true;
    }

    Attempt attempt_at(int16_t area, int16_t site, int16_t s, int& cup_repeats) {
        if (m.CProgrammer->Getstatus(site, s) == DISABLED_9) return Attempt::next_socket;
        int16_t fail_area = 0, place = 0;
        if (!find_fail_place(fail_area, place)) {
            if (m.core.shutdown_request.pending) return Attempt::stop;
            if (!ask_fail_places_emptied()) return Attempt::stop;
            return Attempt::again;
        }
        r.from_area = area;
        r.from_pos = s;
        r.goto_area = fail_area;
        r.goto_pos = place;
        r.ChipCycle = number(TransferState::Start);
        g.PutDeviceCycle(0);
        g.GetDeviceCycle(0);
        if (cup_holds_chip()) return put_down_cup_chip(cup_repeats);
        return take_out(area, site, s);
    }

    // A chip from an aborted run goes first; then the socket is emptied.
    Attempt put_down_cup_chip(int& cup_repeats) {
        if (++cup_repeats > kCupRepeatLimit) {
            m.report_fault("Clear: the cup still holds a chip after it was put down");
            parts.chip_transfer.park_gantry(picture, VB_FALSE);
            return Attempt::stop;
        }
        mark_failed();
        const StepEnd end = gantry_step(false);
        draw_gantry();
        if (end == StepEnd::given_up) return Attempt::stop;
        if (end != StepEnd::done) return Attempt::next_socket;
        return Attempt::again;
    }

    Attempt take_out(int16_t area, int16_t site, int16_t s) {
        // Every chip leaves for good, counted out of its socket once: one waiting for a second
        // seating, also one whose contact fail comes in while the gantry goes to it (the pick goes
        // by what the socket shows then); one no result came for (an end of the program cut its
        // programming off) leaves failed, as the lot counts it, and its socket counts it as a
        // programming fail, where the pick would count it as one more chip seated.
        const int16_t put_back = m.core.socket_put_back(site, s);
        m.core.set_socket_put_back(site, s, FAIL_CONTINUITY);
        const std::optional<int16_t> response = m.programmers.response(site, s);
        const bool no_result = response.value_or(RESPONSE_NONE) == RESPONSE_NONE;
        if (no_result) m.programmers.set_response(site, s, RESPONSE_FAIL);
        const StepEnd picked = gantry_step(true);
        draw_gantry();
        const bool taken = picked == StepEnd::done && cup_holds_chip();
        // A chip still in its socket is seated as before.
        if (!taken) {
            m.core.set_socket_put_back(site, s, put_back);
            if (no_result && m.programmers.response(site, s) == RESPONSE_FAIL)
                m.programmers.set_response(site, s, response.value_or(RESPONSE_NONE));
        }
        if (picked == StepEnd::given_up) return Attempt::stop;
        if (picked != StepEnd::done) return Attempt::next_socket;
        if (taken) {
            socket_emptied(area, site, s);
            mark_failed();
            m.Mquibo.wait_ms(10);
            const StepEnd placed = gantry_step(false);
            draw_gantry();
            if (placed == StepEnd::given_up) return Attempt::stop;
            if (placed != StepEnd::done) return Attempt::next_socket;
            m.Mquibo.wait_ms(10);
        }
        return Attempt::next_socket;
    }

    bool cup_holds_chip() const { return simulation ? g.cup_status(kCup) != 0 : m.Mglobals.sensor_cup_vacuum() == 0; }

    // A chip that Clear takes out is counted once where it is put: a PASS chip as done, any
    // other as failed (a chip that was loaded or programming would otherwise count nowhere).
    void mark_failed() {
        const int16_t s = g.cup_status(kCup);
        if (s != PASS && s != FAIL && s != FAIL_CONTINUITY) g.set_cup_status(kCup, FAIL);
    }

    // The chip has left the socket: the programmer interface and the deck show it empty (a
    // socket that the pick put out of use stays so).
    void socket_emptied(int16_t area, int16_t site, int16_t socket) {
        const int16_t now = m.CProgrammer->Getstatus(site, socket);
        if (now != EMPTY && now != DISABLED_9) m.MProgInterface.set_status(site, socket, EMPTY);
        m.deck.show_area_device(picture, area, socket, m.CProgrammer->Getstatus(site, socket));
    }

    void draw_gantry() { g.ShowGantryRealTime(picture, VB_TRUE); }

    // One pick or place to its end. A pause ends it before the next call; a target that the
    // gantry would refuse is no arrival and ends the emptying with the alarm of a refused move.
    StepEnd gantry_step(bool pick) {
        const int16_t area = pick ? r.from_area : r.goto_area;
        const int16_t pos = pick ? r.from_pos : r.goto_pos;
        ChipTransfer& transfer = parts.chip_transfer;
        int16_t cycle = -1;
        int32_t since = m.get_tick();
        for (;;) {
            if (g.PauseRequested() != 0) return StepEnd::paused;
            if (m.core.shutdown_request.pending) return StepEnd::given_up;
            const int16_t now_cycle = pick ? g.GetDeviceCycle() : g.PutDeviceCycle();
            const int16_t begin = pick ? static_cast<int16_t>(Cgantry::PickState::Begin)
                                       : static_cast<int16_t>(Cgantry::PlaceState::Begin);
            if (now_cycle == begin)
                if (const ChipTransfer::Refusal why = transfer.move_refused(area, pos, kCup);
                    why != ChipTransfer::Refusal::none) {
                    transfer.abort_refused_transfer(picture, kCup, why);
                    return StepEnd::refused;
                }
            if (now_cycle != cycle) {
                cycle = now_cycle;
                since = m.get_tick();
            } else if (Clock::elapsed(since, m.get_tick()) > kStallLimitMs) {
                m.report_fault("Clear: the gantry stopped in its " + std::string(pick ? "pick" : "place") + " step " +
                               std::to_string(cycle));
                return StepEnd::given_up;
            }
            const int16_t done = pick ? g.get_device(picture, area, pos, kCup)
                                      : g.put_device(picture, area, pos, kCup, r.from_area, Variant(r.from_pos));
            if (!pick && done == Cgantry::kPlacedNotDurable) transfer.stop_for_undurable_delivery();
            if (done == Cgantry::kMoveStopped) {
                transfer.abort_refused_transfer(picture, kCup, ChipTransfer::Refusal::homing_stopped);
                return StepEnd::refused;
            }
            if (done != 0) {
                if (g.move_refused()) {
                    transfer.abort_refused_transfer(picture, kCup, ChipTransfer::Refusal::crash_area);
                    return StepEnd::refused;
                }
                return StepEnd::done;
            }
            m.pump.process_pending();
        }
    }

    // A fail place into (area, place); false when every fail place is full.
    bool find_fail_place(int16_t& area, int16_t& place) {
        place = 0;
        if (trays) {
            for (int16_t t = TRAY_1; t <= areas::trays_in_use(m.settings.tray_count); ++t) {
                CArray* tray = m.trays[static_cast<size_t>(t)].get();
                if (!tray || tray->GetFunction() != TRAY_FAIL) continue;
                place = tray->get_a_empty_device(VB_FALSE);
                if (place > 0) {
                    area = t;
                    return true;
                }
            }
            return false;
        }
        parts.supply_checks.all_vibrators(true);
        // A fail tube with room that holds its next lane back for a second is not full.
        const int32_t start = m.get_tick();
        for (;;) {
            if (parts.finders.find_fail_tube_place(picture, area, place, kFailCode) > 0) return true;
            if (parts.finders.fail_tube_place_pending() == 0 || m.core.shutdown_request.pending) return false;
            if (Clock::elapsed(start, m.get_tick()) > kLaneSpacingWaitMs) return false;
            m.pump.process_pending();
        }
    }

    // The operator is asked to empty the full fail places; true when they were emptied.
    bool ask_fail_places_emptied() {
        parts.chip_transfer.park_gantry(picture, VB_TRUE);
        draw_gantry();
        return trays ? ask_fail_trays_emptied() : ask_fail_tubes_emptied();
    }

    bool ask_fail_trays_emptied() {
        m.core.alarm_level = ALARM_EXCHANGE;
        parts.door_and_clamps.release_trays_for_operator();
        const int16_t answer = w.message_box(w.res_text(137), MB_STYLE_YES_NO, w.res_text(kCaptionAttention));
        parts.door_and_clamps.clamp_trays_for_run();
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        if (answer != MB_YES) return false;
        for (int16_t t = TRAY_1; t <= areas::trays_in_use(m.settings.tray_count); ++t) {
            CArray* tray = m.trays[static_cast<size_t>(t)].get();
            if (!tray || tray->GetFunction() != TRAY_FAIL) continue;
            tray->set_all_devices_same_status(EMPTY);
            tray->show_devices(picture);
        }
        return true;
    }

    bool ask_fail_tubes_emptied() {
        parts.supply_checks.all_vibrators(false);
        m.core.alarm_level = ALARM_EXCHANGE;
        const int16_t answer = w.message_box(w.res_text(138), MB_STYLE_YES_NO, w.res_text(kCaptionAttention));
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        if (answer != MB_YES) return false;
        for (int16_t a = TUBE_1; a <= TUBE_4; ++a) {
            CTubes* tube = m.tubes[static_cast<size_t>(a)].get();
            if (!tube || !tube->Enabled() || tube->GetTubeFunction() == 0) continue;
            tube->set_fail_tube_status(EMPTY);
            tube->show_devices(picture);
        }
        parts.supply_checks.all_vibrators(true);
        return true;
    }

    const Parts parts;
    MachineRun& m;
    Cgantry& g;
    RunState& r;
    MWzAdds& w;
    Canvas& picture;
    const bool simulation;
    const bool trays;  // the fail places are trays, else tubes
};

}  // namespace

int16_t RunCommands::empty_all_programmers(Canvas& picture) {
    if (!m.gantry || !m.CProgrammer) return 0;
    // The fail output of the I/O mode: trays to tubes takes its chips from trays and puts its
    // failed ones into tubes.
    const bool trays = output_tubes() == 0;
    const Emptying::Parts parts{chip_transfer_, supply_checks_, door_and_clamps_, finders_};
    Emptying(m, parts, picture, trays).all_sockets();
    return 0;
}

// ---- The run-time status window's lines of the sequencer -----------------------------------

int16_t RunCommands::run_state_lines(std::vector<std::string>& lines) const {
    const RunState& r = m.run;
    if (lines.size() < 7) lines.resize(7);
    const auto n = [](int32_t v) { return std::to_string(v); };
    lines[0] = "M:RunCycle=" + n(r.RunCycle);
    lines[1] = "M:ChipCycle=" + n(r.ChipCycle);
    lines[2] = "M:from_area=" + n(r.from_area) + "," + n(r.from_pos);
    lines[3] = "M:goto_area=" + n(r.goto_area) + "," + n(r.goto_pos);
    lines[4] = "I:RunCycle=" + n(r.label_station_cycle_state);
    lines[5] = "L:RunCycle=" + n(r.shuttle_cycle_state) + "/" + n(r.label_apply_state);
    lines[6] = "T:RunCycle=" + n(r.tape_feed_state);
    return 7;
}

}  // namespace mod

#include <optional>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "run/MachineRun.h"
#include "core/PackageRecords.h"
#include "core/Variant.h"
#include "devices/Cgantry.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"
#include "programmers/CProgrammer.h"
#include "run/StationCycles.h"

// The chip transfer: pick at the source, check the chip is still on the cup, align it, place
// it at the destination (or at a fail place after a failed inspection). One step per call.
namespace mod {

namespace {

constexpr int16_t kVisionFailCode = 16;
constexpr int32_t kParkLimitMs = 60000;
// The programmers are polled only in this window of calls of a gantry step (bounds exclusive).
constexpr int16_t kPickPollFrom = 6, kPickPollTo = 16;
constexpr int16_t kPlacePollFrom = 7, kPlacePollTo = 17;
constexpr int16_t kPrepositionPollFrom = 6, kPrepositionPollTo = 17;

bool is_tube(int16_t area) { return areas::is_tube(area); }

bool bit(int32_t record, int n) { return (record >> n & 1) != 0; }

}  // namespace

// ---- Shared by the steps ------------------------------------------------------------------

void ChipTransfer::poll_during_move(Canvas& picture) {
    m.M_Pexo.poll_next_programmer();
    for (int16_t s = 1; s <= 4; ++s)
        if (m.MProgInterface.show_next_socket(picture, s) < 0) break;
    m.run.poll_phase = static_cast<int16_t>(m.run.poll_phase < 2 ? m.run.poll_phase + 1 : 2);
}

// Without a taught crash-zone corner the gantry parks between areas that variant "B" does not
// allow to be joined directly.
void ChipTransfer::park_rule(Canvas& picture, int16_t target_area) {
    const bool untaught = m.PackageTable[rec::crash_x] == 0 || m.PackageTable[rec::crash_y] == 0;
    if (untaught && !direct_move_allowed(m.run.last_cup_area, target_area)) park_gantry(picture, VB_FALSE);
}

ChipTransfer::Refusal ChipTransfer::move_refused(int16_t area, int16_t position, int16_t cup) {
    Cgantry& g = *m.gantry;
    // The gantry's move answers kMoveStopped without moving while a stopped homing is not completed.
    if (g.stoppedWhileHoming() != 0 && g.Get_Homed() == 0) return Refusal::homing_stopped;
    try {
        int16_t p = area == MARKER_1 ? int16_t{2} : position;
        g.compute_coordinates(area, p, cup, VB_TRUE);
        const auto& t = g.state().target;
        return g.CheckCRASHMove(t[0], t[1]) == Cgantry::kInCrashZone ? Refusal::crash_area : Refusal::none;
    } catch (const std::exception& e) {
        m.report_fault(std::string("transfer: no coordinates for area ") + std::to_string(area) + ": " + e.what());
        return Refusal::no_coordinates;
    }
}

ChipTransfer::Refusal ChipTransfer::gantry_refusal() const {
    const Cgantry& g = *m.gantry;
    if (g.stoppedWhileHoming() != 0 && g.Get_Homed() == 0) return Refusal::homing_stopped;
    return g.move_refused() ? Refusal::crash_area : Refusal::no_coordinates;
}

void ChipTransfer::stop_for_undurable_delivery() {
    if (m.run.run_loop_active) station_cycles_.press_run_stop();
    if (m.gantry) m.gantry->pause_if_requested();
}

int16_t ChipTransfer::abort_refused_transfer(Canvas& picture, int16_t cup, Refusal why) {
    Cgantry& g = *m.gantry;
    auto& w = m.MWzAdds;
    const bool chip_on_cup = g.cup_status(cup) != 0;
    if (chip_on_cup) park_gantry(picture, VB_FALSE);
    m.core.alarm_level = ALARM_ALARM;
    // What happened and what the operator does; the run stops either way.
    std::string text = why == Refusal::no_coordinates   ? w.res_text(970)
                       : why == Refusal::homing_stopped ? w.res_text(971)
                                                        : w.res_text(119);
    if (chip_on_cup) text += '\r' + w.res_text(145);
    w.message_box(text, MB_STYLE_OK, w.res_text(37));
    if (chip_on_cup) {
        m.Mquibo.io_bit(io::kCupVacuum, io::kOff);
        g.set_cup_status(cup, 0);
    }
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    // The same target would be refused again: the run stops once nothing is planned.
    g.PauseRequest(VB_TRUE);
    g.GetDeviceCycle(0);
    g.PutDeviceCycle(0);
    m.run.transfer_tries = 0;
    m.run.vision_fail_unplaced = VB_FALSE;
    m.run.transfer_end_area = 0;
    m.run.ChipCycle = number(TransferState::Start);
    return 1;
}

void ChipTransfer::lost_chip_alarm(int16_t from_area) {
    auto& w = m.MWzAdds;
    std::string line;
    if (is_tube(from_area)) {
        line = w.res_text(139);
    } else if (from_area >= PROGRAMMER_1 && from_area <= m.settings.last_area) {
        line = w.res_text(140) + std::to_string(areas::programmer_of(from_area)) + w.res_text(141);
    } else if (areas::is_tray_in_use(from_area, m.settings.tray_count)) {
        line = w.res_text(142) + std::to_string(from_area) + w.res_text(141);
    } else if (from_area == MARKER_2) {
        line = w.res_text(143);
    } else {
        line = w.res_text(144);
    }
    m.core.alarm_level = ALARM_ALARM;
    w.message_box(line + '\r' + w.res_text(145), MB_STYLE_OK, w.res_text(37));
}

// ---- Run-cycle steps ------------------------------------------------------------------------

int16_t ChipTransfer::run_move(Canvas& picture) {
    RunState& run = m.run;
    if (!run.air_confirmed) {
        // Asked once per call, so the run window's Stop still ends an air that never comes.
        if (!m.Mquibo.air_ok()) {
            m.core.alarm_level = ALARM_FAULT;
            m.MWzAdds.message_box(m.MWzAdds.res_text(12), MB_STYLE_OK, m.MWzAdds.res_text(37));
            m.core.alarm_level = ALARM_NONE;
            return number(RunCycleState::Move);
        }
        run.air_confirmed = VB_TRUE;
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    }
    if (chip_transfer_cycle(picture, run.from_area, run.from_pos, run.goto_area, run.goto_pos, run.fail_area,
                            run.fail_pos, 1) == 0)
        return number(RunCycleState::Move);
    const int16_t end = run.transfer_end_area;
    run.gantry_area = end >= TRAY_1 && end <= areas::kLastArea ? end : int16_t{0};
    return run.set_run_cycle(RunCycleState::NothingPlanned);
}

int16_t ChipTransfer::run_preposition(Canvas& picture) {
    if (preposition_gantry(picture, m.run.goto_area, m.run.goto_pos, 1) == 0) return number(RunCycleState::Preposition);
    return m.run.set_run_cycle(RunCycleState::NothingPlanned);
}

int16_t ChipTransfer::preposition_gantry(Canvas& picture, int16_t area, int16_t position, int16_t cup) {
    RunState& run = m.run;
    if (!m.gantry) return 1;
    const StepWatch watch(m.pump, run.preposition_step);
    switch (static_cast<PrepositionState>(run.preposition_step)) {
        case PrepositionState::Start:
            run.preposition_tries = 0;
            run.preposition_step = number(PrepositionState::Move);
            return 0;
        case PrepositionState::Move: {
            const Refusal why = run.preposition_tries == 0 ? move_refused(area, position, cup) : Refusal::none;
            if (why != Refusal::none) {
                // Not a place to wait at: wait where the gantry stands.
                run.preposition_step = number(PrepositionState::Start);
                abort_refused_transfer(picture, cup, why);
                run.gantry_area = 0;
                return 1;
            }
            const int16_t there = m.gantry->goto_device(picture, area, position, cup);
            ++run.preposition_tries;
            if (there == Cgantry::kRefused) {
                // The gantry raised the alarm; it stands nowhere it was sent.
                run.preposition_step = number(PrepositionState::Start);
                run.gantry_area = 0;
                return 1;
            }
            if (there == 0) {
                if (run.preposition_tries > kPrepositionPollFrom && run.preposition_tries < kPrepositionPollTo) {
                    if (m.gantry->IsMoving())
                        poll_during_move(picture);
                    else
                        run.poll_phase = 0;
                }
                return 0;
            }
            run.preposition_step = number(PrepositionState::Start);
            run.gantry_area = area;
            return 1;
        }
        default: run.preposition_step = number(PrepositionState::Start); return 0;
    }
}

void ChipTransfer::park_gantry(Canvas& picture, vbool rehome_z) {
    m.run.gantry_waiting = VB_FALSE;
    if (!m.gantry) return;
    Cgantry& g = *m.gantry;
    if (rehome_z && m.axis_z) m.axis_z->set_homed(0);
    const double th = m.core.travel_height;
    const double r = m.core.default_rotation;
    const int32_t start = m.get_tick();
    // A park position beyond a travel limit is parked at the limit.
    const auto parked = [&] {
        return m.axis_x && m.axis_y && m.axis_x->Current_Position() == g.within_limits(Cgantry::X, m.core.park_x) &&
               m.axis_y->Current_Position() == g.within_limits(Cgantry::Y, m.core.park_y);
    };
    int finished = 0;
    for (;;) {
        const int16_t result = g.move(m.core.park_x, m.core.park_y, th, th, r, r);
        g.ShowGantryRealTime(picture, VB_TRUE);
        // A move that an error broke off (the loop's way out) finishes at its own target first;
        // the park follows it.
        if (result == 1 && ++finished == 1 && !parked()) continue;
        if (result != 0) break;
        if (m.core.shutdown_request.pending) break;
        if (Clock::elapsed(start, m.get_tick()) > kParkLimitMs) {
            m.report_fault("park_gantry: the gantry did not reach the park position in time");
            g.SetMoveCycle(0);
            break;
        }
        m.pump.process_pending();
    }
    m.run.gantry_waiting = VB_FALSE;
}

vbool ChipTransfer::check_fail_place(Canvas& picture) {
    RunState& run = m.run;
    auto& w = m.MWzAdds;
    // The fail output of the I/O mode, as Clear finds it: tubes to trays fails onto trays.
    if (output_tubes()) {
        const auto search = [&] {
            int16_t area = 0, place = 0;
            if (finders_.find_fail_tube_place(picture, area, place, kVisionFailCode) <= 0) return false;
            run.fail_area = area;
            run.fail_pos = place;
            return true;
        };
        if (search()) return VB_TRUE;
        // A lane that only waits for its spacing is found on a later call.
        if (finders_.fail_tube_place_pending()) return VB_FALSE;
        const auto vibrators = [&](bool on) {
            for (int16_t a = TUBE_1; a <= TUBE_4; ++a)
                if (auto& t = m.tubes[static_cast<size_t>(a)]) on ? t->vibrator_on() : t->vibrator_off();
        };
        vibrators(false);
        park_gantry(picture, VB_TRUE);
        m.core.alarm_level = ALARM_EXCHANGE;
        const int16_t answer = w.message_box(w.res_text(138), MB_STYLE_YES_NO, w.res_text(1));
        m.Mquibo.totem_pole_lamp(LAMP_GREEN);
        if (answer != MB_YES) return VB_FALSE;  // No, or not shown: asked again later
        for (int16_t a = TUBE_1; a <= TUBE_4; ++a) {
            auto& t = m.tubes[static_cast<size_t>(a)];
            if (!t || !t->Enabled() || t->GetTubeFunction() == 0) continue;
            t->set_fail_tube_status(EMPTY);
            t->show_devices(picture);
        }
        const bool found = search();
        vibrators(true);
        return found ? VB_TRUE : VB_FALSE;
    }

    const auto search_trays = [&] {
        for (int16_t n = TRAY_1; n <= areas::trays_in_use(m.settings.tray_count); ++n) {
            auto& t = m.trays[static_cast<size_t>(n)];
            if (!t || t->GetFunction() != TRAY_FAIL) continue;
            const int16_t place = t->get_a_empty_device(VB_FALSE);
            if (place > 0) {
                run.fail_area = n;
                run.fail_pos = place;
                return true;
            }
        }
        return false;
    };
    if (search_trays()) return VB_TRUE;
    park_gantry(picture, VB_TRUE);
    m.core.alarm_level = ALARM_EXCHANGE;
    door_and_clamps_.release_trays_for_operator();
    const int16_t answer = w.message_box(w.res_text(152) + '\r' + w.res_text(153), MB_STYLE_YES_NO, w.res_text(1));
    door_and_clamps_.clamp_trays_for_run();
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    if (answer != MB_YES) return VB_FALSE;
    for (int16_t n = TRAY_1; n <= areas::trays_in_use(m.settings.tray_count); ++n) {
        auto& t = m.trays[static_cast<size_t>(n)];
        if (!t || t->GetFunction() != TRAY_FAIL) continue;
        t->set_all_devices_same_status(EMPTY);
        t->show_devices(picture);
    }
    // The emptied trays are searched like any others; none found is no fail place.
    return search_trays() ? VB_TRUE : VB_FALSE;
}

// ---- The transfer step machine --------------------------------------------------------------

bool ChipTransfer::under_way() const {
    return m.run.run_cycle() == RunCycleState::Move && m.run.ChipCycle != number(TransferState::Start);
}

bool ChipTransfer::finishing() const {
    return m.run.run_cycle() == RunCycleState::Move && m.run.ChipCycle >= number(TransferState::ShowGantry);
}

bool ChipTransfer::chip_in_hand() const {
    if (!m.gantry || m.run.run_cycle() != RunCycleState::Move) return false;
    const Cgantry& g = *m.gantry;
    const int16_t cycle = m.run.ChipCycle;
    // Past the pick's vacuum the chip is lifted, before its end check gives the cup its status.
    if (cycle == number(TransferState::Pick))
        return g.GetDeviceCycle() >= static_cast<int16_t>(Cgantry::PickState::Rise) || g.cup_status(1) != 0;
    return cycle >= number(TransferState::OnCup) && cycle <= number(TransferState::Place) && g.cup_status(1) != 0;
}

// One step of the transfer: the values of the call, one function per state. Each answers the
// transfer's result: 0 while it runs, 1 once it has finished.
class ChipTransfer::TransferStep {
public:
    TransferStep(ChipTransfer& transfer, Canvas& picture, int16_t from_area, int16_t from_pos, int16_t goto_area,
                 int16_t goto_pos, int16_t fail_area, int16_t fail_pos, int16_t cup)
        : t(transfer),
          m(transfer.m),
          run(m.run),
          g(*m.gantry),
          picture(picture),
          from_area(from_area),
          from_pos(from_pos),
          goto_area(goto_area),
          goto_pos(goto_pos),
          fail_area(fail_area),
          fail_pos(fail_pos),
          cup(cup),
          simulated(m.core.hardware_simulation != 0) {}

    int16_t step() {
        const StepWatch watch(m.pump, run.ChipCycle);
        switch (static_cast<TransferState>(run.ChipCycle)) {
            case TransferState::Start: return start();
            case TransferState::Pick: return pick();
            case TransferState::OnCup: return on_cup();
            case TransferState::Align: return align();
            case TransferState::ParkBefore: return park_before_place();
            case TransferState::Place: return place();
            case TransferState::ShowGantry: return show_gantry();
            case TransferState::End: return go(TransferState::Start, 1);
            default: return go(TransferState::Start, 0);
        }
    }

private:
    int16_t go(TransferState next, int16_t result) {
        run.ChipCycle = number(next);
        return result;
    }

    bool vision_failed() const { return run.vision_pending != 0 && !simulated && g.VisionResult() != "PASS"; }

    // Before the gantry's step (a pick, an alignment or a place) has begun, a move it would
    // refuse ends the transfer; the answer is the transfer's result then.
    std::optional<int16_t> refused_before(bool gantry_step_begun, int16_t area, int16_t pos) {
        if (gantry_step_begun) return std::nullopt;
        const Refusal why = t.move_refused(area, pos, cup);
        if (why == Refusal::none) return std::nullopt;
        return t.abort_refused_transfer(picture, cup, why);
    }

    // The programmers are polled while the gantry moves, in a window of calls of its step.
    void poll_while_moving(int16_t from, int16_t to) {
        if (run.transfer_tries > from && run.transfer_tries < to) {
            if (g.IsMoving())
                t.poll_during_move(picture);
            else
                run.poll_phase = 0;
        }
    }

    int16_t start() {
        run.transfer_tries = 0;
        run.vision_fail_unplaced = VB_FALSE;
        run.transfer_end_area = goto_area;
        t.park_rule(picture, from_area);
        if (is_tube(from_area) && Clock::elapsed(m.core.tube_pick_time, m.get_tick()) > m.core.pickup_delay - 100)
            if (auto& tube = m.tubes[static_cast<size_t>(from_area)]) tube->vibrator_off();
        return go(TransferState::Pick, 0);
    }

    int16_t pick() {
        run.gantry_waiting = VB_FALSE;
        if (g.cup_status(cup) != 0 && !simulated) return go(TransferState::OnCup, 0);
        if (const auto end = refused_before(g.pick_state() != Cgantry::PickState::Begin, from_area, from_pos))
            return *end;
        // A socket given up or a chip lost is marked at the place served now.
        run.from_pos = from_pos;
        const int16_t done = g.get_device(picture, from_area, from_pos, cup);
        ++run.transfer_tries;
        if (done == Cgantry::kRefused) return t.abort_refused_transfer(picture, cup, t.gantry_refusal());
        if (done == 0) {
            poll_while_moving(kPickPollFrom, kPickPollTo);
            return 0;
        }
        run.transfer_tries = 0;
        run.last_cup_area = from_area;
        return go(TransferState::OnCup, 0);
    }

    int16_t on_cup() {
        if (is_tube(from_area))
            if (auto& tube = m.tubes[static_cast<size_t>(from_area)]) tube->vibrator_on();
        if (g.cup_status(cup) != 0 && m.Mglobals.sensor_cup_vacuum() == 1 &&
            m.PackageTable[rec::vacuum_switches] == 1) {
            t.lost_chip_alarm(from_area);
            m.Mquibo.totem_pole_lamp(LAMP_GREEN);
            g.set_cup_status(cup, 0);
        }
        if (g.cup_status(cup) == 0) return nothing_on_cup();
        choose_alignment();
        return go(TransferState::Align, 0);
    }

    // No chip on the cup: the transfer ends at its source; a chip lost at the ink marker is
    // the operator's to confirm.
    int16_t nothing_on_cup() {
        m.Mquibo.io_bit(io::kCupVacuum, io::kOff);
        run.transfer_end_area = from_area;
        if (from_area == MARKER_2) {
            auto& w = m.MWzAdds;
            m.core.alarm_level = ALARM_ALARM;
            const int16_t answer =
                w.message_box(w.res_text(150) + '\r' + w.res_text(151), MB_STYLE_YES_NO, w.res_text(37));
            if (answer == 0) return 0;  // not shown: asked again on the next call
            m.Mquibo.totem_pole_lamp(LAMP_GREEN);
            if (answer != MB_YES) {
                m.deck.show_area_device(picture, MARKER_2, 1, PASS);
                return go(TransferState::Pick, 0);
            }
        }
        return go(TransferState::Start, 1);
    }

    // The alignment this chip gets on its way.
    void choose_alignment() {
        run.vision_pending = 0;
        run.precisor_pending = 0;
        const int32_t vision = m.PackageTable[rec::vision_use];
        const int32_t precisor = m.PackageTable[rec::precisor_use];
        if (goto_area >= PROGRAMMER_1 && goto_area <= m.settings.last_area) {
            if (bit(vision, 2))
                run.vision_pending = 1;
            else if (bit(precisor, 2))
                run.precisor_pending = 1;
        }
        if (is_tube(from_area) && (bit(precisor, 1) || bit(vision, 1))) {
            auto& tube = m.tubes[static_cast<size_t>(from_area)];
            const int32_t count = tube ? tube->get_tube_counter(from_pos) : 0;
            const int32_t most = tube ? tube->GetTubeCounterMax() : 0;
            // The lane ends add an alignment; one the socket asked for stays.
            if (count == 1 || count >= most - 1) (bit(precisor, 1) ? run.precisor_pending : run.vision_pending) = 1;
            run.align_next_chip = count == 0 || count >= most - 2 ? VB_TRUE : VB_FALSE;
        }
        if (goto_area == MARKER_2 || goto_area == MARKER_1) {
            if (bit(precisor, 0)) run.precisor_pending = 1;
            if (bit(vision, 0)) run.vision_pending = 1;
        }
    }

    int16_t align() {
        if (run.vision_pending) return align_by_vision();
        if (run.precisor_pending) return align_on_precisor();
        return go(TransferState::ParkBefore, 0);
    }

    int16_t align_by_vision() {
        // A failed chip stays on the cup until a fail place is known.
        if (run.vision_fail_unplaced) {
            if (!t.check_fail_place(picture)) return 0;
            run.vision_fail_unplaced = VB_FALSE;
            return go(TransferState::ParkBefore, 0);
        }
        if (const auto end = refused_before(g.vision_state() != Cgantry::VisionState::Begin, VISION, 1)) return *end;
        if (!g.precise_device_vision(picture, cup)) return 0;
        run.last_cup_area = VISION;
        if (vision_failed() && !t.check_fail_place(picture)) {
            run.vision_fail_unplaced = VB_TRUE;
            return 0;
        }
        return go(TransferState::ParkBefore, 0);
    }

    int16_t align_on_precisor() {
        if (const auto end = refused_before(g.precise_state() != Cgantry::PreciseState::Begin, PRECISOR, 1))
            return *end;
        const int16_t precised = g.precise_device(picture, cup);
        if (precised == 0) return 0;
        if (precised == Cgantry::kRefused) return t.abort_refused_transfer(picture, cup, t.gantry_refusal());
        run.last_cup_area = PRECISOR;
        if (g.cup_status(cup) == 0) {  // lost on the precisor; the operator was told
            run.transfer_end_area = PRECISOR;
            return go(TransferState::Start, 1);
        }
        return go(TransferState::ParkBefore, 0);
    }

    int16_t park_before_place() {
        t.park_rule(picture, vision_failed() ? fail_area : goto_area);
        return go(TransferState::Place, 0);
    }

    int16_t place() {
        const bool to_fail = vision_failed();
        const int16_t area = to_fail ? fail_area : goto_area;
        const int16_t pos = to_fail ? fail_pos : goto_pos;
        if (const auto end = refused_before(g.place_state() != Cgantry::PlaceState::Begin, area, pos)) return *end;
        run.from_pos = from_pos;
        const int16_t done = g.put_device(picture, area, pos, cup, from_area, Variant(from_pos));
        if (done == Cgantry::kPlacedNotDurable) t.stop_for_undurable_delivery();
        ++run.transfer_tries;
        if (done == Cgantry::kRefused) return t.abort_refused_transfer(picture, cup, t.gantry_refusal());
        if (done == 0) {
            poll_while_moving(kPlacePollFrom, kPlacePollTo);
            return 0;
        }
        if (to_fail && areas::is_site(from_area) && from_area <= m.settings.last_area)
            if (auto& site = m.sites[static_cast<size_t>(from_area)]) site->ID("");
        run.last_cup_area = area;
        run.transfer_end_area = area;
        run.transfer_tries = 0;
        return go(TransferState::ShowGantry, 0);
    }

    int16_t show_gantry() {
        g.ShowGantryRealTime(picture, VB_TRUE);
        return go(TransferState::End, 0);
    }

    ChipTransfer& t;
    MachineRun& m;
    RunState& run;
    Cgantry& g;
    Canvas& picture;
    const int16_t from_area, from_pos, goto_area, goto_pos, fail_area, fail_pos;
    int16_t cup;  // the alignment steps may name another cup for the rest of this call
    const bool simulated;
};

int16_t ChipTransfer::chip_transfer_cycle(Canvas& picture, int16_t from_area, int16_t from_pos, int16_t goto_area,
                                          int16_t goto_pos, int16_t fail_area, int16_t fail_pos, int16_t cup) {
    if (!m.gantry) {  // no machine objects: nothing can be carried
        m.diag("chip_transfer_cycle: no gantry");
        m.run.ChipCycle = number(TransferState::Start);
        m.run.transfer_end_area = 0;
        return 1;
    }
    return TransferStep(*this, picture, from_area, from_pos, goto_area, goto_pos, fail_area, fail_pos, cup).step();
}

}  // namespace mod

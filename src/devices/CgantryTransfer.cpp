// Coordinates of a place, the go-to, the pick and the place of the gantry.
#include <exception>
#include <stdexcept>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "devices/MachineDevices.h"
#include "core/PackageRecords.h"
#include "devices/Cgantry.h"
#include "motion_io/Cservor.h"
#include "motion_io/IoPointMap.h"
#include "platform/Pump.h"
#include "programmers/CProgrammer.h"
#include "stations/CLaserLoader.h"
#include "stations/CVisionSystem.h"

namespace {
// The limit is tested with "greater than", so it strikes from 2001 ms on. What follows differs by
// state: before the pick's travel and before a socket's final descent the machine goes on after
// the message, a pick with the opener not sensed down gives up its suction, and a release after
// the rise is told and waited for again.
constexpr int32_t kOpenerLimitMs = 2000;
constexpr int32_t kVacuumGoneLimitMs = 2000;  // after the blow-off, before the operator is called

constexpr double kDepthStep = 0.01;  // inches deeper per re-try at a tray
constexpr double kAboveDrop = 0.05;  // inches above the drop height before a socket's final descent

bool is_tube(int16_t area) { return areas::is_tube(area); }

// Z drop record and rotation record of an area's place; 0 when the area has none.
struct PlaceRecords {
    // A z_drop of 0 doubles as the mark for "no such place", so compute_coordinates tests it
    // before reading a record. The three records of a place lie together: drop height, pick height
    // one further on, rotation two further on.
    int z_drop = 0, rotation = 0;
};
// The numbers index PackageTable. TRAY_2, for example, has its drop height in record 139, its pick
// height in 140 and its rotation in 141. A new area needs its row here, otherwise
// compute_coordinates leaves the head where it stands.
PlaceRecords place_records(int16_t area) {
    switch (area) {
        case TRAY_1: return {134, 136};
        case TRAY_2: return {139, 141};
        case TRAY_3: return {144, 146};
        case TRAY_4: return {334, 336};
        case PRECISOR: return {184, 186};
        case VISION: return {194, 196};
        case MARKER_1: return {159, 161};
        case TAPE_1: return {149, 151};
        case MARKER_2: return {154, 156};
        default: break;
    }
    // Relies on the tubes having consecutive area numbers from TUBE_1 on: the third tube gives 164
    // + 5 * 2 = 174 for the drop height and 176 for the rotation.
    if (is_tube(area)) return {164 + 5 * (area - TUBE_1), 166 + 5 * (area - TUBE_1)};
    // Sites 1 to 6 and 9 to 24 keep their records in runs of five, 7 and 8 apart.
    const int site = areas::programmer_of(area);
    // Site 6 ends this run at 129 and 131, just before the records of TRAY_1. Sites 7 and 8 lie
    // elsewhere, and the run resumed at site 9 with 254 ends at site 24 with 329 and 331.
    if (site >= 1 && site <= 6) return {104 + 5 * (site - 1), 106 + 5 * (site - 1)};
    if (site == 7) return {199, 201};
    if (site == 8) return {204, 206};
    if (site >= 9 && site <= 24) return {254 + 5 * (site - 9), 256 + 5 * (site - 9)};
    return {};
}

// Turns a missing object into an exception instead of a null dereference. Inside attempt() that
// costs the rest of one statement, and inside target_of() it ends the operation as a place without
// coordinates, so call it only where one of the two catches it.
template <class T>
T& object(const std::unique_ptr<T>& p, const char* name) {
    if (!p) throw std::logic_error(std::string("no object for ") + name);
    return *p;
}
}  // namespace

// A site numbered above settings.last_area does not count as a socket, so the opener, the socket
// waits and the programmer interface stay out of a transfer there.
bool Cgantry::is_socket(int16_t area) const { return areas::is_site(area) && area <= m.settings.last_area; }

int32_t Cgantry::tick() const { return m.get_tick(); }

// A deadline already reached would hold the clock to 1 ms steps while another condition waits.
void Cgantry::wake_after(int32_t stamp, int32_t ms) const {
    // Callers whose test is "elapsed greater than the wait" pass the wait plus one. With a stamp
    // of 1000 and a wait of 25 the test first holds at 1026, so waking at 1025 would be one
    // millisecond too early.
    const int32_t deadline = Clock::after(stamp, ms);
    if (!Clock::reached(deadline, tick())) m.clock.wake_at(deadline);
}

void Cgantry::opener_timeout_message() {
    m.MWzAdds.message_box(m.MWzAdds.res_text(610), MB_STYLE_OK, m.MWzAdds.res_text(1));
}

template <class F>
void Cgantry::attempt(const char* what, F&& f) {
    // What f did before the throw stays done, and what follows is lost. Several states put their
    // go() last in such a statement, so an error keeps the state and the next call tries again.
    // Exceptions not derived from std::exception pass through.
    try {
        f();
    } catch (const std::exception& e) {
        m.event_log.log_error(std::string("gantry: ") + what + " skipped: " + e.what());
    }
}

bool Cgantry::target_of(int16_t area, int16_t& position, int16_t cup, int16_t pick) {
    // compute_coordinates writes the target value by value, so after an exception the target may
    // mix new and old numbers. A caller that gets false must not start a move with it.
    try {
        compute_coordinates(area, position, cup, pick);
        return true;
    } catch (const std::exception& e) {
        m.core.alarm_level = ALARM_EXCHANGE;
        m.MWzAdds.message_box(m.MWzAdds.res_text(899) + ": " + e.what(), MB_STYLE_OK, m.MWzAdds.res_text(37));
        return false;
    }
}

template <class Step>
int16_t Cgantry::unreachable(int16_t& cycle) {
    // Raised here too because a move refused for the crash zone arrives without having passed
    // through the failing branch of target_of.
    m.core.alarm_level = ALARM_EXCHANGE;
    // Starting over at Begin makes the next call compute the coordinates anew rather than resume a
    // move that was refused.
    cycle = static_cast<int16_t>(Step::Begin);
    return 1;
}

template <class Step>
int16_t Cgantry::refused(int16_t& cycle) {
    // Only the reset and the alarm are taken over. The returned 1 is dropped, because to callers
    // of the go-to and the precisor it would mean that the cup is where it was sent.
    unreachable<Step>(cycle);
    return kRefused;
}

// ---- Coordinates and go-to -------------------------------------------------------------------

int16_t Cgantry::FromWhereIsWhichTray(int16_t area) { return areas::is_tray(area) ? area : int16_t{0}; }

void Cgantry::compute_coordinates(int16_t area, int16_t& position, int16_t cup, int16_t pick) {
    // Any non-zero pick chooses the second height record, so the sign or size of the caller's true
    // value does not matter. The result is added to the drop record's index further down.
    const int index = pick != 0 ? 1 : 0;
    auto& t = st_.target;
    // The table holds thousandths: a record of 1250 becomes 1.25. Dividing by 1000.0 keeps the
    // fraction that an integer division would lose.
    const auto inches = [&](int record) { return m.PackageTable[record] / 1000.0; };
    const PlaceRecords r = place_records(area);
    double rotation = 0;
    if (r.z_drop == 0) {
        // No place there: the gantry stays where it is, at travel height.
        t[0] = axis(X).Current_Position();
        t[1] = axis(Y).Current_Position();
        t[2] = m.core.travel_height;
        rotation = axis(R).Current_Position();
    } else {
        // These two stations have a fixed X and Y in the table, records 182 and 183 or 192 and
        // 193, and need no area object, so a missing object cannot fail them.
        if (area == PRECISOR || area == VISION) {
            const int xy = area == PRECISOR ? 182 : 192;
            t[0] = inches(xy);
            t[1] = inches(xy + 1);
        } else if (areas::is_tray(area)) {
            object(m.trays[static_cast<size_t>(area)], "tray").get_coordinates(position, t[0], t[1]);
        } else if (is_tube(area)) {
            object(m.tubes[static_cast<size_t>(area)], "tube").get_coordinates(position, t[0], t[1]);
        } else if (area >= PROGRAMMER_1) {
            object(m.sites[static_cast<size_t>(area)], "programmer site").get_coordinates(position, t[0], t[1]);
        } else {
            // Areas without records have been dealt with above and trays, tubes and sites are
            // taken by the earlier branches, so the last choice here is left for MARKER_2. A new
            // single place needs its own choice, or it would get the label area's coordinates.
            const auto& place = area == MARKER_1 ? m.shuttle_cups_area : area == TAPE_1 ? m.tape_area : m.label_area;
            object(place, "single place").get_coordinates(position, t[0], t[1]);
        }
        t[2] = inches(r.z_drop + index);
        rotation = inches(r.rotation);
    }
    // The move turns to the first of these two values. The vision correction changes t[4] alone,
    // so t[5] keeps the uncorrected angle.
    t[4] = rotation;
    t[5] = rotation;
    // For another cup t[3] keeps what an earlier call left there.
    if (cup == 1) t[3] = m.core.travel_height;
}

int16_t Cgantry::goto_device(Canvas& picture, int16_t& area, int16_t& position, int16_t& cup) {
    // Returning before the state is looked at leaves the cycle as it is, so the go-to continues in
    // the same state once the pause ends.
    if (st_.paused != 0) return 0;
    const StepWatch watch(m.pump, st_.goto_cycle);
    switch (static_cast<GotoState>(st_.goto_cycle)) {
        case GotoState::Begin:
            if (!target_of(area, position, cup, VB_TRUE)) return refused<GotoState>(st_.goto_cycle);
            st_.step_time = tick();
            // A pause set here does not stop this call: the state still advances to Move, and the
            // move's first step is made after the pause is over.
            if (st_.pause_request != 0) st_.paused = VB_TRUE;
            go(GotoState::Move);
            return 0;
        case GotoState::Move: {
            const auto& t = st_.target;
            const double th = m.core.travel_height;
            // X, Y and the rotation come from the target, while travel height replaces its Z, so
            // the go-to ends above the place and does not lower the cup.
            const int16_t result = move(t[0], t[1], th, th, t[4], t[5]);
            // With the default delay of 75 the next drawing is due from 76 ms after the last one.
            // The stamp is taken anew rather than from the call's start, since the move step
            // itself takes time.
            if (Clock::elapsed(st_.step_time, tick()) > st_.ShowGantryDelay) {
                st_.step_time = tick();
                ShowGantryRealTime(picture, VB_TRUE);
            }
            // This also holds back kMoveStopped, which has the same value 99 as kRefused: the
            // go-to then keeps polling and does not report a refusal. A refusal must be asked for
            // after a 1, because a refused move finishes with 1 as well.
            if (result != 1) return 0;
            if (move_refused()) return refused<GotoState>(st_.goto_cycle);
            if (SingleStepChecked() != 0) {
                ShowGantryRealTime(picture, VB_TRUE);
                if (st_.pause_request != 0) st_.paused = VB_TRUE;
            }
            go(GotoState::Begin);
            return 1;
        }
        default: return 0;
    }
}

// ---- Shuttle ---------------------------------------------------------------------------------

int16_t Cgantry::presented_shuttle_cup() {
    // Without a shuttle the answer is 0, the same as for a shuttle still on its way, so a place at
    // the shuttle waits in its state. Cup 1 is asked first and wins if both positions were
    // reported.
    if (!m.shuttle) return 0;
    if (m.shuttle->IsAtCup1GetChipPosition() != 0) return 1;
    if (m.shuttle->IsAtCup2GetChipPosition() != 0) return 2;
    return 0;
}

void Cgantry::call_shuttle_cup(int16_t which_device) {
    if (m.shuttle) m.run_hooks.call_shuttle_cup(which_device);
}

// ---- Pick and place --------------------------------------------------------------------------

// What a step of the pick or of the place works with: the gantry and its state, the values of
// the call and the moment it was made.
class Cgantry::TransferStep {
protected:
    // where: the place the cup goes to, the pick's source or the place's target.
    TransferStep(Cgantry& g, Canvas& picture, int16_t where, int16_t which_device, int16_t which_cup)
        : g(g),
          m(g.m),
          st(g.st_),
          q(m.Mquibo),
          rec(st.gantry_record),
          gantry_step_time(m.step_clocks.gantry_step_time),
          picture(picture),
          which_device(which_device),
          which_cup(which_cup),
          simulation(m.core.hardware_simulation != 0),
          socket(g.is_socket(where)),
          t(st.target),
          th(m.core.travel_height),
          now(g.tick()) {}

    // Measures against the moment the step object was built, so the tests of one call agree with
    // each other. After a message box or a move that moment is old, which is why the states take a
    // fresh g.tick() for stamps set afterwards.
    int32_t since(int32_t stamp) const { return Clock::elapsed(stamp, now); }
    // The deadline itself is not yet past: one at 5000 is past from 5001 on. The matching
    // wake_after calls therefore add 1.
    bool past(int32_t deadline) const { return Clock::elapsed(deadline, now) > 0; }

    // The step object lives for one call. Whatever must last until the next step belongs in st, in
    // rec or behind gantry_step_time, which are references to longer-lived data; a plain member
    // added here would start anew each time.
    Cgantry& g;
    MachineDevices& m;
    State& st;
    mod::Mquibo& q;
    Record& rec;
    int32_t& gantry_step_time;
    Canvas& picture;
    const int16_t which_device, which_cup;
    const bool simulation;
    const bool socket;
    // A reference to the stored target, not a copy: the correction made by the place's vision
    // state still holds for the descent several calls later.
    std::array<double, 7>& t;
    const double th;
    const int32_t now;
};

// ---- Pick ------------------------------------------------------------------------------------

// One step of the pick: the values of the call, one function per state.
class Cgantry::PickStep : TransferStep {
public:
    PickStep(Cgantry& g, Canvas& picture, int16_t from_where, int16_t which_device, int16_t which_cup)
        : TransferStep(g, picture, from_where, which_device, which_cup), from_where(from_where) {}

    // One call runs one state function, and a state change takes effect on the next call. A cycle
    // number outside the enumeration, which GetDeviceCycle can set, does nothing and answers 0
    // until it is set again.
    int16_t step() {
        const StepWatch watch(m.pump, st.GetCycle);
        switch (static_cast<PickState>(st.GetCycle)) {
            case PickState::Begin: return begin();
            case PickState::OpenerUp: return opener_up();
            case PickState::ToPlace: return to_place();
            case PickState::PlaceReady: return place_ready();
            case PickState::Descend: return descend();
            case PickState::OpenerPressed: return opener_pressed();
            case PickState::VacuumOn: return vacuum_on();
            case PickState::WaitVacuum: return wait_vacuum();
            case PickState::Rise: return rise();
            case PickState::ReleaseOpener: return release_opener();
            case PickState::OpenerReleased: return opener_released();
            case PickState::End: return end();
            default: return 0;
        }
    }

private:
    void go(PickState next) { st.GetCycle = static_cast<int16_t>(next); }
    bool at(PickState s) const { return st.GetCycle == static_cast<int16_t>(s); }
    void pause_here() {
        // The rest of the current state still runs, including a go() after this call. The pause is
        // felt at the next get_device, which returns before doing a step.
        if (st.pause_request != 0) st.paused = VB_TRUE;
    }
    // The place cannot be reached: the cup is told it holds nothing, and the pick ends.
    int16_t unreachable() {
        // Wrapped because a cup number outside 0..4 throws, and the pick must still be ended and
        // its alarm raised in that case.
        g.attempt("cup status", [&] { g.set_cup_status(which_cup, 0); });
        return g.unreachable<PickState>(st.GetCycle);
    }

    int16_t begin() {
        // Both counters are cleared at the start of a pick and not at PlaceReady, since a pick
        // that found no chip comes back to PlaceReady and must keep its count, or the attempts
        // would not run out.
        rec.depth_retries = 0;
        st.lost_chip_retries = 0;
        // The head goes to position 2 of the shuttle area for either cup. which_device then says
        // which shuttle cup has to be presented there.
        int16_t position = from_where == MARKER_1 ? int16_t{2} : which_device;
        if (!g.target_of(from_where, position, which_cup, VB_TRUE)) return unreachable();
        // Called early so that the shuttle can travel while the head does. An error here is not
        // final: PlaceReady calls again when it finds the wrong cup presented.
        if (from_where == MARKER_1) g.attempt("shuttle", [&] { g.call_shuttle_cup(which_device); });
        q.io_bit(io::kCupBlowOff, io::kOff);
        q.io_bit(io::kSocketOpener, io::kOff);
        gantry_step_time = now;
        pause_here();
        go(PickState::OpenerUp);
        return 0;
    }

    int16_t opener_up() {
        // The sensors read 0 when the condition is there, so 0 means the opener is up, and further
        // on 0 from the cup sensor means vacuum. Keep this in mind when changing a comparison.
        bool advance = simulation || m.Mglobals.sensor_opener_up() == 0;
        if (!advance && since(gantry_step_time) > kOpenerLimitMs) {
            g.opener_timeout_message();
            advance = true;
        }
        if (advance) {
            // Read again and not taken from now, because the message box above may have kept the
            // operator for a long time.
            gantry_step_time = g.tick();
            st.step_time = g.tick();
            go(PickState::ToPlace);
        }
        return 0;
    }

    int16_t to_place() {
        // The cup stays at travel height on the way, also when a deeper re-try returns here: this
        // is the step that lifts it before it goes down again.
        const int16_t result = g.move(t[0], t[1], th, th, t[4], t[5]);
        if (result == 0) {
            g.show_moving(picture, now);
        } else if (result == kMoveStopped) {
            return 0;
        } else if (g.move_refused()) {
            // move_refused() speaks of the last move that finished, so it is asked after the
            // running and the stopped results have been sorted out.
            return unreachable();
        } else if (g.SingleStepChecked() != 0) {
            g.ShowGantryRealTime(picture, VB_TRUE);
            if (st.pause_request != 0)
                st.paused = VB_TRUE;  // the move is asked again after the pause and ends at once
            else
                go(PickState::PlaceReady);
        }
        return 0;
    }

    int16_t place_ready() {
        if (socket) {
            q.io_bit(io::kSocketOpener, io::kOn);
            // Starts the wait that descend() measures. A pick that starts over comes back here as
            // well, so the opener is pressed and timed anew on each attempt.
            gantry_step_time = now;
            rec.sim_deadline = Clock::after(now, st.opener_down_time);
            go(PickState::Descend);
        } else if (from_where == MARKER_1) {
            g.attempt("shuttle", [&] {
                // Nothing is decided while the shuttle is under way. Once it stands with the other
                // cup presented it is called to the wanted one and the state is kept, so the test
                // repeats until the cups agree.
                if (!m.shuttle || m.shuttle->IsAtAnyGetChipPosition() == 0) return;
                if (g.presented_shuttle_cup() == which_device)
                    go(PickState::Descend);
                else
                    g.call_shuttle_cup(which_device);
            });
        } else if (from_where == MARKER_2) {
            if (m.Mglobals.sensor_labeler_up() == 0) go(PickState::Descend);
        } else if (is_tube(from_where)) {
            // The stamp is set by end_of_pick after a successful pick from a tube and is shared by
            // the tubes, so a pick from another tube waits as well. With a delay of 300 the
            // descent starts from 301 ms on.
            if (since(m.core.tube_pick_time) > m.core.pickup_delay)
                go(PickState::Descend);
            else
                g.wake_after(m.core.tube_pick_time, m.core.pickup_delay + 1);
        } else {
            pause_here();
            go(PickState::Descend);
        }
        return 0;
    }

    int16_t descend() {
        // The test is "less than", so the descent may start exactly when the wait is reached. That
        // is why wake_after gets the plain value here, without the usual plus one.
        if (socket && since(gantry_step_time) < m.PackageTable[rec::socket_pick_wait]) {
            g.wake_after(gantry_step_time, m.PackageTable[rec::socket_pick_wait]);
            return 0;
        }
        if (m.PackageTable[rec::vacuum_before_descent] == 1) q.io_bit(io::kCupVacuum, io::kOn);
        // Smaller Z is deeper. With a pick height of 1.250 and two re-tries behind it, the target
        // is 1.250 - 0.01 * 2 = 1.230. The count does not change during a descent, so the polled
        // move keeps the same target.
        const int16_t result = g.move(t[0], t[1], t[2] - kDepthStep * rec.depth_retries, th, t[4], t[5]);
        if (result == 1) {
            // A Z fault during the descent: the next Z move homes the axis first.
            if (g.axis(Z).TheError() != 0) g.axis(Z).set_homed(0);
            if (g.SingleStepChecked() != 0) {
                // Restarted on arrival: the press time that follows is counted from the cup being
                // down, not from the moment the opener was switched on.
                gantry_step_time = g.tick();
                go(PickState::OpenerPressed);
            }
        }
        return 0;
    }

    int16_t opener_pressed() {
        if (!socket) {
            go(PickState::VacuumOn);
        } else if (!simulation) {
            q.io_bit(io::kSocketOpener, io::kOn);
            // Both conditions are needed, and they are tested before the limit. A press time set
            // above kOpenerLimitMs cannot be served here: with 2500 the limit strikes at 2001 ms
            // and the pick rises without suction.
            if (m.Mglobals.sensor_opener_down() == 0 &&
                since(gantry_step_time) > m.PackageTable[rec::opener_press_time]) {
                go(PickState::VacuumOn);
            } else if (since(gantry_step_time) > kOpenerLimitMs) {
                g.opener_timeout_message();
                go(PickState::Rise);  // no suction: the cup rises and the end check finds no chip
                gantry_step_time = g.tick();
            }
        } else {
            q.io_bit(io::kSocketOpener, io::kOn);
            if (past(rec.sim_deadline) && since(gantry_step_time) > m.PackageTable[rec::opener_press_time]) {
                go(PickState::VacuumOn);
            } else {
                // Two waits must both be over. wake_after ignores one already reached, so the
                // clock jumps to what is still ahead.
                g.wake_after(rec.sim_deadline, 1);
                g.wake_after(gantry_step_time, m.PackageTable[rec::opener_press_time] + 1);
            }
        }
        return 0;
    }

    int16_t vacuum_on() {
        // Repeats the output when the vacuum was switched on before the descent; otherwise the
        // suction begins here, with the cup already at the chip.
        q.io_bit(io::kCupVacuum, io::kOn);
        if (from_where == MARKER_1) {
            g.attempt("shuttle", [&] {
                const int16_t cup = g.presented_shuttle_cup() == 1 ? 1 : 2;
                q.io_bit(cup == 1 ? io::kShuttleCup1Vacuum : io::kShuttleCup2Vacuum, io::kOff);
                q.io_bit(cup == 1 ? io::kShuttleCup1BlowOff : io::kShuttleCup2BlowOff, io::kOn);
            });
        } else if (from_where == MARKER_2) {
            q.io_bit(io::kLabelVacuum, io::kOff);
            q.io_bit(io::kLabelBlowOff, io::kOn);
        }
        // Two times start together: the simulated sensor's answer, and in step_time the longest
        // wait for the vacuum.
        rec.sim_deadline = Clock::after(now, st.vacuum_detected_time);
        st.step_time = now;
        go(PickState::WaitVacuum);
        return 0;
    }

    int16_t wait_vacuum() {
        const bool vacuum = simulation ? past(rec.sim_deadline) : m.Mglobals.sensor_cup_vacuum() == 0;
        if (vacuum) {
            go(PickState::Rise);
        } else if (socket) {
            // A socket gets no deeper try. The cup rises after the wait with or without vacuum,
            // and end_of_pick decides whether a chip is held.
            if (since(st.step_time) > m.PackageTable[rec::socket_pick_vacuum_wait]) go(PickState::Rise);
        } else if (since(st.step_time) > m.PackageTable[rec::pick_vacuum_wait]) {
            // The range leaves out TRAY_4. With deeper_retries at 2 the cup tries at the pick
            // height, then 0.01 and 0.02 inches deeper, and rises for good after the third wait.
            if (from_where >= TRAY_1 && from_where <= TRAY_3 &&
                rec.depth_retries < m.PackageTable[rec::deeper_retries]) {
                // Up to travel height and down again a little deeper, the vacuum staying on.
                ++rec.depth_retries;
                go(PickState::ToPlace);
            } else {
                rec.depth_retries = 0;
                go(PickState::Rise);
            }
        }
        // The state is tested again because the branches above may have left it, and a wake time
        // for a wait already given up would hold the clock for nothing.
        if (simulation && at(PickState::WaitVacuum)) {
            g.wake_after(rec.sim_deadline, 1);
            const int wait = socket ? rec::socket_pick_vacuum_wait : rec::pick_vacuum_wait;
            g.wake_after(st.step_time, m.PackageTable[wait] + 1);
        }
        return 0;
    }

    int16_t rise() {
        // Drives the Z axis directly, so X, Y and R take no part until the cup is at travel
        // height.
        if (g.axis(Z).move_inches(th) == 1) {
            q.io_bit(io::kSocketOpener, io::kOff);
            // Taken when the cup is up, since the opener is let go just before; opener_released()
            // measures the simulated sensor against it.
            rec.sim_deadline = Clock::after(g.tick(), st.opener_up_time);
            if (from_where == MARKER_1)
                g.attempt("shuttle", [&] {
                    q.io_bit(g.presented_shuttle_cup() == 1 ? io::kShuttleCup1BlowOff : io::kShuttleCup2BlowOff,
                             io::kOff);
                });
            if (from_where == MARKER_2) q.io_bit(io::kLabelBlowOff, io::kOff);
            if (g.SingleStepChecked() != 0) {
                go(PickState::ReleaseOpener);
                pause_here();
            }
        }
        return 0;
    }

    int16_t release_opener() {
        if (socket) {
            // Written again although rise() let the opener up, and the stamp starts the limit that
            // opener_released() watches.
            q.io_bit(io::kSocketOpener, io::kOff);
            gantry_step_time = now;
            go(PickState::OpenerReleased);
        } else {
            go(PickState::End);
        }
        return 0;
    }

    int16_t opener_released() {
        const bool up = simulation ? past(rec.sim_deadline) : m.Mglobals.sensor_opener_up() == 0;
        if (simulation) g.wake_after(rec.sim_deadline, 1);
        if (up) {
            go(PickState::End);
        } else if (since(gantry_step_time) > kOpenerLimitMs) {
            // Unlike opener_up() this state does not go on by itself: the operator is told again
            // about every two seconds, and the pick ends after the opener is sensed up.
            g.opener_timeout_message();
            gantry_step_time = g.tick();
        }
        return 0;
    }

    int16_t end() {
        // On false the head still stands over the place at travel height, so the next attempt
        // begins at PlaceReady without a new travel.
        if (!g.end_of_pick(picture, from_where, which_device, which_cup)) {
            go(PickState::PlaceReady);
            return 0;
        }
        go(PickState::Begin);
        return 1;
    }

    const int16_t from_where;
};

int16_t Cgantry::get_device(Canvas& picture, int16_t from_where, int16_t which_device, int16_t which_cup) {
    if (st_.paused != 0) return 0;
    // The arguments are not kept between calls. The caller has to pass the same place, device and
    // cup until the pick answers 1, or the states would work on different places.
    return PickStep(*this, picture, from_where, which_device, which_cup).step();
}

bool Cgantry::end_of_pick(Canvas& picture, int16_t from_where, int16_t which_device, int16_t which_cup) {
    auto& r = m.deck;
    const bool socket = is_socket(from_where);
    const int16_t site = areas::programmer_of(from_where);
    const auto set_cup = [&](int16_t status) { attempt("cup status", [&] { set_cup_status(which_cup, status); }); };
    // Answers 0 when the cup's status cannot be read, the same as after a failed pick.
    const auto cup_now = [&] {
        int16_t s = 0;
        attempt("cup status", [&] { s = cup_status(which_cup); });
        return s;
    };

    const bool simulation = m.core.hardware_simulation != 0;
    // In simulation the pick counts as held without asking the sensor, so the failure branch at
    // the end of this function belongs to the real machine.
    if (simulation || m.Mglobals.sensor_cup_vacuum() == 0) {
        if (is_tube(from_where)) {
            m.core.tube_retry_count = 0;
            attempt("tube",
                    [&] { object(m.tubes[static_cast<size_t>(from_where)], "tube").tube_counts_inc(which_device); });
            m.core.tube_pick_time = tick();
        }
        // Must come before the place is shown as EMPTY further down, because the chip's status is
        // read from the place it has just left.
        set_cup(r.get_area_status(from_where, which_device));
        m.durable_lot.lifted(from_where, which_device);
        // A simulated pick holds whatever its place shows: an empty socket gave nothing, and
        // neither the programmer interface nor its counters hear of a removal.
        const bool nothing_taken = simulation && cup_now() == EMPTY;
        if (from_where == MARKER_1) {
            attempt("shuttle", [&] { r.show_area_device(picture, MARKER_1, presented_shuttle_cup(), EMPTY); });
        } else if (socket && !nothing_taken) {
            const int16_t k = which_device;
            r.show_area_device(picture, from_where, k, EMPTY);
            // The first continuity failure gives the chip a second chance: the mark is 0, the
            // cup's chip becomes NOT_TESTED and the mark is set to FAIL_CONTINUITY. If it fails
            // again the mark is no longer 0, so the other branch reports the removal and clears
            // the mark for the next chip.
            if (cup_now() == FAIL_CONTINUITY && m.core.socket_put_back(site, k) == 0) {
                // Seated once more; the programmer interface does not learn that it left.
                set_cup(NOT_TESTED);
                m.core.set_socket_put_back(site, k, FAIL_CONTINUITY);
            } else {
                m.MProgInterface.remove_chip(site, k);
                m.core.set_socket_put_back(site, k, 0);
            }
            attempt("site", [&] {
                ProgrammerSite& s = object(m.sites[static_cast<size_t>(from_where)], "programmer site");
                const auto status_of = [&](int16_t i) {
                    // Without a programmer object each socket reads as status 0, so the loops
                    // below still run.
                    return m.CProgrammer ? m.CProgrammer->Getstatus(site, i) : int16_t{0};
                };
                for (int16_t i = 1; i <= s.TotalDevice(); ++i)
                    if (status_of(i) == ERROR_VACUUM) m.MProgInterface.site_in_filling = 0;
                // cup_now() sees the status as changed above, so a chip seated once more reads
                // NOT_TESTED here. Its non-zero mark also keeps the error count from disabling the
                // socket before the second try is over.
                if (cup_now() == FAIL_255 ||
                    (m.core.socket_put_back(site, k) == 0 &&
                     s.ProgrammerErrorStatus_Count(k) > m.PackageTable[rec::socket_error_limit])) {
                    if (m.CProgrammer) m.CProgrammer->Setstatus(site, k, DISABLED_9);
                    m.core.alarm_level = ALARM_TIMEOUT;
                    r.show_area_device(picture, from_where, k, DISABLED_9);
                    if (s.TotalDevice() > 1) {
                        // Only the start rule is evaluated again: the chip was counted when it left.
                        if (m.CProgrammer) m.CProgrammer->RemoveChip(site, k);
                        // Starts true and is cleared by the first socket that is not disabled. On
                        // a site of several sockets the filling is thus given up when none of them
                        // can take a chip any more.
                        bool all_disabled = true;
                        for (int16_t i = 1; i <= s.TotalDevice(); ++i)
                            all_disabled = all_disabled && status_of(i) == DISABLED_9;
                        if (all_disabled) m.MProgInterface.site_in_filling = 0;
                    }
                }
            });
        } else {
            r.show_area_device(picture, from_where, which_device, EMPTY);
        }
        return true;
    }

    // Switched off before a new attempt or the end, as the sensor found nothing on the cup.
    m.Mquibo.io_bit(io::kCupVacuum, io::kOff);
    // A tray pocket has had its deeper tries in wait_vacuum(), so it is marked at once and the
    // pick ends with an empty cup, without using the attempts counted below.
    if (areas::is_tray_in_use(from_where, m.settings.tray_count)) {
        r.show_area_device(picture, from_where, which_device, ERROR_VACUUM);
        set_cup(0);
        return true;
    }
    ++st_.lost_chip_retries;
    // With pick_attempts at 3 the first and second miss return false and start over, and the third
    // falls through to the error handling. At 1 or less the first miss is final.
    if (st_.lost_chip_retries < m.PackageTable[rec::pick_attempts]) return false;
    if (socket) {
        m.core.alarm_level = ALARM_EXCHANGE;
        r.show_area_device(picture, from_where, which_device, ERROR_VACUUM);
        m.MProgInterface.set_status(site, m.run_hooks.planned_from_pos(), ERROR_VACUUM);
        if (areas::is_programmer(site) && m.settings.flash_sites[static_cast<size_t>(site)] != 0)
            m.MProgInterface.site_in_filling = 0;
    } else if (from_where == MARKER_1) {
        attempt("shuttle", [&] { r.show_area_device(picture, MARKER_1, presented_shuttle_cup(), ERROR_VACUUM); });
    } else {
        r.show_area_device(picture, from_where, which_device, ERROR_VACUUM);
    }
    // Cleared together with the cup, whose status 0 is how the caller can tell that a finished
    // pick brought nothing.
    st_.lost_chip_retries = 0;
    set_cup(0);
    return true;
}

// ---- Place -----------------------------------------------------------------------------------

// One step of the place: the values of the call, one function per state.
class Cgantry::PlaceStep : TransferStep {
public:
    PlaceStep(Cgantry& g, Canvas& picture, int16_t to_where, int16_t which_device, int16_t which_cup,
              int16_t from_where)
        : TransferStep(g, picture, to_where, which_device, which_cup), to_where(to_where), from_where(from_where) {}

    // Works as the pick's step does, on its own cycle number: one state per call, and 0 for a
    // number that is not a state.
    int16_t step() {
        const StepWatch watch(m.pump, st.PutCycle);
        switch (static_cast<PlaceState>(st.PutCycle)) {
            case PlaceState::Begin: return begin();
            case PlaceState::VisionCorrection: return vision_correction();
            case PlaceState::ToPlace: return to_place();
            case PlaceState::PlaceReady: return place_ready();
            case PlaceState::PreOpen: return pre_open();
            case PlaceState::AboveDrop: return above_drop();
            case PlaceState::OpenerPressed: return opener_pressed();
            case PlaceState::Descend: return descend();
            case PlaceState::Settle: return settle();
            case PlaceState::BlowOff: return blow_off();
            case PlaceState::VacuumGone: return vacuum_gone();
            case PlaceState::LiftWait: return lift_wait();
            case PlaceState::Rise: return rise();
            case PlaceState::OpenerReleased: return opener_released();
            case PlaceState::HandOver: return hand_over();
            default: return 0;
        }
    }

private:
    void go(PlaceState next) { st.PutCycle = static_cast<int16_t>(next); }
    // Any non-zero answer of the axis ends the wait, whereas the pick's rise asks for exactly 1.
    // The answer is kept in the record.
    bool z_move(double z) {
        rec.put_reading = g.axis(Z).move_inches(z);
        return rec.put_reading != 0;
    }

    int16_t begin() {
        st.step_time = now;
        // The shuttle's X and Y are again those of position 2, whichever cup the chip is meant
        // for.
        int16_t position = to_where == MARKER_1 ? int16_t{2} : which_device;
        // The chip stays on the cup when its place cannot be reached.
        if (!g.target_of(to_where, position, which_cup, VB_FALSE)) return g.unreachable<PlaceState>(st.PutCycle);
        if (st.pause_request != 0) st.paused = VB_TRUE;
        go(PlaceState::VisionCorrection);
        return 0;
    }

    int16_t vision_correction() {
        // Needs a PASS from the vision station, which clears the result when it could not be
        // reached, so an old measurement is not applied after such a failure.
        if (which_cup == 1 && m.PackageTable[rec::vision_use] > 0 && st.VisionResult == "PASS" && socket) {
            // If the vision link is missing or its transform throws, none of the three
            // subtractions is made and the place goes on with the uncorrected target.
            g.attempt("vision correction", [&] {
                object(m.vision_link, "vision link")
                    .VisionTransform(st.VisionOffsetX, st.VisionOffsetY, st.VisionOffsetR, t[4]);
                // The offset is taken away: a target X of 10.500 with an offset of 0.012 becomes
                // 10.488. The target is changed in place, so this must run once per chip, which
                // holds because the state moves on in the same call.
                t[0] -= st.VisionOffsetX;
                t[1] -= st.VisionOffsetY;
                t[4] -= st.VisionOffsetR;
            });
        }
        st.step_time = g.tick();
        go(PlaceState::ToPlace);
        return 0;
    }

    int16_t to_place() {
        rec.put_reading = g.move(t[0], t[1], th, th, t[4], t[5]);
        if (rec.put_reading == 0) {
            g.show_moving(picture, now);
        } else if (rec.put_reading == kMoveStopped) {
            return 0;
        } else if (g.move_refused()) {
            return g.unreachable<PlaceState>(st.PutCycle);
        } else if (g.SingleStepChecked() != 0) {
            g.ShowGantryRealTime(picture, VB_TRUE);
            go(PlaceState::PlaceReady);
        }
        return 0;
    }

    int16_t place_ready() {
        // The last check before the chip is committed to its place. It needs the machine's vacuum
        // switches, so neither simulation nor a table value other than 1 makes it.
        if (!simulation && m.PackageTable[rec::vacuum_switches] == 1 && m.Mglobals.sensor_cup_vacuum() != 0) {
            g.chip_lost(picture, from_where, which_cup);
            // chip_lost has already set the cycle back to Begin, and the 1 tells the caller that
            // this place is over although nothing was delivered.
            return 1;
        }
        if (socket) {
            // Without pre-opening the cup goes straight to the drop height and the opener is not
            // pressed by the place.
            go(m.PackageTable[rec::socket_pre_open] != 0 ? PlaceState::PreOpen : PlaceState::Descend);
        } else if (to_where == MARKER_1) {
            g.attempt("shuttle", [&] {
                const int16_t cup = g.presented_shuttle_cup();
                // The shuttle is between positions: the state stays, and the next call looks
                // again.
                if (cup == 0) return;
                if (object(m.shuttle_cups_area, "shuttle cups").Getstatus(cup) != EMPTY) {
                    // A cup that holds a chip (the shuttle moved there by hand after a restart) is
                    // not waited on: the shuttle is called to the cup planned, as the pick calls it.
                    g.call_shuttle_cup(which_device);
                    return;
                }
                // The receiving cup's suction is on and its blow-off out before the descent, so it
                // can hold the chip when the head's cup lets go.
                q.io_bit(cup == 1 ? io::kShuttleCup1Vacuum : io::kShuttleCup2Vacuum, io::kOn);
                q.io_bit(cup == 1 ? io::kShuttleCup1BlowOff : io::kShuttleCup2BlowOff, io::kOff);
                go(PlaceState::Descend);
            });
        } else if (to_where == MARKER_2) {
            if (m.Mglobals.sensor_labeler_up() == 0) {
                q.io_bit(io::kLabelVacuum, io::kOn);
                q.io_bit(io::kLabelBlowOff, io::kOff);
                go(PlaceState::Descend);
            }
        } else {
            go(PlaceState::Descend);
        }
        return 0;
    }

    int16_t pre_open() {
        q.io_bit(io::kSocketOpener, io::kOn);
        gantry_step_time = now;
        rec.put_deadline = Clock::after(now, st.opener_down_time);
        // Only starts the axis, so the cup goes down while the opener is being pressed; its answer
        // is left to above_drop(), which asks for the same height. A drop height of 1.200 gives a
        // stop at 1.250.
        z_move(t[2] + kAboveDrop);
        go(PlaceState::AboveDrop);
        return 0;
    }

    int16_t above_drop() {
        // The order of the two tests matters: asking SingleStepChecked() uses up the operator's
        // permission, so it must wait until the axis has arrived.
        if (z_move(t[2] + kAboveDrop) && g.SingleStepChecked() != 0) go(PlaceState::OpenerPressed);
        return 0;
    }

    int16_t opener_pressed() {
        // The simulated value follows the sensor's sense, 0 for down, so one test below serves
        // both cases.
        rec.put_reading =
            simulation ? static_cast<int16_t>(past(rec.put_deadline) ? 0 : 1) : m.Mglobals.sensor_opener_down();
        if (simulation) {
            g.wake_after(rec.put_deadline, 1);
            g.wake_after(gantry_step_time, m.PackageTable[rec::opener_press_time] + 1);
        }
        // The press time runs from pre_open(), so the descent to the point above the drop counts
        // towards it. As the limit is tested second, a press time above 2000 would end with the
        // message instead.
        if (since(gantry_step_time) > m.PackageTable[rec::opener_press_time] && rec.put_reading == 0) {
            go(PlaceState::Descend);
        } else if (since(gantry_step_time) > kOpenerLimitMs) {
            g.opener_timeout_message();
            go(PlaceState::Descend);
            gantry_step_time = g.tick();
        }
        return 0;
    }

    int16_t descend() {
        if (z_move(t[2]) && g.SingleStepChecked() != 0) {
            st.step_time = g.tick();
            go(PlaceState::Settle);
        }
        return 0;
    }

    int16_t settle() {
        // The chip rests for at least 26 ms before the suction goes, and the new stamp then
        // measures the blow-off delay.
        if (since(st.step_time) > 25) {
            q.io_bit(io::kCupVacuum, io::kOff);
            go(PlaceState::BlowOff);
            st.step_time = g.tick();
        } else {
            g.wake_after(st.step_time, 26);
        }
        return 0;
    }

    int16_t blow_off() {
        if (since(st.step_time) > m.PackageTable[rec::blow_off_delay]) {
            q.io_bit(io::kCupBlowOff, io::kOn);
            rec.put_deadline = Clock::after(g.tick(), st.vacuum_not_detected_time);
            // Starts the limit after which vacuum_gone() calls the operator.
            gantry_step_time = g.tick();
            go(PlaceState::VacuumGone);
        } else {
            g.wake_after(st.step_time, m.PackageTable[rec::blow_off_delay] + 1);
        }
        return 0;
    }

    int16_t vacuum_gone() {
        // Here non-zero is the awaited answer, since the cup sensor reads 0 while there is vacuum.
        // The simulated value is turned round to match.
        rec.put_reading =
            simulation ? static_cast<int16_t>(past(rec.put_deadline) ? 1 : 0) : m.Mglobals.sensor_cup_vacuum();
        if (simulation) g.wake_after(rec.put_deadline, 1);
        if (rec.put_reading != 0) {
            go(PlaceState::LiftWait);
            st.step_time = now;
        } else if (since(gantry_step_time) > kVacuumGoneLimitMs) {
            // The chip sticks to the cup: the operator is called, and again while it stays.
            g.chip_stuck_message();
            // Stamped after the message box has closed, so the operator gets a full interval
            // before the next call.
            gantry_step_time = g.tick();
        }
        return 0;
    }

    int16_t lift_wait() {
        if (socket) {
            if (since(st.step_time) > m.PackageTable[rec::socket_release_wait]) {
                // The opener is let up while the cup is still down. Whether it really came up is
                // checked after the rise, in opener_released(), against the stamp and deadline set
                // here.
                q.io_bit(io::kSocketOpener, io::kOff);
                gantry_step_time = g.tick();
                rec.put_deadline = Clock::after(g.tick(), st.opener_up_time);
                go(PlaceState::Rise);
            } else {
                g.wake_after(st.step_time, m.PackageTable[rec::socket_release_wait] + 1);
            }
        } else if (since(st.step_time) > m.PackageTable[rec::place_lift_wait]) {
            go(PlaceState::Rise);
        } else {
            g.wake_after(st.step_time, m.PackageTable[rec::place_lift_wait] + 1);
        }
        return 0;
    }

    int16_t rise() {
        if (z_move(th) && g.SingleStepChecked() != 0) {
            go(PlaceState::OpenerReleased);
            // The blow-off stays on during the whole rise and ends at travel height.
            q.io_bit(io::kCupBlowOff, io::kOff);
        }
        return 0;
    }

    int16_t opener_released() {
        if (!socket) {
            go(PlaceState::HandOver);
            return 0;
        }
        rec.put_reading =
            simulation ? static_cast<int16_t>(past(rec.put_deadline) ? 0 : 1) : m.Mglobals.sensor_opener_up();
        if (simulation) g.wake_after(rec.put_deadline, 1);
        if (rec.put_reading == 0) {
            // Reached only with the opener sensed up; on the limit the message is repeated and the
            // wait goes on, so the chip is not handed over before.
            go(PlaceState::HandOver);
        } else if (since(gantry_step_time) > kOpenerLimitMs) {
            g.opener_timeout_message();
            gantry_step_time = g.tick();
        }
        return 0;
    }

    int16_t hand_over() {
        const bool durable = g.hand_over(picture, to_where, which_device, which_cup);
        // When the delivery was not made durable the pause is left to the caller, who has to stop
        // the run first.
        if (durable) g.pause_if_requested();
        // Set in both cases: the chip lies in its place already, and a further call must not
        // repeat the place for it.
        go(PlaceState::Begin);
        return durable ? 1 : Cgantry::kPlacedNotDurable;
    }

    // from_where: where the chip on the cup was picked.
    const int16_t to_where, from_where;
};

int16_t Cgantry::put_device(Canvas& picture, int16_t to_where, int16_t which_device, int16_t which_cup,
                            int16_t from_where, const Variant& /*from_which_device*/) {
    if (st_.paused != 0) return 0;
    return PlaceStep(*this, picture, to_where, which_device, which_cup, from_where).step();
}

void Cgantry::chip_stuck_message() {
    // The alarm stands while the message is open and is taken back once the operator has answered,
    // together with the lamp.
    m.core.alarm_level = ALARM_ALARM;
    m.MWzAdds.message_box(m.MWzAdds.res_text(415) + "\r" + m.MWzAdds.res_text(145), MB_STYLE_OK,
                          m.MWzAdds.res_text(37));
    m.core.alarm_level = ALARM_NONE;
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
}

void Cgantry::chip_lost(Canvas& picture, int16_t from_where, int16_t which_cup) {
    m.core.alarm_level = ALARM_ALARM;
    m.MWzAdds.message_box(m.MWzAdds.res_text(120), MB_STYLE_OK, m.MWzAdds.res_text(37));
    attempt("cup status", [&] { set_cup_status(which_cup, 0); });
    // The chip counts as missing at its source: the planned source position is marked there, not
    // the target it never reached.
    const int16_t pos = m.run_hooks.planned_from_pos();
    if (areas::is_tray_slot(from_where) || is_socket(from_where))
        m.deck.show_area_device(picture, from_where, pos, ERROR_VACUUM);
    if (is_socket(from_where)) m.MProgInterface.set_status(areas::programmer_of(from_where), pos, ERROR_VACUUM);
    m.core.alarm_level = ALARM_NONE;
    m.Mquibo.totem_pole_lamp(LAMP_GREEN);
    // Needed because place_ready() returns right after this, and the next chip must begin with its
    // own coordinates.
    st_.PutCycle = static_cast<int16_t>(PlaceState::Begin);
}

void Cgantry::pause_if_requested() {
    if (st_.pause_request != 0) st_.paused = VB_TRUE;
}

bool Cgantry::hand_over(Canvas& picture, int16_t to_where, int16_t which_device, int16_t which_cup) {
    int16_t s = 0;
    attempt("cup status", [&] { s = cup_status(which_cup); });
    st_.gantry_record.put_reading = s;
    // An empty cup, or one whose status could not be read, has nothing to hand over. It answers
    // true because no delivery is left unsaved.
    if (s == 0) return true;
    auto& r = m.deck;
    if (is_socket(to_where)) {
        // The programmer interface starts programming once every socket of the site is loaded.
        m.MProgInterface.insert_chip(areas::programmer_of(to_where), which_device);
    } else if (is_tube(to_where)) {
        attempt("tube", [&] { object(m.tubes[static_cast<size_t>(to_where)], "tube").tube_counts_inc(which_device); });
        r.show_area_device(picture, to_where, which_device, s);
    } else if (to_where == MARKER_2) {
        // Whatever status the chip was picked with, it leaves a station as NOT_TESTED. The
        // delivery count at the end is not reached for these two places, so it does not see the
        // replaced status.
        s = NOT_TESTED;
        r.show_area_device(picture, MARKER_2, which_device, s);
    } else if (to_where == MARKER_1) {
        s = NOT_TESTED;
        attempt("shuttle", [&] {
            if (const int16_t cup = presented_shuttle_cup(); cup != 0) r.show_area_device(picture, MARKER_1, cup, s);
        });
    } else {
        r.show_area_device(picture, to_where, which_device, s);
    }
    // Done after the receiving place has been given the status and before anything is noted, so
    // the note finds the chip at its place and the cup empty.
    attempt("cup status", [&] { set_cup_status(which_cup, 0); });

    // A chip set down at a station is noted as a delivery is: a restart finds it there, not on
    // the cup.
    if (to_where == MARKER_1 || to_where == MARKER_2) return m.durable_lot.note();
    // Whatever the role of the tray or tube: a PASS chip is done, a failed one failed.
    const bool into_tray = areas::is_tray_in_use(to_where, m.settings.tray_count);
    // What is left here, a socket for example, is no final delivery and has nothing to be counted.
    if (!into_tray && !is_tube(to_where)) return true;
    // Counted and noted before anything goes on.
    return m.durable_lot.delivered(s, is_tube(to_where));
}

// ---- Precisor and vision station -------------------------------------------------------------

void Cgantry::show_moving(Canvas& picture, int32_t now) {
    // step_time serves as the drawing clock while a move runs, so a state that needs it for a wait
    // has to stamp it again first, as vacuum_on() and descend() do.
    if (Clock::elapsed(st_.step_time, now) > st_.ShowGantryDelay) {
        st_.step_time = now;
        ShowGantryRealTime(picture, VB_TRUE);
    } else if (st_.crash_detour != 0) {
        // During a detour the picture is redrawn on each call, and the drawing clock is left
        // alone.
        ShowGantryRealTime(picture, VB_TRUE);
    }
}

bool Cgantry::move_to_target() {
    const auto& t = st_.target;
    // True means that the move is over, not that the head has arrived: the callers ask
    // move_refused() next.
    return move(t[0], t[1], t[2], t[3], t[4], t[5]) != 0;
}

int16_t Cgantry::precise_device(Canvas& /*picture*/, int16_t& cup) {
    if (st_.paused != 0) return 0;
    auto& q = m.Mquibo;
    int16_t place = 1;
    const auto since = [&](int32_t stamp) { return Clock::elapsed(stamp, tick()); };
    const StepWatch watch(m.pump, st_.PreciseCycle);
    switch (precise_state()) {
        case PreciseState::Begin:
            st_.step_time = tick();
            // Without its place, or refused on the way, the chip is never let go.
            if (!target_of(PRECISOR, place, cup, VB_FALSE)) return refused<PreciseState>(st_.PreciseCycle);
            go(PreciseState::ToDrop);
            // The first step of the move is made in this call already. Its answer can be dropped
            // because ToDrop asks for the same target again.
            move_to_target();
            return 0;
        case PreciseState::ToDrop:
            if (!move_to_target()) return 0;
            if (move_refused()) return refused<PreciseState>(st_.PreciseCycle);
            if (SingleStepChecked() != 0) go(PreciseState::Release);
            return 0;
        case PreciseState::Release:
            // Only cup 1 has its vacuum and blow-off switched here; for another cup the states run
            // on without letting go.
            if (cup == 1) {
                q.io_bit(io::kCupVacuum, io::kOff);
                q.io_bit(io::kCupBlowOff, io::kOn);
            }
            st_.step_time = tick();
            if (SingleStepChecked() != 0) go(PreciseState::Free);
            return 0;
        case PreciseState::Free:
            if (since(st_.step_time) > m.PackageTable[rec::precisor_release_wait]) {
                go(PreciseState::ToPick);
                q.io_bit(io::kCupVacuum, io::kOn);
                q.io_bit(io::kCupBlowOff, io::kOff);
                // The target is computed anew because the pick height is a different record from
                // the drop height. The vacuum is already on, so the cup sucks while it goes to the
                // chip.
                if (!target_of(PRECISOR, place, cup, VB_TRUE)) return refused<PreciseState>(st_.PreciseCycle);
            } else {
                wake_after(st_.step_time, m.PackageTable[rec::precisor_release_wait] + 1);
            }
            return 0;
        case PreciseState::ToPick:
            if (move_to_target()) {
                if (move_refused()) return refused<PreciseState>(st_.PreciseCycle);
                if (SingleStepChecked() != 0) go(PreciseState::WaitVacuum);
                st_.step_time = tick();
            }
            return 0;
        case PreciseState::WaitVacuum:
            // Either condition leads up. Whether the chip is really held is settled at travel
            // height in VacuumCheck.
            if (since(st_.step_time) > m.PackageTable[rec::pick_vacuum_wait] || m.Mglobals.sensor_cup_vacuum() == 0)
                go(PreciseState::Rise);
            return 0;
        case PreciseState::Rise: {
            const double th = m.core.travel_height;
            // The axes' own positions as target for X, Y and R leave the rise as the only
            // movement.
            if (move(axis(X).Current_Position(), axis(Y).Current_Position(), th, th, axis(R).Current_Position(),
                     m.core.default_rotation) != 0) {
                if (SingleStepChecked() != 0) go(PreciseState::VacuumCheck);
                if (st_.pause_request != 0) st_.paused = VB_TRUE;
            }
            return 0;
        }
        case PreciseState::VacuumCheck:
            if (cup == 1 && m.PackageTable[rec::vacuum_switches] != 0 && m.Mglobals.sensor_cup_vacuum() != 0) {
                const int16_t answer = m.MWzAdds.message_box(m.MWzAdds.res_text(121) + "\r" + m.MWzAdds.res_text(122),
                                                             MB_STYLE_YES_NO, m.MWzAdds.res_text(37));
                if (answer == MB_YES) {
                    // Taken up once more: down again, the vacuum wait, up and the check.
                    go(PreciseState::Free);
                    return 0;
                }
                // On any other answer the cup is declared empty and the precisor still finishes
                // with 1, so the caller has to look at the cup's status to learn that the chip is
                // gone.
                attempt("cup status", [&] { set_cup_status(cup, EMPTY); });
            }
            go(PreciseState::Begin);
            return 1;
        default: return 0;
    }
}

vbool Cgantry::precise_device_vision(Canvas& /*picture*/, int16_t& cup) {
    if (st_.paused != 0) return VB_FALSE;
    const auto finish = [&] {
        go(VisionState::Begin);
        if (st_.pause_request != 0) st_.paused = VB_TRUE;
        return VB_TRUE;
    };
    // Without its place, or refused on the way, the camera is never reached: no inspection,
    // and no PASS.
    const auto not_inspected = [&] {
        unreachable<VisionState>(st_.VisionCycle);
        // The place corrects its target on the word PASS alone, so a result kept from an earlier
        // chip would shift this one by the wrong offsets.
        st_.VisionResult.clear();
        return VB_TRUE;
    };
    const StepWatch watch(m.pump, st_.VisionCycle);
    switch (vision_state()) {
        case VisionState::Begin: {
            int16_t place = 1;
            st_.step_time = tick();
            if (!target_of(VISION, place, cup, VB_FALSE)) return not_inspected();
            go(VisionState::ToCamera);
            move_to_target();
            return VB_FALSE;
        }
        case VisionState::ToCamera:
            if (move_to_target()) {
                if (move_refused()) return not_inspected();
                if (SingleStepChecked() != 0) go(VisionState::Inspect);
                // Stamped on each call until the single-step permission comes, so the settle time
                // runs from the moment the inspection state is entered.
                st_.step_time = tick();
            }
            return VB_FALSE;
        case VisionState::Inspect:
            if (Clock::elapsed(st_.step_time, tick()) <= m.PackageTable[rec::vision_settle_time]) {
                wake_after(st_.step_time, m.PackageTable[rec::vision_settle_time] + 1);
                return VB_FALSE;
            }
            if (m.core.hardware_simulation != 0) {
                // Simulation only spends the time: the result and the offsets stay as they were.
                m.Mquibo.wait_ms(st_.vision_acquire_time);
            } else {
                attempt("vision inspection", [&] {
                    vbool status = VB_FALSE;
                    // 5.0: the offsets as measured, not turned by quarter turns.
                    st_.VisionResult =
                        object(m.vision_link, "vision link")
                            .VisionInspection(status, st_.VisionOffsetX, st_.VisionOffsetY, st_.VisionOffsetR, 5.0);
                });
            }
            return finish();
        case VisionState::Rise: {
            const double th = m.core.travel_height;
            const double r = axis(R).Current_Position();
            if (move(axis(X).Current_Position(), axis(Y).Current_Position(), th, th, r, r) == 0) return VB_FALSE;
            return finish();
        }
        default: return VB_FALSE;
    }
}

#include "setup/MarkTest.h"

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "core/MarkerSystem.h"
#include "core/PackageRecords.h"
#include "machine/Machine.h"
#include "motion_io/IoPointMap.h"
#include "setup/TeachHand.h"
#include "setup/TeachSteps.h"
#include "stations/CLaserLoader.h"

namespace {

// The test's chip is no chip of the lot: while the test runs nothing of it is written as the lot's
// state or counted, and once it ends the station's place holds again what it held before.
class TestChip {
public:
    TestChip(Machine& m, CArray* area, int16_t place) : m(m), area(area), place(place) {
        if (area) before = area->Getstatus(place);
        m.durable_lot.service_chip(true);
    }
    ~TestChip() {
        if (area) area->Setstatus(place, before);
        m.durable_lot.service_chip(false);
    }
    TestChip(const TestChip&) = delete;
    TestChip& operator=(const TestChip&) = delete;

private:
    Machine& m;
    CArray* area;
    int16_t place;
    int16_t before = EMPTY;
};

}  // namespace

std::string MarkTest::missing() const {
    const bool label_station = m.settings.InkMarkerInstalled != 0;
    const bool shuttle = !label_station && m.Mrunning.has_shuttle() != 0 && m.shuttle;
    if (!label_station && !shuttle) return {};
    const bool simulated = m.core.hardware_simulation != 0;
    const auto& o = m.setup.cached_options;
    // The station cycles start on a chip only while the set-up window has marking on.
    if (label_station ? !o.ink_marker_on : !o.marking_enabled) return m.MWzAdds.res_text(3811);
    if (shuttle) {
        const MarkerSystemInfo& marker = marker_system_info(m.settings.marker_system_code);
        if (!m.Mrunning.has_marker_system() || (m.shuttle->LaserSystem.is_nothing() && !marker.applicator))
            return m.MWzAdds.res_text(3812);
        if (marker.serial_host && !simulated && !m.setup.MSComm1.PortOpen()) return m.MWzAdds.res_text(3813);
        const bool doors_open = m.Mglobals.sensor_safety_contacts() == 1;
        // The shuttle waits at open doors when the package says so; the digital labeller always
        // outside service mode.
        const bool labeller_waits = marker.driver == MarkerDriverKind::ProAutomation && !m.settings.service_mode;
        if (doors_open && (m.PackageTable[rec::door_contacts] != 0 || labeller_waits)) return m.MWzAdds.res_text(3814);
    } else if (!simulated) {
        if (m.Mglobals.sensor_labeler_door() != 0) return m.MWzAdds.res_text(3815);
        if (m.Mglobals.sensor_labeler_up() != 0) return m.MWzAdds.res_text(3816);
    }
    // Both stations installed: the label station is tested, and both must hold a chip.
    if (label_station && m.Mglobals.sensor_labeler_vacuum() != 0) return m.MWzAdds.res_text(3817);
    if (m.Mrunning.has_shuttle() != 0 && m.Mglobals.sensor_shuttle_cup_vacuum(2) != 0) return m.MWzAdds.res_text(3818);
    return {};
}

bool MarkTest::ready() {
    const std::string why = missing();
    if (why.empty()) return true;
    m.MWzAdds.message_box(why + "\r" + m.MWzAdds.res_text(3819), MB_STYLE_OK, m.MWzAdds.res_text(1));
    return false;
}

bool MarkTest::station_at_rest() {
    // The test's cycle is the run's own: a chip of the lot on the station would be labelled or
    // marked as the test's, and a cycle under way would go on with cups it never ends with.
    if (m.settings.InkMarkerInstalled != 0) {
        if (!m.label_area || m.label_area->Getstatus(1) == EMPTY) return true;
        m.MWzAdds.message_box(m.MWzAdds.res_text(3820), MB_STYLE_OK, m.MWzAdds.res_text(1));
        return false;
    }
    if (m.Mrunning.has_shuttle() == 0 || !m.shuttle) return true;
    CArray* cups = m.shuttle_cups_area.get();
    const bool empty = !cups || (cups->Getstatus(1) == EMPTY && cups->Getstatus(2) == EMPTY);
    if (empty && m.run.shuttle_cycle_state == number(ShuttleState::Idle)) return true;
    m.MWzAdds.message_box(m.MWzAdds.res_text(3821), MB_STYLE_OK, m.MWzAdds.res_text(1));
    return false;
}

bool MarkTest::wait_station_cycle(bool label_station) {
    vbool& done = m.Mrunning.station.station_cycle_done;
    done = VB_FALSE;
    const int32_t deadline = Clock::after(m.get_tick(), kLimitMs);
    for (;;) {
        if (done) return true;
        // The station takes no further step once the program is to end.
        if (m.core.program_ending()) return false;
        const int16_t ended =
            label_station ? m.Mrunning.labeler_cycle(picture) : m.Mrunning.marker_shuttle_cycle(picture);
        if (ended != 0) return true;
        // Exit ends the wait, and so does a station that never takes the chip up.
        if (!running) return false;
        if (Clock::reached(deadline, m.get_tick())) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(3822), MB_STYLE_OK, m.MWzAdds.res_text(1));
            return false;
        }
        if (label_station)
            m.pump.process_pending();
        else
            teach::wait(m, 10);
    }
}

void MarkTest::applicator_at_rest() {
    if (m.run.label_apply_state == number(ApplyState::Idle)) return;
    teach::io(m, io::kApplyLabel, false);
    m.run.label_apply_state = number(ApplyState::Idle);
}

void MarkTest::on_label_station() {
    const TestChip chip(m, m.label_area.get(), 1);
    teach::io(m, 70, false);
    teach::io(m, 71, true);
    hand.show(TeachSwitch::cup2_vacuum, true);
    hand.show(TeachSwitch::mark_position, false);
    if (m.label_area) m.label_area->Setstatus(1, NOT_TESTED);
    teach::wait(m, 500);
    if (!wait_station_cycle(true) && !m.core.program_ending()) {
        // Left part-way, the station is at rest again as the test found it, its lift up.
        teach::io(m, io::kMarkStationDown, false);
        m.run.label_station_cycle_state = number(LabelStationState::Idle);
        applicator_at_rest();
    }
    teach::wait(m, 500);
    teach::io(m, 71, false);
    hand.show(TeachSwitch::cup2_vacuum, false);
}

void MarkTest::on_shuttle() {
    if (!m.shuttle) return;
    const TestChip chip(m, m.shuttle_cups_area.get(), 2);
    teach::shuttle_moveto(*m.shuttle, m.shuttle->Cup2_GetchipPosition());
    hand.press(TeachSwitch::cup2_blow_off, false);
    hand.press(TeachSwitch::cup2_vacuum, true);
    m.pump.process_pending();
    if (m.shuttle_cups_area) m.shuttle_cups_area->Setstatus(2, NOT_TESTED);
    teach::wait(m, 200);
    const bool ended = wait_station_cycle(false);
    // The shuttle stays where it is once the program is to end.
    if (m.core.program_ending()) return;
    if (!ended) {
        // Left part-way, the shuttle's cycle is at rest again as the test found it: its cups
        // hold what they held, and the next test or run starts a cycle of its own.
        m.run.shuttle_cycle_state = number(ShuttleState::Idle);
        m.shuttle->LaserSystem.abandon_marking();
        applicator_at_rest();
    }
    hand.press(TeachSwitch::mark_position, false);
    hand.press(TeachSwitch::cup2_vacuum, false);
}

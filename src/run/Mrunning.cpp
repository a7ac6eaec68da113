#include "run/Mrunning.h"
#include "core/IoMode.h"
#include "core/MachineOptions.h"
#include "core/MarkerSystem.h"

#include <exception>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTrayLoader.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "areas/CTrayUnLoader.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "core/PackageRecords.h"
#include "motion_io/Cgantry.h"
#include "motion_io/IoPointMap.h"
#include "programmers/CProgrammer.h"
#include "stations/CLaserLoader.h"
#include "stations/CStandAlloneSystem.h"

namespace mod {

Mrunning::Mrunning(MachineRun& m) : station(m.station_state), m(m) {}

namespace {
constexpr int32_t kTapeAdvancePulseMs = 200;
constexpr int32_t kTapeSettleMs = 1000;
}  // namespace

// ---- Door interlock ---------------------------------------------------------------------------

vbool Mrunning::door_interlock() {
    if (door_interlock_busy) return VB_TRUE;
    const bool door_open = m.Mglobals.sensor_safety_contacts() == 1;
    // The card's flag is 1, not -1: it is combined with the record bit by bit.
    if (door_open && (m.PackageTable[rec::door_contacts] & m.core.motion_card_present) != 0) {
        door_interlock_busy = VB_TRUE;
        // Whatever leaves this early, the next opened door must be seen again.
        struct Idle {
            vbool& busy;
            ~Idle() { busy = VB_FALSE; }
        } idle{door_interlock_busy};

        // Every unit that exists stops, whatever the variant and the options.
        if (m.gantry) m.gantry->stopGantry();
        if (m.shuttle) m.shuttle->stopShuttle();
        if (m.tray_loader) m.tray_loader->stopLoader();
        if (m.tray_unloader) m.tray_unloader->stopUnloader();

        // The yellow lamp would itself become the lamp state: keep the one to give back first.
        const int16_t lamp = m.core.lamp_state;
        m.Mquibo.totem_pole_lamp(LAMP_YELLOW);
        m.Mquibo.beep();

        m.show_close_door_dialog();

        if (!m.core.hardware_simulation) {
            if (variant_b()) {
                if (m.tray_loader) m.tray_loader->resumeAfterStop();
                if (m.tray_unloader) m.tray_unloader->resumeAfterStop();
            }
            if (m.run.cached_options.has_shuttle && m.shuttle) m.shuttle->resumeAfterStop();
            if (m.gantry) m.gantry->resumeAfterStop();
        }
        m.core.lamp_state = lamp;
        m.Mquibo.totem_pole_lamp(lamp);
        m.Mquibo.io_bit(io::kGantryLight, io::kOn);
    }
    return door_interlock_busy;
}

// ---- Tray clamps ------------------------------------------------------------------------------

void Mrunning::set_tray_clamps(int16_t mode) {
    if (!variant_b() && m.settings.UseTrayClamps) m.Mquibo.io_bit(io::kTrayClamps, mode);
    // With the automatic tray loader its own clamps hold the trays.
    if (variant_b() && m.setup.no_auto_tray_loader) {
        m.Mquibo.io_bit(io::kLoaderClamp, mode);
        m.Mquibo.io_bit(io::kUnloaderClamp, mode);
    }
}

void Mrunning::release_trays_for_operator() { set_tray_clamps(io::kOff); }

void Mrunning::clamp_trays_for_run() { set_tray_clamps(io::kOn); }

// ---- Tape feeder ------------------------------------------------------------------------------

bool Mrunning::more_tape_chips_wanted() {
    // res_text: 1 136
    const int16_t lamp = m.core.lamp_state;
    m.core.alarm_level = ALARM_ALARM;
    const int16_t answer = m.MWzAdds.message_box(m.MWzAdds.res_text(136), MB_STYLE_YES_NO, m.MWzAdds.res_text(1));
    m.core.alarm_level = 0;
    m.Mquibo.totem_pole_lamp(lamp);
    return answer != MB_NO;
}

Variant Mrunning::tape_feed_cycle(Canvas& picture) {
    int16_t& state = m.run.tape_feed_state;
    CArray* pocket = m.tape_area.get();
    // Without a tape pocket there is nothing to feed for.
    if (!pocket) return {};
    const int32_t now = m.Morvel.get_tick();
    switch (state) {
        case 0: {
            const int16_t status = pocket->Getstatus(1);
            if (status == ERROR_VACUUM) {
                ++tape_pick_errors;
                // The first failed pick only advances the tape once more.
                if (tape_pick_errors >= 2 && !more_tape_chips_wanted()) {
                    m.run.quantity_reached = 1;
                    m.run.input_exhausted = VB_TRUE;
                    return Variant(VB_FALSE);
                }
                pocket->Setstatus(1, EMPTY);
                state = 1;
            } else if (status == EMPTY) {
                tape_pick_errors = 0;
                state = 1;
            }
            return {};
        }
        case 1:
            m.Mquibo.io_bit(io::kTapeAdvance, io::kOn);
            tape_feed_tick = now;
            state = 2;
            return {};
        case 2:
            m.clock.wake_at(Clock::after(tape_feed_tick, kTapeAdvancePulseMs + 1));
            if (Clock::elapsed(tape_feed_tick, now) > kTapeAdvancePulseMs) {
                tape_feed_tick = now;
                m.Mquibo.io_bit(io::kTapeAdvance, io::kOff);
                state = 3;
            }
            return {};
        case 3:
            m.clock.wake_at(Clock::after(tape_feed_tick, kTapeSettleMs + 1));
            if (Clock::elapsed(tape_feed_tick, now) > kTapeSettleMs) {
                pocket->ShowDevice(picture, 1, NOT_TESTED);
                state = 0;
                return Variant(VB_TRUE);
            }
            return {};
        default: return {};
    }
}

// ---- Configuration questions ------------------------------------------------------------------

int32_t Mrunning::marker_code() const { return m.settings.marker_system_code; }

int32_t Mrunning::io_mode() const { return m.PackageTable[rec::io_mode]; }

vbool Mrunning::serial_site_valid() const { return ::serial_site_valid(m.PackageTable, m.settings); }

int16_t Mrunning::serial_site_area() const { return ::serial_site_area(m.PackageTable, m.settings); }

vbool Mrunning::is_laser_marker() const { return ::is_laser_marker(m.settings); }

vbool Mrunning::is_label_system() const { return ::is_label_system(m.settings); }

vbool Mrunning::has_marker_system() const { return static_cast<vbool>(is_laser_marker() | is_label_system()); }

vbool Mrunning::has_shuttle() const { return ::has_shuttle(m.settings); }

vbool Mrunning::any_tube_feeder() const {
    const auto& off = m.settings.TubeFeederDisabled;
    return vb(!(off[1] && off[2] && off[3] && off[4]));
}

vbool Mrunning::has_tape_advance() const { return m.settings.TapeAdvanceInstalled; }

vbool Mrunning::marking_enabled() const { return vb(m.PackageTable[rec::marking_on] == 1); }

vbool Mrunning::laser_marking_on() const { return static_cast<vbool>(is_laser_marker() & marking_enabled()); }

vbool Mrunning::ink_marker_on() const { return static_cast<vbool>(marking_enabled() & m.settings.InkMarkerInstalled); }

vbool Mrunning::shuttle_on() const {
    const vbool unit_used = m.tape_output_unit ? m.tape_output_unit->UnitUsed : VB_FALSE;
    return static_cast<vbool>((unit_used | marking_enabled()) & has_shuttle());
}

vbool Mrunning::labelling_on() const { return static_cast<vbool>(marking_enabled() & is_label_system()); }

vbool Mrunning::mode_in_force(IoMode mode) const { return io_mode_in_force(m.PackageTable, m.settings, mode); }

vbool Mrunning::mode_trays_to_trays() const { return mode_in_force(IoMode::TraysToTrays); }
vbool Mrunning::mode_tubes_to_tubes() const { return mode_in_force(IoMode::TubesToTubes); }
vbool Mrunning::mode_tape_to_trays() const { return mode_in_force(IoMode::TapeToTrays); }
vbool Mrunning::mode_tape_to_tubes() const { return mode_in_force(IoMode::TapeToTubes); }
vbool Mrunning::mode_tubes_to_trays() const { return mode_in_force(IoMode::TubesToTrays); }
vbool Mrunning::mode_trays_to_tubes() const { return mode_in_force(IoMode::TraysToTubes); }

vbool Mrunning::tape_input_used() const {
    const IoModeInfo* info = io_mode_info(io_mode());
    return vb(info && info->tape_input() && has_tape_advance());
}

vbool Mrunning::tubes_used() const { return io_mode_uses(m.PackageTable, IoPlace::Tubes); }

vbool Mrunning::trays_used() const { return io_mode_uses(m.PackageTable, IoPlace::Trays); }

vbool Mrunning::output_tubes() const {
    const IoModeInfo* info = io_mode_info(io_mode());
    return vb(info && info->fail_output == IoPlace::Tubes);
}

vbool Mrunning::direct_move_allowed(int16_t area_a, int16_t area_b) const {
    if (!variant_b()) return VB_TRUE;
    const int16_t last = m.settings.last_area;
    auto site_or_tray3 = [last](int16_t a) { return (a >= 17 && a <= last) || a == 3; };
    auto tray1_or_2 = [](int16_t a) { return a == 1 || a == 2; };
    const bool crosses = (site_or_tray3(area_a) && tray1_or_2(area_b)) || (tray1_or_2(area_a) && site_or_tray3(area_b));
    return vb(!crosses);
}

}  // namespace mod

// ---- Places by area number --------------------------------------------------------------------

namespace mod {

void Mrunning::show_all_areas(Canvas& picture) {
    if (areas_busy_) return;
    areas_busy_ = true;
    // One area that fails to draw does not stop the others.
    const auto draw = [&](const char* what, auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            if (m.diag) m.diag(std::string("show_all_areas: ") + what + ": " + e.what());
        }
    };
    if (variant_b() && m.gantry) draw("crash zone", [&] { m.gantry->DrawCRASHZONE(picture); });
    if (tubes_used())
        for (int16_t area = 13; area <= 16; ++area)
            if (auto& tube = m.tubes[static_cast<size_t>(area)])
                draw("tube", [&] {
                    tube->show_tube(picture);
                    tube->show_devices(picture);
                });
    if (trays_used())
        for (int16_t k = 1; k <= m.settings.tray_count && k <= 6; ++k)
            if (auto& tray = m.trays[static_cast<size_t>(k)])
                draw("tray", [&] {
                    tray->show_Array(picture);
                    tray->show_devices(picture);
                });
    for (int16_t area = 17; area <= m.settings.last_area && area <= 40; ++area)
        if (auto& site = m.sites[static_cast<size_t>(area)])
            draw("site", [&] {
                site->show_Array(picture);
                site->show_devices(picture);
            });
    const auto single = [&](const char* what, std::unique_ptr<CArray>& place, bool all_places) {
        if (place)
            draw(what, [&] {
                place->show_Array(picture);
                all_places ? place->show_devices(picture) : place->show_device(picture, 1);
            });
    };
    if (m.settings.PrecisorInstalled) single("precisor", m.precisor_area, false);
    if (m.settings.VisionSystem.find("COGNEX") != std::string::npos) single("vision station", m.vision_area, false);
    if (m.run.cached_options.shuttle_on) single("shuttle cups", m.shuttle_cups_area, true);
    if (m.settings.TapeAdvanceInstalled && (tape_input_used() || m.settings.DisableTray3))
        single("tape pocket", m.tape_area, true);
    if (m.settings.InkMarkerInstalled) single("label station", m.label_area, true);
    areas_busy_ = false;
}

void Mrunning::show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status) {
    // A status change is never dropped: while another drawing runs only the drawing is left out.
    NullCanvas no_drawing;
    Canvas& target = device_busy_ ? no_drawing : picture;
    struct Busy {
        bool& flag;
        bool was;
        explicit Busy(bool& f) : flag(f), was(f) { flag = true; }
        ~Busy() { flag = was; }
    } busy(device_busy_);
    show_place(target, area, position, status);
}

void Mrunning::show_place(Canvas& picture, int16_t area, int16_t position, int16_t status) {
    const int16_t last = m.settings.last_area;
    if (area >= 17 && area <= last && area <= 40) {
        if (auto& site = m.sites[static_cast<size_t>(area)]) site->ShowDevice(picture, position, status);
    } else if (area == 9) {
        if (auto& cups = m.shuttle_cups_area) {
            cups->show_Array(picture);
            for (int cup : {1, 2}) cups->ShowDevice(picture, cup, cup == position ? status : cups->Getstatus(cup));
        }
    } else if (area == 7 || area == 11) {
        auto& place = area == 7 ? m.precisor_area : m.tape_area;
        if (place) place->ShowDevice(picture, position, status);
    } else if (area == 12) {
        if (auto& label = m.label_area) {
            label->show_Array(picture);
            label->ShowDevice(picture, position, status);
        }
    } else if (area >= 1 && area <= m.settings.tray_count && area <= 6) {
        if (auto& tray = m.trays[static_cast<size_t>(area)]) tray->ShowDevice(picture, position, status);
    } else if (area >= 13 && area <= 16) {
        if (auto& tube = m.tubes[static_cast<size_t>(area)]) tube->ShowDevice(picture, position, status);
    }
}

int16_t Mrunning::get_area_status(int16_t area, int16_t position) const {
    if (area >= 17 && area <= m.settings.last_area && area <= 40)
        return m.CProgrammer ? m.CProgrammer->Getstatus(static_cast<int16_t>(area - 16), position) : int16_t{0};
    const auto of = [&](const std::unique_ptr<CArray>& a) { return a ? a->Getstatus(position) : int16_t{0}; };
    if (area >= 1 && area <= m.settings.tray_count && area <= 6) return of(m.trays[static_cast<size_t>(area)]);
    if (area >= 13 && area <= 16) {
        auto& tube = m.tubes[static_cast<size_t>(area)];
        return tube ? tube->Getstatus(position) : int16_t{0};
    }
    switch (area) {
        case 9: return of(m.shuttle_cups_area);
        case 12: return of(m.label_area);
        case 11: return of(m.tape_area);
        case 7: return of(m.precisor_area);
        default: return 0;
    }
}

}  // namespace mod

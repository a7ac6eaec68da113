/*
 * Turns an area number into the object that serves it and draws it, gives it a status or reads it.
 * Areas 1 to 6 are trays, 7 the precisor, 9 the shuttle cups, 11 the tape pocket, 12 the label
 * station, 13 to 16 tubes and 17 to 40 programmer sites. A status goes from show_area_device
 * through show_place to the object's ShowDevice. Reading uses the same objects except for the
 * sites, whose statuses come from the programmer object. The objects may be absent, so each
 * pointer is tested before use.
 */
#include "run/AreaPlaces.h"

#include <exception>
#include <memory>
#include <string>

#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "motion_io/Cgantry.h"
#include "programmers/CProgrammer.h"

namespace mod {

// ---- Places by area number --------------------------------------------------------------------

void AreaPlaces::show_all_areas(Canvas& picture) {
    if (areas_busy_) return;
    // The flag is cleared by a plain assignment at the end, so no return may be added in between:
    // a flag left set would turn every later call away. Standard exceptions from the drawings end
    // inside draw and do not skip that reset.
    areas_busy_ = true;
    // One area that fails to draw does not stop the others.
    const auto draw = [&](const char* what, auto&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            m.report_fault(std::string("show_all_areas: ") + what + ": " + e.what());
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
    // The tray number is also the area number and the index, and the limit of 6 holds even if the
    // configured count is larger.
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
    // With all_places false only place 1 of the area is drawn, otherwise all its devices. A place
    // that was not created is passed over.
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

void AreaPlaces::show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status) {
    // A status change is never dropped: while another drawing runs only the drawing is left out.
    NullCanvas no_drawing;
    // Chosen before the guard below sets the flag; in the other order even an outermost call would
    // find it set and draw nothing.
    Canvas& target = device_busy_ ? no_drawing : picture;
    // Puts back the value it found instead of clearing the flag. A nested call finds true and
    // leaves true, so only the outermost call ends the busy state, also when an exception leaves
    // the function.
    struct Busy {
        bool& flag;
        bool was;
        explicit Busy(bool& f) : flag(f), was(f) { flag = true; }
        ~Busy() { flag = was; }
    } busy(device_busy_);
    show_place(target, area, position, status);
}

void AreaPlaces::show_place(Canvas& picture, int16_t area, int16_t position, int16_t status) {
    const int16_t last = m.settings.last_area;
    // The numbers are tested against the configuration too: with last_area 20, area 21 matches no
    // branch and its status goes nowhere.
    if (area >= 17 && area <= last && area <= 40) {
        if (auto& site = m.sites[static_cast<size_t>(area)]) site->ShowDevice(picture, position, status);
    } else if (area == 9) {
        if (auto& cups = m.shuttle_cups_area) {
            cups->show_Array(picture);
            // Both cups are passed on after the array is drawn, the addressed one with the new
            // status and the other with the one it already has. For position 2, cup 1 gets its own
            // Getstatus(1) back.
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

int16_t AreaPlaces::get_area_status(int16_t area, int16_t position) const {
    // Sites are read by programmer number, area 17 being programmer 1, and not from the site
    // object that show_place hands the status to. Without a programmer object they read 0.
    if (area >= 17 && area <= m.settings.last_area && area <= 40)
        return m.CProgrammer ? m.CProgrammer->Getstatus(static_cast<int16_t>(area - 16), position) : int16_t{0};
    const auto of = [&](const std::unique_ptr<CArray>& a) { return a ? a->Getstatus(position) : int16_t{0}; };
    if (area >= 1 && area <= m.settings.tray_count && area <= 6) return of(m.trays[static_cast<size_t>(area)]);
    // Tubes are held as CTubes pointers, which the helper above does not take, so the null test is
    // repeated here.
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

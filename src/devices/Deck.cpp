/*
 * Turns an area number into the object that serves it, and draws or reads places through that
 * object. The lookups return null for an area outside the configuration, so callers test the
 * pointer before use. Drawing the whole deck and updating one place have separate busy flags, so a
 * place updated while the whole deck is being drawn is still drawn.
 */
#include "devices/Deck.h"

#include <exception>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "core/MachineOptions.h"
#include "devices/MachineDevices.h"
#include "devices/Cgantry.h"
#include "programmers/CProgrammer.h"

namespace {

// A valid site number above last_area is not part of this machine; the bound also keeps such an
// area from reaching the site array.
bool is_site_area(const MachineDevices& m, int16_t area) {
    return areas::is_site(area) && area <= m.settings.last_area;
}

}  // namespace

// ---- Which object serves an area ---------------------------------------------------------------

CArray* Deck::tray(int16_t area) const {
    if (!areas::is_tray_in_use(area, m.settings.tray_count)) return nullptr;
    return m.trays[static_cast<size_t>(area)].get();
}

CTubes* Deck::tube(int16_t area) const {
    // The range test must come before the index, as the area number is used directly as the array
    // position.
    if (area < TUBE_1 || area > TUBE_4) return nullptr;
    return m.tubes[static_cast<size_t>(area)].get();
}

ProgrammerSite* Deck::site(int16_t area) const {
    return is_site_area(m, area) ? m.sites[static_cast<size_t>(area)].get() : nullptr;
}

// Looks at no installation setting: show_all_areas applies those itself, while status calls reach
// whichever object exists.
CArray* Deck::single_place(int16_t area) const {
    switch (area) {
        case PRECISOR: return m.precisor_area.get();
        case VISION: return m.vision_area.get();
        case MARKER_1: return m.shuttle_cups_area.get();
        case TAPE_1: return m.tape_area.get();
        case MARKER_2: return m.label_area.get();
        default: return nullptr;
    }
}

// ---- The whole deck --------------------------------------------------------------------------

void Deck::show_all_areas(Canvas& picture) {
    if (areas_busy_) return;
    areas_busy_ = true;
    // One area that fails to draw does not stop the others.
    const auto draw = [&](const char* what, auto&& f) {
        // Catching here also lets control reach the reset of areas_busy_ at the end; an exception
        // that got past it would leave the flag set, and later calls would return without drawing.
        try {
            f();
        } catch (const std::exception& e) {
            m.report_fault(std::string("show_all_areas: ") + what + ": " + e.what());
        }
    };
    const auto outline_and_places = [&](const char* what, PlaceGrid* place, bool all_places) {
        if (place)
            draw(what, [&] {
                place->show_Array(picture);
                // With all_places false only place 1 is drawn, as for the precisor and the vision
                // station.
                all_places ? place->show_devices(picture) : place->show_device(picture, 1);
            });
    };
    const auto& s = m.settings;
    if (s.Orvel_MODE != 'A' && m.gantry) draw("crash zone", [&] { m.gantry->DrawCRASHZONE(picture); });
    if (io_mode_uses(m.PackageTable, IoPlace::Tubes))
        for (int16_t area = TUBE_1; area <= TUBE_4; ++area)
            if (CTubes* t = tube(area))
                draw("tube", [&] {
                    t->show_tube(picture);
                    t->show_devices(picture);
                });
    // Only the whole-deck drawing asks whether the I/O mode uses trays; tray() checks just the
    // tray count, so a status can reach a tray that is not drawn here.
    if (io_mode_uses(m.PackageTable, IoPlace::Trays))
        for (int16_t area = TRAY_1; area <= areas::trays_in_use(s.tray_count); ++area)
            outline_and_places("tray", tray(area), true);
    for (int16_t area = PROGRAMMER_1; area <= areas::last_site(s.last_area); ++area)
        outline_and_places("site", site(area), true);
    if (s.PrecisorInstalled) outline_and_places("precisor", single_place(PRECISOR), false);
    if (s.VisionSystem.find("COGNEX") != std::string::npos)
        outline_and_places("vision station", single_place(VISION), false);
    if (m.setup.cached_options.shuttle_on) outline_and_places("shuttle cups", single_place(MARKER_1), true);
    // The mode can be null; tape input then counts as unused, and the pocket is drawn only if
    // DisableTray3 is set and the tape advance is installed.
    const IoModeInfo* mode = io_mode_info(m.PackageTable[rec::io_mode]);
    const bool tape_input_used = mode && mode->tape_input() && s.TapeAdvanceInstalled;
    if (s.TapeAdvanceInstalled && (tape_input_used || s.DisableTray3))
        outline_and_places("tape pocket", single_place(TAPE_1), true);
    if (s.InkMarkerInstalled) outline_and_places("label station", single_place(MARKER_2), true);
    areas_busy_ = false;
}

// ---- One place ---------------------------------------------------------------------------------

void Deck::show_area_device(Canvas& picture, int16_t area, int16_t position, int16_t status) {
    NullCanvas no_drawing;
    // Chosen before busy sets the flag; in the other order each call would take itself for a
    // nested one and draw nothing.
    Canvas& target = device_busy_ ? no_drawing : picture;
    struct Busy {
        bool& flag;
        bool was;
        // Keeps the earlier value, so a nested call ending puts back true and the outer drawing
        // stays guarded. The destructor restores it on an exception too.
        explicit Busy(bool& f) : flag(f), was(f) { flag = true; }
        ~Busy() { flag = was; }
    } busy(device_busy_);
    show_place(target, area, position, status);
}

void Deck::show_place(Canvas& picture, int16_t area, int16_t position, int16_t status) {
    if (is_site_area(m, area)) {
        if (ProgrammerSite* s = site(area)) s->ShowDevice(picture, position, status);
        return;
    }
    switch (area) {
        case MARKER_1:
            // Both cups drawn: the one given its status, the other with its own.
            if (CArray* cups = single_place(MARKER_1)) {
                cups->show_Array(picture);
                // For position 2, cup 1 is redrawn with the status it already has and cup 2 gets
                // the new one. A position other than 1 or 2 changes neither cup.
                for (int cup : {1, 2}) cups->ShowDevice(picture, cup, cup == position ? status : cups->Getstatus(cup));
            }
            return;
        case PRECISOR:
        case TAPE_1:
            if (CArray* place = single_place(area)) place->ShowDevice(picture, position, status);
            return;
        case MARKER_2:
            if (CArray* label = single_place(MARKER_2)) {
                label->show_Array(picture);
                label->ShowDevice(picture, position, status);
            }
            return;
        case VISION: return;  // drawn with the deck, never given a status
        default: break;
    }
    // The numbers left are trays, tubes or unserved areas; for the last both lookups give null and
    // nothing happens.
    if (CArray* t = tray(area)) {
        t->ShowDevice(picture, position, status);
    } else if (CTubes* t = tube(area)) {
        t->ShowDevice(picture, position, status);
    }
}

int16_t Deck::get_area_status(int16_t area, int16_t position) const {
    if (is_site_area(m, area))
        return m.CProgrammer ? m.CProgrammer->Getstatus(areas::programmer_of(area), position) : int16_t{0};
    // Must precede the single_place lookup, which would find the vision object and read a status
    // that show_place never sets.
    if (area == VISION) return 0;
    if (CArray* t = tray(area)) return t->Getstatus(position);
    if (CTubes* t = tube(area)) return t->Getstatus(position);
    if (CArray* place = single_place(area)) return place->Getstatus(position);
    return 0;
}

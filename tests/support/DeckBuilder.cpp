#include "DeckBuilder.h"

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CFlashNok.h"
#include "areas/CStdNok.h"
#include "areas/CTubes.h"

namespace {

double rec(const Machine& m, int n, double div) { return m.PackageTable[n] / div; }
int16_t rec16(const Machine& m, int n) { return static_cast<int16_t>(m.PackageTable[n]); }

std::unique_ptr<CArray> single_place(Machine& m, int16_t cols, int x_rec, double pitch_x, double pitch_y,
                                     int16_t area, const std::string& name, int16_t type) {
    auto a = std::make_unique<CArray>(m);
    a->SetArrayRows(1);
    a->SetArrayCols(cols);
    a->SetDevice1_X(rec(m, x_rec, 1000));
    a->SetDevice1_Y(rec(m, x_rec + 1, 1000));
    a->SetDeviceXDistance(pitch_x);
    a->SetDeviceYDistance(pitch_y);
    a->SetHalfDeviceWidth(rec(m, 214, 1000) / 2);
    a->SetHalfDeviceHieght(rec(m, 215, 1000) / 2);
    a->SetArrayFunction(TRAY_OFF);
    a->SetWhichArray(area);
    a->SetArrayName(name);
    a->SetArrayType(type);
    return a;
}

}  // namespace

void create_work_areas(Machine& m) {
    const bool a = m.settings.Orvel_MODE == 'A';
    const double size_x = rec(m, 214, 1000), size_y = rec(m, 215, 1000);
    for (int n = 1; n <= 4; ++n) {
        auto t = std::make_unique<CArray>(m);
        if (n == 4) {
            t->SetArrayRows(rec16(m, 337));
            t->SetArrayCols(rec16(m, 338));
            t->SetDeviceXDistance(rec(m, 339, 10000));
            t->SetDeviceYDistance(rec(m, 340, 10000));
            t->SetHalfDeviceWidth(rec(m, 339, 40000));
            t->SetHalfDeviceHieght(rec(m, 340, 40000));
            t->SetArrayFunction(TRAY_FAIL);
        } else {
            t->SetArrayRows(a ? rec16(m, 210) : (n == 3 ? int16_t{6} : rec16(m, 211)));
            t->SetArrayCols(a ? rec16(m, 211) : (n == 3 ? int16_t{3} : rec16(m, 210)));
            t->SetDeviceXDistance(rec(m, a ? 212 : 213, 10000));
            t->SetDeviceYDistance(rec(m, a ? 213 : 212, 10000));
            t->SetHalfDeviceWidth((a ? size_x : size_y) / 2);
            t->SetHalfDeviceHieght((a ? size_y : size_x) / 2);
            t->SetArrayFunction(a ? rec16(m, 219 + n) : (n == 3 ? int16_t{TRAY_FAIL} : int16_t{TRAY_INPUT}));
        }
        t->SetWhichArray(static_cast<int16_t>(n));
        t->SetArrayName("Tray " + std::to_string(n));
        t->SetArrayType(AREA_TRAY);
        const int x_rec = n == 4 ? 332 : 127 + 5 * n;
        t->SetDevice1_X(rec(m, x_rec, 1000));
        t->SetDevice1_Y(rec(m, x_rec + 1, 1000));
        m.trays[static_cast<size_t>(n)] = std::move(t);
    }
    for (int n = 1; n <= 4; ++n) {
        auto t = std::make_unique<CTubes>(m);
        const bool sorted = m.settings.feeder_sorted[static_cast<size_t>(n)] != 0;
        t->SetChip1_X(rec(m, 157 + 5 * n, 1000));
        t->SetChip1_Y(rec(m, 158 + 5 * n, 1000));
        t->SetHalfChipWidth(size_x / 2);
        t->SetHalfChipHieght(size_y / 2);
        t->TubeFunctionPointer(static_cast<int16_t>(219 + n));
        t->SetTubeCountsPtr(231);
        t->SetWhichTube(static_cast<int16_t>(n));
        t->SetXRows(sorted ? int16_t{2} : rec16(m, 249));
        t->SetTubeType(sorted ? int16_t{2} : int16_t{1});
        t->Enabled(vb(!m.settings.TubeFeederDisabled[static_cast<size_t>(n)]));
        m.tubes[static_cast<size_t>(12 + n)] = std::move(t);
    }
    const double px = rec(m, 212, 10000), py = rec(m, 213, 10000);
    const bool laser = m.settings.marker_system_code >= 4 && m.settings.marker_system_code <= 7;
    m.precisor_area = single_place(m, 1, 182, px, py, PRECISOR, "Precisor", AREA_PRECISOR);
    m.tape_area = single_place(m, 1, 147, 1.1, 2.0, TAPE_1, "Tape", AREA_TAPE);
    m.shuttle_cups_area = single_place(m, 2, 157, px, std::abs(m.PackageTable[235]) / 10000.0, MARKER_1,
                                       laser ? "Laser" : "Label", AREA_MARKER_SHUTTLE);
    m.vision_area = single_place(m, 1, 192, px, py, VISION, "Vision", AREA_VISION);
    m.label_area = single_place(m, 1, 152, px, py, MARKER_2, "Label", AREA_LABEL_STATION);
}

void create_programmer_sites(Machine& m) {
    const bool a = m.settings.Orvel_MODE == 'A';
    for (int area = 17; area <= m.settings.last_area; ++area) {
        const int n = area - 16;
        std::unique_ptr<ProgrammerSite> site;
        // Pitch records exist for four-socket sites 1..12: X then Y on machine "A".
        if (m.settings.flash_sites[static_cast<size_t>(n)] && n <= 12) {
            site = std::make_unique<CFlashNok>(m);
            site->SetArrayRows(a ? 4 : 1);
            site->SetArrayCols(a ? 1 : 4);
            site->SetDeviceXDistance(rec(m, a ? 340 + 2 * n : 341 + 2 * n, 10000));
            site->SetDeviceYDistance(rec(m, a ? 341 + 2 * n : 340 + 2 * n, 10000));
        } else {
            site = std::make_unique<CStdNok>(m);
            site->SetArrayRows(1);
            site->SetArrayCols(1);
            site->SetDeviceXDistance(rec(m, 212, 10000));
            site->SetDeviceYDistance(rec(m, 213, 10000));
        }
        site->SetHalfDeviceWidth((a ? m.core.device_size_x : m.core.device_size_y) / 2);
        site->SetHalfDeviceHieght((a ? m.core.device_size_y : m.core.device_size_x) / 2);
        site->SetArrayFunction(0);
        site->SetWhichArray(static_cast<int16_t>(area));
        site->SetArrayName("P" + std::to_string(n));
        site->SetArrayType(AREA_PROGRAMMER_SITE);
        const int x = n <= 6 ? 102 + 5 * (n - 1) : n == 7 ? 197 : n == 8 ? 202 : 252 + 5 * (n - 9);
        site->SetDevice1_X(rec(m, x, 1000));
        site->SetDevice1_Y(rec(m, x + 1, 1000));
        m.sites[static_cast<size_t>(area)] = std::move(site);
    }
    const int serial = m.PackageTable[54];
    if (serial >= 1 && serial <= m.settings.last_area - 16) {
        ProgrammerSite& s = *m.sites[static_cast<size_t>(serial + 16)];
        s.SetArrayFunction(1);
        s.SetArrayName("S");
    }
}

/*
 * Builds the gantry, its axes, the shuttle, the trays, tubes, programmer sites, single places and
 * the vision link from the package table and the settings. create_objects runs the steps in a
 * fixed order; a step reports trouble by throwing RunError, which create_objects catches and
 * returns. Package records are integers, so rec scales them to positions and pitches, and rec16
 * narrows them to counts and functions. Trays, tubes and sites are configured completely in a
 * local pointer before they move into the machine. The settings' mode decides whether rows,
 * columns, pitches and device sizes are taken as recorded or with X and Y exchanged.
 */
#include "machine/MachineObjects.h"

#include <cmath>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CFlashNok.h"
#include "areas/CStdNok.h"
#include "areas/CTrayLoader.h"
#include "areas/CTrayUnLoader.h"
#include "areas/CTubes.h"
#include "core/MachineOptions.h"
#include "core/SettingsFile.h"
#include "machine/Machine.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "motion_io/Cservor.h"
#include "platform/LegacyValues.h"
#include "stations/CLaserLoader.h"
#include "stations/CVisionSystem.h"

namespace mod {

namespace {

// Record n as the 16-bit integer a count, function or area number must be.
int16_t rec16(const Machine& m, int n) {
    if (!PackageTable::valid(n)) throw RunError{9, "Subscript out of range"};
    const int32_t v = m.PackageTable[n];
    // A record of 40000 raises the overflow error here; a bare cast would wrap it to -25536.
    if (v < INT16_MIN || v > INT16_MAX) throw RunError{6, "Overflow"};
    return static_cast<int16_t>(v);
}

// Record n divided by div, as a position (1000) or a pitch (10000) in inches.
double rec(const Machine& m, int n, double div = 1.0) {
    // Callers compute some record numbers, such as 157 + 5 * n or x + 1, so the number is checked
    // before the table is indexed.
    if (!PackageTable::valid(n)) throw RunError{9, "Subscript out of range"};
    // div is a double, so the fraction survives: record 12345 with div 1000 gives 12.345.
    return m.PackageTable[n] / div;
}

// Every mode other than 'A' takes the turned layout in the steps below.
bool variant_a(const Machine& m) { return m.settings.Orvel_MODE == 'A'; }

// One row of the gantry axes' configuration.
struct AxisRow {
    int16_t direction;
    // Record numbers, not values: new_gantry_axis passes some of them on as they are and looks up
    // the values of others.
    rec::AxisRecords records;
    double stop_rate;
    // Velocity (v) and acceleration (a) scale factors of homing stages 1 to 3.
    double s1v, s1a, s2v, s2a, s3v, s3a;
    // jerk says whether new_gantry_axis works out a jerk for the axis; without it none is set.
    bool jerk, needs_homed, verify_opener;
    const char* overhead_key;
};
// Indexed by the card axis number, so the rows must stay in the order X, Y, Z, R that
// create_objects uses for 0 to 3.
constexpr AxisRow kAxisRows[] = {
    {-1, rec::axis_x, 600000.0, 30.0, 4.0, 10.0, 2.0, 0.25, 0.25, true, true, true, "X/Y Movement Overhead (msec)"},
    {-1, rec::axis_y, 900000.0, 40.0, 4.0, 15.0, 2.0, 0.2, 0.2, true, true, true, "X/Y Movement Overhead (msec)"},
    {1, rec::axis_z, 600000.0, 5.0, 1.0, 3.0, 1.0, 0.2, 0.5, false, true, false, "Z Movement Overhead (msec)"},
    {1, rec::axis_r, 60000.0, 30.0, 4.0, 10.0, 2.0, 1.0, 1.0, false, false, false, "R Movement Overhead (msec)"},
};

}  // namespace

// Each step stores its objects as it goes and nothing is rolled back: after an error the machine
// holds the new objects of the finished steps beside whatever the later members held before.
std::optional<RunError> MachineObjects::create_objects() {
    try {
        create_gantry();
        m.axis_x = new_gantry_axis(0);
        m.axis_y = new_gantry_axis(1);
        m.axis_z = new_gantry_axis(2);
        m.axis_r = new_gantry_axis(3);
        create_shuttle();
        create_tray_loaders();
        create_trays();
        create_tubes();
        create_programmer_sites();
        create_single_places();
        create_vision_link();
        // A lot kept on the disk is no longer what the deck holds.
        m.durable_lot.deck_made_anew();
    } catch (const RunError& e) {
        // An error in any step jumps past deck_made_anew, so the lot is told of a new deck only
        // when the whole creation succeeded.
        return e;
    } catch (const std::bad_alloc&) {
        // Memory exhaustion becomes a RunError too, so the caller has one kind of result to
        // handle; exceptions of other types pass through.
        return RunError{7, "Out of memory"};
    }
    return std::nullopt;
}

// Resetting an empty pointer does nothing, so this also works after a creation that stopped
// half-way, or when called twice.
void MachineObjects::release_objects() {
    m.gantry.reset();
    m.axis_x.reset();
    m.axis_y.reset();
    m.axis_z.reset();
    m.axis_r.reset();
    m.tray_loader.reset();
    m.tray_unloader.reset();
    m.shuttle.reset();
    m.shuttle_cups_area.reset();
    m.tape_area.reset();
    m.label_area.reset();
    // Tubes are stored under their area numbers, the same slots create_tubes fills.
    for (int a = TUBE_1; a <= TUBE_4; ++a) m.tubes[static_cast<size_t>(a)].reset();
    for (auto& t : m.trays) t.reset();
    // The upper bound is the one create_programmer_sites uses, so last_area must not shrink
    // between creation and release, or the sites beyond it stay.
    for (int a = PROGRAMMER_1; a <= areas::last_site(m.settings.last_area); ++a)
        m.sites[static_cast<size_t>(a)].reset();
    m.precisor_area.reset();
    m.vision_area.reset();
    m.vision_link.reset();
}

void MachineObjects::create_gantry() {
    m.gantry = std::make_unique<Cgantry>(m);
    m.gantry->SetShowGantryDelay_ptr(75);
}

// Hands the configured axis to the caller instead of storing it; create_objects decides which
// member receives it.
std::unique_ptr<Cservor> MachineObjects::new_gantry_axis(int16_t card_axis) {
    // Guards the index into kAxisRows, which has one row for each of 0 to 3.
    if (card_axis < 0 || card_axis > 3) throw RunError{9, "Subscript out of range"};
    const AxisRow& r = kAxisRows[card_axis];
    const rec::AxisRecords& p = r.records;
    auto a = std::make_unique<Cservor>(m);
    a->MeiAxisNumber(card_axis);
    a->MechanicalDirection(r.direction);
    // The setters ending in RecipePtr receive the record's number, while those such as
    // AxisVelocity further down receive the value the record holds now.
    a->GearRatioRecipePtr(static_cast<int16_t>(p.gear_ratio));
    a->HomeDirection(1);
    a->HomeSensorActiveState(0);
    a->ZeroOffsetRecipePtr(static_cast<int16_t>(p.zero_offset));
    a->NominalAccelRecipePtr(static_cast<int16_t>(p.acceleration));
    a->NominalVelocRecipePtr(static_cast<int16_t>(p.velocity));
    a->HomingAccelRecipePtr(static_cast<int16_t>(p.homing_acceleration));
    a->HomingVelocRecipePtr(static_cast<int16_t>(p.homing_velocity));
    a->MaximumInchesRecipePtr(static_cast<int16_t>(p.upper_limit));
    a->MinimumInchesRecipePtr(static_cast<int16_t>(p.lower_limit));
    // No divisor is given here, so velocity, acceleration and gear ratio go to the axis exactly as
    // recorded.
    a->AxisVelocity(rec(m, p.velocity));
    a->AxisAcceleration(rec(m, p.acceleration));
    a->AxisSpi(rec(m, p.gear_ratio));
    if (r.jerk) {
        const double v = a->AxisVelocity(), acc = a->AxisAcceleration();
        // Dividing doubles by zero raises no error by itself, so a velocity record of 0 is stopped
        // here before an infinite or undefined jerk reaches the axis.
        if (v == 0.0) throw RunError{11, "Division by zero"};
        // The jerk follows from the two values read back from the axis: velocity 40 and
        // acceleration 200 give 4 * 200 * 200 / 40 = 4000.
        a->AxisJerk(4 * acc * acc / v);
    }
    a->AxisEStopRate(r.stop_rate);
    a->AxisStopRate(r.stop_rate);
    a->AxisHomingVelocity(rec(m, p.homing_velocity));
    a->AxisHomingAcceleration(rec(m, p.homing_acceleration));
    a->AxisHomingStage1VelocityScaleFactor(r.s1v);
    a->AxisHomingStage1AccelerationScaleFactor(r.s1a);
    a->AxisHomingStage2VelocityScaleFactor(r.s2v);
    a->AxisHomingStage2AccelerationScaleFactor(r.s2a);
    a->AxisHomingStage3VelocityScaleFactor(r.s3v);
    a->AxisHomingStage3AccelerationScaleFactor(r.s3a);
    a->AxisNeedsHomed(vb(r.needs_homed));
    a->VerifySocketOpenerUpBeforeHoming(vb(r.verify_opener));
    // X and Y name the same key in kAxisRows, so one setting serves both; Z and R have their own.
    const auto ms = to_int32(ini::read_number(m, {ini::kSimulation, r.overhead_key, "30", 6}));
    // to_int32 gives an empty result for a number it cannot convert, which ends the creation as an
    // overflow.
    if (!ms) throw RunError{6, "Overflow"};
    a->SimulatedMovementOverheadTime(*ms);
    return a;
}

void MachineObjects::create_shuttle() {
    m.shuttle = std::make_unique<CLaserLoader>(m);
    m.shuttle->SetMarkerType(m.settings.marker_system_code);
}

void MachineObjects::create_tray_loaders() {
    m.tray_loader = std::make_unique<CTrayLoader>(m);
    // The loader records are in thousandths: 2500 becomes 2.5. The unloader takes the same three
    // positions from its own records, and a tray thickness besides.
    m.tray_loader->ParkPosition(rec(m, rec::loader_park, 1000));
    m.tray_loader->TrayHoldPosition(rec(m, rec::loader_tray_hold, 1000));
    m.tray_loader->LiftUpPosition(rec(m, rec::loader_lift_up, 1000));
    m.tray_unloader = std::make_unique<CTrayUnLoader>(m);
    m.tray_unloader->ParkPosition(rec(m, rec::unloader_park, 1000));
    m.tray_unloader->TrayHoldPosition(rec(m, rec::unloader_tray_hold, 1000));
    m.tray_unloader->LiftUpPosition(rec(m, rec::unloader_lift_up, 1000));
    m.tray_unloader->TrayThick(rec(m, rec::unloader_tray_thickness, 1000));
}

// Trays 1 to 3 share one set of row, column and pitch records and differ in place, name and
// function; tray 4 has records of its own and is not affected by the variant.
void MachineObjects::create_trays() {
    const bool a = variant_a(m);
    const double size_x = m.core.device_size_x, size_y = m.core.device_size_y;
    for (int n = TRAY_1; n <= TRAY_4; ++n) {
        auto t = std::make_unique<CArray>(m);
        if (n == TRAY_4) {
            t->SetArrayRows(rec16(m, rec::tray4_rows));
            t->SetArrayCols(rec16(m, rec::tray4_columns));
            t->SetDeviceXDistance(rec(m, rec::tray4_pitch_x, 10000));
            t->SetDeviceYDistance(rec(m, rec::tray4_pitch_y, 10000));
            // Dividing by 40000 gives a quarter of the pitch: a record of 8000 is a pitch of 0.8
            // and a half width of 0.2. Tray 4 thus does not use the device size at all.
            t->SetHalfDeviceWidth(rec(m, rec::tray4_pitch_x, 40000));
            t->SetHalfDeviceHieght(rec(m, rec::tray4_pitch_y, 40000));
            t->SetArrayFunction(2);
        } else {
            // Variant "B" lies turned by a quarter turn; its tray 3 is always 6 x 3 for fails.
            const bool b3 = !a && n == 3;
            // With 10 recorded rows and 4 columns, variant 'A' gets 10 x 4 and the turned one 4 x
            // 10, except for its tray 3.
            t->SetArrayRows(a ? rec16(m, rec::tray_rows) : b3 ? int16_t{6} : rec16(m, rec::tray_columns));
            t->SetArrayCols(a ? rec16(m, rec::tray_columns) : b3 ? int16_t{3} : rec16(m, rec::tray_rows));
            // The pitches change places together with rows and columns. The turned tray 3 has a
            // fixed count but still takes these exchanged pitches.
            t->SetDeviceXDistance(rec(m, a ? rec::tray_pitch_x : rec::tray_pitch_y, 10000));
            t->SetDeviceYDistance(rec(m, a ? rec::tray_pitch_y : rec::tray_pitch_x, 10000));
            t->SetHalfDeviceWidth((a ? size_x : size_y) / 2);
            t->SetHalfDeviceHieght((a ? size_y : size_x) / 2);
            // Only variant 'A' reads a function for each tray from the table; the turned layout
            // fixes 2 for tray 3 and 0 for trays 1 and 2.
            t->SetArrayFunction(a ? rec16(m, rec::function_of(n)) : b3 ? int16_t{2} : int16_t{0});
        }
        t->SetWhichArray(static_cast<int16_t>(n));
        t->SetArrayName("Tray " + std::to_string(n));
        t->SetArrayType(AREA_TRAY);
        const rec::PlaceRecords place = *rec::place_of_area(n);
        t->SetDevice1_X(rec(m, place.x, 1000));
        t->SetDevice1_Y(rec(m, place.y, 1000));
        // Stored only when complete: if a record throws above, the slot keeps the tray it had.
        m.trays[static_cast<size_t>(n)] = std::move(t);
    }
}

void MachineObjects::create_tubes() {
    for (int n = 1; n <= 4; ++n) {
        const std::string key = "Feeder" + std::to_string(n) + "Sorted";
        // Compared exactly: "true" is not sorted.
        auto sorted = [&] { return m.MWzAdds.read_setting(key, "FALSE", 6) == "TRUE" && m.MWzAdds.is_pexo(); };
        auto t = std::make_unique<CTubes>(m);
        // Each feeder's position records lie five apart: feeder 1 reads 162 and 163, feeder 4
        // reads 177 and 178.
        t->SetChip1_X(rec(m, 157 + 5 * n, 1000));
        t->SetChip1_Y(rec(m, 158 + 5 * n, 1000));
        t->SetHalfChipWidth(m.core.device_size_x / 2);
        t->SetHalfChipHieght(m.core.device_size_y / 2);
        // The tube is given the number of its function record, where a tray is given the function
        // itself.
        t->TubeFunctionPointer(static_cast<int16_t>(rec::function_of(n)));
        t->SetTubeCountsPtr(rec::tube_lane_chips);
        t->SetWhichTube(static_cast<int16_t>(n));
        // The lanes and the function pointer come before the type, which sizes the lanes.
        t->SetXRows(sorted() ? int16_t{2} : rec16(m, rec::tube_lanes));
        // A sorted feeder is type 2 with two lanes whatever the lane record says; an unsorted one
        // is type 1 with the recorded lanes.
        t->SetTubeType(sorted() ? int16_t{2} : int16_t{1});
        t->Enabled(vb(!m.settings.TubeFeederDisabled[static_cast<size_t>(n)]));
        // Feeder numbers start at 1 and the array is indexed by area, so feeder 1 lands at TUBE_1.
        m.tubes[static_cast<size_t>(TUBE_1 - 1 + n)] = std::move(t);
    }
}

// Makes one site for each programmer area up to last_area, with four sockets or one, and
// afterwards marks the serial-number site among them.
void MachineObjects::create_programmer_sites() {
    const bool a = variant_a(m);
    const double size_x = m.core.device_size_x, size_y = m.core.device_size_y;
    for (int area = PROGRAMMER_1; area <= areas::last_site(m.settings.last_area); ++area) {
        // Two numberings are in use: settings and site records go by the programmer number n, the
        // sites array by the area.
        const int n = areas::programmer_of(area);
        std::unique_ptr<ProgrammerSite> site;
        const auto pitches = rec::flash_site_pitches(n);
        // A four-socket site without pitches is only reported; the creation goes on and the site
        // becomes a single-socket one in the else branch below.
        if (m.settings.flash_sites[static_cast<size_t>(n)] && !pitches) {
            // The package has socket pitches for four-socket sites 1..12 only.
            m.MWzAdds.message_box(m.MWzAdds.res_text(3004, {std::to_string(n)}), MB_STYLE_OK, m.MWzAdds.res_text(901));
        }
        if (m.settings.flash_sites[static_cast<size_t>(n)] && pitches) {
            site = std::make_unique<CFlashNok>(m);
            // The four sockets form a column in variant 'A' and a row in the turned layout, so the
            // two pitches are exchanged to match.
            site->SetArrayRows(a ? 4 : 1);
            site->SetArrayCols(a ? 1 : 4);
            site->SetDeviceXDistance(rec(m, a ? pitches->first : pitches->second, 10000));
            site->SetDeviceYDistance(rec(m, a ? pitches->second : pitches->first, 10000));
        } else {
            site = std::make_unique<CStdNok>(m);
            site->SetArrayRows(1);
            site->SetArrayCols(1);
            site->SetDeviceXDistance(rec(m, rec::tray_pitch_x, 10000));
            site->SetDeviceYDistance(rec(m, rec::tray_pitch_y, 10000));
        }
        site->SetHalfDeviceWidth((a ? size_x : size_y) / 2);
        site->SetHalfDeviceHieght((a ? size_y : size_x) / 2);
        site->SetArrayFunction(0);
        site->SetWhichArray(static_cast<int16_t>(area));
        site->SetArrayName("P" + std::to_string(n));
        site->SetArrayType(AREA_PROGRAMMER_SITE);
        // X and Y lie in consecutive records, starting at the site's first record.
        const int x = rec::site_first_record(n);
        site->SetDevice1_X(rec(m, x, 1000));
        site->SetDevice1_Y(rec(m, x + 1, 1000));
        m.sites[static_cast<size_t>(area)] = std::move(site);
    }
    // Comes after the loop because it changes a site already made: function 0 becomes 1 and the
    // name "P" with its number becomes "S". An area that is no site, or one with no object, is
    // passed over.
    if (serial_site_valid(m.PackageTable, m.settings)) {
        const int area = serial_site_area(m.PackageTable, m.settings);
        if (areas::is_site(area) && m.sites[static_cast<size_t>(area)]) {
            ProgrammerSite& s = *m.sites[static_cast<size_t>(area)];
            s.SetArrayFunction(1);
            s.SetArrayName("S");
        }
    }
}

// The places share one recipe: a single row, function 3, the device size unturned in both
// variants, and a position looked up by area number.
void MachineObjects::create_single_places() {
    const double px = rec(m, rec::tray_pitch_x, 10000), py = rec(m, rec::tray_pitch_y, 10000);
    auto place = [&](int16_t cols, int area, double pitch_x, double pitch_y, const std::string& name, int16_t type) {
        const rec::PlaceRecords p = *rec::place_of_area(area);
        auto a = std::make_unique<CArray>(m);
        a->SetArrayRows(1);
        a->SetArrayCols(cols);
        a->SetDevice1_X(rec(m, p.x, 1000));
        a->SetDevice1_Y(rec(m, p.y, 1000));
        a->SetDeviceXDistance(pitch_x);
        a->SetDeviceYDistance(pitch_y);
        a->SetHalfDeviceWidth(m.core.device_size_x / 2);
        a->SetHalfDeviceHieght(m.core.device_size_y / 2);
        a->SetArrayFunction(3);
        a->SetWhichArray(static_cast<int16_t>(area));
        a->SetArrayName(name);
        a->SetArrayType(type);
        return a;
    };
    m.precisor_area = place(1, PRECISOR, px, py, "Precisor", AREA_PRECISOR);
    // The tape place has fixed pitches instead of the package's tray pitches.
    m.tape_area = place(1, TAPE_1, 1.1, 2.0, "Tape", AREA_TAPE);
    // The sign of the record is dropped, so -12500 and 12500 both give 1.25.
    const double cups = std::abs(rec(m, rec::shuttle_cup_distance)) / 10000;
    // This is the one place with two columns; the cup distance goes in as its Y pitch.
    m.shuttle_cups_area = place(2, MARKER_1, px, cups, is_laser_marker(m.settings) ? "Laser" : m.MWzAdds.res_text(32),
                                AREA_MARKER_SHUTTLE);
    m.vision_area = place(1, VISION, px, py, "Vision", AREA_VISION);
    m.label_area = place(1, MARKER_2, px, py, m.MWzAdds.res_text(32), AREA_LABEL_STATION);
}

// The references, the offset and the project name are all set before load_project, the last step.
// The current job must already exist, because its project name is read here.
void MachineObjects::create_vision_link() {
    m.vision_link = std::make_unique<CVisionSystem>(m);
    CVisionSystem& v = *m.vision_link;
    // The three reference values are taken unscaled; only the theta offset is in thousandths.
    v.ASIGN_Ref_WorldPosition(0, rec(m, rec::vision_ref_x));
    v.ASIGN_Ref_WorldPosition(1, rec(m, rec::vision_ref_y));
    v.ASIGN_Ref_WorldPosition(2, rec(m, rec::vision_ref_angle));
    v.set_ThetaOffset(rec(m, rec::vision_theta_offset, 1000));
    const std::string& job_project = m.CStdJob->VisionPRJ();
    // The job's own project wins; when it names none, the trimmed description text of the
    // package's vision record is used.
    v.set_ProjectFile(job_project.empty() ? std::string(trim_spaces(m.PackageTable.description(rec::vision_project)))
                                          : job_project);
    v.load_project("c:\\acuWin95\\Test\\" + v.ProjectFile());
}

}  // namespace mod

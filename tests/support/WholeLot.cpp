#include "WholeLot.h"

#include <filesystem>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "programmers/CProgrammer.h"
#include "run/ProductionLoop.h"

namespace fs = std::filesystem;

WholeLot::WholeLot(const LotOptions& o)
    : dir(o.in_memory ? memory_temp_directory() : std::filesystem::path()), options_(o) {
    clock.jump_to_deadlines = true;
    fs::copy(source_dir() / "demo", dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
    Machine& mm = m();
    read_settings(mm);
    mm.new_job();
    mm.CStdJob->ReadActJobFile();
    mm.package_files.read_package_file(mm.CStdJob->Package());
    mm.PackageTable.set(101, o.io_mode);
    if (o.variant != 'A') {
        // The demo deck is taught for "A": on "B" the trays lie along Y and need room below.
        for (int area = 1; area <= 3; ++area) {
            const int y = rec::place_of_area(area)->y;
            mm.PackageTable.set(y, mm.PackageTable[y] + 1000);
        }
    }
    if (o.configure) o.configure(mm);
    mm.core.hardware_simulation = VB_TRUE;
    mm.core.programmer_simulation = VB_TRUE;
    if (auto error = mm.machine_objects.create_objects()) diags.push_back("create_objects: " + error->description);

    mm.CProgrammer = std::make_unique<CProgrammer>(mm);
    mm.CProgrammer->SetMaxSockets(areas::programmers_fitted(mm.settings.last_area));
    set_up_programmers(mm);
    mm.CStdJob->set_TotalChipsToDo(o.chips);
    mm.CStdJob->set_NewJob(VB_TRUE);
    cache_options(mm);
    op.default_button = 1;
}

void WholeLot::read_settings(Machine& mm) {
    mm.diag = [this](const std::string& d) { diags.push_back(d); };
    mm.paths.load_drives();
    mm.program_start.read_ini_settings();
    mm.settings.Orvel_MODE = options_.variant;
    mm.settings.tray_count = (options_.variant == 'A' && mm.settings.UseTray4) ? 4 : 3;
    mm.settings.TubeFeederDisabled[3] = VB_FALSE;  // tube 3 takes the failed chips
    if (options_.io_mode == 2 || options_.io_mode == 3) mm.settings.TapeAdvanceInstalled = VB_TRUE;
}

void WholeLot::set_up_programmers(Machine& mm) {
    mm.CProgrammer->SetProzent(options_.pass_percent);
    for (int16_t p = 1; p <= areas::programmers_fitted(mm.settings.last_area); ++p)
        mm.MProgInterface.set_simulation_time(p, options_.programming_s);
    mm.MProgInterface.set_handshake_interval(mm.settings.HandshakeTimer);
}

// The set-up window's copies of the configuration questions, as its Run button makes them.
void WholeLot::cache_options(Machine& mm) {
    SetupState::CachedOptions& c = mm.setup.cached_options;
    mod::Mrunning& r = mm.Mrunning;
    c = {r.serial_site_valid(), r.is_laser_marker(), r.has_shuttle(), r.marking_enabled(),
         r.laser_marking_on(),  r.ink_marker_on(),   r.shuttle_on(),  r.labelling_on()};
}

void WholeLot::restart(const std::function<void()>& while_down, const std::function<void(Machine&)>& before_start) {
    // What the program finds on disk: the package with the lot's I/O mode, the image of the last
    // save. The program ends without its shut-down, as after a crash between two saves.
    if (!while_down) m().package_files.write_package_file(m().CStdJob->Package());
    const uint32_t seed = m().programmers.random();
    machine.reset();
    if (while_down) while_down();
    machine = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
    Machine& mm = m();
    read_settings(mm);
    mm.new_job();
    mm.CStdJob->ReadActJobFile();
    // The lot was begun before: its counters come back with the image.
    mm.CStdJob->set_NewJob(VB_FALSE);
    if (before_start) before_start(mm);
    mm.core.simulation_only = VB_TRUE;
    if (!mm.start_and_shut_down.initialize_system()) diags.push_back("restart: the start-up failed");
    if (!mm.CProgrammer) return;
    mm.programmers.random.seed(seed);
    set_up_programmers(mm);
    mm.CStdJob->set_TotalChipsToDo(options_.chips);
    cache_options(mm);
}

WholeLot::~WholeLot() = default;

bool WholeLot::lot_ended() const {
    const RunState& r = m().run;
    return runs > 0 && r.RunCycle == 0 && r.quantity_reached == 1 &&
           m().lot.chips_done >= m().CStdJob->TotalChipsToDo();
}

bool WholeLot::run_lot(int max_runs) {
    while (runs < max_runs && !lot_ended()) {
        ++runs;
        m().Frunning.SSCommand3_Click(picture);
        loop_passes += m().Frunning.passes;
    }
    return lot_ended();
}

int WholeLot::delivered(bool pass) const {
    Machine& mm = m();
    int n = 0;
    // PASS chips on the trays that are not FAIL trays, every chip on the FAIL trays (a contact
    // fail keeps its own code there).
    if (mm.Mrunning.trays_used()) {
        for (int k = 1; k <= mm.settings.tray_count; ++k) {
            CArray* t = mm.trays[static_cast<size_t>(k)].get();
            if (!t || (t->GetFunction() == TRAY_FAIL) == pass) continue;
            for (int p = 1; p <= t->TotalDevice(); ++p) {
                const int16_t s = t->Getstatus(p);
                n += (pass ? s == PASS : s != EMPTY) ? 1 : 0;
            }
        }
    }
    // The chips counted into the lanes of the PASS tubes or of the FAIL tubes.
    if (mm.Mrunning.tubes_used()) {
        for (int a = 13; a <= 16; ++a) {
            const CTubes* t = mm.tubes[static_cast<size_t>(a)].get();
            if (!t || !t->Enabled() || t->GetTubeFunction() != (pass ? 1 : 2)) continue;
            for (int lane = 1; lane <= t->lanes(); ++lane) n += t->get_tube_counter(lane);
        }
    }
    return n;
}

std::string WholeLot::job_status_file() const {
    return read_file(share::native(m(), m().CStdJob->Statistic.STATFILE()));
}

std::optional<LotCounters> WholeLot::run_until_copied(const std::filesystem::path& kept,
                                                      const std::function<bool()>& when, int32_t from_ms) {
    std::optional<LotCounters> taken;
    MachineTimer watch;
    watch.interval = from_ms;
    watch.handler = [&] {
        watch.interval = 1;
        if (taken || !when()) return;
        std::filesystem::copy(dir.path(), kept, std::filesystem::copy_options::recursive);
        taken = m().lot;
        pump.enable(watch, false);
        m().Frunning.SSCommand2_Click();
    };
    pump.add(watch);
    pump.enable(watch, true);
    ++runs;
    m().Frunning.SSCommand3_Click(picture);
    pump.remove(watch);
    return taken;
}

#include <string>

#include "areas/CArray.h"
#include "core/MarkerSystem.h"
#include "core/Canvas.h"
#include "run/MachineRun.h"
#include "core/NumberText.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "jobs/JobHelpers.h"
#include "devices/Cgantry.h"
#include "run/ProductionLoop.h"
#include "stations/CLaserLoader.h"

namespace {
constexpr int kPickupDelayRecord = 70;  // least ms between two picks from a tube
constexpr int kVisionUseRecord = 232;
constexpr int16_t kRefreshCountdown = 2000;
constexpr int16_t kFiguresRefreshPhase = 5;  // while idle: every eighth refresh, 4 s
constexpr int16_t kBusyMark = 900;           // a countdown below this is marked "*"
const std::string kCr = "\r";

// "##.0" of a vision offset in thousandths of an inch.
std::string offset_text(double inches) { return numtext::format(inches * 1000, "##.0"); }
}  // namespace

RunPictureLease::RunPictureLease(MachineRun& m, Canvas& picture) : m(m), picture_(picture) {
    m.core.run_picture = &picture;
}

RunPictureLease::~RunPictureLease() {
    // A later picture that took over is not this lease's to clear.
    if (m.core.run_picture == &picture_) m.core.run_picture = nullptr;
}

std::string ProductionLoop::SSRibbon1_tooltip() const {
    std::string tip = m.MWzAdds.res_text(601);
    // The M&R label systems finish the label loop too.
    if (marker_system_info(m.settings.marker_system_code).mr_label)
        tip += " (+" + std::to_string(m.lot.extra_labels) + ")";
    return tip;
}

void ProductionLoop::load(Canvas& picture) {
    m.core.pickup_delay = m.PackageTable[kPickupDelayRecord];
    init_picture(picture);
    buttons.after_load(m.settings.Orvel_MODE, file_handshake());
    m.Mrunning.show_all_areas(picture);

    if (m.Mrunning.trays_used()) {
        // The tray watch compares with what is there now: a tray that stayed in its place is
        // not taken for a fresh one, whose chips would all be reset.
        const int last = m.settings.Orvel_MODE == 'A' ? 3 : 2;
        for (int k = 1; k <= last; ++k) {
            CArray* tray = m.trays[static_cast<size_t>(k)].get();
            m.core.tray_present[static_cast<size_t>(k)] = tray ? tray->Array_present() : VB_FALSE;
        }
        m.core.tray_present[0] = VB_TRUE;
        SSRibbon1_visible = true;
        SSRibbon1_value = m.run.tray_tube_stop != 0;
    }
    // The socket statuses reach the picture in hardware simulation too, not only once a run
    // has started the poll.
    m.FProgrammer.set_enabled(true);

    if (!m.Mquibo.air_ok()) m.MWzAdds.message_box(m.MWzAdds.res_text(12), 1, m.MWzAdds.res_text(1));
}

std::string ProductionLoop::activate() {
    exiting = false;
    const ::CStdJob& job = *m.CStdJob;
    const std::string& package = job.Package();
    std::string caption = m.MWzAdds.res_text(261) + jobs::trim(package.substr(0, package.find('.')));
    caption += m.MWzAdds.res_text(262) + job.OrderNumber() + ", ";
    if (job.VerifyOnly()) caption += m.MWzAdds.res_text(39) + ", ";
    caption += job.DevName() + " Cksm:" + jobs::trim(job.CKSM());
    return caption;
}

void ProductionLoop::refresh(Canvas& picture) {
    RunState& r = m.run;
    r.refresh_countdown = kRefreshCountdown;
    refresh_phase = refresh_phase > 6 ? int16_t{0} : static_cast<int16_t>(refresh_phase + 1);

    if (m.Mrunning.door_interlock() || !r.run_loop_active) m.MWzAdds.check_trays();
    if (r.run_loop_active) {
        if (m.gantry) m.gantry->ShowGantryRealTime(picture, VB_TRUE);
        if (refresh_phase > 1) r.poll_phase = 1;
    } else if (refresh_phase == kFiguresRefreshPhase) {
        show_run_time_status();
    }
    lamp.refresh(m);
    if (file_handshake()) m.MWzAdds.write_remote_status();

    const int32_t now = m.get_tick();
    refresh_interval = Clock::elapsed(previous_refresh_tick_, now);
    previous_refresh_tick_ = now;
}

bool ProductionLoop::SSCommand1_Click() {
    exiting = true;
    if (m.gantry) {
        m.gantry->SetSingleStepMode(VB_FALSE);
        m.gantry->PauseRequest(VB_TRUE);
    }
    if (m.run.run_loop_active) return false;
    buttons.exit = false;
    m.Morvel.save_machine_image();
    if (file_handshake()) m.CStdJob->SetStatFileToStopped();
    // An open door's dialog must be closed before the window goes. An end of the program ends
    // the wait; a dialog still open after kExitDoorWaitMs is told, and Exit is offered again.
    const int32_t start = m.get_tick();
    while (m.Mrunning.door_interlock() && !m.core.program_ending()) {
        if (Clock::elapsed(start, m.get_tick()) > kExitDoorWaitMs) {
            m.MWzAdds.message_box(m.MWzAdds.res_text(kDoorsStillOpen), MB_STYLE_OK, m.MWzAdds.res_text(1));
            buttons.exit = true;
            return false;
        }
        m.pump.process_pending();
    }
    return true;
}

std::optional<ProductionLoop::Figures> ProductionLoop::figures_on(Canvas& picture) {
    if (figures_busy_) return std::nullopt;
    struct Busy {
        bool& b;
        explicit Busy(bool& busy) : b(busy) { b = true; }
        ~Busy() { b = false; }
    } busy(figures_busy_);
    const RunState& r = m.run;
    const int32_t total = m.CStdJob->TotalChipsToDo();

    picture.clear(Rgb{});
    m.Mrunning.show_all_areas(picture);

    Figures f;
    const DateTime now = m.clock.now();
    const int language = m.settings.language_offset;
    f.Label1 = jobs::format_date(now, "dd.mm.yyyy", language) + " " + jobs::format_date(now, "hh:nn:ss", language) +
               "   " + (r.refresh_countdown < kBusyMark ? "*" : "+") +
               (m.FProgrammer.poll_countdown < kBusyMark ? "*" : "+") + kCr + "Totals:" + std::to_string(total) + kCr +
               "PASS:" + std::to_string(m.lot.chips_done) + "  FAIL:" + std::to_string(m.lot.chips_failed);

    if (m.settings.VisionSystem == "COGNEX" && m.PackageTable[kVisionUseRecord] >= 1 && m.gantry) {
        const Cgantry& g = *m.gantry;
        f.Label4 = "Vision:" + g.VisionResult() + kCr + "X: " + offset_text(g.VisionOffsetX()) +
                   "Y: " + offset_text(g.VisionOffsetY()) + kCr + "R: " + offset_text(g.VisionOffsetR());
    }
    if (m.setup.cached_options.laser_marking_on)
        f.Label4 += kCr + "Laser Mark:" + (m.shuttle ? m.shuttle->return_string() : std::string());

    RunFigures::Inputs in;
    in.chips_done = m.lot.chips_done;
    in.lot_start_done = r.lot_start_done;
    in.total_to_do = total;
    in.lot_start_time = r.lot_start_time;
    in.now = now.epoch_seconds();
    in.operator_wait_seconds = m.lot.operator_wait_seconds;
    in.last_area = m.settings.last_area;
    in.loop_running = loop_flag_ != 0;
    in.door_contacts_on = m.PackageTable[rec::door_contacts] != 0;
    // The gauge's tooltip tells the value it showed before this refresh.
    f.Gauge2_tooltip = std::to_string(shown_rate_gauge_) + " " + m.MWzAdds.res_text(602);
    const RunFigures::Shown shown = figures.refresh(in);
    f.Label2 = RunFigures::times_text(shown, m.MWzAdds.res_text(407), language);
    f.Gauge1 = shown.percent_gauge;
    f.Gauge2 = shown.rate_gauge;
    shown_rate_gauge_ = shown.rate_gauge;
    f.Label3_colour = shown.shield_colour;

    if (m.gantry) m.gantry->ShowGantryRealTime(picture, VB_FALSE);
    return f;
}

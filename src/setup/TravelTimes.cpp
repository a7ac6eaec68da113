/*
 * Fills the table of travel times by timing real round trips of the gantry. Each configured site
 * is the start of one row, and targets() decides from the settings which places are visited. The
 * shared running flag is looked at before each row and each target, so clearing it from a window
 * event ends the measure after the round trip under way, without a save.
 */
#include "setup/TravelTimes.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Areas.h"
#include "jobs/CStdJob.h"
#include "machine/Machine.h"
#include "platform/LegacyValues.h"
#include "setup/TeachHand.h"
#include "setup/TeachLabels.h"

void TravelTimes::measure_all() {
    const std::string path = m.CStdJob->PGMRSTATUSPATH() + "\\runtime.dta";
    // Loaded before measuring, so that the entries of places skipped below start from the file's
    // values.
    m.MWzAdds.load_travel_times(path);
    running = true;
    for (int site = 1; site <= 12; ++site) {
        const int16_t area = areas::site_area(site);
        if (m.settings.last_area >= area && running && !m.core.program_ending())
            measure_from(teach::kSiteLabels[static_cast<size_t>(site)], area);
    }
    if (running && !m.core.program_ending() && !m.MWzAdds.save_travel_times(path))
        m.MWzAdds.message_box(m.MWzAdds.res_text(3804, {path}), MB_STYLE_OK, m.MWzAdds.res_text(1));
    running = false;
}

// Lists the sites, tubes, trays and stations in a fixed order; those not installed or not in use
// stay in the list with measured false, and measure_from passes over them.
std::vector<TravelTimes::Target> TravelTimes::targets() {
    const auto& s = m.settings;
    const bool tubes = m.Mrunning.tubes_used() != 0;
    std::vector<Target> out;
    for (int site = 1; site <= 12; ++site)
        out.push_back({teach::kSiteLabels[static_cast<size_t>(site)], areas::site_area(site),
                       s.last_area >= areas::site_area(site)});
    for (int n = 1; n <= 4; ++n)
        out.push_back({teach::kTubeLabels[static_cast<size_t>(n)], areas::tube_area(n),
                       tubes && !s.TubeFeederDisabled[static_cast<size_t>(n)]});
    out.push_back({teach::kTray1Label, TRAY_1, true});
    out.push_back({teach::kTray2Label, TRAY_2, true});
    out.push_back({teach::kTray3Label, TRAY_3, true});
    out.push_back({teach::kTray4Label, TRAY_4, s.UseTray4 != 0});
    out.push_back({teach::kPrecisorLabel, PRECISOR, s.PrecisorInstalled != 0});
    out.push_back({teach::kVisionLabel, VISION, upper_case(s.VisionSystem) != "NONE"});
    out.push_back({teach::kLabelStationLabel, MARKER_2, s.InkMarkerInstalled != 0});
    out.push_back({teach::kTapeLabel, TAPE_1, s.TapeAdvanceInstalled != 0});
    out.push_back({teach::kShuttleLabel, MARKER_1, m.setup.cached_options.has_shuttle != 0});
    return out;
}

void TravelTimes::measure_from(int16_t start_label, int16_t row) {
    m.pump.process_pending();
    if (!running || m.core.program_ending()) return;
    // This move brings the gantry to the start before the clock runs, so it is not part of the
    // first time.
    hand.select(start_label);
    for (const Target& t : targets()) {
        if (!running || m.core.program_ending()) return;
        if (!t.measured) continue;
        const int32_t t0 = m.get_tick();
        hand.select(t.label);
        hand.select(start_label);
        // Moves cut short by the program's end measured nothing.
        if (m.core.program_ending()) return;
        const double half = Clock::elapsed(t0, m.get_tick()) / 2.0;
        // A half that does not fit 32 bits takes the limit of its sign, and the clamp then brings
        // it into range: a round trip of 70000 ms gives 35000, stored as 32767.
        const int32_t whole = to_int32(half).value_or(half < 0 ? INT32_MIN : INT32_MAX);
        const int32_t ms = std::clamp<int32_t>(whole, 0, kLimit);
        m.core.set_travel_time(row, t.area, ms);
        // Sites get no mirrored entry, since each configured one measures its own row.
        if (t.area < PROGRAMMER_1) m.core.set_travel_time(t.area, row, ms);
    }
}

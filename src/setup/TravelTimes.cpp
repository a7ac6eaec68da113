#include "setup/TravelTimes.h"

#include <algorithm>
#include <cstdint>
#include <array>
#include <string>

#include "jobs/CStdJob.h"
#include "machine/Machine.h"
#include "platform/LegacyValues.h"
#include "setup/TeachHand.h"
#include "setup/TeachLabels.h"

void TravelTimes::measure_all() {
    const std::string path = m.CStdJob->PGMRSTATUSPATH() + "\\runtime.dta";
    m.MWzAdds.load_travel_times(path);
    running = true;
    for (int site = 1; site <= 12; ++site) {
        const int16_t area = static_cast<int16_t>(16 + site);
        if (m.settings.last_area >= area && running) measure_from(teach::kSiteLabels[static_cast<size_t>(site)], area);
    }
    if (running && !m.MWzAdds.save_travel_times(path))
        m.MWzAdds.message_box("The travel times could not be saved to " + path + ".", MB_STYLE_OK,
                              m.MWzAdds.res_text(1));
    running = false;
}

std::vector<TravelTimes::Target> TravelTimes::targets() {
    const auto& s = m.settings;
    const bool tubes = m.Mrunning.tubes_used() != 0;
    std::vector<Target> out;
    for (int site = 1; site <= 12; ++site)
        out.push_back(
            {teach::kSiteLabels[static_cast<size_t>(site)], static_cast<int16_t>(16 + site), s.last_area >= 16 + site});
    const std::array<int16_t, 4> tube_labels{1, 7, 18, 19};
    for (int n = 1; n <= 4; ++n)
        out.push_back({tube_labels[static_cast<size_t>(n - 1)], static_cast<int16_t>(12 + n),
                       tubes && !s.TubeFeederDisabled[static_cast<size_t>(n)]});
    out.push_back({0, 1, true});
    out.push_back({9, 2, true});
    out.push_back({6, 3, true});
    out.push_back({36, 4, s.UseTray4 != 0});
    out.push_back({2, 7, s.PrecisorInstalled != 0});
    out.push_back({teach::kVisionLabel, 8, upper_case(s.VisionSystem) != "NONE"});
    out.push_back({teach::kLabelStationLabel, 12, s.InkMarkerInstalled != 0});
    out.push_back({15, 11, s.TapeAdvanceInstalled != 0});
    out.push_back({teach::kShuttleLabel, 9, m.setup.cached_options.has_shuttle != 0});
    return out;
}

void TravelTimes::measure_from(int16_t start_label, int16_t row) {
    m.pump.process_pending();
    if (!running) return;
    hand.select(start_label);
    for (const Target& t : targets()) {
        if (!running) return;
        if (!t.measured) continue;
        const int32_t t0 = m.get_tick();
        hand.select(t.label);
        hand.select(start_label);
        const double half = Clock::elapsed(t0, m.get_tick()) / 2.0;
        const int32_t whole = to_int32(half).value_or(half < 0 ? INT32_MIN : INT32_MAX);
        const int32_t ms = std::clamp<int32_t>(whole, 0, kLimit);
        m.core.set_travel_time(row, t.area, ms);
        if (t.area < 17) m.core.set_travel_time(t.area, row, ms);
    }
}

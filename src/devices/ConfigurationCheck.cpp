/*
 * Compares the marker and tape settings with the marker system the settings name, showing a
 * message for each contradiction, then tests the network, job and programmer directories. A
 * contradiction does not stop the checks after it.
 */
#include "devices/ConfigurationCheck.h"

#include <string>

#include "core/Areas.h"
#include "core/MarkerSystem.h"
#include "devices/MachineDevices.h"
#include "jobs/CStdJob.h"
#include "platform/LegacyValues.h"

namespace mod {

void ConfigurationCheck::check_configuration() {
    const Settings& s = m.settings;
    const std::string title = m.MWzAdds.res_text(930);
    const MarkerSystemInfo& marker = marker_system_info(s.marker_system_code);
    if (s.TapeOutputInstalled && marker.system == MarkerSystem::None)
        m.MWzAdds.message_box(m.MWzAdds.res_text(927), MB_STYLE_OK, title);
    // Ink marker setting and marker system must agree in both directions, so this test and the
    // next share one text and at most one of them fires.
    if (s.InkMarkerInstalled && !marker.ink_marker) m.MWzAdds.message_box(m.MWzAdds.res_text(928), MB_STYLE_OK, title);
    if (!s.InkMarkerInstalled && marker.ink_marker) m.MWzAdds.message_box(m.MWzAdds.res_text(928), MB_STYLE_OK, title);

    // An empty directory (a make without the job's paths) is not tested: its test would land in
    // whatever the current directory happens to be.
    auto test = [&](const std::string& base, const std::string& tail) {
        // Trimming only decides whether the path is blank; the path tested keeps its own blanks.
        if (!trim_blanks(base).empty()) m.program_start.test_directory_access(base + tail);
    };
    const ::CStdJob& job = *m.CStdJob;
    test(s.NetWorkDirectory, "\\");
    test(job.PGMRSTATUSPATH(), "\\");
    test(job.REPORT_PATH(), "\\");
    test(job.PGMRBATCH(), "\\");
    // The number is appended straight to BATCHDEST: a base ending in "P" gives "P1\" and
    // "P1\handshak\" for programmer 1.
    for (int n = 1; n <= areas::programmers_fitted(s.last_area); ++n) {
        test(job.BATCHDEST(), std::to_string(n) + "\\");
        test(job.BATCHDEST(), std::to_string(n) + "\\handshak\\");
    }
}

}  // namespace mod

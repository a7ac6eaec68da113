#include "areas/AreaWatch.h"

#include <climits>
#include <filesystem>
#include <string>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/MachineOptions.h"
#include "areas/MachineAreas.h"
#include "core/RunError.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"

namespace {
// The remote status record: the alarm in word 4, then site 1's first socket on.
constexpr size_t kFirstSiteWord = 5;
}  // namespace

vbool AreaWatch::write_remote_status() {
    auto& word = remote_status_;
    const int32_t alarm = int32_t{m.core.alarm_level} * 10 + m.core.lamp_state;
    if (alarm >= INT16_MIN && alarm <= INT16_MAX) word[4] = static_cast<int16_t>(alarm);

    for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area) {
        const size_t at = kFirstSiteWord + static_cast<size_t>(areas::programmer_of(area)) - 1;
        // The record has room for twelve sites; with more the monitor gets nothing.
        if (at >= word.size()) return VB_FALSE;
        if (const auto& site = m.sites[static_cast<size_t>(area)]) word[at] = site->Getstatus(1);
    }

    std::string bytes;
    bytes.reserve(word.size() * 2);
    for (int16_t w : word) {
        const auto u = static_cast<uint16_t>(w);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    // One write over the old record: the monitor reading meanwhile never finds the file empty.
    const std::filesystem::path file = m.program_dir / "remote.sts";
    const int err = write_file_in_place(file, bytes);
    // Written at every few steps: a file that cannot take it is told once until a write succeeds.
    if (err != 0 && !remote_status_told_)
        m.report_fault("Status snapshot not written, the outside monitor is not told: " +
                       printable_bytes(file.string()) + ": " + file_error(err, file).description);
    remote_status_told_ = err != 0;
    return vb(err == 0);
}

void AreaWatch::check_trays() {
    // The warning keeps the pump going, so the timers that call the watch enter it again; from
    // the fourth level on it does nothing.
    struct Depth {
        int16_t& d;
        explicit Depth(int16_t& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(tray_watch_depth_);
    if (tray_watch_depth_ >= 4) return;

    const bool variant_a = m.settings.Orvel_MODE == 'A';
    if (!io_mode_uses(m.PackageTable, IoPlace::Trays) || m.core.tray_present[0] == 0) return;
    if (!variant_a && !m.setup.no_auto_tray_loader) return;  // the tray loader exchanges the trays

    const int last = (!variant_a || m.settings.DisableTray3) ? 2 : 3;
    for (int i = 1; i <= last; ++i) watch_tray(i);
}

void AreaWatch::watch_tray(int i) {
    const auto slot = static_cast<size_t>(i);
    if (!m.trays[slot]) return;
    const vbool present = m.trays[slot]->Array_present();
    int16_t& known = m.core.tray_present[slot];
    if (present == known) return;

    if (present) {
        CArray& tray = *m.trays[slot];
        tray.set_all_devices_same_status(tray.GetFunction() == TRAY_INPUT ? NOT_TESTED : EMPTY);
        known = VB_TRUE;
    } else {
        known = VB_FALSE;
        CArray& tray = *m.trays[slot];
        if (tray.GetFunction() != TRAY_FAIL) {
            for (int k = 1; k <= tray.TotalDevice(); ++k) {
                const int16_t s = tray.Getstatus(k);
                if (s != EMPTY && s != PASS && s != NOT_PRESENT && unfinished_count_ < INT16_MAX) ++unfinished_count_;
            }
            if (unfinished_count_ > 0 && m.lot.chips_done != chips_done_at_warning_) {
                m.core.alarm_level = ALARM_ALARM;
                const std::string n = std::to_string(i);
                m.MWzAdds.message_box(m.MWzAdds.res_text(155) + "Tray " + n, MB_STYLE_OK,
                                      "*****  Tray " + n + " *****");
                unfinished_count_ = 0;
                chips_done_at_warning_ = m.lot.chips_done;
            }
        }
        // The warning processed the pump: the tray may have been released meanwhile.
        if (!m.trays[slot]) return;
        m.trays[slot]->set_all_devices_same_status(NOT_PRESENT);
    }
    if (Canvas* picture = m.core.run_picture) {
        m.trays[slot]->show_Array(*picture);
        m.trays[slot]->show_devices(*picture);
    }
}

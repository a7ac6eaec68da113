#include "core/MWzAdds.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/ProgrammerSite.h"
#include "core/Machine.h"
#include "core/MachineOptions.h"
#include "core/SettingsFile.h"
#include "core/TextTable.h"
#include "platform/AtomicFile.h"
#include "platform/LegacyValues.h"
#include "platform/ProfileFile.h"

#include <climits>
#include <exception>

namespace mod {

std::string MWzAdds::read_ini_value(const std::string& section, const std::string& key, const std::string& def,
                                    int16_t size, const std::string& file) const {
    // The reader's buffer holds at most 255 characters and a terminating zero.
    const int n = std::min<int>(size, kProfileBuffer);
    if (n <= 0) return {};
    try {
        return profile::read(m.paths.to_native_matching_case(file), section, key, def, n);
    } catch (...) {
        return {};
    }
}

std::string MWzAdds::read_setting(const std::string& key, const std::string& def, int16_t size) const {
    return read_ini_value(std::string(ini::kOrvel), key, def, size, ini::file_text(m));
}

std::string MWzAdds::res_text(int16_t number) const {
    const int32_t id = int32_t{number} + m.settings.language_offset;
    const std::string* text = nullptr;
    if (id >= INT16_MIN && id <= INT16_MAX) text = TextTable::builtin().find(id);
    return text ? *text : std::to_string(number) + "=???";
}

int16_t MWzAdds::message_box(const std::string& text, int16_t style, const std::string& title) {
    if (m.core.message_box_open || m.FMessageBox.loaded()) {
        m.pump.process_pending();
        return 0;
    }
    // The program ends: nobody is left to answer, and the end must not wait for a prompt.
    if (m.core.program_ending()) {
        if (m.diag) m.diag("message not shown, the program ends: " + text);
        return 0;
    }
    m.core.message_box_text = text;
    m.core.message_box_style = style;
    m.core.message_box_title = title;
    // An error while the window is shown shows it again, a few times at most.
    constexpr int kShowings = 3;
    for (int showing = 1;; ++showing) {
        try {
            m.FMessageBox.show_modal();
            return m.core.message_box_answer;
        } catch (const std::exception& e) {
            if (m.FMessageBox.loaded()) m.FMessageBox.unload();
            if (m.diag) m.diag(std::string("message window: ") + e.what());
            if (showing >= kShowings) return 0;
        }
    }
}

int16_t MWzAdds::labels_in_loop() const {
    // The record holds 32 bits; a value beyond the 16-bit count is held at its limit.
    return static_cast<int16_t>(std::clamp<int32_t>(m.PackageTable[341], std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

vbool MWzAdds::is_pexo() const { return vb(m.settings.ProgrammerManufactury == "Pexo"); }

// --- status snapshot ------------------------------------------------------------------------

vbool MWzAdds::write_remote_status() {
    auto& word = remote_status_;
    const int32_t alarm = int32_t{m.core.alarm_level} * 10 + m.core.lamp_state;
    if (alarm >= INT16_MIN && alarm <= INT16_MAX) word[4] = static_cast<int16_t>(alarm);

    for (int area = PROGRAMMER_1; area <= m.settings.last_area; ++area) {
        const size_t at = static_cast<size_t>(area - 12);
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
    return vb(write_file_in_place(m.program_dir / "remote.sts", bytes) == 0);
}

// --- tray watch -----------------------------------------------------------------------------

void MWzAdds::check_trays() {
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

void MWzAdds::watch_tray(int i) {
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
            if (unfinished_count_ > 0 && m.run.chips_done != chips_done_at_warning_) {
                m.core.alarm_level = ALARM_ALARM;
                const std::string n = std::to_string(i);
                message_box(res_text(155) + "Tray " + n, MB_STYLE_OK, "*****  Tray " + n + " *****");
                unfinished_count_ = 0;
                chips_done_at_warning_ = m.run.chips_done;
            }
        }
        // The warning processed the pump: the tray may have been released meanwhile.
        if (!m.trays[slot]) return;
        m.trays[slot]->set_all_devices_same_status(NOT_PRESENT);
    }
    if (Canvas* picture = m.run.run_picture) {
        m.trays[slot]->show_Array(*picture);
        m.trays[slot]->show_devices(*picture);
    }
}

// --- travel-time table ----------------------------------------------------------------------

namespace {

constexpr int kTravelAreas = 40;

// The next line without its end (CR LF, LF or CR); false at the end of the file. A line too
// long to be a number is cut, which keeps it from being one.
bool read_line(std::istream& in, std::string& line) {
    constexpr size_t kKeep = 64;
    line.clear();
    std::streambuf* buf = in.rdbuf();
    using Traits = std::char_traits<char>;
    int c = buf->sbumpc();
    if (c == Traits::eof()) return false;
    bool cut = false;
    for (; c != Traits::eof(); c = buf->sbumpc()) {
        if (c == '\n') break;
        if (c == '\r') {
            if (buf->sgetc() == '\n') buf->sbumpc();
            break;
        }
        if (line.size() < kKeep)
            line += static_cast<char>(c);
        else
            cut = true;
    }
    if (cut) line = "?";
    return true;
}

// The line as a 16-bit integer when, without its surrounding blanks, it is a decimal number
// and nothing else.
std::optional<int16_t> line_number(std::string_view line) {
    const std::string_view t = trim_blanks(line);
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    return to_int16(leading_number(t));
}

}  // namespace

void MWzAdds::load_travel_times(const std::string& path) {
    const std::filesystem::path file = m.paths.to_native_matching_case(path);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::string line;
    for (int a = 1; a <= kTravelAreas; ++a)
        for (int b = 1; b <= kTravelAreas; ++b) {
            if (!read_line(in, line)) return;
            if (const auto v = line_number(line)) m.run.set_travel_time(a, b, *v);
        }
}

bool MWzAdds::save_travel_times(const std::string& path) {
    std::string text;
    text.reserve(kTravelAreas * kTravelAreas * 8);
    for (int a = 1; a <= kTravelAreas; ++a)
        for (int b = 1; b <= kTravelAreas; ++b) {
            text += std::to_string(m.run.travel_time(a, b));
            text += "\r\n";
        }
    const std::filesystem::path file = m.paths.to_native_matching_case(path);
    const int err = write_file_atomically(file, text);
    if (err != 0 && m.diag)
        m.diag("travel times not saved to " + file.string() + ": " + std::generic_category().message(err));
    return err == 0;
}

}  // namespace mod

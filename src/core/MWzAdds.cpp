#include "core/MWzAdds.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/Areas.h"
#include "core/MachineCore.h"
#include "core/MachineOptions.h"
#include "core/RunError.h"
#include "core/SettingsFile.h"
#include "core/TextHelpers.h"
#include "core/TextTable.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/LegacyValues.h"
#include "platform/ProfileFile.h"
#include "platform/Utf8.h"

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

std::string MWzAdds::res_text(int16_t number, std::initializer_list<std::string_view> values) const {
    return text_helpers::insert_values(res_text(number), values);
}

namespace {
// A message as one line for the error output and the log: "title: text", its lines joined by
// " / ".
std::string one_line(const std::string& title, const std::string& text) {
    std::string line(trim_blanks(title));
    while (!line.empty() && line.back() == ':') line.pop_back();
    if (!line.empty()) line += ": ";
    std::string part;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') {
            part += text[i];
            continue;
        }
        if (const std::string_view kept = trim_blanks(part); !kept.empty())
            line.append(line.empty() || line.back() == ' ' ? "" : " / ").append(kept);
        part.clear();
    }
    return line;
}
}  // namespace

int16_t MWzAdds::message_box(const std::string& text, int16_t style, const std::string& title) {
    if (m.core.message_box_open || m.FMessageBox.loaded()) {
        m.pump.process_pending();
        return 0;
    }
    // The program ends: nobody is left to answer, and the end must not wait for a prompt.
    if (m.core.program_ending()) {
        m.diag("message not shown, the program ends: " + one_line(title, text));
        return 0;
    }
    CoreState::FindingsElsewhere& elsewhere = m.core.findings_elsewhere;
    if (elsewhere.scopes > 0 && style == MB_STYLE_OK) {
        // One line, for the error output and the log.
        std::string line = one_line(title, text);
        m.diag(line);
        if (!elsewhere.logging) elsewhere.held.push_back(std::move(line));
        return MB_OK;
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
            m.diag(std::string("message window: ") + e.what());
            if (showing >= kShowings) return 0;
        }
    }
}

FindingsElsewhere::FindingsElsewhere(MachineCore& m, bool on) : m(m), on_(on) {
    if (on_) ++m.core.findings_elsewhere.scopes;
}

FindingsElsewhere::~FindingsElsewhere() {
    if (!on_) return;
    CoreState::FindingsElsewhere& f = m.core.findings_elsewhere;
    if (f.scopes > 1) {
        --f.scopes;
        return;
    }
    // Logged while still held back: a log that fails says so on the error output too.
    std::vector<std::string> held = std::move(f.held);
    f.held.clear();
    f.logging = true;
    try {
        for (const std::string& line : held) m.event_log.log_event(m.clock.now(), m.core.run_number, line, "Error");
    } catch (const std::exception& e) {
        m.diag(std::string("findings not logged: ") + e.what());
    }
    f.logging = false;
    f.scopes = 0;
}

int16_t MWzAdds::labels_in_loop() const {
    // The record holds 32 bits; a value beyond the 16-bit count is held at its limit.
    return static_cast<int16_t>(std::clamp<int32_t>(m.PackageTable[341], std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

vbool MWzAdds::is_pexo() const { return vb(m.settings.ProgrammerManufactury == "Pexo"); }

// --- status snapshot ------------------------------------------------------------------------

vbool MWzAdds::write_remote_status() { return m.device_hooks.write_remote_status(); }

// --- tray watch -----------------------------------------------------------------------------

void MWzAdds::check_trays() { m.device_hooks.check_trays(); }

// --- travel-time table ----------------------------------------------------------------------

namespace {

constexpr int kTravelAreas = areas::kLastArea;

// The next line of the text from pos without its end (CR LF, LF or CR); false at the text's end.
// A line too long to be a number is cut, which keeps it from being one.
bool next_line(std::string_view text, size_t& pos, std::string& line) {
    constexpr size_t kKeep = 64;
    line.clear();
    if (pos >= text.size()) return false;
    const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    if (end - pos > kKeep)
        line = "?";
    else
        line.assign(text, pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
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
    std::string bytes;
    if (const int err = read_whole_file(file, bytes, kTravelTimesLimit)) {
        // Without the file every time is 0, which is no fault.
        if (err == ENOENT) return;
        // Nothing of the times read before describes this file: the machine runs as without it.
        for (int a = 1; a <= kTravelAreas; ++a)
            for (int b = 1; b <= kTravelAreas; ++b) m.core.set_travel_time(a, b, 0);
        const std::string name = printable_bytes(file.string());
        const std::string fault = file_error(err, file, kTravelTimesLimit).description;
        m.event_log.log_event(m.clock.now(), m.core.run_number, "Travel-time file " + name + " not read: " + fault,
                              "Error");
        message_box(res_text(3003, {name, fault}), MB_STYLE_OK, res_text(kCaptionAttention));
        return;
    }
    size_t pos = 0;
    std::string line;
    for (int a = 1; a <= kTravelAreas; ++a)
        for (int b = 1; b <= kTravelAreas; ++b) {
            if (!next_line(bytes, pos, line)) return;
            if (const auto v = line_number(line)) m.core.set_travel_time(a, b, *v);
        }
}

bool MWzAdds::save_travel_times(const std::string& path) {
    std::string text;
    text.reserve(kTravelAreas * kTravelAreas * 8);
    for (int a = 1; a <= kTravelAreas; ++a)
        for (int b = 1; b <= kTravelAreas; ++b) {
            text += std::to_string(m.core.travel_time(a, b));
            text += "\r\n";
        }
    const std::filesystem::path file = m.paths.to_native_matching_case(path);
    const int err = write_file_atomically(file, text);
    if (err != 0)
        m.report_fault("travel times not saved to " + printable_bytes(file.string()) + ": " +
                       std::generic_category().message(err));
    return err == 0;
}

}  // namespace mod

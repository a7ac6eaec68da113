#include "core/MWzAdds.h"

#include <algorithm>
#include <limits>

#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "core/SettingsFile.h"
#include "core/TextTable.h"
#include "platform/ProfileFile.h"

#include <climits>
#include <exception>

namespace mod {

std::string MWzAdds::read_ini_value(const std::string& section, const std::string& key, const std::string& def,
                                    int16_t size, const std::string& file) {
    // The reader's buffer holds at most 255 characters and a terminating zero.
    const int n = std::min<int>(size, 256);
    if (n <= 0) return {};
    try {
        return profile::read(m.paths.to_native_matching_case(file), section, key, def, n);
    } catch (...) {
        return {};
    }
}

std::string MWzAdds::read_setting(const std::string& key, const std::string& def, int16_t size) {
    return read_ini_value(std::string(ini::kOrvel), key, def, size, ini::file_text(m));
}

std::string MWzAdds::res_text(int16_t number) {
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

int16_t MWzAdds::labels_in_loop() {
    // The record holds 32 bits; a value beyond the 16-bit count is held at its limit.
    return static_cast<int16_t>(std::clamp<int32_t>(m.PackageTable[341], std::numeric_limits<int16_t>::min(),
                                                    std::numeric_limits<int16_t>::max()));
}

vbool MWzAdds::is_pexo() { return vb(m.settings.ProgrammerManufactury == "Pexo"); }

int16_t MWzAdds::last_match_end(std::string_view text, std::string_view find) {
    size_t reached = 0;
    if (find.empty()) {
        reached = text.size();  // the empty text is found at every character
    } else {
        // Each search starts one character after the previous hit began.
        for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, at + 1))
            reached = at + 1;
    }
    return static_cast<int16_t>(std::min<size_t>(reached, std::numeric_limits<int16_t>::max()));
}

std::string MWzAdds::strip_dots(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '.') out += c;
    return out;
}

Variant MWzAdds::min_of(const Variant& a, const Variant& b) {
    auto c = Variant::compare(a, b);
    return !c || *c < 0 ? a : b;
}

Variant MWzAdds::max_of(const Variant& a, const Variant& b) {
    auto c = Variant::compare(a, b);
    return !c || *c > 0 ? a : b;
}
vbool MWzAdds::write_remote_status() {
    NOT_BUILT_YET();
    return VB_FALSE;
}

void MWzAdds::check_trays() { NOT_BUILT_YET(); }

}  // namespace mod

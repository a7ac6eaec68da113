#include "core/MWzAdds.h"

#include <algorithm>

#include "core/Machine.h"
#include "core/NotBuiltYet.h"
#include "core/SettingsFile.h"
#include "platform/ProfileFile.h"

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

std::string MWzAdds::res_text(int16_t) {
    NOT_BUILT_YET();
    return {};
}

int16_t MWzAdds::message_box(const std::string&, int16_t, const std::string&) {
    NOT_BUILT_YET();
    return 0;
}

}  // namespace mod

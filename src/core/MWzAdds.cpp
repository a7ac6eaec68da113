#include "core/MWzAdds.h"

#include "core/Machine.h"
#include "core/NotBuiltYet.h"

namespace mod {

std::string MWzAdds::read_ini_value(const std::string&, const std::string&, const std::string&, int16_t,
                                    const std::string&) {
    NOT_BUILT_YET();
    return {};
}

std::string MWzAdds::read_setting(const std::string&, const std::string&, int16_t) {
    NOT_BUILT_YET();
    return {};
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

namespace mod {

vbool MWzAdds::is_pexo() {
    NOT_BUILT_YET();
    return 0;
}

int16_t MWzAdds::labels_in_loop() {
    NOT_BUILT_YET();
    return 0;
}

}  // namespace mod

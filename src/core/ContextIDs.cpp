#include "core/ContextIDs.h"

#include "core/MachineCore.h"

namespace mod {

HelpEngine::Words ContextIDs::words() const {
    MachineCore& core = m;
    return [&core](int16_t number, std::initializer_list<std::string_view> values) {
        return core.MWzAdds.res_text(number, values);
    };
}

void ContextIDs::set_help_owner(int32_t window_handle) {
    help_owner = window_handle;
    // A program directory that already ends in a separator (the root) does not get a second one.
    help_file = (m.program_dir / kHelpFileName).string();
}

void ContextIDs::quit_help() { engine_->win_help(help_owner, help_file, HelpEngine::HELP_QUIT, 0); }

void ContextIDs::show_help_topic(int32_t topic) {
    engine_->win_help(help_owner, help_file, HelpEngine::HELP_CONTEXT, topic);
}

}  // namespace mod

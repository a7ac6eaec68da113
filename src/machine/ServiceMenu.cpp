/*
 * Holds the service menu's state and actions: load decides which buttons show and fetches the
 * captions, and open logs the opening and runs the button's show hook. load must come first,
 * because the log entry is built from the captions.
 */
#include "machine/ServiceMenu.h"

#include "core/FormPlace.h"
#include "machine/Machine.h"

ServiceMenu::ServiceMenu(Machine& m) : m(m) {
    auto& hooks = m.service_windows;
    // The machine's hooks are captured by reference, so a window installed after this constructor
    // is still found when its button is pressed.
    show[Gantry] = [this, &hooks] { show_hooked(hooks.FGantry, "FGantry"); };
    show[Programmer] = [this, &hooks] { show_hooked(hooks.FProgInterface, "FProgInterface"); };
    show[Shuttle] = [this, &hooks] { show_hooked(hooks.FLaser, "FLaser"); };
}

void ServiceMenu::show_hooked(const Hook<void()>& hook, const char* window) {
    if (hook)
        hook();
    else
        m.note_not_built(window);
}

std::vector<std::string> ServiceMenu::window_hooks_not_installed() const {
    std::vector<std::string> out;
    // The three shows set in the constructor count as installed even while the machine's hook
    // behind them is empty; show_hooked notes that case on opening.
    for (const Hook<void()>& hook : show)
        if (!hook.installed()) out.emplace_back(hook.name());
    return out;
}

void ServiceMenu::load() {
    // res_text: 8 9 12 37 350..358 360..365 436
    auto& w = m.MWzAdds;
    if (!m.Mquibo.air_ok()) w.message_box(w.res_text(12), MB_STYLE_OK, w.res_text(37));

    shown_.fill(true);
    // Both tray loader buttons are hidden in mode 'A'.
    shown_[TrayLoader] = shown_[TrayUnloader] = m.settings.Orvel_MODE != 'A';
    shown_[Shuttle] = m.setup.cached_options.has_shuttle != 0;
    shown_[Vision] = m.settings.VisionSystem.find("COGNEX") != std::string::npos;

    caption_ = w.res_text(kCaptionText);
    for (int f = 0; f < kFrameCount; ++f) frame_captions_[f] = w.res_text(kFrames[f].text);
    for (int b = 0; b < kButtonCount; ++b) button_captions_[b] = w.res_text(kButtons[b].text);
    help_caption_ = w.res_text(kHelpText);
    exit_caption_ = w.res_text(kExitText);
}

void ServiceMenu::open(Button b, FormPlace& place) {
    if (b != MiscIO)
        m.event_log.log_event(m.clock.now(), m.core.run_number, caption_ + ":" + button_captions_[b], "OK");
    if (b == Vision) m.window_places.park_form(place, true);
    // A button whose window nobody installed says so instead of doing nothing.
    if (show[b])
        show[b]();
    else
        m.note_not_built(kButtons[b].window);
    if (b == Vision) m.window_places.park_form(place, false);
}

void ServiceMenu::help() { m.ContextIDs.show_help_topic(kHelpTopic); }

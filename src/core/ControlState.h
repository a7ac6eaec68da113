#pragma once
#include <optional>
#include <string>

// What a window's control shows, as the headless logic holds it: the logic changes these and
// the window copies them into its widgets after each change.
namespace controls {

struct Control {
    std::string caption;
    bool visible = true;
    bool enabled = true;
};

// A text box; the operator's typing lands in text.
struct Field : Control {
    std::string text;
    bool read_only = false;
    bool highlighted = false;  // the selected one of a row of fields
};

// A two-state button ("ON" / "OFF").
struct Switch : Control {
    bool pressed = false;
};

// A control that a logic sets by its name ("Text1(3)"): only what the logic has set is shown;
// the rest stays as the window made it.
struct Rule {
    std::optional<std::string> text;  // caption or contents
    std::optional<bool> visible;
    std::optional<bool> enabled;
    std::optional<bool> down;  // switch pressed, check box ticked, panel pressed
};

}  // namespace controls

/*
 * Plays the person at the screen: opening a prompt or door dialog fixes the answer at once, and
 * the poll methods hand it out when its delay has run down. Poll counts restart at each opening,
 * so the stuck limit applies to one showing.
 */
#include "ScriptedOperator.h"

void ScriptedOperator::open(const Prompt& p) {
    open_ = true;
    polls_open_ = 0;
    shown.push_back(p);
    // Only the front step is compared; one that does not match stays in place for a later prompt.
    if (!script.empty() && (script.front().expect.empty() || p.text.find(script.front().expect) != std::string::npos)) {
        pending_button_ = script.front().button;
        polls_left_ = script.front().delay_polls;
        script.pop_front();
        return;
    }
    if (default_button > 0) {
        pending_button_ = default_button;
        polls_left_ = 0;
        return;
    }
    unexpected.push_back(p);
    pending_button_ = 1;
    polls_left_ = 0;
}

int ScriptedOperator::poll_button() {
    if (!open_) return 0;
    if (++polls_open_ > stuck_after_polls) {
        stuck.push_back(shown.back());
        return kAbandoned;
    }
    if (polls_left_ > 0) {
        --polls_left_;
        return 0;
    }
    return pending_button_;
}

void ScriptedOperator::open_door_dialog(const DoorDialog& d) {
    door_open_ = true;
    door_polls_ = 0;
    door_dialog = d;
    door_dialogs.push_back(d);
    if (!door_script.empty()) {
        door_step_ = door_script.front();
        door_script.pop_front();
        return;
    }
    door_step_ = {door_default_button > 0 ? door_default_button : kDoorOk, 0};
    if (door_default_button == 0) unexpected.push_back(Prompt{d.text, 0, d.caption});
}

int ScriptedOperator::poll_door_dialog() {
    if (!door_open_) return 0;
    if (++door_polls_ > stuck_after_polls) {
        stuck.push_back(Prompt{door_dialog.text, 0, door_dialog.caption});
        return kAbandoned;
    }
    // With delay_polls 2, polls 1 and 2 return 0 and poll 3 returns the button, as do later polls
    // until the dialog closes.
    return door_polls_ > door_step_.delay_polls ? door_step_.button : 0;
}

/*
 * Plays the operator from a script: open() records the prompt and fixes its answer, which
 * poll_button() gives once the delay has run out.
 */
#include "core/ScriptedOperator.h"

void ScriptedOperator::open(const Prompt& p) {
    open_ = true;
    polls_open_ = 0;
    shown.push_back(p);
    // An entry that does not match stays at the front for a later prompt.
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
    // Checked before the delay, so a delay_polls of stuck_after_polls or more ends in kAbandoned.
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

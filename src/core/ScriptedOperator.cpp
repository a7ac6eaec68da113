#include "core/ScriptedOperator.h"

void ScriptedOperator::open(const Prompt& p) {
    open_ = true;
    shown.push_back(p);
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
    if (polls_left_ > 0) {
        --polls_left_;
        return 0;
    }
    return pending_button_;
}

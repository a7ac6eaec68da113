#pragma once
#include <string>

// One prompt of the system's message window.
struct Prompt {
    std::string text;
    int style = 1;
    std::string caption;
};

// Whoever answers prompts: the Qt message window, or a scripted operator when headless.
// The message window's own logic (timer, auto_confirm, background work) calls these.
class Operator {
public:
    virtual ~Operator() = default;
    // The window opens showing the prompt.
    virtual void open(const Prompt& p) = 0;
    // 0 while no button was pressed, otherwise the button's position 1..3 in its set.
    virtual int poll_button() = 0;
    // The window closes (answered by the operator or by the program).
    virtual void close() = 0;
};

#pragma once

// Marks a window's function under way for as long as it runs: the flag that the window's logic
// reads to refuse the operator's other handlers meanwhile. It gives back the value it found, so
// that a step run inside a function leaves the function marked.
class Running {
public:
    explicit Running(bool& busy) : busy_(busy), was_(busy) { busy_ = true; }
    ~Running() { busy_ = was_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    bool& busy_;
    const bool was_;
};

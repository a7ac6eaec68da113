#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "setup/TeachHand.h"

// The teach window as the automatics see it: a place to work at, whether the cup may go down
// there, and a record of what they asked of it.
class FakeHand : public TeachHand {
public:
    TeachPosition at{10, 8, 0, 0, 0};
    bool arrives = true, lowering_allowed = true;
    std::vector<int16_t> selected;
    int height_teaches = 0, xy_teaches = 0;
    bool answering = false;
    std::function<void()> on_teach_height;
    std::function<void(int16_t)> on_select;
    std::vector<std::pair<TeachSwitch, bool>> presses, shows;

    void select(int16_t label) override {
        selected.push_back(label);
        if (on_select) on_select(label);
    }
    bool arrived() const override { return arrives; }
    bool may_lower_cup() override { return lowering_allowed; }
    TeachPosition edited() const override { return at; }
    void press(TeachSwitch s, bool pressed) override { presses.push_back({s, pressed}); }
    void show(TeachSwitch s, bool pressed) override { shows.push_back({s, pressed}); }
    void teach_height() override {
        ++height_teaches;
        if (on_teach_height) on_teach_height();
    }
    void teach_xy() override { ++xy_teaches; }
    void answer_own_prompts(bool on) override { answering = on; }
};

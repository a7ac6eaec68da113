#pragma once
#include "core/FormPlace.h"

// Where a window of the headless program stands: the whole of a large screen, never moved.
class FixedPlace final : public FormPlace {
public:
    float left() const override { return 0; }
    float top() const override { return 0; }
    float width() const override { return 7200; }
    float height() const override { return 6000; }
    float screen_width() const override { return 19200; }
    float screen_height() const override { return 14400; }
    void move(float, float) override {}
};

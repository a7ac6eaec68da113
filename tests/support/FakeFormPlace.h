#pragma once
#include "core/FormPlace.h"

// A window as the placement routines see it, for the logic without its window: a window of a
// fixed size that stands where it was last moved, on a screen of a fixed size (all in twips).
class FakeFormPlace final : public FormPlace {
public:
    struct Size {
        float width, height;
    };
    FakeFormPlace(float left, float top, Size window, Size screen)
        : l(left), t(top), window_(window), screen_(screen) {}
    float left() const override { return l; }
    float top() const override { return t; }
    float width() const override { return window_.width; }
    float height() const override { return window_.height; }
    float screen_width() const override { return screen_.width; }
    float screen_height() const override { return screen_.height; }
    void move(float left, float top) override {
        l = left;
        t = top;
    }
    float l, t;

private:
    Size window_, screen_;
};

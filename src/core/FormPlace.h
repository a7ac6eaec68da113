#pragma once

// A window as the placement routines see it: its outer edges and size and the size of the
// screen, all in twips (15 twips = 1 pixel), with the screen's upper left corner at 0, 0.
class FormPlace {
public:
    virtual ~FormPlace() = default;
    virtual float left() const = 0;
    virtual float top() const = 0;
    virtual float width() const = 0;
    virtual float height() const = 0;
    virtual float screen_width() const = 0;
    virtual float screen_height() const = 0;
    virtual void move(float left, float top) = 0;
};

#pragma once
#include "core/FormPlace.h"

class QWidget;

// A Qt window for the placement routines: its frame on the primary screen, in twips.
class QtFormPlace final : public FormPlace {
public:
    explicit QtFormPlace(QWidget* window) : w_(window) {}

    float left() const override;
    float top() const override;
    float width() const override;
    float height() const override;
    float screen_width() const override;
    float screen_height() const override;
    void move(float left, float top) override;

private:
    QWidget* w_;
};

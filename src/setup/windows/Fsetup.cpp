/*
 * Builds the set-up window: its logic first, then its panel controls.
 */
#include "setup/windows/Fsetup.h"

#include "core/Machine.h"

Fsetup::Fsetup(Machine& m, QWidget* parent) : QWidget(parent), logic(m), m(m) {
    create_panel_controls();
}

Fsetup::~Fsetup() = default;

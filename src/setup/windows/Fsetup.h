#pragma once
#include <QWidget>

#include "setup/SetupWindow.h"

class Machine;

// The set-up window.
class Fsetup : public QWidget {
    Q_OBJECT
public:
    explicit Fsetup(Machine& m, QWidget* parent = nullptr);
    ~Fsetup() override;

    SetupWindow logic;

    // ---- Job display, actions, serial port host --------------------------------------------



    // ---- Panels, roles, I/O mode and option switches (FsetupPanels.cpp) --------------------

    // Creates the panel, role and switch controls with their names and connects them.
    void create_panel_controls();
    // Shows what the logic holds for those controls.
    void show_panel_controls();



private:
    Machine& m;
};

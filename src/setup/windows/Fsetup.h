#pragma once
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "setup/SetupWindow.h"

class Machine;
class QTabWidget;
class QTimer;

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
    // The two groups of these controls: the programmer panels with their status buttons, and
    // the roles, I/O mode and switches of the options.
    QWidget* PanelsPage = nullptr;
    QWidget* OptionsPage = nullptr;

private:
    // Binds a widget to the logic's control: shown, enabled, caption.
    struct PanelBinding {
        QWidget* widget;
        const SetupWindow::PanelCtl* control;
        std::function<void()> extra;
    };
    std::vector<PanelBinding> panel_bindings_;
    QTabWidget* panel_tabs_ = nullptr;
    // Drives the machine's timers (the status timer among them) while the window is active.
    QTimer* panel_pump_ = nullptr;
    bool panel_syncing_ = false;
    void panel_event(const std::function<void()>& handler);
    bool ask_panel_password(std::string& typed);
public:



private:
    Machine& m;
};

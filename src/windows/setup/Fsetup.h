#pragma once
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/core/ControlBinder.h"
#include "windows/core/QtFormPlace.h"
#include "windows/core/TimerWake.h"
#include "setup/SetupWindow.h"

class Machine;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;

// The set-up window.
class Fsetup : public QWidget {
    Q_OBJECT
public:
    explicit Fsetup(Machine& m, QWidget* parent = nullptr);
    ~Fsetup() override;

    SetupWindow logic;

    // ---- Job display, actions, serial port host --------------------------------------------

    // Makes m.show_setup_window open this window (the start window's Start calls it).
    static void install(Machine& m);

    // The tab strip first: the other controls lie on its pages. 0 Options (the page of the
    // roles and switches, "OptionsPage", is placed on it), 1 Task Info., 2 Programmers (the
    // panels' page "PanelsPage" with SSTab2), 3 labeller, 4 Test Modes.
    QTabWidget* SSTab1;
    std::array<QWidget*, 5> SSTab1_pages{};

    std::array<QLineEdit*, 4> Text1{};  // description, password, last status, quantity
    std::array<QLineEdit*, 2> Text2{};  // package file, job file
    std::array<QLabel*, 7> Label1{};
    QLineEdit* Text11;  // device
    QLabel* Label17;
    QLineEdit* Text4;  // vision project
    QLabel* Label10;
    QListWidget* File1;
    QPushButton* SSRibbon1;  // "Just Marking"
    QLabel* Label11;
    QPushButton* SSCommand4;  // label file
    QPushButton* SSCommand5;  // statistics
    QGroupBox* SSFrame6;      // job test of the serial laser
    QLineEdit* Text5;
    QPlainTextEdit* Text6;
    QPushButton* SSCommand7;
    QLineEdit* Text8;                          // input kind
    QLineEdit* Text9;                          // output kind
    std::array<QPushButton*, 4> SSCommand1{};  // 0 Exit, 1 System, 3 Run (2 does not exist)
    QPushButton* SSCommand3;                   // Help
    QStatusBar* StatusBar1;
    QLabel* StatusBar1_Panel2;
    TimerWake idle_pump;  // drives the machine timers (Timer1) while the window waits

    // Shows what the logic holds, then the panels.
    void show_controls();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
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
    // The job display's controls, by their names; the panel and option widgets showing the
    // logic's typed panels. The panels are shown again while the window waits as well.
    controls::Binder job_bindings_;
    controls::Binder panel_bindings_;
    QTabWidget* panel_tabs_ = nullptr;
    bool panel_syncing_ = false;
    void panel_event(const std::function<void()>& handler);
    bool ask_panel_password(std::string& typed);
    // The steps of create_panel_controls, and the controls they make bound to the logic's.
    void create_programmer_panels();
    void create_status_buttons();
    void create_role_fields();
    void create_option_switches();
    QLabel* panel_label(QWidget* parent, const QString& name, QRect place, const SetupWindow::PanelCtl& control);
    void panel_ribbon(QWidget* parent, const char* name, QRect place, SetupWindow::PanelSwitch& s,
                      void (SetupWindow::*handler)(bool));
    void panel_check(QWidget* parent, const char* name, QRect place, SetupWindow::PanelSwitch& s,
                     void (SetupWindow::*handler)(bool));

    // Runs a window event of the logic and shows the controls as it left them; closes the
    // window when the logic unloaded it. One at a time: an event that comes while another
    // handler runs (its waits let the operator at the window) is refused.
    template <class F>
    void handle(F&& f);
    // A change that the running handler raised itself (the on-screen keyboard fills a field)
    // belongs to it and runs at once; otherwise as handle.
    template <class F>
    void handle_raised(F&& f);

    Machine& m;
    std::unique_ptr<QtFormPlace> place_;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool busy_ = false;
    // The window became active while a handler ran: activated once that handler has ended.
    bool activation_pending_ = false;
};

#pragma once
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstdint>
#include <vector>

#include "motion_io/IoPanel.h"

class Machine;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class QTableWidget;

// A two-state switch: down is on. A switch that acts on press and release sets its own
// position, so a click does not toggle it.
class Ribbon : public QPushButton {
public:
    Ribbon(QWidget* parent, const char* name, bool toggles);

protected:
    void nextCheckState() override;

private:
    bool toggles_;
};

// The I/O panel: the deck's sensors in a live grid and, on four tabs, the switches of the
// cup, tube vibrators, tray loader and unloader, tape advance, tower lamp, lights and marker
// station, a test pulse and the settings that belong to those units. Only Exit closes it.
// While the test pulse or a shuttle move waits, every control waits with it, Exit too.
class FIOInterface : public QDialog {
    Q_OBJECT
public:
    explicit FIOInterface(Machine& m, QWidget* parent = nullptr);
    ~FIOInterface() override;

    // No control box: Escape does nothing either.
    void reject() override {}

    static constexpr int kHelpTopic = 140;

    IoPanel panel;

    // The controls, named as the window's design names them.
    QGroupBox* SSFrame1;
    QTableWidget* Grid1;
    QTabWidget* SSTab1;
    QCheckBox* SSCheck7;
    QPushButton* SSCommand8;
    QPushButton* SSCommand1;
    QGroupBox* SSFrame2;
    QGroupBox* SSFrame5;
    QGroupBox* SSFrame6;
    QGroupBox* SSFrame4;
    QGroupBox* SSFrame3;
    QGroupBox* Frame1;
    QSlider* Slider1;
    QSlider* Slider2;
    QLineEdit* Text1;
    QPushButton* SSCommand2;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int kCaptionWidth = 76;
    Ribbon* ribbon(QWidget* parent, const char* name, int x_twips, int y_twips, bool toggles = true);
    QLabel* caption(QWidget* parent, const char* name, const QString& text, const Ribbon* over,
                    int width = kCaptionWidth);
    // Down when the output reads on.
    void open_output_switch(Ribbon* r, int16_t output);
    void connect_output(Ribbon* r, int16_t output);
    void tower_press(Ribbon* pressed, int16_t command);
    // The steps of the construction, in the order the controls are made.
    void create_grid();
    std::array<QWidget*, 4> create_tabs();
    void create_cup_tab(QWidget* page);
    void create_tray_tab(QWidget* page);
    void create_lamp_tab(QWidget* page);
    void create_label_tab(QWidget* page);
    void create_buttons();
    void connect_switches();
    void connect_controls();
    // Sets the window up from the machine as it is first shown.
    void load();
    void show_states();
    void exit_click();
    void test_pulse_click();
    void cup_click(IoPanel::CupSwitch s, bool down);
    void unload();

    Machine& m;
    bool loaded_ = false;
    bool exiting_ = false;
    int busy_ = 0;      // a handler waits while processing messages
    QTimer idle_pump_;  // drives the machine's timers while no handler of this window waits

    // Output switches with their outputs, for the opening states.
    struct OutputSwitch {
        Ribbon* ribbon;
        int16_t output;
    };
    std::vector<OutputSwitch> outputs_;
    std::array<Ribbon*, 5> feeders_{};        // by feeder 1..4
    std::array<QLabel*, 5> feeder_labels_{};  // by feeder 1..4
    Ribbon* red_;
    Ribbon* green_;
    Ribbon* yellow_;
    Ribbon* lamps_off_;
    Ribbon* beeper_;
    Ribbon* tape_advance_;
    Ribbon* gantry_light_;
    Ribbon* vision_light_;
    // The marker-station switches in the order of IoPanel::CupSwitch.
    std::array<Ribbon*, 6> cups_{};
    std::array<QLabel*, 2> cup_row_labels_{};  // Label7 (cup 2), Label8 (cup 1)
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label9;
    QLabel* Label3;
};

#pragma once
#include <QDialog>
#include <QTimer>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Types.h"
#include "platform/Pump.h"

class Cservor;
class Machine;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// An up/down pair of arrows that steps a value.
class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent = nullptr);
    QToolButton* up;
    QToolButton* down;
signals:
    void spin_up();
    void spin_down();
};

// The axis service window "Servo Motors": tests the gantry's four axes one at a time.
// Its homing and move loops run inside their click handlers and process pending messages
// on every pass, so the stop, close, power, axis and spin controls stay usable meanwhile.
class FServor : public QDialog {
    Q_OBJECT
public:
    explicit FServor(Machine& m, QWidget* parent = nullptr);
    ~FServor() override;

    // The window has no control box: only its close button closes it.
    void reject() override {}

    // State of the window.
    Cservor* selected_servo = nullptr;
    int16_t selected_axis = 0;
    double move_target = 0;
    vbool stop_requested = VB_FALSE;
    std::array<int16_t, 9> homed_here{};

    // Starts a move to Text1's target and waits for it, showing the card's lines; an axis
    // that has not finished within its completion time is stopped and reported.
    void begin_move_and_wait();
    // The wait of an axis that has no completion time of its own.
    static constexpr int32_t kLongestMoveMs = 16000;

    // Steps of the spin buttons 0 to 3.
    static constexpr std::array<double, 4> kSteps{0.001, 0.01, 0.1, 1.0};
    static constexpr int kHelpTopic = 40;

    // The controls, named as the window's design names them.
    QLabel* Label4;
    std::array<QPushButton*, 4> axis_ribbons{};  // SSRibbon3, SSRibbon4, SSRibbon5, SSRibbon1
    std::array<QLabel*, 4> Label3{};
    QPushButton* SSCommand2;
    QGroupBox* SSFrame1;
    QLineEdit* Text1;
    std::array<QLabel*, 2> Label1{};
    std::array<SpinButton*, 4> SpinButton1{};
    QLineEdit* Text2;
    QLineEdit* Text5;
    QPushButton* SSCommand6;
    QPushButton* SSCommand7;
    QPushButton* SSCommand4;
    std::array<QLineEdit*, 8> Text6{};
    QPushButton* SSRibbon2;
    QLabel* Label2;
    QPushButton* SSCommand5;
    QPushButton* SSCommand1;
    MachineTimer Timer1;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void unload();
    void select_axis(int index);
    void power_click(bool pressed);
    void home_click();
    void move_click();
    void move_loop(Cservor& axis, int16_t card_axis);
    void back_and_forth_click();
    void close_click();
    void spin(int index, int direction);
    void timer_tick();
    // Line 0 into Text2 and the lines into Text6, each shown with the pattern when it is a number.
    void show_status(int16_t card_axis, const char* pattern);
    bool shutting_down() const;

    Machine& m;
    QTimer idle_pump_;  // drives the machine's timers while no loop of this window runs
    bool loaded_ = false;
    bool unloading_ = false;
    bool busy_ = false;  // a homing or move loop runs
    std::vector<std::string> lines_;
};

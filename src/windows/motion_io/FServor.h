#pragma once
#include <QDialog>
#include <QTimer>

#include <array>

#include "motion_io/AxisService.h"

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

// The axis service window "Servo Motors" over AxisService. Its homing and move loops run
// inside their click handlers and pass the machine's events on every pass; meanwhile only Stop
// and Close take clicks, and a Close closes the window once the loop has ended.
class FServor : public QDialog {
    Q_OBJECT
public:
    explicit FServor(Machine& m, QWidget* parent = nullptr);
    ~FServor() override;

    // The window has no control box: only its close button closes it.
    void reject() override {}

    AxisService service;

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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void close_click();
    // Runs one of the service's loops with the window held.
    void run_function(void (AxisService::*function)());
    // The service's texts into the boxes.
    void refresh();

    Machine& m;
    QTimer idle_pump_;  // drives the machine's timers while no loop of this window runs
    bool unloading_ = false;
    bool close_pending_ = false;  // Close was clicked while a loop ran
};

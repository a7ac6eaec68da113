#pragma once
#include <QDialog>

#include <array>

#include "windows/core/TimerWake.h"

class Machine;
class SpinButton;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

// The programmer service window: the socket statuses of every programmer site as coloured
// panels, and commands, chips and the simulated time or poll interval for one programmer by
// hand. Only Exit closes it.
class FProgInterface : public QDialog {
    Q_OBJECT
public:
    explicit FProgInterface(Machine& m, QWidget* parent = nullptr);
    ~FProgInterface() override;

    // Lets the service menu open this window through the machine.
    static void install(Machine& m);

    // No control box: Escape does nothing either.
    void reject() override {}

    QGroupBox* SSFrame1_0;
    QGroupBox* SSFrame1_1;
    QTabWidget* SSTab2;
    std::array<QLabel*, 72> SSPanel1{};
    std::array<QLabel*, 8> SSPanel2{};
    QFrame* Line1;
    QLineEdit* Text1;
    SpinButton* SpinButton1;
    QLabel* Label2;
    QComboBox* Combo1;
    QPushButton* SSCommand4;
    QPushButton* SSCommand2_0;
    QPushButton* SSCommand2_1;
    QPushButton* SSCommand5;
    QGroupBox* SSFrame3;
    QLineEdit* Text4;
    SpinButton* SpinButton2;
    QPushButton* SSCommand3;
    QPushButton* SSCommand1;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void unload();
    // Shows what the logic holds.
    void refresh();
    int32_t handle() const { return static_cast<int32_t>(winId()); }

    Machine& m;
    TimerWake idle_pump_;  // drives the machine's timers while the window waits
    bool loaded_ = false;
};

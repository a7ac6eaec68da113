#pragma once
#include <QDialog>
#include <QTimer>

#include <array>
#include <memory>

class Machine;
class RunTimeStatus;
class QLabel;
class QPushButton;

// The run-time status window: the step counters of the gantry, its axes and the run sequencer,
// and a Step button that advances the run by hand. Modal; only Close closes it.
class FRunTimeStatus : public QDialog {
    Q_OBJECT
public:
    explicit FRunTimeStatus(Machine& m, QWidget* parent = nullptr);
    ~FRunTimeStatus() override;

    // Lets the run window open it (the double click on its rate gauge).
    static void install(Machine& m);

    // No close box: Escape does nothing either.
    void reject() override {}

    // SSPanel1(0..4): gantry, X, Y, Z, sequencer.
    std::array<QLabel*, 5> SSPanel1{};
    QPushButton* SSCommand2;    // Step
    QPushButton* SSCommand1_0;  // Close
    QPushButton* SSRibbon1;     // single-step switch

    RunTimeStatus& logic() { return *logic_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void unload();
    void refresh();

    Machine& m;
    std::unique_ptr<RunTimeStatus> logic_;
    // Drives the machine timers while the window waits for the operator.
    QTimer idle_pump_;
    bool loaded_ = false;
};

#pragma once
#include <QDialog>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Pump.h"

class Machine;
class QLabel;
class QLineEdit;
class QPushButton;
class TrayLift;

// What the two tray-stack service windows share: the lift's home sensor and homing with its
// diagnostics, the three taught positions with the jog buttons, the unit's output switches,
// the cycles run by hand, and Save into the package file.
class TrayStackWindow : public QDialog {
    Q_OBJECT
public:
    ~TrayStackWindow() override;

    // The window has no control box: only Exit closes it.
    void reject() override {}

    // The unit's particulars.
    struct Unit {
        const char* window_name;
        int16_t caption_text;
        int16_t axis;
        int32_t help_topic;
        std::array<int16_t, 3> records;  // park, hold, lift-up
        int16_t unit_text;               // name of the unit in the homing error
        int16_t homing_error_title;      // 0: a single blank
    };

    // The position the jog buttons teach (0 park, 1 hold, 2 lift-up) and its record.
    int16_t SelectedPosition = 2;
    int16_t SelectedRecord = 0;

    // Jog steps of SSCommand8(0) to (5), inches.
    static constexpr std::array<double, 6> kJogSteps{0.1, 0.01, 0.001, -0.001, -0.01, -0.1};
    // A homing that has not ended by then is taken for a fault: the lift is stopped.
    static constexpr int32_t kHomingLimitMs = 120000;
    int32_t homing_limit_ms = kHomingLimitMs;

    QLabel* h;
    QLineEdit* Text1;
    QPushButton* SSCommand2;  // element 6
    std::array<QLineEdit*, 8> Text6{};
    std::map<int, QLabel*> Label4;
    std::array<QLineEdit*, 3> Text3{};
    std::array<QPushButton*, 6> SSCommand8{};
    QPushButton* SSCommand5;
    QPushButton* SSCommand3;  // element 1
    QPushButton* SSCommand1;  // element 0
    MachineTimer Timer1;

protected:
    TrayStackWindow(Machine& m, const Unit& unit, QWidget* parent);

    // The unit's lift, or nullptr while the machine objects do not exist.
    virtual TrayLift* lift() = 0;
    // Loading what only one window has, and the further boxes Save writes into their records.
    virtual void load_more() {}
    struct Saved {
        QLineEdit* box;
        int16_t record;
    };
    virtual std::vector<Saved> more_saved() { return {}; }

    // An output switch at its place, with its label.
    QPushButton* output_switch(const char* name, int label, int16_t caption_text, int16_t output, QRect place);
    QLabel* label_at(int index, int16_t caption_text, QRect place);
    QPushButton* command(const QString& name, int16_t caption_text, QRect place);
    // Runs a polled cycle by hand until it ends; the window's other commands wait meanwhile.
    void run_cycle(const std::function<int16_t()>& step, const std::function<bool()>& ended = {});
    // The loader's exchange and the unloader's stacking, each to its end.
    void run_loader_exchange();
    void run_unloader_stacking();
    bool busy() const { return busy_; }
    // Caption text number of a control, set at load.
    void caption(QWidget* w, int16_t text) { captions_.push_back({w, text}); }
    std::string text(int16_t number);
    Machine& m;

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void unload();
    void exit_click();
    void home_click();
    void select_position(int index);
    void jog(int index);
    void save_click();
    double position(int index);
    void set_position(int index, double inches);
    void timer_tick();

    Unit unit_;
    struct Switch {
        QPushButton* ribbon;
        int16_t output;
    };
    std::vector<Switch> switches_;
    struct Caption {
        QWidget* control;
        int16_t text;
    };
    std::vector<Caption> captions_;
    QTimer idle_pump_;  // drives the machine's timers while no loop of this window runs
    bool loaded_ = false;
    bool exiting_ = false;
    bool busy_ = false;
    std::vector<std::string> lines_;
};

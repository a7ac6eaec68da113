#pragma once
#include <QDialog>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "areas/TrayStackService.h"

class Machine;
class QLabel;
class QLineEdit;
class QPushButton;

// What the two tray-stack service windows share, over TrayStackService: the lift's home sensor
// and homing with its diagnostics, the three taught positions with the jog buttons, the unit's
// output switches, the cycles run by hand, and Save into the package file. While a homing, a
// move or a cycle runs, every control of the window waits, Exit too: none of them has a part in
// the function.
class TrayStackWindow : public QDialog {
    Q_OBJECT
public:
    ~TrayStackWindow() override;

    // The window has no control box: only Exit closes it.
    void reject() override {}

    using Unit = TrayStackService::Unit;
    TrayStackService service;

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

protected:
    TrayStackWindow(Machine& m, const Unit& unit, QWidget* parent);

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
    // Caption text number of a control, set at load.
    void caption(QWidget* w, int16_t text) { captions_.push_back({w, text}); }
    std::string text(int16_t number);
    // Runs a homing, move or cycle of the service with the window held; false when another
    // runs already.
    bool run_function(const std::function<void()>& function);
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
    // The service's sensor and lines into their boxes.
    void refresh();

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
    bool exiting_ = false;
};

#pragma once
#include <QDialog>

#include <array>
#include <functional>

#include "windows/core/ControlBinder.h"
#include "stations/ShuttleService.h"

class FunctionHold;
class Machine;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

// The marker service window: a thin view of ShuttleService. Every control carries its name;
// the window copies the logic's controls after each change and hands the events over. While
// one of its functions runs, every control waits, Exit too.
class FLaser : public QDialog {
    Q_OBJECT
public:
    explicit FLaser(Machine& m, QWidget* parent = nullptr);
    ~FLaser() override;

    static void show_modal(Machine& m, QWidget* parent = nullptr);
    // Lets the service menu open the window through the machine.
    static void install(Machine& m);

    ShuttleService& logic() { return service_; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void sync();
    // Runs a function of the logic with the window held.
    void run_function(const std::function<void()>& function);
    std::function<void()> held(std::function<void()> function);
    void load();
    void unload();

    Machine& m;
    ShuttleService service_;
    // The position fields show the selected one by their background; a button the logic
    // leaves without a caption keeps the one it shows.
    controls::Binder bound_{controls::Binder::Look{.keep_caption_when_empty = true, .shade_fields = true}};
    QTabWidget* SSTab1 = nullptr;
    std::array<QWidget*, 3> pages_{};
    QTableWidget* Grid1 = nullptr;
    // The labeller's lamps: Print/Apply green and white, Busy green and white.
    std::array<QLabel*, 4> Shape{};
    QTimer* Timer1 = nullptr;
    bool loaded_ = false;
    FunctionHold* hold_ = nullptr;  // while a function runs
};

#pragma once
#include <QDialog>
#include <QImage>
#include <QRect>
#include <QTimer>

#include <memory>

#include "windows/core/QtCanvas.h"
#include "windows/core/TimerWake.h"
#include "platform/Pump.h"

class Machine;
class QLabel;
class QProgressBar;
class QPushButton;
class RunPictureLease;

// The run window's deck picture: shows the canvas the machine draws on and repaints only
// the part of it that changed since the last flush.
class RunPicture final : public QWidget {
public:
    RunPicture(QWidget* parent, const QtCanvas& canvas);
    // Schedules the repaint of what changed; answers that rectangle (empty: nothing changed).
    QRect flush();
    // The rectangle of the last repaint.
    QRect last_painted;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QtCanvas& canvas_;
    QImage shown_;
    uint64_t compared_ = 0;  // the canvas's drawings that shown_ holds
};

// The run window: a thin view of the production loop's logic (m.Frunning). Its Run button
// runs the loop inside its handler; the loop processes the window's events, so the window,
// its timer and the other buttons stay live meanwhile.
class Frunning final : public QDialog {
    Q_OBJECT
public:
    explicit Frunning(Machine& m, QWidget* parent = nullptr);
    ~Frunning() override;

    // Lets the set-up window's Run open the run window modally through the machine.
    static void install(Machine& m);

    // The refresh handler (Timer2), also run by the loop; the figures with the deck.
    void Timer2_Timer();
    void show_run_time_status();

    // Only Exit closes the window.
    void reject() override {}

    RunPicture* Picture1 = nullptr;
    const QtCanvas& canvas() const { return canvas_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void activate();
    void unload();
    // Copies the logic's button states and the switch into the controls.
    void sync();
    void run_click();
    void stop_click();
    void exit_click();
    // Each handler goes on past a failing statement; what failed is noted.
    template <class F>
    void guarded(const char* what, F&& f);

    Machine& m;
    QtCanvas canvas_;
    std::unique_ptr<RunPictureLease> lease_;
    MachineTimer Timer2;
    QTimer view_timer_;    // shows the picture often while the loop runs
    TimerWake idle_pump_;  // drives the machine's timers while no loop runs
    bool loaded_ = false;
    bool shown_once_ = false;

    QPushButton* SSCommand3 = nullptr;   // Run
    QPushButton* SSCommand2 = nullptr;   // Stop
    QPushButton* SSCommand1 = nullptr;   // Exit
    QPushButton* SSCommand81 = nullptr;  // Finish
    QPushButton* SSCommand7 = nullptr;   // Clear
    QPushButton* SSCommand5 = nullptr;   // Clear Tray
    QPushButton* SSCommand4 = nullptr;   // Statistics
    QPushButton* SSCommand6 = nullptr;   // Help
    QPushButton* SSRibbon1 = nullptr;    // Tray / Tube Stop
    QLabel* Label5 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QProgressBar* Gauge2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
};

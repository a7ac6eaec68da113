// The program with an operator at its windows, for the smoke run: the program's own routine,
// and a short script of what an operator does to start one of the teach window's functions or
// to load the laser's task. Each step waits until its window and control are there and an
// operator could click them (visible, enabled, not behind another window that holds the
// program), clicks them, and says so on the error output; once the state the script leads to is
// reached, one line "ready: ..." goes to the standard output and the hand rests, so that the
// smoke run can end the program there.
//   orvel_operator SCRIPT [program options] [program-directory]
//   SCRIPT: socket-teach, socket-teach-save-prompt, get-movetimes or laser-load-task
#include <QAbstractButton>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/RunProgram.h"

namespace {

// A window of the program that shows, by its name.
QWidget* shown_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// A button as the operator reads it.
QString caption(const QAbstractButton* b) { return b->text().remove('&'); }

// The first button of window that an operator could click and that picks: nothing while the
// window does not show or another window holds the program.
QAbstractButton* reachable(const char* window, const std::function<bool(const QAbstractButton*)>& picks) {
    QWidget* w = shown_window(window);
    QWidget* holding = QApplication::activeModalWidget();
    if (!w || (holding && holding != w)) return nullptr;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && picks(b)) return b;
    return nullptr;
}

struct Step {
    std::string what;
    std::function<bool()> done;  // tried again until it is true
};

Step click_picked(std::string what, const char* window, std::function<bool(const QAbstractButton*)> picks) {
    return {std::move(what), [window, picks] {
                QAbstractButton* b = reachable(window, picks);
                if (!b) return false;
                // From the event loop: a function that the click starts runs its own loop, in
                // which the hand must go on looking.
                QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
                return true;
            }};
}

Step click(std::string what, const char* window, const char* name) {
    return click_picked(std::move(what), window, [name](const QAbstractButton* b) { return b->objectName() == name; });
}

// A prompt's buttons are read, not named.
Step answer_yes() {
    return click_picked("answers Yes", "FMessageBox", [](const QAbstractButton* b) { return caption(b) == "Yes"; });
}

// A button of the teach window that reads Stop: its function runs.
Step runs(std::string what, const char* name) {
    return {std::move(what), [name] {
                QWidget* teach = shown_window("FGantry");
                auto* b = teach ? teach->findChild<QAbstractButton*>(name) : nullptr;
                return b && caption(b) == "Stop";
            }};
}

// The teach window's question whether to save the place it has measured.
Step save_prompt_open() {
    return {"sees the save prompt", [] {
                QWidget* prompt = shown_window("FMessageBox");
                return prompt && prompt->windowTitle().contains("Position:");
            }};
}

// The marker page of the laser window, by its tab as the operator clicks it.
Step open_marker_page() {
    return {"opens the marker page", [] {
                QWidget* laser = shown_window("FLaser");
                auto* tabs = laser ? laser->findChild<QTabWidget*>("SSTab1") : nullptr;
                if (!tabs || QApplication::activeModalWidget() != laser) return false;
                QTabBar* bar = tabs->tabBar();
                QTimer::singleShot(0, bar,
                                   [bar] { QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center()); });
                return true;
            }};
}

// Load Task has ended: the laser window holds the program again, nothing above it.
Step task_loaded() {
    return {"sees Load Task end", [] {
                QWidget* laser = shown_window("FLaser");
                auto* load = laser ? laser->findChild<QAbstractButton*>("SSCommand7") : nullptr;
                return load && load->isEnabled() && QApplication::activeModalWidget() == laser;
            }};
}

Step ready(std::string line) {
    return {"is ready", [line] {
                std::cout << "ready: " << line << std::endl;
                return true;
            }};
}

std::vector<Step> script(const std::string& name) {
    std::vector<Step> steps{click("clicks Start", "Forvel", "SSCommand1(0)"),
                            click("clicks System", "Fsetup", "SSCommand1(1)")};
    const auto then = [&steps](std::initializer_list<Step> more) { steps.insert(steps.end(), more); };
    if (name == "laser-load-task") {
        then({click("clicks Laser", "Fsystem", "SSCommand11"), open_marker_page(),
              click("clicks Load Task", "FLaser", "SSCommand7"), task_loaded(), ready("the laser's task is loaded")});
        return steps;
    }
    then({click("clicks Gantry", "Fsystem", "SSCommand2")});
    if (name == "socket-teach" || name == "socket-teach-save-prompt") {
        then({click("clicks All Sockets X-Y-Z auto.", "FGantry", "SSCommand12"), answer_yes(),
              runs("sees the socket teach run", "SSCommand12")});
        if (name == "socket-teach")
            then({ready("the socket teach runs")});
        else
            then({save_prompt_open(), ready("a save prompt is open")});
    } else if (name == "get-movetimes") {
        then({click("clicks Get Movetimes", "FGantry", "SSCommand11"), answer_yes(),
              runs("sees Get Movetimes run", "SSCommand11"), ready("Get Movetimes measures")});
    } else {
        return {};
    }
    return steps;
}

// Takes the steps one at a time, looking again every 50 ms, and rests after the last one or
// once the program ends.
class Hand : public QObject {
public:
    Hand(std::vector<Step> steps, QObject* parent) : QObject(parent), steps_(std::move(steps)) {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        connect(qApp, &QCoreApplication::aboutToQuit, &timer_, &QTimer::stop);
        timer_.start();
    }

private:
    void look() {
        if (next_ == steps_.size() || !steps_[next_].done()) return;
        std::cerr << "orvel_operator: " << steps_[next_].what << std::endl;
        if (++next_ == steps_.size()) timer_.stop();
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    QTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<Step> steps = argc > 1 ? script(argv[1]) : std::vector<Step>{};
    if (steps.empty()) {
        std::cerr << "usage: orvel_operator socket-teach|socket-teach-save-prompt|get-movetimes|laser-load-task "
                     "[program options] [program-directory]\n";
        return 2;
    }
    // The program sees its own command line, without the script's name.
    std::vector<char*> program_argv{argv[0]};
    program_argv.insert(program_argv.end(), argv + 2, argv + argc);
    program_argv.push_back(nullptr);
    return run_program(argc - 1, program_argv.data(), [&steps] { new Hand(std::move(steps), qApp); });
}

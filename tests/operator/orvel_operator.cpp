// The program with an operator at its windows, for the smoke run: the program's own routine,
// and a short script of what an operator does to start one of the teach window's functions.
// Each step waits until its window and control are there and an operator could click them
// (visible, enabled, not behind another window that holds the program), clicks them, and says
// so on the error output; once the state the script leads to is reached, one line "ready: ..."
// goes to the standard output and the hand rests, so that the smoke run can end the program
// there.
//   orvel_operator SCRIPT [program options] [program-directory]
//   SCRIPT: socket-teach, socket-teach-save-prompt, get-movetimes, lot or continue-lot
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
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

// The prompts on the way from the set-up window's Run into the lot: the opener's question answered
// No, the lot start's checklist OK, and its question whether the last lot goes on with continuing
// (or a new lot). A prompt the script does not know is told and left open. True when one was
// answered or is open; checklist_answered once the lot start's checklist has been.
bool checklist_answered = false;
bool answer_lot_prompt(bool continue_last) {
    static QString told;
    QWidget* prompt = shown_window("FMessageBox");
    if (!prompt) return false;
    QString text;
    for (auto* label : prompt->findChildren<QLabel*>()) text += label->text();
    QString answer;
    if (text.contains("different Package File"))
        answer = "No";
    else if (text.contains("continue last Lot"))
        answer = continue_last ? "No" : "Yes";
    else if (text.contains("PASS and 1 FAIL Tray"))
        answer = "Ok";
    for (QAbstractButton* b : prompt->findChildren<QAbstractButton*>())
        if (!answer.isEmpty() && b->isVisible() && b->isEnabled() && caption(b) == answer) {
            QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
            std::cerr << "orvel_operator: answers " << answer.toStdString() << std::endl;
            checklist_answered = checklist_answered || text.contains("PASS and 1 FAIL Tray");
            return true;
        }
    if (answer.isEmpty() && told != text) {
        told = text;
        std::cerr << "orvel_operator: a prompt the script does not know: " << text.toStdString() << std::endl;
    }
    return true;
}

// The run window's Run, once the prompts before it are answered.
Step click_run(bool continue_last) {
    return {"clicks the run window's Run", [continue_last] {
                if (answer_lot_prompt(continue_last)) return false;
                QAbstractButton* run =
                    reachable("Frunning", [](const QAbstractButton* b) { return b->objectName() == "SSCommand3"; });
                if (!run) return false;
                QTimer::singleShot(0, run, [run] { QTest::mouseClick(run, Qt::LeftButton); });
                return true;
            }};
}

// The lot runs once the lot start's checklist is answered and the run window's Stop takes clicks.
Step lot_runs(bool continue_last) {
    return {"sees the lot run", [continue_last] {
                if (answer_lot_prompt(continue_last) || !checklist_answered) return false;
                QWidget* run = shown_window("Frunning");
                auto* stop = run ? run->findChild<QAbstractButton*>("SSCommand2") : nullptr;
                return stop && stop->isEnabled();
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
                            click("clicks System", "Fsetup", "SSCommand1(1)"),
                            click("clicks Gantry", "Fsystem", "SSCommand2")};
    const auto then = [&steps](std::initializer_list<Step> more) { steps.insert(steps.end(), more); };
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
    } else if (name == "lot" || name == "continue-lot") {
        steps.resize(1);
        const bool continue_last = name == "continue-lot";
        then({click("clicks Run", "Fsetup", "SSCommand1(3)"), click_run(continue_last), lot_runs(continue_last),
              ready("the lot runs")});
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
        std::cerr << "usage: orvel_operator socket-teach|socket-teach-save-prompt|get-movetimes|lot|continue-lot "
                     "[program options] "
                     "[program-directory]\n";
        return 2;
    }
    // The program sees its own command line, without the script's name.
    std::vector<char*> program_argv{argv[0]};
    program_argv.insert(program_argv.end(), argv + 2, argv + argc);
    program_argv.push_back(nullptr);
    return run_program(argc - 1, program_argv.data(), [&steps] { new Hand(std::move(steps), qApp); });
}

#pragma once
#include <deque>
#include <string>
#include <vector>

#include "core/Operator.h"

// Answers prompts from a script, for headless runs and tests. A prompt that the script does
// not expect is recorded (a test fails on it) and answered with the first button.
class ScriptedOperator final : public Operator {
public:
    struct Step {
        std::string expect;   // part of the prompt's text; empty matches any prompt
        int button = 1;       // position of the button in its set
        int delay_polls = 0;  // polls before the button is pressed
    };

    void expect(std::string text_part, int button, int delay_polls = 0) {
        script.push_back({std::move(text_part), button, delay_polls});
    }
    // With no script left, answer every prompt with this button instead of recording it.
    int default_button = 0;
    // A window still open after this many polls is given up (recorded in stuck), so that a
    // prompt nothing can close ends a test instead of hanging it.
    int stuck_after_polls = 100000;

    void open(const Prompt& p) override;
    int poll_button() override;
    void close() override { open_ = false; }

    // The close-door dialog: each showing takes the next step of door_script; with no step left
    // it is recorded as unexpected (unless door_default_button is set) and answered with OK,
    // which counts once OK is enabled.
    struct DoorStep {
        int button = kDoorOk;  // kDoorOk or kDoorCloseBox
        int delay_polls = 0;   // polls before the first press
    };
    void expect_door_dialog(int button = kDoorOk, int delay_polls = 0) { door_script.push_back({button, delay_polls}); }
    int door_default_button = 0;

    void open_door_dialog(const DoorDialog& d) override;
    void update_door_dialog(const DoorDialog& d) override { door_dialog = d; }
    int poll_door_dialog() override;
    void close_door_dialog() override { door_open_ = false; }

    std::deque<DoorStep> door_script;
    std::vector<DoorDialog> door_dialogs;  // every showing, as it opened
    DoorDialog door_dialog;                // the one open now (or last), as it stands
    bool door_dialog_open() const { return door_open_; }

    std::deque<Step> script;
    std::vector<Prompt> shown;       // every prompt opened, in order
    std::vector<Prompt> unexpected;  // prompts no step matched
    std::vector<Prompt> stuck;       // prompts given up
    bool is_open() const { return open_; }

private:
    bool open_ = false;
    int pending_button_ = 0;
    int polls_left_ = 0;
    int polls_open_ = 0;
    bool door_open_ = false;
    DoorStep door_step_;
    int door_polls_ = 0;
};

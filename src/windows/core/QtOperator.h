#pragma once
#include <functional>
#include <memory>
#include <string>

#include "core/Operator.h"
#include "windows/core/DoorClose.h"
#include "windows/core/FMessageBox.h"

// The operator at the screen: each prompt is an application-modal FMessageBox, centred on the
// window that asked (or the screen when none). The message window's logic keeps it modal by
// processing the pump, whose GUI hook processes Qt events.
class QtOperator final : public Operator {
public:
    QtOperator();
    ~QtOperator() override;

    void open(const Prompt& p) override;
    int poll_button() override;
    void close() override;

    void open_door_dialog(const DoorDialog& d) override;
    void update_door_dialog(const DoorDialog& d) override;
    int poll_door_dialog() override;
    void close_door_dialog() override;

    // Where each prompt's text also goes on a platform that shows nothing (offscreen,
    // minimal), so that a message nobody can see still reaches someone: the error output.
    std::function<void(const std::string&)> error_output;
    // The prompt as the error output takes it: "orvel: [caption] text", a line of the text a line.
    static std::string error_output_text(const Prompt& p);
    // Whether the platform shows nothing that anybody sees (offscreen, minimal).
    static bool shows_nothing();

    // Shows a prompt where there is no machine to show it (the program directory refused at the
    // start), in the window of every other message, until one of its buttons is pressed or
    // SIGTERM or SIGINT comes.
    void show_alone(const Prompt& p);

    // The window being shown, or nullptr.
    FMessageBox* window() const { return window_.get(); }
    // The close-door dialog being shown, or nullptr.
    DoorClose* door_window() const { return door_window_.get(); }

private:
    class RecentWindows;
    std::unique_ptr<RecentWindows> recent_;
    std::unique_ptr<FMessageBox> window_;
    Prompt prompt_;
    int clicked_ = 0;  // SSCommand number of a click not yet polled
    std::unique_ptr<DoorClose> door_window_;
    int door_clicked_ = 0;  // kDoorOk or kDoorCloseBox not yet polled
};

/*
 * Shows the operator's prompts and the door dialog as application-modal windows and turns their
 * clicks into answers fetched by polling. A click only leaves a number behind; the next poll hands
 * it over once and clears it. Opening or closing a window also drops a click nobody has fetched.
 */
#include "core/windows/QtOperator.h"

#include <utility>

QtOperator::QtOperator() = default;
QtOperator::~QtOperator() = default;

void QtOperator::open(const Prompt& p) {
    prompt_ = p;
    clicked_ = 0;
    window_ = std::make_unique<FMessageBox>();
    window_->show_prompt(p);
    QObject::connect(window_.get(), &FMessageBox::button_clicked, [this](int number) { clicked_ = number; });
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

int QtOperator::poll_button() {
    if (clicked_ == 0) return 0;
    const int number = clicked_;
    clicked_ = 0;
    // Turns the button's own number into its place in the prompt, counted from 1: with buttons 4
    // and 5 shown, a click on 5 answers 2. The list ends at the first 0.
    for (int position = 1; prompt_.button_at(position) != 0; ++position)
        if (prompt_.button_at(position) == number) return position;
    return 0;
}

void QtOperator::close() {
    // Never called from the window's own signal: clicks are only recorded there.
    window_.reset();
    clicked_ = 0;
}

void QtOperator::open_door_dialog(const DoorDialog& d) {
    door_clicked_ = 0;
    door_window_ = std::make_unique<DoorClose>();
    door_window_->show_dialog(d);
    QObject::connect(door_window_.get(), &DoorClose::ok_clicked, [this] { door_clicked_ = kDoorOk; });
    QObject::connect(door_window_.get(), &DoorClose::close_box_clicked, [this] { door_clicked_ = kDoorCloseBox; });
    door_window_->setWindowModality(Qt::ApplicationModal);
    door_window_->show();
    door_window_->raise();
    door_window_->activateWindow();
}

void QtOperator::update_door_dialog(const DoorDialog& d) {
    // An update that comes after the dialog was closed is ignored.
    if (door_window_) door_window_->show_dialog(d);
}

int QtOperator::poll_door_dialog() { return std::exchange(door_clicked_, 0); }

void QtOperator::close_door_dialog() {
    // Never called from the window's own signal: clicks are only recorded there.
    door_window_.reset();
    door_clicked_ = 0;
}

#include "core/windows/QtOperator.h"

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
    for (int position = 1; prompt_.button_at(position) != 0; ++position)
        if (prompt_.button_at(position) == number) return position;
    return 0;
}

void QtOperator::close() {
    // Never called from the window's own signal: clicks are only recorded there.
    window_.reset();
    clicked_ = 0;
}

#pragma once
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "core/Operator.h"

// The system's message window: a text, a title and the buttons of its style. Its logic lives
// in MessageWindow; this window only shows a prompt and reports the button pressed.
class FMessageBox : public QWidget {
    Q_OBJECT
public:
    explicit FMessageBox(QWidget* parent = nullptr);

    void show_prompt(const Prompt& p);

    QLabel* Label1;
    std::array<QPushButton*, 7> SSCommand{};  // SSCommand1..7

signals:
    // number: 1..7 for SSCommand1..7
    void button_clicked(int number);

protected:
    // No control box: only a button or the program closes the window.
    void closeEvent(QCloseEvent* e) override;
};

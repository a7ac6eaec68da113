#pragma once
#include <QDialog>

#include <array>

#include "core/OnScreenKeyboard.h"

class Machine;
class QGroupBox;
class QLineEdit;
class QPushButton;

// The on-screen keyboard "KEY BOARD": edits keyboard_text and, on OK, hands the result to the
// calling window's field named by keyboard_target_window and keyboard_target_field. Shown
// modally; it exists only while it is shown.
class Fkeyboard : public QDialog {
    Q_OBJECT
public:
    explicit Fkeyboard(Machine& m, QWidget* parent = nullptr);
    ~Fkeyboard() override;

    // No control box: only OK and Exit close the window.
    void reject() override {}

    // Writes the edit line into the target field and clears the targets.
    void ReturnKeyinput();

    QLineEdit* Text1;
    QPushButton* SSCommand3;  // backspace
    QGroupBox* Frame2;        // letters and space bar
    QGroupBox* Frame1;        // digits and point
    std::array<QPushButton*, OnScreenKeyboard::kKeys> SSCommand2{};
    std::array<QPushButton*, 2> SSCommand1{};  // 0 Exit, 1 OK
    QPushButton* SSCommand4;                   // Help

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void key_click(int16_t index);
    void backspace_click();
    void ok_click();
    void exit_click();
    void unload(int result);

    Machine& m;
    OnScreenKeyboard logic_;
    bool loaded_ = false;
};

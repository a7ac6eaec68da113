#pragma once
#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "motion_io/QuiboService.h"

class Machine;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The I/O board service window: raw port bytes, single points, board commands, lamps, main
// air, port directions, the board's status and the gantry light, at the lowest level.
// Only its Exit button closes it. Its entries are checked by QuiboService. While a board
// command waits for the board, every control waits, Exit too.
class Fquibo : public QDialog {
    Q_OBJECT
public:
    explicit Fquibo(Machine& m, QWidget* parent = nullptr);

    // Escape does not close the window.
    void reject() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void in_click();
    void out_click();
    void xfer_key();
    void point_operation();
    void lamp(int16_t command, bool show);
    // Runs a command that waits for the board with the window held; its answer, if any, into
    // answer_box.
    void board_command(QLineEdit* answer_box, const std::function<std::optional<std::string>()>& command);
    void exit_click();

    Machine& m;
    QuiboService service;
    bool exiting_ = false;

    QLineEdit* Text1;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
    QComboBox* Combo1;
    QLineEdit* Text4;
    QLineEdit* Text3;
    QLineEdit* Text5;
    QComboBox* Combo2;
    QLineEdit* Text6;
    QRadioButton* REDlamp;
    QRadioButton* GREENlamp;
    QRadioButton* YELLOWlamp;
    QRadioButton* Option1;
    QRadioButton* BLUElamp;
    QPushButton* Command3;
    QCheckBox* SSCheck1;
    QPushButton* SSCommand1;
    QPushButton* SSCommand2;
    QPushButton* SSCommand3;
    QPushButton* SSCommand4;
    QPushButton* SSCommand5;
    QPushButton* SSCommand6;
    QLineEdit* Ret;
};

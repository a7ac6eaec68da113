#pragma once
#include <QDialog>

#include "stations/ChangeLabelDialog.h"

class Machine;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// "Change Labels...": near the end of a job, how many extra labels still come out of the label
// loop, or the next task's label, or an empty label. Modal, no control box: one of its three
// buttons closes it.
class FChangeLabel : public QDialog {
    Q_OBJECT
public:
    explicit FChangeLabel(Machine& m, QWidget* parent = nullptr);

    void reject() override {}

    ChangeLabelDialog logic;

    QLabel* Label1;
    QLineEdit* Text1;
    QSpinBox* SpinButton1;
    QPushButton* SSCommand1;  // next Task
    QPushButton* SSCommand2;  // continue
    QPushButton* SSCommand3;  // empty Label

private:
    void refresh();
    void after_click();
};

/*
 * Puts the controls of the "Change Labels..." dialog around its logic object. Typing, spin steps
 * and button clicks go to the logic, and refresh copies the message, the entry and the state of
 * the next-task button back. Each button ends in after_click, which closes the dialog once the
 * logic reports itself closed.
 */
#include "windows/stations/FChangeLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "machine/Machine.h"
#include "windows/core/ControlHelpers.h"
#include "windows/core/FunctionHold.h"
#include "windows/jobs/FJobInterface.h"

using controls::q;

FChangeLabel::FChangeLabel(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), logic(m) {
    setObjectName("FChangeLabel");
    setWindowTitle("Change Labels...");
    setModal(true);
    setFixedSize(420, 200);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(12, 8, 396, 96);
    Label1->setWordWrap(true);

    Text1 = new QLineEdit(this);
    Text1->setObjectName("Text1");
    Text1->setGeometry(150, 110, 80, 24);

    // Only its up and down events are used; the entry holds the value.
    SpinButton1 = new QSpinBox(this);
    SpinButton1->setObjectName("SpinButton1");
    SpinButton1->setGeometry(232, 110, 20, 24);
    SpinButton1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Resting at 0 between -1 and 1, the box can move one step either way, and the sign of the new
    // value tells the direction.
    SpinButton1->setRange(-1, 1);
    SpinButton1->setValue(0);

    SSCommand1 = controls::button(this, "SSCommand1", QRect(12, 150, 120, 36));
    SSCommand2 = controls::button(this, "SSCommand2", QRect(150, 150, 120, 36));
    SSCommand3 = controls::button(this, "SSCommand3", QRect(288, 150, 120, 36));
    SSCommand1->setText(q(m.MWzAdds.res_text(156)));
    SSCommand2->setText(q(m.MWzAdds.res_text(160)));
    SSCommand3->setText(q(m.MWzAdds.res_text(157)));

    // exec blocks, so the logic gets control back only when the job dialog has closed.
    logic.show_job_dialog = [this, &m] {
        FJobInterface job(m, this);
        job.exec();
    };

    connect(Text1, &QLineEdit::textEdited, this, [this](const QString& t) {
        logic.set_entry(t.toStdString());
        refresh();
    });
    connect(SpinButton1, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (v > 0) logic.spin_up();
        if (v < 0) logic.spin_down();
        // Without the blocker, going back to 0 would emit valueChanged again. An up step gives 1,
        // calls spin_up and returns to 0, ready for the next step.
        const QSignalBlocker block(SpinButton1);
        SpinButton1->setValue(0);
        refresh();
    });
    connect(SSCommand1, &QPushButton::clicked, this, [this] {
        if (logic.busy()) return;
        SSCommand1->setEnabled(false);
        {
            // Nothing of this dialog acts while the job dialog is open over it.
            const FunctionHold hold(this, {});
            // The hold ends with this block, before after_click sets the button's state and
            // perhaps closes the dialog.
            logic.next_task();
        }
        after_click();
    });
    connect(SSCommand2, &QPushButton::clicked, this, [this] {
        logic.continue_with_entry();
        after_click();
    });
    connect(SSCommand3, &QPushButton::clicked, this, [this] {
        logic.empty_label();
        after_click();
    });
    refresh();
}

void FChangeLabel::refresh() {
    Label1->setText(q(logic.label_text()));
    // Skipping an equal text keeps the cursor in place while the user types.
    if (Text1->text() != q(logic.entry())) Text1->setText(q(logic.entry()));
    SSCommand1->setEnabled(logic.next_task_enabled());
}

void FChangeLabel::after_click() {
    refresh();
    // accept is the way out, since reject does nothing and Escape therefore leaves the dialog
    // open.
    if (logic.closed()) accept();
}

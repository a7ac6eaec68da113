/*
 * Shows the request to close the doors and turns the operator's two answers, OK and the close box,
 * into signals. show_dialog can be called again whenever the logic's state changes; the widget
 * decides nothing and does not hide itself on either answer.
 */
#include "windows/core/DoorClose.h"

#include <QCloseEvent>
#include <QFont>

#include "windows/core/ControlHelpers.h"

namespace {
using controls::px;
}  // namespace

DoorClose::DoorClose(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("DoorClose");
    setFixedSize(px(4935), px(2610));

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(px(120), px(240), px(4695), px(840));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setTextFormat(Qt::PlainText);
    QFont big("MS Sans Serif");
    big.setStyleHint(QFont::SansSerif);
    big.setPointSize(24);
    big.setBold(true);
    Label1->setFont(big);

    Command1 = new QPushButton("OK", this);
    Command1->setObjectName("Command1");
    Command1->setGeometry(px(1860), px(1440), px(1215), px(495));
    // OK starts disabled and stays so until show_dialog gets ok_enabled as true.
    Command1->setEnabled(false);
    connect(Command1, &QPushButton::clicked, this, [this] { emit ok_clicked(); });
}

void DoorClose::show_dialog(const DoorDialog& d) {
    setWindowTitle(QString::fromStdString(d.caption));
    Label1->setText(QString::fromStdString(d.text));
    Command1->setEnabled(d.ok_enabled);
}

void DoorClose::closeEvent(QCloseEvent* e) {
    // Ignoring the event keeps the window up; the signal alone carries the request on.
    e->ignore();
    emit close_box_clicked();
}

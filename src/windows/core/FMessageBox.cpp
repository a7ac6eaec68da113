/*
 * Puts a prompt on screen as a text, a title and up to seven buttons, and reports a press by
 * button number. The constructor makes the buttons once, all hidden; show_prompt then sets the
 * caption and visibility of each, so one window can serve prompt after prompt. Neither a press nor
 * a close request hides it here: that is left to its owner.
 */
#include "windows/core/FMessageBox.h"

#include <QCloseEvent>
#include <QFont>

#include "windows/core/ControlHelpers.h"
#include "core/MessageWindow.h"

namespace {

using controls::px;
}  // namespace

FMessageBox::FMessageBox(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("FMessageBox");
    setWindowTitle("MessageBox");
    setFixedSize(px(5535), px(3435));

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(px(225), px(60), px(5010), px(2400));
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font("MS Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setBold(true);
    Label1->setFont(font);

    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString("SSCommand%1").arg(i + 1));
        b->setGeometry(px(MessageWindow::kButtons[static_cast<size_t>(i)].left), px(2520), px(1215), px(855));
        b->hide();
        // i counts from 0 and the signal from 1: the button in SSCommand[0] is named SSCommand1
        // and reports 1.
        connect(b, &QPushButton::clicked, this, [this, i] { emit button_clicked(i + 1); });
        SSCommand[static_cast<size_t>(i)] = b;
    }
}

void FMessageBox::show_prompt(const Prompt& p) {
    // Texts join their lines with CR LF or CR as often as with LF.
    QString text = QString::fromStdString(p.text);
    // CR LF must go first: replacing the single CR beforehand would turn each pair into two line
    // ends.
    text.replace("\r\n", "\n").replace('\r', '\n');
    Label1->setText(text);
    Label1->setAlignment((p.left_aligned ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop);
    setWindowTitle(QString::fromStdString(p.title()));
    for (size_t i = 0; i < SSCommand.size(); ++i) {
        SSCommand[i]->setText(QString::fromStdString(p.buttons[i].caption));
        SSCommand[i]->setVisible(p.buttons[i].visible);
    }
}

void FMessageBox::closeEvent(QCloseEvent* e) { e->ignore(); }

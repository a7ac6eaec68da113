#include "windows/core/HelpViewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("HelpViewer");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(480, 360);

    title_ = new QLabel(this);
    title_->setObjectName("TopicTitle");
    QFont f = title_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    title_->setFont(f);
    title_->setWordWrap(true);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName("TopicText");
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    close_ = new QPushButton(tr("&Close"), this);
    close_->setObjectName("CloseButton");
    connect(close_, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
}

void HelpViewer::show_page(const HelpPage& page) {
    setWindowTitle(page.found ? QString("Orvel Help - %1").arg(QString::fromStdString(page.title))
                              : QString("Orvel Help"));
    title_->setText(QString::fromStdString(page.title));
    text_->setPlainText(QString::fromStdString(page.text));
}

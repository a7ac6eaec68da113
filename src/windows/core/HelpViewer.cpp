#include "windows/core/HelpViewer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

HelpViewer::HelpViewer(HelpEngine::Words words, QWidget* owner) : QWidget(owner, Qt::Window), words_(std::move(words)) {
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

    close_ = new QPushButton(QString::fromStdString(words_(3920, {})), this);  // res_text: 3920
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

namespace {

// The page as Qt takes it in blocks of at most the longest block's characters: paragraphs
// follow one another in a block as its lines, and one longer than a block is broken after the
// last blank in a block's second half, else where the block is full (never inside a character of
// two code units). Read back, each line separator is a line break again.
QString in_blocks(const QString& text) {
    constexpr qsizetype kMax = HelpViewer::kLongestBlock;
    QString out;
    out.reserve(text.size() + text.size() / (kMax / 2) + 1);
    qsizetype block = 0;  // the characters of the block being filled
    bool first = true;
    const auto add = [&](QStringView piece) {
        if (first) {
            first = false;
        } else if (block + 1 + piece.size() <= kMax) {
            out += QChar(QChar::LineSeparator);
            ++block;
        } else {
            out += QChar('\n');
            block = 0;
        }
        out += piece;
        block += piece.size();
    };
    qsizetype at = 0;
    while (at <= text.size()) {
        qsizetype end = text.indexOf(QChar('\n'), at);
        if (end < 0) end = text.size();
        while (end - at > kMax) {
            qsizetype cut = at + kMax;
            qsizetype blank = cut;
            while (blank > at + kMax / 2 && text[blank - 1] != QChar(' ')) --blank;
            if (blank > at + kMax / 2)
                cut = blank;
            else if (text[cut - 1].isHighSurrogate())
                --cut;
            add(QStringView(text).mid(at, cut - at));
            at = cut;
        }
        add(QStringView(text).mid(at, end - at));
        at = end + 1;
    }
    return out;
}

// The title's first characters, with an ellipsis when it is longer.
QString cut_title(const QString& title) {
    if (title.size() <= HelpViewer::kLongestTitle) return title;
    qsizetype keep = HelpViewer::kLongestTitle - 1;
    if (title[keep - 1].isHighSurrogate()) --keep;
    return title.left(keep) + QChar(0x2026);
}

}  // namespace

void HelpViewer::show_page(const HelpPage& page) {
    const QString title = cut_title(QString::fromStdString(page.title));
    // res_text: 3918 3919
    setWindowTitle(QString::fromStdString(page.found ? words_(3918, {title.toStdString()}) : words_(3919, {})));
    title_->setText(title);
    text_->setPlainText(in_blocks(QString::fromStdString(page.text)));
}

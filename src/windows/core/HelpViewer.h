#pragma once
#include <QWidget>

#include "platform/HelpEngine.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The help window: the title and text of one help page, and a Close button.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    // words: the engine's words in the operator's language (the title, the Close button).
    explicit HelpViewer(HelpEngine::Words words, QWidget* owner = nullptr);

    void show_page(const HelpPage& page);

    // Qt lays a block out whole, in a time that grows faster than its length, and keeps a record
    // for each: a page of one line near the help file's bound, or of a hundred thousand short
    // paragraphs, would hold the window for seconds or minutes. The page is shown in blocks of
    // at most this many characters, and a title cut to its first characters.
    static constexpr qsizetype kLongestBlock = 2000;
    static constexpr qsizetype kLongestTitle = 200;

private:
    HelpEngine::Words words_;
    QLabel* title_;
    QPlainTextEdit* text_;
    QPushButton* close_;
};

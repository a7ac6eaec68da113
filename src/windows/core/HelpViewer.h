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
    explicit HelpViewer(QWidget* owner = nullptr);

    void show_page(const HelpPage& page);

private:
    QLabel* title_;
    QPlainTextEdit* text_;
    QPushButton* close_;
};

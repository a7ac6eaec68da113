#pragma once
#include <QObject>
#include <QString>

class QWidget;

// The common dialogs a window offers: the file-save dialog and the printer dialog.
class CommonDialog : public QObject {
    Q_OBJECT
public:
    explicit CommonDialog(QWidget* parent);

    // The file-save dialog, modal; the chosen file's path, empty when cancelled.
    QString ShowSave();
    // The printer dialog, modal; true when the operator confirmed it.
    bool ShowPrinter();

private:
    QWidget* parent_;
};

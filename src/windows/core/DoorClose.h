#pragma once
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "core/Operator.h"

// The close-door dialog: the request to close the doors and OK. Its logic lives in
// CloseDoorDialog; this window only shows it and reports OK and the close box.
class DoorClose : public QWidget {
    Q_OBJECT
public:
    explicit DoorClose(QWidget* parent = nullptr);

    void show_dialog(const DoorDialog& d);

    QLabel* Label1;
    QPushButton* Command1;

signals:
    void ok_clicked();
    void close_box_clicked();

protected:
    // The logic decides; the window goes when the logic unloads it.
    void closeEvent(QCloseEvent* e) override;
};

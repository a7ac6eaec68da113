#pragma once
#include <QWidget>

class Machine;
class QListWidget;

// The poll window: never shown, it hosts the background poll of the programmers (the logic in
// Machine::FProgrammer) and lists the programmers.
class FProgrammer : public QWidget {
    Q_OBJECT
public:
    explicit FProgrammer(Machine& m, QWidget* parent = nullptr);

    // Shows the list as the logic holds it.
    void refresh();

private:
    Machine& m;
    QListWidget* List1;
};

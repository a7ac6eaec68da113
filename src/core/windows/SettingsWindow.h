#pragma once
#include <QWidget>

class Machine;
class QTableWidget;

// A plain read-only table of the settings the machine has read, shown at start-up until the
// start window takes its place.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(Machine& m, QWidget* parent = nullptr);

    // Fills the table again from the machine's in-memory settings.
    void refresh();

private:
    Machine& m;
    QTableWidget* table_;
};

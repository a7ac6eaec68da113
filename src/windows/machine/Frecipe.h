#pragma once
#include <QDialog>

#include <array>

#include "setup/PackageEditor.h"

class Machine;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The package-table editor: shows every record of the PackageTable by number and changes a
// record's value or description in memory; Save writes the package file. Shown modally.
class Frecipe : public QDialog {
    Q_OBJECT
public:
    explicit Frecipe(Machine& m, QWidget* parent = nullptr);

    void done(int result) override;

    QTableWidget* Grid1;
    QLabel* Label1;                            // the number of the record being edited
    std::array<QLineEdit*, 2> Text1{};         // 0 value, 1 description
    std::array<QPushButton*, 2> SSCommand1{};  // 0 Save, 1 Exit
    QPushButton* SSCommand3;                   // Help

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void fill_row(int row);
    void choose_row(int row);
    void enter(int box);

    Machine& m;
    PackageEditor logic_;
    bool loaded_ = false;
};

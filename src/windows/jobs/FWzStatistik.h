#pragma once
#include <QDialog>

#include "jobs/StatisticsView.h"

class Machine;
class QComboBox;
class QFrame;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The statistics window: socket counters of a package or the counts of the active job, per
// programmer site and socket; resets and saves the counters of one socket. It closes only by
// its Exit button.
class FWzStatistik : public QDialog {
    Q_OBJECT
public:
    explicit FWzStatistik(Machine& m, QWidget* parent = nullptr);

    StatisticsView& view() { return view_; }

public slots:
    void reject() override;

private:
    void show_state();
    void Combo1_Click(int index);
    void Combo3_Click(int index);
    void Grid1_Click(int row, int column);
    void SSCommand2_Click();
    void SSCommand1_Click();

    Machine& m;
    StatisticsView view_;
    bool closing_ = false;
    QComboBox* Combo1;
    QComboBox* Combo3;
    QTabWidget* SSTab1;
    QFrame* Frame1;
    QFrame* Frame2;
    QTableWidget* Grid1;
    QPushButton* SSCommand2;
    QPushButton* SSCommand1;
};

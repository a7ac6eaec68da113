/*
 * Shows the statistics that view_ computes and passes the operator's choices back to it. The
 * constructor builds the controls, loads the view and draws it once before the signals are
 * connected. After that, a choice in a list or a click in the grid first changes view_, and
 * show_state() then redraws the controls from it, so the widgets hold no state that view_ does not
 * have. Saving goes to view_ as well and is then reported to the lot's journal. The closing_ flag
 * separates the Exit button from other attempts to close.
 */
#include "windows/jobs/FWzStatistik.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

#include "machine/Machine.h"
#include "windows/core/ControlHelpers.h"

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

FWzStatistik::FWzStatistik(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m(m), view_(m) {
    setObjectName("FWzStatistik");
    // 15 twips make one pixel here: 9150 / 15 = 610 and 5925 / 15 = 395.
    setFixedSize(610, 395);  // 9150 x 5925 twips
    // The caption of the run window's button that opens it; a title has no access key.
    setWindowTitle(controls::plain_caption(m.MWzAdds.res_text(265)));

    Combo1 = new QComboBox(this);
    Combo1->setObjectName("Combo1");
    Combo1->setGeometry(8, 8, 180, 24);
    Combo3 = new QComboBox(this);
    Combo3->setObjectName("Combo3");
    Combo3->setGeometry(200, 8, 180, 24);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName("SSTab1");
    SSTab1->setGeometry(8, 40, 594, 310);
    // Created without a parent because addTab() below hands the page to the tab widget, which then
    // owns it.
    Frame1 = new QFrame;
    Frame1->setObjectName("Frame1");
    Grid1 = new QTableWidget(Frame1);
    Grid1->setObjectName("Grid1");
    Grid1->setGeometry(4, 4, 580, 272);
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionMode(QAbstractItemView::NoSelection);
    Grid1->setWordWrap(false);
    Grid1->setTextElideMode(Qt::ElideRight);
    QFont small = Grid1->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    Grid1->setFont(small);
    // The row height follows the reduced font, so the size has to be set on the font before it is
    // measured here.
    Grid1->verticalHeader()->setDefaultSectionSize(QFontMetrics(small).height() + 6);
    SSTab1->addTab(Frame1, "Programmer 1 ... 12");

    Frame2 = new QFrame;
    Frame2->setObjectName("Frame2");
    const char* captions[] = {"total Chips", "continuity", "IDcheck", "blankcheck", "program", "verify"};
    // The panels stand 95 pixels apart and are 90 wide; the last one (i = 5) runs from 483 to 573.
    for (int i = 0; i < 6; ++i) {
        auto* panel = new QLabel(captions[i], Frame2);
        panel->setObjectName(QString("Panel%1").arg(i + 1));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        panel->setGeometry(8 + i * 95, 8, 90, 260);
    }
    SSTab1->addTab(Frame2, "Programmer 13 ... 24");

    SSCommand2 = new QPushButton(qs(m.MWzAdds.res_text(370)), this);
    SSCommand2->setObjectName("SSCommand2");
    SSCommand2->setGeometry(400, 358, 96, 28);
    SSCommand1 = new QPushButton(qs(m.MWzAdds.res_text(8)), this);
    SSCommand1->setObjectName("SSCommand1");
    SSCommand1->setGeometry(506, 358, 96, 28);

    // The entries must keep the order of kViews: the index of the chosen entry goes straight to
    // select_view().
    Combo1->addItem(StatisticsView::kViews[0]);
    Combo1->addItem(StatisticsView::kViews[1]);
    // The view must be loaded before it is drawn, since show_state() takes the lists, the grid and
    // the column count from it.
    view_.load();
    show_state();

    // activated comes only from a choice of the operator, not from setCurrentIndex(), so the
    // redraw after a choice does not call the handlers again.
    connect(Combo1, &QComboBox::activated, this, &FWzStatistik::Combo1_Click);
    connect(Combo3, &QComboBox::activated, this, &FWzStatistik::Combo3_Click);
    connect(Grid1, &QTableWidget::cellClicked, this, &FWzStatistik::Grid1_Click);
    connect(SSCommand2, &QPushButton::clicked, this, &FWzStatistik::SSCommand2_Click);
    connect(SSCommand1, &QPushButton::clicked, this, &FWzStatistik::SSCommand1_Click);
}

void FWzStatistik::show_state() {
    {
        // Refilling the lists changes their current entry several times; the blockers keep those
        // steps from being signalled until both lists are complete.
        QSignalBlocker b1(Combo1), b3(Combo3);
        Combo1->setCurrentIndex(view_.view_entry);
        Combo3->clear();
        for (const std::string& f : view_.files) Combo3->addItem(qs(f));
        Combo3->setCurrentIndex(view_.file_entry);
    }
    // The page is hidden, not removed, so index 1 stays valid for showing it again.
    SSTab1->setTabVisible(1, view_.second_tab_visible);
    SSCommand2->setEnabled(view_.save_enabled);

    // clear() deletes the items of the last drawing but keeps the table's size, which the next two
    // calls set anew.
    Grid1->clear();
    Grid1->setColumnCount(view_.columns);
    Grid1->setRowCount(static_cast<int>(view_.grid.size()));
    const int width = Grid1->width();
    // Needs at least one column. The first gets a slightly larger share than the others: with 4
    // columns in 580 pixels it is 145 wide and the others 580 / 5 = 116.
    Grid1->setColumnWidth(0, width / view_.columns);
    for (int c = 1; c < view_.columns; ++c) Grid1->setColumnWidth(c, width / (view_.columns + 1));
    QFont bold = Grid1->font();
    bold.setBold(true);
    for (int r = 0; r < static_cast<int>(view_.grid.size()); ++r) {
        const auto& row = view_.grid[static_cast<size_t>(r)];
        // A row may be shorter than the column count; its remaining cells stay without an item.
        for (int c = 0; c < static_cast<int>(row.size()); ++c) {
            auto* item = new QTableWidgetItem(qs(row[static_cast<size_t>(c)]));
            if (r == 0 || c == 0) {
                item->setFont(bold);
                item->setBackground(palette().button());
            }
            // The column is tested first, so the corner cell is aligned left like the row names
            // and not centred like the headers.
            item->setTextAlignment(c == 0   ? Qt::AlignLeft | Qt::AlignVCenter
                                   : r == 0 ? Qt::AlignCenter
                                            : Qt::AlignRight | Qt::AlignVCenter);
            Grid1->setItem(r, c, item);
        }
    }
    // A header wider than its share of the grid widens its column (the grid scrolls).
    for (int c = 0; c < view_.columns; ++c)
        Grid1->setColumnWidth(c, std::max(Grid1->columnWidth(c), controls::text_width_of_column(Grid1, c)));
}

void FWzStatistik::Combo1_Click(int index) {
    view_.select_view(index);
    show_state();
}

void FWzStatistik::Combo3_Click(int index) {
    view_.select_file(index);
    show_state();
}

void FWzStatistik::Grid1_Click(int row, int column) {
    view_.click_cell(row, column);
    show_state();
}

void FWzStatistik::SSCommand2_Click() {
    view_.save();
    // The job's own counter file may be among those saved: the lot's journal takes it.
    m.durable_lot.job_files_rewritten();
}

// Calls the base class directly, so the window closes by this path whatever the override below
// decides.
void FWzStatistik::SSCommand1_Click() {
    closing_ = true;
    QDialog::reject();
}

// QDialog turns Escape and a close request into this virtual call. While closing_ is false the
// call does nothing and the dialog stays open.
void FWzStatistik::reject() {
    // Without a control box only Exit closes the window (Escape does nothing).
    if (closing_) QDialog::reject();
}

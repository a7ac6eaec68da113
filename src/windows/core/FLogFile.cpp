/*
 * Lists the event log's day files and shows the picked one in a grid of four columns below a
 * header row. The first show event calls load, which fills the list, sets captions and column
 * widths and then picks today's file through file_click, the same path as an operator's click.
 * That passes the full path to read_log_file, and fit_columns adapts the widths to the new rows.
 * loaded_ ties load to done: closing ends the help and lets the next show load afresh.
 */
#include "windows/core/FLogFile.h"

#include <QFont>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

#include "machine/Machine.h"
#include "windows/core/CommonDialog.h"
#include "windows/core/QtHelpEngine.h"
#include "platform/LegacyValues.h"
#include "windows/core/ControlHelpers.h"

namespace {

using controls::button;
using controls::px;
using controls::q;

constexpr int kGridWidth = 9435;
// A column's share of the grid in pixels, to the nearest pixel.
int column_px(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }
constexpr int kRowsAtOpen = 10;
constexpr int kMessageColumn = 2;

// The date, time and number columns widen to their widest text (type is wider on Linux than
// the widths were drawn for); the message column takes what is left and shows a cut message
// whole as its tooltip.
void fit_columns(QTableWidget* grid) {
    int others = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        if (c == kMessageColumn) continue;
        // Columns only grow here: after a file with wide entries they stay wide for the next file,
        // until load sets the starting widths again.
        grid->setColumnWidth(c, std::max(grid->columnWidth(c), controls::text_width_of_column(grid, c)));
        others += grid->columnWidth(c);
    }
    const int room = grid->viewport()->width() - others;
    // The message column gets the room left, but at least half its present width. With a viewport
    // of 627 pixels and 220 for the others it gets 407; were the others 500, a column of 393 would
    // get 196, not 127, and the grid would scroll sideways.
    grid->setColumnWidth(kMessageColumn, std::max(room, grid->columnWidth(kMessageColumn) / 2));
    for (int r = 1; r < grid->rowCount(); ++r)
        if (QTableWidgetItem* item = grid->item(r, kMessageColumn)) item->setToolTip(item->text());
}

// The list as high as its whole rows, as a list box of whole lines is: no name shows cut in
// half at its lower edge.
void show_whole_rows(QListWidget* list) {
    if (list->count() == 0) return;
    const int row = list->sizeHintForRow(0);
    const int frame = 2 * list->frameWidth();
    // Without a usable row height, or with room for less than one row, the size stays; this also
    // keeps a zero divisor out of the next step.
    if (row <= 0 || list->height() - frame < row) return;
    // Integer division drops the partial row: at height 73, with rows of 20 and a frame of 2 in
    // all, 71 / 20 gives 3 rows and a new height of 62.
    list->resize(list->width(), (list->height() - frame) / row * row + frame);
}

}  // namespace

FLogFile::FLogFile(Machine& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m(m), logic_(m) {
    setObjectName("FLogFile");
    setModal(true);
    setFixedSize(px(9585), px(5385));

    Grid1 = controls::record_grid(this, "Grid1", QRect(px(60), px(90), px(kGridWidth), px(3810)), kRowsAtOpen, 4,
                                  Qt::ElideRight);

    File1 = new QListWidget(this);
    File1->setObjectName("File1");
    File1->setGeometry(px(192), px(4128), px(3135), px(1095));
    QFont list_font = File1->font();
    list_font.setBold(true);
    list_font.setPointSize(12);
    File1->setFont(list_font);
    connect(File1, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { file_click(item->text()); });

    SSFrame1 = new QGroupBox(this);
    SSFrame1->setObjectName("SSFrame1");
    SSFrame1->setGeometry(px(3480), px(4020), px(2940), px(1200));
    SSCommand2[0] = button(SSFrame1, "SSCommand2(0)", QRect(px(120), px(330), px(1275), px(735)));
    SSCommand2[1] = button(SSFrame1, "SSCommand2(1)", QRect(px(1545), px(330), px(1275), px(735)));
    SSCommand3 = button(this, "SSCommand3", QRect(px(6600), px(4320), px(1275), px(735)));
    SSCommand1 = button(this, "SSCommand1(1)", QRect(px(8160), px(4320), px(1275), px(735)));
    CommonDialog1 = new CommonDialog(this);
    CommonDialog1->setObjectName("CommonDialog1");

    connect(SSCommand2[0], &QPushButton::clicked, this, [this] { save_log_file_to_text(CommonDialog1->ShowSave()); });
    connect(SSCommand2[1], &QPushButton::clicked, this, [this] {
        CommonDialog1->ShowPrinter();
        print_log_file();
    });
    connect(SSCommand3, &QPushButton::clicked, this,
            [this] { this->m.ContextIDs.show_help_topic(LogFileView::kHelpTopic); });
    // Exit goes through done directly, since reject is overridden to do nothing.
    connect(SSCommand1, &QPushButton::clicked, this, [this] { done(Accepted); });
}

void FLogFile::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}

void FLogFile::paintEvent(QPaintEvent* event) {
    // Named again at each repaint, so that the help owner is set back to this window after another
    // one has named itself.
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QDialog::paintEvent(event);
}

void FLogFile::load() {
    loaded_ = true;
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    File1->clear();
    for (const std::string& name : logic_.day_files()) File1->addItem(q(name));
    show_whole_rows(File1);

    Grid1->setRowCount(kRowsAtOpen);
    // The header cells must exist before fit_columns runs, as their texts count in the column
    // widths.
    set_header();
    // Widths in whole twips, as the grid keeps them.
    Grid1->setColumnWidth(0, column_px(round_half_even(kGridWidth / 6.0)));
    // Here 9435 / 16 is 589.69, so 590 twips or 39.3 pixels, set as 39; fit_columns then widens
    // the column if its texts need more.
    Grid1->setColumnWidth(1, column_px(round_half_even(kGridWidth / 16.0)));
    Grid1->setColumnWidth(2, column_px(round_half_even(kGridWidth * 5 / 8.0)));
    Grid1->setColumnWidth(3, column_px(round_half_even(kGridWidth / 10.0)));
    fit_columns(Grid1);

    SSCommand1->setText(q(m.MWzAdds.res_text(8)));
    SSCommand2[0]->setText(q(m.MWzAdds.res_text(342)));
    SSCommand2[1]->setText(q(m.MWzAdds.res_text(343)));
    SSCommand3->setText(q(m.MWzAdds.res_text(9)));
    SSFrame1->setTitle(q(m.MWzAdds.res_text(344)));
    setWindowTitle(q(m.MWzAdds.res_text(345)));

    // Today's file is the one picked first, and shown as a click on it shows it: a file picked
    // over an empty grid reads as a day without events.
    const QList<QListWidgetItem*> today = File1->findItems(q(logic_.todays_file()), Qt::MatchFixedString);
    if (!today.isEmpty()) {
        File1->setCurrentItem(today.first());
        File1->scrollToItem(today.first());
        file_click(today.first()->text());
    }
}

void FLogFile::set_header() {
    const LogFileView::Row header = logic_.header();
    for (int c = 0; c < 4; ++c)
        Grid1->setItem(0, c, controls::header_cell(Grid1, q(header[static_cast<size_t>(c)]), palette().button()));
}

void FLogFile::file_click(const QString& name) {
    const std::filesystem::path file = logic_.log_directory() / name.toStdString();
    setWindowTitle(q(m.MWzAdds.res_text(345)) + ": " + q(file.string()));
    read_log_file(q(file.string()));
    Grid1->viewport()->update();
}

void FLogFile::read_log_file(const QString& file_name) {
    const auto rows = logic_.read(file_name.toStdString());
    if (!rows) return;
    // One row more than events, for the header: 3 events make 4 rows, and a day without events
    // leaves the header alone. setItem deletes the cell it replaces, so old items need no clearing
    // first.
    Grid1->setRowCount(static_cast<int>(rows->size()) + 1);
    for (size_t r = 0; r < rows->size(); ++r)
        for (size_t c = 0; c < 4; ++c)
            Grid1->setItem(static_cast<int>(r) + 1, static_cast<int>(c), new QTableWidgetItem(q((*rows)[r][c])));
    fit_columns(Grid1);
}

void FLogFile::save_log_file_to_text(const QString&) {}

void FLogFile::print_log_file() {}

void FLogFile::done(int result) {
    // Help is ended once for each load; a done with no load before it leaves help alone.
    if (loaded_) {
        loaded_ = false;
        m.ContextIDs.quit_help();
    }
    QDialog::done(result);
}

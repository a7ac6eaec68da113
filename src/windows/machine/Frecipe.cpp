/*
 * Edits the records of a package table through logic_, with the grid as the list and two text
 * boxes for the chosen record. Clicking a row, or pressing Ctrl+Enter on it, copies its number
 * into Label1 and its two texts into the boxes. Enter in a box hands that number and the new text
 * to logic_, and only the row concerned is drawn again. Saving is a separate button that leaves
 * the dialog open, and Exit closes without saving. Each showing loads the controls afresh, because
 * done() resets loaded_.
 */
#include "windows/machine/Frecipe.h"

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "machine/Machine.h"
#include "windows/core/QtFormPlace.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/core/ControlHelpers.h"

namespace {

using controls::button;
using controls::px;
using controls::q;

// In the same units as the other measures given to px(); the column widths in load() are derived
// from it.
constexpr int kGridWidth = 9108;

}  // namespace

Frecipe::Frecipe(Machine& m, QWidget* parent) : QDialog(parent), m(m), logic_(m) {
    setObjectName("Frecipe");
    setModal(true);
    setFixedSize(px(9324), px(5820));

    QFont bold = font();
    bold.setBold(true);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(px(75), px(90), px(450), px(285));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setFont(bold);
    Label1->setStyleSheet("color: red");
    Text1[0] = new QLineEdit(this);
    Text1[0]->setGeometry(px(555), px(60), px(1215), px(375));
    Text1[1] = new QLineEdit(this);
    Text1[1]->setGeometry(px(1890), px(60), px(7320), px(375));
    for (int i = 0; i < 2; ++i) {
        QLineEdit* box = Text1[static_cast<size_t>(i)];
        box->setObjectName(QString("Text1(%1)").arg(i));
        box->setFont(bold);
        box->setStyleSheet("color: red");
        // i is captured by value because the loop variable is gone when the signal comes. Only
        // Enter takes a text over; leaving the box changes nothing in logic_.
        connect(box, &QLineEdit::returnPressed, this, [this, i] { enter(i); });
    }

    // Row 0 is the grid's own header row, as the record numbering needs.
    Grid1 = controls::record_grid(this, "Grid1", QRect(px(108), px(576), px(kGridWidth), px(4524)),
                                  PackageEditor::kRows, 3, Qt::ElideNone);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->installEventFilter(this);
    connect(Grid1, &QTableWidget::cellClicked, this, [this](int row, int) { choose_row(row); });

    SSCommand1[0] = button(this, "SSCommand1(0)", QRect(px(108), px(5190), px(1215), px(540)));
    SSCommand1[1] = button(this, "SSCommand1(1)", QRect(px(1428), px(5190), px(1215), px(540)));
    SSCommand3 = button(this, "SSCommand3", QRect(px(8001), px(5190), px(1215), px(540)));
    connect(SSCommand1[0], &QPushButton::clicked, this, [this] { logic_.save(); });
    connect(SSCommand1[1], &QPushButton::clicked, this, [this] { done(Accepted); });
    connect(SSCommand3, &QPushButton::clicked, this,
            [this] { this->m.ContextIDs.show_help_topic(PackageEditor::kHelpTopic); });
}

void Frecipe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!loaded_) load();
}

void Frecipe::load() {
    loaded_ = true;
    m.ContextIDs.set_help_owner(QtHelpEngine::handle_of(this));
    QtFormPlace place(this);
    m.window_places.center_form(place);

    setWindowTitle(q(logic_.caption()));
    SSCommand1[0]->setText(q(m.MWzAdds.res_text(370)));
    SSCommand1[1]->setText(q(m.MWzAdds.res_text(8)));
    SSCommand3->setText(q(m.MWzAdds.res_text(9)));

    Grid1->setColumnWidth(0, px(800));
    Grid1->setColumnWidth(1, px(1000));
    // The last column takes what the first two leave: 9108 - 800 - 1000 = 7308.
    Grid1->setColumnWidth(2, px(kGridWidth - 1800));
    for (int r = 0; r < PackageEditor::kRows; ++r) fill_row(r);
    // No record is chosen at first. An Enter pressed now passes an empty number to logic_.
    Label1->clear();
    Text1[0]->clear();
    Text1[1]->clear();
}

void Frecipe::fill_row(int row) {
    const auto cells = logic_.row(row);
    for (int c = 0; c < 3; ++c) {
        const QString text = q(cells[static_cast<size_t>(c)]);
        auto* item = row == 0 ? controls::header_cell(Grid1, text, palette().button()) : new QTableWidgetItem(text);
        // Without the selectable flag the header row cannot be selected like a record.
        if (row == 0) item->setFlags(Qt::ItemIsEnabled);
        // The table owns the item and deletes the one it replaces, so a row can be filled any
        // number of times.
        Grid1->setItem(row, c, item);
    }
}

void Frecipe::choose_row(int row) {
    const auto n = PackageEditor::record_of_row(row);
    // A row that stands for no record leaves the number and both boxes as they were.
    if (!n) return;
    const auto cells = logic_.row(row);
    Label1->setText(QString::number(*n));
    Text1[0]->setText(q(cells[1]));
    Text1[1]->setText(q(cells[2]));
}

void Frecipe::enter(int box) {
    const std::string label = Label1->text().toStdString();
    const std::string text = Text1[static_cast<size_t>(box)]->text().toStdString();
    // The record is found by the number shown in Label1, not by the grid's selection, so moving
    // the selection with the arrow keys does not change which record is written.
    const auto n = box == 0 ? logic_.enter_value(label, text) : logic_.enter_description(label, text);
    // Record n stands in row n + 1, below the header: record 0 is row 1. Without a result there is
    // no row to draw again.
    if (n) fill_row(*n + 1);
}

bool Frecipe::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A line feed: Ctrl+Enter on the keyboard.
        const bool line_feed = key->text() == "\n" || ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                                       (key->modifiers() & Qt::ControlModifier));
        if (line_feed) {
            // currentRow() is -1 when no cell is current; choose_row() then depends on
            // record_of_row() giving no record for it.
            choose_row(Grid1->currentRow());
            // The key is used up here; plain Enter and the other keys go on to the table.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Frecipe::done(int result) {
    // Exit, Escape and a close request all end in done(), so the help is ended here, once per
    // showing.
    if (loaded_) {
        loaded_ = false;
        m.ContextIDs.quit_help();
    }
    QDialog::done(result);
}

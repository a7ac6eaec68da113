#pragma once
#include <QColor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTableWidget>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Canvas.h"

// The small pieces the program's windows are built from: named controls at their places, the
// twips of the window layouts in pixels, and fitting captions into their controls.
namespace controls {

inline QString q(const std::string& s) { return QString::fromStdString(s); }

// A caption with its access-key marks removed ("L&abeling" reads "Labeling"), for where no key
// reaches it (a window's title); "&&" is an "&".
inline QString plain_caption(const std::string& caption) {
    QString t = q(caption);
    t.replace("&&", QString(QChar(1)));
    t.remove('&');
    t.replace(QChar(1), '&');
    return t;
}

// Pixels of a length in twips (15 to the pixel). A part of a pixel is left out, so that a row
// of controls placed edge to edge never overlaps.
constexpr int px(int twips) { return twips / 15; }

// A named push button at its place. Enter belongs to the window's text boxes, so the button
// never becomes the default.
inline QPushButton* button(QWidget* parent, const QString& name, QRect place, const QString& caption = {}) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}

// A named switch at its place: a push button that stays down.
inline QPushButton* switch_button(QWidget* parent, const QString& name, QRect place) {
    QPushButton* b = button(parent, name, place);
    b->setCheckable(true);
    return b;
}

// A named label at its place.
inline QLabel* label(QWidget* parent, const QString& name, QRect place, const QString& caption = {}) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setGeometry(place);
    return l;
}

// A named text box at its place.
inline QLineEdit* text_box(QWidget* parent, const QString& name, QRect place, bool read_only = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(place);
    e->setReadOnly(read_only);
    return e;
}

// A named group box at its place.
inline QGroupBox* group_box(QWidget* parent, const QString& name, QRect place) {
    auto* g = new QGroupBox(parent);
    g->setObjectName(name);
    g->setGeometry(place);
    return g;
}

// Black or white, whichever reads better on the background: by perceived brightness, so that
// text on dark red or blue is white.
inline QColor text_color_on(const QColor& background) {
    const Rgb c{static_cast<uint8_t>(background.red()), static_cast<uint8_t>(background.green()),
                static_cast<uint8_t>(background.blue())};
    return perceived_brightness(c) < 140 ? QColor(Qt::white) : QColor(Qt::black);
}

// Fills a panel with a palette colour and writes on it in the colour that reads best; an
// unchanged colour leaves the panel alone, so a refresh repaints nothing.
inline void fill_panel(QLabel* l, int16_t palette_colour) {
    const Rgb c = qb_color(palette_colour);
    const QColor fill(c.r, c.g, c.b);
    QPalette p = l->palette();
    if (p.color(QPalette::Window) == fill) return;
    p.setColor(QPalette::Window, fill);
    p.setColor(QPalette::WindowText, text_color_on(fill));
    l->setPalette(p);
}

// Room a cell or a label needs around its text.
constexpr int kTextPadding = 8;

// True when the label shows its caption whole.
inline bool fits(const QLabel* l) {
    return QFontMetrics(l->font()).horizontalAdvance(l->text()) + kTextPadding <= l->width();
}

// Keeps the label's place: a caption that does not fit is set in a smaller type (down to 6 pt),
// and one that still does not fit is cut with an ellipsis and shown whole as a tooltip.
inline void fit_to_width(QLabel* l) {
    QFont f = l->font();
    while (!fits(l) && f.pointSizeF() > 6) {
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 0.5));
        l->setFont(f);
    }
    if (fits(l)) return;
    const QString whole = l->text();
    l->setToolTip(whole);
    l->setText(QFontMetrics(f).elidedText(whole, Qt::ElideRight, l->width() - kTextPadding));
}

// A named grid at its place for records shown, not edited: row 0 is the grid's own header row
// (the table's headers are hidden), in small type so that narrow columns show their headers
// whole, one line to a cell.
inline QTableWidget* record_grid(QWidget* parent, const QString& name, QRect place, int rows, int columns,
                                 Qt::TextElideMode elide) {
    auto* grid = new QTableWidget(rows, columns, parent);
    grid->setObjectName(name);
    grid->setGeometry(place);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont small = grid->font();
    small.setPointSize(8);
    grid->setFont(small);
    grid->setTextElideMode(elide);
    grid->setWordWrap(false);
    return grid;
}

// A cell of such a grid's header row: bold on the background given (the window's button colour).
inline QTableWidgetItem* header_cell(const QTableWidget* grid, const QString& text, const QBrush& background) {
    auto* item = new QTableWidgetItem(text);
    QFont f = grid->font();
    f.setBold(true);
    item->setFont(f);
    item->setBackground(background);
    return item;
}

// Widest text of a grid column, with its cell padding.
inline int text_width_of_column(const QTableWidget* grid, int column) {
    int widest = 0;
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* item = grid->item(r, column);
        if (!item) continue;
        const QFont f = item->font();
        widest = std::max(widest, QFontMetrics(f).horizontalAdvance(item->text()));
    }
    return widest + kTextPadding;
}

}  // namespace controls

#pragma once
#include <QFontMetrics>
#include <QLabel>
#include <QTableWidget>

// Whether the texts of windows are shown whole, measured with the fonts they are drawn in.

// The first cell of the column whose text is wider than the column, or -1.
inline int first_cut_cell(const QTableWidget* grid, int column) {
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem* item = grid->item(r, column);
        if (item && QFontMetrics(item->font()).horizontalAdvance(item->text()) > grid->columnWidth(column)) return r;
    }
    return -1;
}

inline bool label_fits(const QLabel* l) {
    return QFontMetrics(l->font()).horizontalAdvance(l->text()) <= l->contentsRect().width();
}

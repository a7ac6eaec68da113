/*
 * Lists the machine's settings as name and value rows under the path of the settings file. The
 * constructor builds the widgets and fills the table through refresh(), which can be called again
 * at any later time.
 */
#include "core/windows/SettingsWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Machine.h"
#include "core/SettingsFile.h"

SettingsWindow::SettingsWindow(Machine& m, QWidget* parent) : QWidget(parent), m(m) {
    setObjectName("SettingsWindow");
    setWindowTitle("Orvel - settings");
    auto* layout = new QVBoxLayout(this);
    auto* where = new QLabel(QString::fromStdString(m.paths.to_native(ini::file_text(m)).string()), this);
    where->setObjectName("SettingsFile");
    layout->addWidget(where);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName("SettingsTable");
    table_->setHorizontalHeaderLabels({"Setting", "Value"});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);
    resize(480, 640);
    refresh();
}

void SettingsWindow::refresh() {
    const auto rows = ini::listing(m);
    // The rows must exist before setItem can fill them; a shorter list than last time also drops
    // the surplus rows here.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& [name, value] = rows[static_cast<size_t>(r)];
        // The table owns its items and deletes the one it replaces, so repeated refreshes do not
        // pile up.
        table_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(name)));
        table_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(value)));
    }
    table_->resizeColumnToContents(0);
}

/*
 * Fills a list widget from the poll logic in the machine. The logic is loaded before the first
 * refresh() reads it, and refresh() itself only reads, so it can be repeated.
 */
#include "windows/programmers/FProgrammer.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "machine/Machine.h"

FProgrammer::FProgrammer(Machine& m, QWidget* parent) : QWidget(parent), m(m) {
    setObjectName("FProgrammer");
    setWindowTitle(ProgrammerPoll::kCaption);
    resize(240, 200);
    List1 = new QListWidget(this);
    List1->setObjectName("List1");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List1);
    m.FProgrammer.load();
    refresh();
}

void FProgrammer::refresh() {
    const ProgrammerPoll& poll = m.FProgrammer;
    List1->clear();
    for (const auto& entry : poll.programmer_list) List1->addItem(QString::fromStdString(entry));
    List1->setEnabled(poll.list_enabled);
    // Comes after the filling, since clear() drops the current row.
    List1->setCurrentRow(poll.selected_index);
}

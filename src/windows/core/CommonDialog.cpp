/*
 * Runs Qt's file-save and printer dialogs modally for a window and hands back just the operator's
 * answer; nothing is written or printed here.
 */
#include "windows/core/CommonDialog.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

CommonDialog::CommonDialog(QWidget* parent) : QObject(parent), parent_(parent) {}

QString CommonDialog::ShowSave() {
    QFileDialog dialog(parent_);
    dialog.setObjectName("SaveDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

bool CommonDialog::ShowPrinter() {
    // The printer object is local, so it is gone on return and the caller learns only whether the
    // dialog was confirmed.
    QPrinter printer;
    QPrintDialog dialog(&printer, parent_);
    dialog.setObjectName("PrinterDialog");
    return dialog.exec() == QDialog::Accepted;
}

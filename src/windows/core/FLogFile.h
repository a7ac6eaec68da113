#pragma once
#include <QDialog>

#include <array>

#include "core/LogFileView.h"

class CommonDialog;
class Machine;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTableWidget;

// The event-log viewer "Log File": shows one day file of the event log, picked from the log
// directory, as a table. Shown modally.
class FLogFile : public QDialog {
    Q_OBJECT
public:
    explicit FLogFile(Machine& m, QWidget* parent = nullptr);

    // No control box: only Exit closes the window.
    void reject() override {}
    void done(int result) override;

    // Fills the grid from the table "history" of the database file; after a failure the grid
    // keeps what it showed.
    void read_log_file(const QString& file_name);
    // Output of the shown file to a text file or a printer: neither is made.
    void save_log_file_to_text(const QString& file_name);
    void print_log_file();

    QTableWidget* Grid1;
    QListWidget* File1;
    QGroupBox* SSFrame1;
    std::array<QPushButton*, 2> SSCommand2{};  // 0 ->File, 1 ->Printer
    QPushButton* SSCommand3;                   // Help
    QPushButton* SSCommand1;                   // element 1 of its array: Exit
    CommonDialog* CommonDialog1;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void file_click(const QString& name);
    void set_header();

    Machine& m;
    LogFileView logic_;
    bool loaded_ = false;
};

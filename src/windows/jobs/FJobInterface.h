#pragma once
#include <QDialog>

class Machine;
class QFileDialog;

// The job dialog: loads the job the operator picks in the job directory, or, when the job asks
// for the automatic reload, the stored order without asking. Closes itself afterwards.
class FJobInterface : public QDialog {
    Q_OBJECT
public:
    explicit FJobInterface(Machine& m, QWidget* parent = nullptr);

    QFileDialog* FileDialog;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Form_Load();
    void file_chosen(const QString& native_path);

    Machine& m;
    bool loaded_ = false;
};

#include "windows/jobs/FJobInterface.h"

#include <QFileDialog>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "machine/Machine.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"

FJobInterface::FJobInterface(Machine& m, QWidget* parent) : QDialog(parent), m(m) {
    setObjectName("FJobInterface");
    setWindowTitle("load Job");
    setModal(true);
    resize(600, 400);

    FileDialog = new QFileDialog(this);
    FileDialog->setObjectName("FileDialog");
    // Shown inside the job dialog rather than as a window of its own.
    FileDialog->setWindowFlags(Qt::Widget);
    FileDialog->setOption(QFileDialog::DontUseNativeDialog);
    FileDialog->setFileMode(QFileDialog::ExistingFile);
    FileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    FileDialog->setNameFilter("*.job *.JOB *.Job");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FileDialog);

    connect(FileDialog, &QFileDialog::fileSelected, this, &FJobInterface::file_chosen);
    connect(FileDialog, &QFileDialog::rejected, this, &QDialog::reject);
}

void FJobInterface::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!loaded_) {
        loaded_ = true;
        Form_Load();
    }
}

void FJobInterface::Form_Load() {
    CStdJob& job = *m.CStdJob;
    job.set_VerifyOnly(VB_FALSE);
    if (job.AutoLoadJob()) {
        job.LoadJob(job.auto_job_path());
        // Closed once the show has finished.
        QTimer::singleShot(0, this, &QDialog::accept);
        return;
    }
    FileDialog->setDirectory(QString::fromStdString(share::native(m, job.PGMRBATCH()).string()));
    // The drives the job's paths lie on, not the whole file system of this computer.
    QList<QUrl> drives;
    for (const auto& root : m.paths.drive_roots_of(
             {job.PGMRBATCH(), m.settings.NetWorkDirectory, job.BATCHDEST(), job.PGMRSTATUSPATH(), job.REPORT_PATH()}))
        drives.append(QUrl::fromLocalFile(QString::fromStdString(root.string())));
    FileDialog->setSidebarUrls(drives);
    FileDialog->selectFile("*.job");
    FileDialog->show();
}

void FJobInterface::file_chosen(const QString& native_path) {
    CStdJob& job = *m.CStdJob;
    // The job is named as the job directory's setting names it, so that its files and the
    // programmers' copies keep the share's spelling.
    job.LoadJob(m.paths.to_drive_path(native_path.toStdString(), job.PGMRBATCH()));
    accept();
}

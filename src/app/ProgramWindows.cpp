/*
 * Connects the machine's hooks to the windows that serve them. Two lambdas build a dialog and run
 * it modally, so the caller waits until it closes; they hold the machine by reference and must not
 * outlive it.
 */
#include "app/ProgramWindows.h"

#include <QApplication>

#include "machine/Machine.h"
#include "windows/jobs/FWzStatistik.h"
#include "windows/machine/Forvel.h"
#include "windows/programmers/FProgInterface.h"
#include "windows/run/FRunTimeStatus.h"
#include "windows/run/Frunning.h"
#include "windows/setup/FGantry.h"
#include "windows/setup/Fsetup.h"
#include "windows/stations/FChangeLabel.h"
#include "windows/stations/FLaser.h"

void install_windows(Machine& m) {
    m.show_statistics_window = [&m] {
        FWzStatistik statistics(m);
        statistics.exec();
    };
    m.show_label_change_dialog = [&m] {
        FChangeLabel dialog(m);
        dialog.exec();
    };
    // Qt stacks override cursors, so each true needs its own false before the normal pointer
    // returns.
    m.show_busy_pointer = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    FGantry::install(m);
    FProgInterface::install(m);
    FLaser::install(m);
    Forvel::install(m);
    Fsetup::install(m);
    Frunning::install(m);
    FRunTimeStatus::install(m);
}

void release_windows(Machine& m) {
    m.show_setup_window = nullptr;
    m.show_start_window = nullptr;
}

#include "windows/core/WindowEvents.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/Pump.h"

void install_window_events(Pump& pump) {
    pump.gui_events = [] { QCoreApplication::processEvents(); };
    pump.wait_for_events = [](int32_t ms) {
        // The deadline is an event too: the wait ends at it if nothing came before.
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.start(ms);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
}

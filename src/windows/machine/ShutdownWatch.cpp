#include "windows/machine/ShutdownWatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include "machine/Machine.h"
#include "platform/TerminationSignals.h"

namespace {

// Every loop is told to end, the modal ones included, and so is any loop begun afterwards; the
// machine's own loops end because nothing moves any more while the request is pending. Queued,
// so that the loops are told from the event loop and not from inside the step machine.
void end_loops_if_requested(const Machine& m) {
    const auto& r = m.core.shutdown_request;
    if (!(r.pending && r.end_program) || !QCoreApplication::instance()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace

ShutdownWatch::ShutdownWatch(Machine& m) : m(m) {
    m.core.on_shutdown_request = [&m] { end_loops_if_requested(m); };
    if (const int fd = termination_signals::wake_fd(); fd >= 0) {
        signals_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(signals_.get(), &QSocketNotifier::activated, [this] {
            termination_signals::drain();
            if (const int signal_number = termination_signals::take())
                this->m.start_and_shut_down.on_termination_signal(signal_number);
        });
    }
    end_loops_if_requested(m);  // asked for before the watch began
}

ShutdownWatch::~ShutdownWatch() { m.core.on_shutdown_request = nullptr; }

int ShutdownWatch::exec() {
    if (m.core.program_ending()) return 0;
    return QCoreApplication::exec();
}

void ShutdownWatch::finish() {
    m.core.on_shutdown_request = nullptr;
    const auto r = m.core.shutdown_request;
    if (r.pending && r.end_program) m.start_and_shut_down.run_requested_shut_down();
}

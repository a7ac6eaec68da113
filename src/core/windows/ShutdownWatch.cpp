#include "core/windows/ShutdownWatch.h"

#include <QCoreApplication>

#include "core/Machine.h"
#include "platform/TerminationSignals.h"

ShutdownWatch::ShutdownWatch(Machine& m) : m(m) {
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (const int signal_number = termination_signals::take()) this->m.Morvel.on_termination_signal(signal_number);
        const auto& r = this->m.core.shutdown_request;
        // Every loop is told to end, the modal ones included; the machine's own loops end
        // because nothing moves any more while the request is pending.
        if (r.pending && r.end_program) QCoreApplication::exit(0);
    });
    timer_.start();
}

void ShutdownWatch::finish() {
    timer_.stop();
    const auto r = m.core.shutdown_request;
    if (r.pending && r.end_program) m.Morvel.run_requested_shut_down();
}

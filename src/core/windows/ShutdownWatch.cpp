#include "core/windows/ShutdownWatch.h"

#include <QCoreApplication>

#include <utility>

#include "core/Machine.h"

ShutdownWatch::ShutdownWatch(Machine& m, ShutDown shut_down) : m(m), shut_down_(std::move(shut_down)) {
    if (!shut_down_)
        shut_down_ = [&m](vbool with_programmers, vbool end_program) { m.Morvel.shut_down(with_programmers, end_program); };
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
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
    if (r.pending && r.end_program) shut_down_(r.with_programmers, r.end_program);
}

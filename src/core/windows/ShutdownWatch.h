#pragma once
#include <QTimer>

#include <functional>

#include "core/Types.h"

class Machine;

// Carries out a shutdown that a step machine asked for (Morvel.request_shut_down) with the
// end of the program: it ends every event loop, and once all of them have returned, finish()
// shuts the machine down, so that nothing runs on in the objects the shutdown releases.
class ShutdownWatch {
public:
    // shut_down stands in for Morvel.shut_down where a test watches the call.
    using ShutDown = std::function<void(vbool with_programmers, vbool end_program)>;
    explicit ShutdownWatch(Machine& m, ShutDown shut_down = {});
    ShutdownWatch(const ShutdownWatch&) = delete;
    ShutdownWatch& operator=(const ShutdownWatch&) = delete;

    // Call after the application's event loop has returned.
    void finish();

    static constexpr int kIntervalMs = 50;

private:
    Machine& m;
    ShutDown shut_down_;
    QTimer timer_;
};

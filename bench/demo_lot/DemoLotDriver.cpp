// The README's demo lot, driven headless for the clock measurement (scripts/measure-clock.sh):
// the program's own machine and windows on the offscreen platform, the programmers' host
// software simulated on the share, and the plain clicks Start, Run, No to the package question,
// Run and OK. The program directory is the one given (a fresh copy of demo/).
//
//   orvel_demo_lot [--virtual] [--probe-ms=N] [--idle-s=N] program-directory
//
// Prints one line per phase: the start window idle, the lot, the run window idle between lots.
// Each gives the phase's wall (or, on the virtual clock, simulated) ms, the main thread's
// voluntary context switches (/proc/self/task/<tid>/status) and the process's CPU ticks
// (/proc/self/stat). With --probe-ms another thread posts an event to the window's thread every
// N ms and the lot's line adds the delays it took to be delivered.
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ScriptedOperator.h"
#include "machine/Machine.h"
#include "platform/Clock.h"
#include "platform/Pump.h"
#include "platform/SimulatedProgrammerHost.h"
#include "programmers/MachineProgrammers.h"
#include "windows/core/WindowEvents.h"
#include "windows/machine/Forvel.h"
#include "windows/run/FRunTimeStatus.h"
#include "windows/run/Frunning.h"
#include "windows/setup/FGantry.h"
#include "windows/setup/Fsetup.h"
#include "windows/stations/FLaser.h"

namespace {

using steady = std::chrono::steady_clock;

struct Sample {
    steady::time_point wall;
    int32_t tick = 0;
    long long wakes = 0;  // voluntary context switches of the main thread
    long long cpu = 0;    // utime + stime of the process, in clock ticks
};

long long status_field(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
    return -1;
}

long long cpu_ticks() {
    std::ifstream in("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int n = 3; rest >> field; ++n) {
        if (n == 14) utime = std::atoll(field.c_str());
        if (n == 15) {
            stime = std::atoll(field.c_str());
            break;
        }
    }
    return utime + stime;
}

Sample sample(const Clock& clock) {
    static const std::string status = "/proc/self/task/" + std::to_string(getpid()) + "/status";
    return {steady::now(), clock.tick(), status_field(status, "voluntary_ctxt_switches:"), cpu_ticks()};
}

void report(const char* phase, const Sample& a, const Sample& b) {
    const double wall_ms = std::chrono::duration<double, std::milli>(b.wall - a.wall).count();
    std::printf("%s wall_ms=%.0f tick_ms=%d wakes=%lld cpu_ticks=%lld hz=%ld\n", phase, wall_ms,
                Clock::elapsed(a.tick, b.tick), b.wakes - a.wakes, b.cpu - a.cpu, sysconf(_SC_CLK_TCK));
    std::fflush(stdout);
}

// Posts an event to the main thread every period and notes how long each took to arrive.
class Probe final : public QObject {
public:
    explicit Probe(int period_ms) : period_ms_(period_ms) {}
    ~Probe() override { stop(); }
    void start() {
        if (period_ms_ <= 0) return;
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                QCoreApplication::postEvent(this, new Posted(steady::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(period_ms_));
            }
        });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> measuring{false};
    std::vector<double> delays_ms;

    bool event(QEvent* e) override {
        if (e->type() != kType) return QObject::event(e);
        const auto* p = static_cast<Posted*>(e);
        if (measuring) delays_ms.push_back(std::chrono::duration<double, std::milli>(steady::now() - p->at).count());
        return true;
    }

private:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 411);
    struct Posted final : QEvent {
        explicit Posted(steady::time_point t) : QEvent(kType), at(t) {}
        steady::time_point at;
    };
    int period_ms_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

void idle_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class T>
T* visible_top() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<T*>(top); w && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    bool virtual_clock = false;
    int probe_ms = 0, idle_s = 20;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--virtual")
            virtual_clock = true;
        else if (a.rfind("--probe-ms=", 0) == 0)
            probe_ms = std::atoi(a.c_str() + 11);
        else if (a.rfind("--idle-s=", 0) == 0)
            idle_s = std::atoi(a.c_str() + 9);
        else
            dir = a;
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: orvel_demo_lot [--virtual] [--probe-ms=N] [--idle-s=N] program-directory\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    RealClock real;
    VirtualClock simulated;
    simulated.jump_to_deadlines = true;
    Clock& clock = virtual_clock ? static_cast<Clock&>(simulated) : real;
    Pump pump(clock);
    install_window_events(pump);
    ScriptedOperator op;
    op.expect("Do you want to adjust the Opener?", 2);
    op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
    auto m = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir});
    m->settings.language_offset = 1000;
    m->core.simulation_only = VB_TRUE;
    std::vector<std::string> diags;
    m->diag = [&diags](const std::string& line) { diags.push_back(line); };
    auto host = std::make_unique<SimulatedProgrammerHost>(
        pump, [&m] { return m->M_Pexo.host_places(); }, SimulatedProgrammerHost::Options{});
    FGantry::install(*m);
    FLaser::install(*m);
    Fsetup::install(*m);
    Frunning::install(*m);
    FRunTimeStatus::install(*m);
    Probe probe(probe_ms);

    auto start = std::make_unique<Forvel>(*m);
    start->show();
    if (!QTest::qWaitForWindowExposed(start.get())) return 1;
    QCoreApplication::processEvents();
    if (!virtual_clock) {
        const Sample a = sample(clock);
        idle_for(idle_s * 1000);
        report("start-window-idle", a, sample(clock));
    }

    QTest::mouseClick(start->findChild<QPushButton*>("SSCommand1(0)"), Qt::LeftButton);  // Start
    Fsetup* setup = nullptr;
    for (int n = 0; n < 6000 && !(setup = visible_top<Fsetup>()); ++n) QTest::qWait(20);
    if (!setup) {
        std::fprintf(stderr, "orvel_demo_lot: no set-up window\n");
        return 1;
    }
    int done = -1;
    // Looks for the run window until it is open, then runs the lot in it.
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* run = qobject_cast<Frunning*>(QApplication::activeModalWidget());
        if (!run || !run->isVisible()) return;
        look.stop();
        probe.start();
        probe.measuring = true;
        const Sample a = sample(clock);
        QTest::mouseClick(run->findChild<QPushButton*>("SSCommand3"), Qt::LeftButton);  // Run: the lot
        const Sample b = sample(clock);
        probe.measuring = false;
        probe.stop();
        done = m->lot.chips_done;
        report("lot", a, b);
        if (!probe.delays_ms.empty()) {
            std::vector<double> d = probe.delays_ms;
            std::sort(d.begin(), d.end());
            const auto at = [&](double q) { return d[std::min(d.size() - 1, static_cast<size_t>(q * d.size()))]; };
            std::printf("lot-events count=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f over50=%zd\n", d.size(), at(0.5),
                        at(0.99), d.back(), std::count_if(d.begin(), d.end(), [](double v) { return v > 50; }));
            std::fflush(stdout);
        }
        if (!virtual_clock) {
            const Sample c = sample(clock);
            idle_for(idle_s * 1000);
            report("between-lots-idle", c, sample(clock));
        }
        QTest::mouseClick(run->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);  // Exit
    });
    look.start();
    QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(3)"), Qt::LeftButton);  // Run
    std::printf("chips-done %d\n", done);
    for (const auto& p : op.unexpected) std::printf("unexpected-prompt %s\n", p.text.c_str());
    std::fflush(stdout);
    // The measurement is over; the machine and its windows are not torn down in order.
    std::_Exit(done == 30 && op.unexpected.empty() ? 0 : 1);
}

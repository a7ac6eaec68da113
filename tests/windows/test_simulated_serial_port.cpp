#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "TopWindows.h"
#include "WindowRig.h"
#include "app/CommandLine.h"
#include "app/ProgramWindows.h"
#include "app/RunProgram.h"
#include "core/SettingsFile.h"
#include "platform/SimulatedProgrammerHost.h"
#include "platform/ProfileFile.h"
#include "windows/machine/Forvel.h"
#include "windows/machine/Fsystem.h"
#include "windows/run/Frunning.h"
#include "windows/setup/Fsetup.h"
#include "windows/stations/FLaser.h"

using top_windows::visible_top;
using top_windows::when_modal;

namespace {

// Every open of one file, as the kernel's file watch reports it.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return fd_ >= 0 && watch_ >= 0; }
    // Opens seen since the last call.
    int opens() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t got = read(fd_, buf, sizeof buf);
            if (got <= 0) return n;
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN) ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int fd_;
    int watch_ = -1;
};

// A pseudo terminal: its follower side is a serial line as the program opens one.
class Pty {
public:
    Pty() : leader_(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (leader_ < 0 || grantpt(leader_) != 0 || unlockpt(leader_) != 0) return;
        if (const char* name = ptsname(leader_)) follower_ = name;
    }
    ~Pty() {
        if (leader_ >= 0) close(leader_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& follower() const { return follower_; }

private:
    int leader_;
    std::string follower_;
};

// The bundled program directory with the serial laser marker.
void demo_with_serial_laser(const std::filesystem::path& dir) {
    install_demo(dir);
    profile::write(dir / "winorvel.ini", ini::kOrvel, "MarkerSystem", "LASERMARK");
}

}  // namespace

// The machine's serial port in hardware simulation, through the program's windows on a copy of
// the bundled directory with the serial laser marker (MarkerSystem=LASERMARK), the devices
// handed to the machine from the program's own command line: --hardware-simulation and
// --serial-port=2:PATH, PATH the test's own. Start opens the set-up window, which holds the
// laser's port; the service menu's laser window loads a task on it. Whatever lies at PATH,
// nothing opens it and no port error shows: the laser talks to a simulated host.
class TestSimulatedSerialPort : public QObject, WindowRig<Forvel> {
    Q_OBJECT

    std::optional<Options> options;
    std::unique_ptr<DeviceBackends> devices;

    // The program's start with these arguments after its name, up to its windows.
    void start_program(const std::vector<std::string>& arguments) {
        std::vector<std::string> args{"orvel"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        std::ostringstream out, err;
        options.emplace();
        devices = std::make_unique<DeviceBackends>();
        QVERIFY(!read_command_line(static_cast<int>(argv.size()), argv.data(), *options, out, err));
        QVERIFY(!make_device_backends(*options, clock, pump, *devices, err));
        QCOMPARE(QString::fromStdString(err.str()), QString());
        connect_devices(*m, *options, *devices);
        install_windows(*m);
    }

    // Start, and on the set-up window System, the service menu's Laser, its marker page and
    // Load Task with the job typed in; every window left by its Exit. What the laser's port was
    // while the laser window showed, once Load Task had run.
    struct AfterLoadTask {
        bool reached = false;
        bool port_open = false;
    };
    AfterLoadTask start_and_load_task(const QString& job) {
        AfterLoadTask seen;
        open();
        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);  // Start
        Fsetup* setup = nullptr;
        if (!QTest::qWaitFor([&] { return (setup = visible_top<Fsetup>()) != nullptr; })) return seen;
        QObject on;
        when_modal<Fsystem>(&on, [&](Fsystem* menu) {
            when_modal<FLaser>(&on, [&](FLaser* laser) {
                QTabBar* tabs = laser->findChild<QTabWidget*>("SSTab1")->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                auto* name = laser->findChild<QLineEdit*>("Text4");
                name->clear();
                QTest::keyClicks(name, job);
                QTest::mouseClick(laser->findChild<QPushButton*>("SSCommand7"), Qt::LeftButton);  // Load Task
                seen.reached = true;
                seen.port_open = m->setup.MSComm1.PortOpen();
                QTest::mouseClick(laser->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);  // Exit
            });
            QTest::mouseClick(menu->findChild<QPushButton*>("SSCommand11"), Qt::LeftButton);    // Laser
            QTest::mouseClick(menu->findChild<QPushButton*>("SSCommand1(0)"), Qt::LeftButton);  // Exit
        });
        const top_windows::LoopGuard guard(60000);
        QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(1)"), Qt::LeftButton);  // System
        if (guard.fired()) seen.reached = false;
        return seen;
    }

    // The prompts shown so far, one a line.
    QString prompts() const {
        QString out;
        for (const auto& p : op.shown) out += QString::fromStdString("[" + p.caption + "] " + p.text + "\n");
        return out;
    }

private slots:
    void init() { WindowRig::init(demo_with_serial_laser); }
    void cleanup() {
        release_windows(*m);
        WindowRig::cleanup();
        devices.reset();
        options.reset();
    }

    // What lies at COM2's path, and whether the command line asks for hardware simulation or the
    // start comes to it on its own (the demo's Desktop Mode).
    void startAndLoadTaskOpenNoDeviceAndShowNoPortError_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("option");
        QTest::newRow("no device there") << "missing" << true;
        QTest::newRow("a pipe") << "pipe" << true;
        QTest::newRow("a serial line") << "pty" << true;
        QTest::newRow("a serial line, simulation by the start") << "pty" << false;
    }
    void startAndLoadTaskOpenNoDeviceAndShowNoPortError() {
        QFETCH(QString, line);
        QFETCH(bool, option);
        clock.jump_to_deadlines = true;
        std::string com2 = (dir() / "com2").string();
        Pty pty;
        if (line == "pipe") QCOMPARE(mkfifo(com2.c_str(), 0600), 0);
        if (line == "pty") {
            QVERIFY(!pty.follower().empty());
            com2 = pty.follower();
        }
        OpenWatch watch(com2);
        QCOMPARE(watch.watching(), line != "missing");
        std::vector<std::string> arguments{"--serial-port=2:" + com2, dir().string()};
        if (option) arguments.insert(arguments.begin(), "--hardware-simulation");
        start_program(arguments);
        if (QTest::currentTestFailed()) return;

        const AfterLoadTask seen = start_and_load_task("JOB1");
        QVERIFY(seen.reached);
        QCOMPARE(m->core.hardware_simulation, VB_TRUE);
        if (watch.watching()) QCOMPARE(watch.opens(), 0);
        QVERIFY2(op.shown.empty(), qPrintable(prompts()));
        // The laser's port is the simulated one, opened as the set-up window opens it.
        QVERIFY(seen.port_open);
        QCOMPARE(m->serial_lines.simulated.opened_port(), int16_t{2});
    }

    // The demo's order with marking on, as its lot file carries it, runs to its end with the
    // plain clicks (Start, Run, No to the package question, Run and OK): every chip is marked on
    // the simulated laser (an unmarked one would be asked about), and nothing opens the pipe at
    // COM2.
    void aLotMarksEveryChipOnTheSimulatedLaser() {
        clock.jump_to_deadlines = true;
        std::filesystem::create_directories(dir() / "lot");
        write_file(dir() / "lot" / "DEMO4711.Lot", "[Settings]\r\nR069=1\r\n");
        const std::string com2 = (dir() / "com2").string();
        QCOMPARE(mkfifo(com2.c_str(), 0600), 0);
        OpenWatch watch(com2);
        QVERIFY(watch.watching());
        start_program({"--hardware-simulation", "--serial-port=2:" + com2, dir().string()});
        if (QTest::currentTestFailed()) return;
        SimulatedProgrammerHost host(pump, [this] { return m->M_Pexo.host_places(); }, {});
        op.expect("Do you want to adjust the Opener?", 2);
        op.expect("At least 1 PASS and 1 FAIL Tray needed.", 1);
        open();
        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);  // Start
        Fsetup* setup = nullptr;
        QTRY_VERIFY((setup = visible_top<Fsetup>()) != nullptr);
        QString counters;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* run = qobject_cast<Frunning*>(QApplication::activeModalWidget());
            if (!run) return;
            QTest::mouseClick(run->findChild<QPushButton*>("SSCommand3"), Qt::LeftButton);  // Run
            ran = true;
            counters = run->findChild<QLabel*>("Label1")->text();
            QTest::mouseClick(run->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);  // Exit
        });
        QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(3)"), Qt::LeftButton);  // Run

        QVERIFY(ran);
        QCOMPARE(m->setup.cached_options.laser_marking_on, VB_TRUE);
        QCOMPARE(m->lot.chips_done, 30);
        QVERIFY2(counters.contains("Totals:30"), qPrintable(counters));
        QCOMPARE(watch.opens(), 0);
        QVERIFY2(op.unexpected.empty(), qPrintable(prompts()));
    }
};

QTEST_MAIN(TestSimulatedSerialPort)
#include "test_simulated_serial_port.moc"

#include <QApplication>
#include <QMessageBox>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/Machine.h"
#include "core/windows/QtHelpEngine.h"
#include "core/windows/QtOperator.h"
#include "core/windows/Forvel.h"
#include "core/windows/ShutdownWatch.h"
#include "jobs/windows/FWzStatistik.h"
#include "platform/Clock.h"
#include "platform/DirectoryLock.h"
#include "platform/MotionCard.h"
#include "platform/PortIo.h"
#include "platform/Pump.h"
#include "platform/VisionLibrary.h"
#include "platform/SerialPort.h"
#include "platform/SimulatedProgrammerHost.h"
#include "platform/TerminationSignals.h"
#include "run/windows/FRunTimeStatus.h"
#include "run/windows/Frunning.h"
#include "setup/windows/FGantry.h"
#include "setup/windows/Fsetup.h"
#include "stations/windows/FChangeLabel.h"
#include "stations/windows/FLaser.h"

namespace {
void usage(std::ostream& out) {
    out << "usage: orvel [options] [program-directory]\n"
           "Without a program directory the program uses the current directory.\n"
           "  --help        this text\n"
           "  --hardware-simulation\n"
           "                the machine runs in hardware simulation from the start: no port,\n"
           "                card or camera is probed (not with the three options below)\n"
           "  --io-board=hardware|sim[:FAULT,...]\n"
           "                the I/O board: its ports from 0x500 (the default; without them the\n"
           "                machine runs in simulation), or a simulated board with the faults\n"
           "                silent (never answers), no-air (main air missing) and\n"
           "                open-error=HEX (the driver does not open, for this reason)\n"
           "  --motion-card=hardware|sim[:FAULT,...]\n"
           "                the motion card: none answers on this system (the default; the\n"
           "                machine then runs in simulation), or a simulated card with the\n"
           "                faults init=N (initialisation answers N), stall=AXIS (the motor\n"
           "                does not follow) and error-limit=AXIS (its next motion aborts)\n"
           "  --vision=hardware|sim[:FAULT,...]|program:PATH\n"
           "                the vision library and program: none on this system (the default),\n"
           "                a simulated camera and program with the faults no-library,\n"
           "                no-start, task-0 and score=N (percent), or the simulated camera\n"
           "                with the program PATH started and ended for real\n"
           "  --programmer-host=sim\n"
           "                a simulated host software of the programmers answers the command\n"
           "                files on the share, so that the programmers run without\n"
           "                programmer simulation (the demonstration's programmers)\n"
           "  --serial-port=N:DEVICE\n"
           "                the serial line of port COMN (default /dev/ttyS<N-1>); may be given\n"
           "                for several ports\n"
           "Qt's own options (-platform offscreen) work as usual.\n";
}

// "NAME=VALUE": the value, when a is that option.
std::optional<QString> option_value(const QString& a, const char* name) {
    const QString prefix = QString(name) + "=";
    if (!a.startsWith(prefix)) return std::nullopt;
    return a.mid(prefix.size());
}

// NAME=CHOICE picks a device's backend (--io-board, --motion-card, --vision); true when a is
// that option.
bool choice_option(const QString& a, const char* name, std::string& choice) {
    const std::optional<QString> value = option_value(a, name);
    if (!value) return false;
    choice = value->toStdString();
    return true;
}

// --serial-port=N:DEVICE names the device of port COMN; true when a is that option. A value
// that is not of that form is refused with a reason in error.
bool serial_port_option(const QString& a, TermiosSerialBackend& ports, std::string& error) {
    const std::optional<QString> option = option_value(a, "--serial-port");
    if (!option) return false;
    const QString& value = *option;
    const qsizetype colon = value.indexOf(':');
    bool ok = false;
    const int port = colon > 0 ? value.left(colon).toInt(&ok) : 0;
    if (!ok || port < 1 || port > 255 || colon + 1 >= value.size())
        error = "--serial-port needs a port number 1 to 255 and a device, as in --serial-port=2:/dev/ttyUSB0";
    else
        ports.devices[static_cast<int16_t>(port)] = value.mid(colon + 1).toStdString();
    return true;
}

// Makes the vision backend of the choice and hands it to the machine; null, with the reason
// told, when the choice is not understood.
std::unique_ptr<VisionLibrary> install_vision(Machine& m, const std::string& choice) {
    std::string error;
    std::unique_ptr<VisionLibrary> vision = VisionLibrary::make(choice, m.paths, m.processes, error);
    if (!vision)
        std::cerr << "orvel: " << error << "\n";
    else
        m.vision_library = vision.get();
    return vision;
}
}  // namespace

int main(int argc, char** argv) {
    // The help text needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(std::cout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    std::filesystem::path program_dir = std::filesystem::current_path();
    const QStringList args = QApplication::arguments();
    std::string io_board = "hardware";
    std::string motion_card_choice = "hardware";
    std::string vision_choice = "hardware";
    std::string programmer_host;
    bool hardware_simulation = false;
    bool device_chosen = false;
    TermiosSerialBackend serial_ports;
    std::string serial_error;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--hardware-simulation") {
            hardware_simulation = true;
            continue;
        }
        if (choice_option(a, "--io-board", io_board) || choice_option(a, "--motion-card", motion_card_choice) ||
            choice_option(a, "--vision", vision_choice)) {
            device_chosen = true;
            continue;
        }
        if (choice_option(a, "--programmer-host", programmer_host)) {
            if (programmer_host != "sim") {
                std::cerr << "orvel: --programmer-host takes sim\n";
                return 2;
            }
            continue;
        }
        if (serial_port_option(a, serial_ports, serial_error)) {
            if (!serial_error.empty()) {
                std::cerr << "orvel: " << serial_error << "\n";
                return 2;
            }
            continue;
        }
        if (a.startsWith("-")) {
            std::cerr << "orvel: unknown option " << a.toStdString() << "\n";
            usage(std::cerr);
            return 2;
        }
        program_dir = std::filesystem::absolute(a.toStdString());
    }
    if (hardware_simulation && device_chosen) {
        std::cerr << "orvel: --hardware-simulation touches no device: it cannot be combined with --io-board, "
                     "--motion-card or --vision\n";
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::exists(program_dir, ec)) {
        std::cerr << "orvel: program directory " << program_dir << " does not exist\n";
        return 2;
    }
    if (!std::filesystem::is_directory(program_dir, ec)) {
        std::cerr << "orvel: program directory " << program_dir << " is not a directory\n";
        return 2;
    }
    // Every number the program writes into its files carries a decimal point, whatever the
    // user's locale says.
    std::setlocale(LC_NUMERIC, "C");

    // Two programs on one directory would overwrite each other's state files.
    DirectoryLock lock;
    const DirectoryLock::Result locked = lock.lock(program_dir);
    if (locked == DirectoryLock::Result::HeldByOther || locked == DirectoryLock::Result::Failed) {
        const std::string why =
            locked == DirectoryLock::Result::HeldByOther
                ? "the program already runs on the program directory " + program_dir.string() + " (" +
                      (lock.previous_owner().empty() ? std::string("lock file ") + lock.file().string()
                                                     : lock.previous_owner()) +
                      "); a second copy would overwrite its files"
                : "cannot lock the program directory " + program_dir.string() + ": " + lock.error();
        std::cerr << "orvel: " << why << "\n";
        if (QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal")
            QMessageBox::critical(nullptr, "Orvel", QString::fromStdString(why));
        return 3;
    }

    RealClock clock;
    Pump pump(clock);
    std::unique_ptr<PortIo> port_io;
    std::unique_ptr<MotionCard> motion_card;
    if (!hardware_simulation) {
        std::string io_board_error;
        port_io = PortIo::make(io_board, clock, io_board_error);
        if (!port_io) {
            std::cerr << "orvel: " << io_board_error << "\n";
            return 2;
        }
        std::string motion_card_error;
        motion_card = MotionCard::make(motion_card_choice, clock, motion_card_error);
        if (!motion_card) {
            std::cerr << "orvel: " << motion_card_error << "\n";
            return 2;
        }
    }
    pump.gui_events = [] { QCoreApplication::processEvents(); };
    QtOperator op;
    Machine m({clock, pump, op, program_dir});
    m.core.simulation_only = hardware_simulation ? VB_TRUE : VB_FALSE;
    m.port_io = port_io.get();
    if (motion_card) m.motion_card = motion_card.get();
    const std::unique_ptr<VisionLibrary> vision = install_vision(m, vision_choice);
    if (!vision) return 2;
    m.setup.MSComm1.backend = &serial_ports;
    QtHelpEngine help;
    m.ContextIDs.use_engine(help);
    m.show_statistics_window = [&m] {
        FWzStatistik statistics(m);
        statistics.exec();
    };
    m.show_label_change_dialog = [&m] {
        FChangeLabel dialog(m);
        dialog.exec();
    };
    std::unique_ptr<SimulatedProgrammerHost> simulated_host;
    if (programmer_host == "sim")
        simulated_host = std::make_unique<SimulatedProgrammerHost>(
            pump, [&m] { return m.M_Pexo.host_places(); }, SimulatedProgrammerHost::Options{});
    FGantry::install(m);
    FLaser::install(m);
    Fsetup::install(m);
    Frunning::install(m);
    FRunTimeStatus::install(m);

    if (locked == DirectoryLock::Result::TookOver) {
        const std::string note = "Lock of an earlier run taken over (" + lock.previous_owner() + ")";
        std::cerr << "orvel: " << note << ": it ended without releasing the program directory\n";
        m.Morvel.log_event(m.clock.now(), m.core.run_number, note, "Crashed");
    }
    m.Morvel.log_event(m.clock.now(), m.core.run_number, "Program started", "Normal");

    // Every way out ends here: Exit, a motion fault's shut-down answer, SIGTERM and SIGINT end
    // the event loop, and the machine is shut down once it has returned.
    termination_signals::install();
    ShutdownWatch shutdown(m);
    std::unique_ptr<Forvel> start_window;
    m.show_start_window = [&m, &start_window] {
        start_window.reset();
        start_window = std::make_unique<Forvel>(m);
        start_window->show();
    };
    m.show_start_window();
    const int result = app.exec();
    shutdown.finish();
    m.Morvel.end_program();
    // The set-up window goes while the machine it shows is still whole.
    m.show_setup_window = nullptr;
    return result;
}

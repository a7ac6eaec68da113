#include "app/RunProgram.h"

#include <QApplication>
#include <QtGlobal>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandLine.h"
#include "app/DirectoryRefusal.h"
#include "app/ProgramWindows.h"
#include "core/MessageWindow.h"
#include "core/TextTable.h"
#include "machine/Machine.h"
#include "windows/core/QtHelpEngine.h"
#include "windows/core/QtOperator.h"
#include "windows/core/WindowEvents.h"
#include "windows/machine/ShutdownWatch.h"
#include "platform/Clock.h"
#include "platform/DirectoryLock.h"
#include "platform/Pump.h"
#include "platform/VisionLibrary.h"
#include "platform/SerialPort.h"
#include "platform/SimulatedProgrammerHost.h"
#include "platform/TerminationSignals.h"
#include "platform/Utf8.h"

namespace {
// The language offset of the texts in English, the settings' default.
constexpr int32_t kEnglish = 1000;

// Makes the vision backend of the choice and hands it to the machine; null, with the reason
// told, when the choice is not understood.
std::unique_ptr<VisionLibrary> install_vision(Machine& m, const std::string& choice) {
    std::string error;
    std::unique_ptr<VisionLibrary> vision = VisionLibrary::make(choice, m.paths, m.processes, error);
    if (!vision)
        std::cerr << choice_refusal(error);
    else
        m.vision_library = vision.get();
    return vision;
}

// Qt's own messages quote what its options were given (a style, a platform plugin) as given:
// they reach the error output escaped, line by line, as the program's own do.
void escaped_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string text = qFormatLogMessage(type, context, message).toStdString();
    std::string out;
    size_t from = 0;
    do {
        const size_t end = std::min(text.find('\n', from), text.size());
        out += printable_bytes(std::string_view(text).substr(from, end - from)) + "\n";
        from = end + 1;
    } while (from < text.size());
    std::fputs(out.c_str(), stderr);
}
}  // namespace

void connect_devices(Machine& m, Options& options, DeviceBackends& devices) {
    m.core.simulation_only = options.hardware_simulation ? VB_TRUE : VB_FALSE;
    m.port_io = devices.port_io.get();
    if (devices.motion_card) m.motion_card = devices.motion_card.get();
    m.serial_lines.computer = &options.serial_ports;
}

int run_program(int argc, char** argv, const std::function<void()>& started) {
    Options options;
    if (const std::optional<int> end = read_command_line(argc, argv, options, std::cout, std::cerr)) return *end;
    const std::filesystem::path& program_dir = options.program_dir;

    // The device choices are made, and so checked, before the window system starts too.
    RealClock clock;
    Pump pump(clock);
    DeviceBackends devices;
    if (const std::optional<int> end = make_device_backends(options, clock, pump, devices, std::cerr)) return *end;

    // From here on SIGTERM and SIGINT end the program in order, whatever it shows by then.
    termination_signals::install();
    qInstallMessageHandler(escaped_qt_message);
    // Qt reads its own options only: what follows "--" is the program directory's, even one that
    // looks like an option of Qt's.
    std::vector<char*> qt_argv;
    for (std::string& a : options.qt_arguments) qt_argv.push_back(a.data());
    qt_argv.push_back(nullptr);
    int qt_argc = static_cast<int>(options.qt_arguments.size());
    QApplication app(qt_argc, qt_argv.data());
    // Every number the program writes into its files carries a decimal point, whatever the
    // user's locale says.
    std::setlocale(LC_NUMERIC, "C");

    // Two programs on one directory would overwrite each other's state files.
    DirectoryLock lock;
    const DirectoryLock::Result locked = lock.lock(program_dir);
    if (const std::string why = directory_refusal(lock, locked, program_dir); !why.empty()) {
        // Told in the window of every other message, in the texts of the default language: there
        // is no machine yet whose settings would name another.
        const auto text = [](int16_t number) {
            const std::string* t = TextTable::builtin().find(number + kEnglish);
            return t ? *t : std::string();
        };
        const Prompt prompt = MessageWindow::prompt_for(why, MB_STYLE_OK, text(1), text);
        std::cerr << QtOperator::error_output_text(prompt);
        if (!QtOperator::shows_nothing()) {
            QtOperator op;
            op.show_alone(prompt);
        }
        return 3;
    }

    install_window_events(pump);
    QtOperator op;
    Machine m({clock, pump, op, program_dir});
    connect_devices(m, options, devices);
    const std::unique_ptr<VisionLibrary> vision = install_vision(m, options.vision);
    if (!vision) return 2;
    QtHelpEngine help;
    m.ContextIDs.use_engine(help);
    std::unique_ptr<SimulatedProgrammerHost> simulated_host;
    if (options.programmer_host == "sim")
        simulated_host = std::make_unique<SimulatedProgrammerHost>(
            pump, [&m] { return m.M_Pexo.host_places(); }, SimulatedProgrammerHost::Options{});
    install_windows(m);
    // A window that the logic would open and that no window shows is a fault of the program.
    if (const std::vector<std::string> unwired = m.window_hooks_not_installed(); !unwired.empty()) {
        std::string names;
        for (const std::string& name : unwired) names += (names.empty() ? "" : ", ") + name;
        std::cerr << "orvel: windows that the program does not show: " << names << "\n";
        return 2;
    }

    // Every way out ends here: Exit, a motion fault's shut-down answer, SIGTERM and SIGINT end
    // the event loop, and the machine is shut down once it has returned. Watched before the
    // first message can open.
    ShutdownWatch shutdown(m);
    std::string lock_note;
    if (locked == DirectoryLock::Result::TookOver) {
        // The note is the lock file's bytes, which anybody may have written.
        lock_note = "Lock of an earlier run taken over (" + printable_bytes(lock.previous_owner()) + ")";
        std::cerr << "orvel: " << lock_note << ": it ended without releasing the program directory\n";
    }
    m.program_start.program_started(lock_note);

    m.show_start_window();
    if (started) started();
    const int result = shutdown.exec();
    shutdown.finish();
    m.start_and_shut_down.end_program();
    release_windows(m);
    return result;
}

#include <QApplication>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "core/Machine.h"
#include "core/windows/QtHelpEngine.h"
#include "core/ScriptedOperator.h"
#include "core/windows/SettingsWindow.h"
#include "platform/Clock.h"
#include "platform/Pump.h"

namespace {
void usage() {
    std::cout << "usage: orvel [options] [program-directory]\n"
                 "  --help        this text\n"
                 "Qt's own options (-platform offscreen) work as usual.\n";
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::filesystem::path program_dir = std::filesystem::current_path();
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        }
        if (a.startsWith("-")) {
            std::cerr << "orvel: unknown option " << a.toStdString() << "\n";
            usage();
            return 2;
        }
        program_dir = std::filesystem::absolute(a.toStdString());
    }
    if (!std::filesystem::is_directory(program_dir)) {
        std::cerr << "orvel: program directory " << program_dir << " does not exist\n";
        return 2;
    }

    RealClock clock;
    Pump pump(clock);
    pump.gui_events = [] { QCoreApplication::processEvents(); };
    ScriptedOperator op;
    op.default_button = 1;
    Machine m({clock, pump, op, program_dir});
    QtHelpEngine help;
    m.ContextIDs.use_engine(help);

    // Until the start window exists: what its load does with the settings, then show them.
    m.CStandAlloneSystem = std::make_unique<CStandAlloneSystem>(m);
    m.Morvel.read_ini_settings();
    m.Morvel.check_configuration();
    m.Morvel.log_event(m.clock.now(), m.core.run_number, "Program started", "Normal");
    SettingsWindow w(m);
    w.show();
    return app.exec();
}

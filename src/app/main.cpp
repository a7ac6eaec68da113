#include <QApplication>
#include <QLabel>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "core/Machine.h"
#include "core/windows/QtHelpEngine.h"
#include "core/ScriptedOperator.h"
#include "jobs/windows/FWzStatistik.h"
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
        program_dir = a.toStdString();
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
    m.show_statistics_window = [&m] {
        FWzStatistik statistics(m);
        statistics.exec();
    };

    m.Morvel.read_ini_settings();
    QLabel w(QString("Orvel - program directory %1").arg(QString::fromStdString(program_dir.string())));
    w.setWindowTitle("Orvel");
    w.show();
    return app.exec();
}

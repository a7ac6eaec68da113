#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HookNames.h"
#include "DeckBuilder.h"
#include "GantryAxes.h"
#include "TrayWindowRig.h"
#include "app/ProgramWindows.h"
#include "devices/Cgantry.h"
#include "programmers/CProgrammer.h"
#include "stations/CLaserLoader.h"
#include "windows/areas/TrayStackWindow.h"
#include "windows/machine/Fsystem.h"
#include "windows/motion_io/FIOInterface.h"
#include "windows/motion_io/FServor.h"
#include "windows/setup/FGantry.h"
#include "windows/stations/FLaser.h"
#include "windows/stations/FVision.h"

// The program's own wiring of its windows (install_windows, as main() calls it): every window
// the logic opens through a hook of the machine is installed, and the service menu opens each
// of its windows, each with every hook of its logic installed. A window that the program leaves
// unwired fails here, not on the machine.
class TestProgramWindows : public QObject {
    Q_OBJECT
    TrayWindowRig<Fsystem> r;

    // Runs fn on the next modal window above the menu once it shows, unless the watch has gone
    // by then.
    void when_modal(QObject* watch, std::function<void(QWidget*)> fn) {
        QTimer::singleShot(0, watch, [this, watch, fn] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == r.w.get()) return when_modal(watch, fn);
            fn(modal);
        });
    }

private slots:
    // A machine of variant "B" with every unit the service menu has a button for: the tray
    // stacks, the gantry and its axes, the shuttle with a marker, the programmer sites and
    // a vision system.
    void init() {
        r.init();
        auto& m = *r.m;
        m.settings.VisionSystem = "COGNEX";
        m.setup.cached_options.has_shuttle = VB_TRUE;
        m.settings.ProgrammerManufactury = "Pexo";
        m.settings.NetWorkDirectory = "M:";
        m.settings.last_area = 16 + 4;
        m.settings.marker_system_code = 5;
        m.settings.LabelSensor = "NONE";
        gantry_axes::create_all(m);
        m.gantry = std::make_unique<Cgantry>(m);
        m.shuttle = std::make_unique<CLaserLoader>(m);
        m.shuttle->SetMarkerType(5);
        create_programmer_sites(m);
        m.CProgrammer = std::make_unique<CProgrammer>(m);
        m.CProgrammer->SetMaxSockets(4);
        m.CProgrammer->SetNetWorkDirectory("M:");
        m.CProgrammer->SetProgrammerManufactury("Pexo");
        install_windows(m);
    }
    void cleanup() {
        release_windows(*r.m);
        r.cleanup();
    }

    void everyWindowHookOfTheMachineIsInstalled() {
        std::string names;
        for (const std::string& name : r.m->window_hooks_not_installed()) names += name + " ";
        QVERIFY2(names.empty(), names.c_str());
        // Headless none is; the list knows them all.
        auto bare = std::make_unique<Machine>(MachineEnv{r.clock, r.pump, r.op, r.dir()});
        QCOMPARE(bare->window_hooks_not_installed().size(), size_t{10});
    }

    void theServiceMenuOpensEachOfItsWindows() {
        r.open();
        QCOMPARE(hook_names(r.w->menu.window_hooks_not_installed()), QString());
        // The hooks of an open window's logic that it left unset.
        using Unset = std::vector<std::string> (*)(QWidget*, Machine&);
        const auto none = [](QWidget*, Machine&) { return std::vector<std::string>{}; };
        const auto trays = [](QWidget* w, Machine&) {
            return qobject_cast<TrayStackWindow*>(w)->service.window_hooks_not_installed();
        };
        // Button, the window it opens, that window's exit, its logic's unset hooks.
        struct Case {
            const char* button;
            const char* window;
            const char* exit;
            Unset unset;
        };
        const Case cases[] = {
            {"SSCommand2", "FGantry", "SSCommand1(0)",
             [](QWidget* w, Machine&) { return qobject_cast<FGantry*>(w)->logic().window_hooks_not_installed(); }},
            {"SSCommand12", "FTrayloader", "SSCommand1(0)", trays},
            {"SSCommand14", "FTrayUnloader", "SSCommand1(0)", trays},
            {"SSCommand6", "FProgInterface", "SSCommand1(0)",
             [](QWidget*, Machine& m) { return m.FProgInterface.window_hooks_not_installed(); }},
            {"SSCommand10", "FVision", "SSCommand1",
             [](QWidget* w, Machine&) { return qobject_cast<FVision*>(w)->logic().window_hooks_not_installed(); }},
            {"SSCommand11", "FLaser", "SSCommand1",
             [](QWidget* w, Machine&) { return qobject_cast<FLaser*>(w)->logic().window_hooks_not_installed(); }},
            {"SSCommand9", "FIOInterface", "SSCommand1",
             [](QWidget* w, Machine&) { return qobject_cast<FIOInterface*>(w)->panel.window_hooks_not_installed(); }},
            {"SSCommand5", "Fquibo", "SSCommand5", none},
            {"SSCommand4", "FServor", "SSCommand1(0)",
             [](QWidget* w, Machine&) { return qobject_cast<FServor*>(w)->service.window_hooks_not_installed(); }},
            {"SSCommand3", "Frecipe", "SSCommand1(1)", none},
            {"SSCommand7", "FLogFile", "SSCommand1(1)", none},
        };
        QCOMPARE(std::size(cases), size_t{ServiceMenu::kButtonCount});
        for (const auto& c : cases) {
            QVERIFY2(r.button(c.button)->isVisibleTo(r.w.get()), c.button);
            QString opened, unset;
            QObject watch;  // a window that never opens is not waited for past this button
            when_modal(&watch, [this, &opened, &unset, c](QWidget* modal) {
                opened = modal->metaObject()->className();
                unset = hook_names(c.unset(modal, *r.m));
                QVERIFY(modal->isModal());
                auto* exit = modal->findChild<QPushButton*>(c.exit);
                QVERIFY2(exit, c.exit);
                QTest::mouseClick(exit, Qt::LeftButton);
            });
            r.click(c.button);
            QCOMPARE(opened, QString(c.window));
            QCOMPARE(unset, QString());
            QVERIFY(QApplication::activeModalWidget() == r.w.get());
        }
        QVERIFY(r.m->not_built_calls().empty());
    }
};

QTEST_MAIN(TestProgramWindows)
#include "test_program_windows.moc"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DemoDirectory.h"
#include "EveryControl.h"
#include "TopWindows.h"
#include "WindowRig.h"
#include "app/ProgramWindows.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"
#include "motion_io/Cservor.h"
#include "platform/ProfileFile.h"
#include "windows/machine/Forvel.h"
#include "windows/machine/Fsystem.h"
#include "windows/setup/FGantry.h"
#include "windows/setup/Fsetup.h"

using top_windows::visible_top;
using top_windows::when_modal;

namespace {
constexpr int kYes = 1;
const char* const kSave = "Previous Values will be overwritten.";
}  // namespace

// The teach window's functions in the program's window stack (the start window's Start, the
// set-up window's System, the service menu's Gantry) on a copy of the bundled program directory
// in hardware simulation. While a function runs, an operator clicks what the screen lets him:
// each click goes through the window system, so a modal window and a disabled control take it
// as they would on the screen.
class TestFGantryFunctions : public QObject, WindowRig<Forvel> {
    Q_OBJECT

    FGantry* g = nullptr;
    std::map<int, long> records_before;
    std::string runtime_before;
    bool moment_came = false;

    QWidget* control(const QString& name) {
        auto* c = g->findChild<QWidget*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    static void click_at(QWidget* c, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QWidget* top = c->window();
        QTest::mouseClick(top->windowHandle(), b, {}, c->mapTo(top, at));
    }
    static void click(QWidget* c, Qt::MouseButton b = Qt::LeftButton) { click_at(c, c->rect().center(), b); }
    void click(const QString& name, Qt::MouseButton b = Qt::LeftButton) { click(control(name), b); }
    void click_tab(int index) {
        QTabBar* bar = g->findChild<QTabWidget*>("SSTab1")->tabBar();
        click_at(bar, bar->tabRect(index).center());
    }

    // The package file's records and runtime.dta as they stand.
    std::map<int, long> package_records() {
        std::map<int, long> out;
        const std::string text = read_file(dir() / "package" / "044PLCC.txt");
        for (size_t at = text.find("\n#"); at != std::string::npos; at = text.find("\n#", at + 1)) {
            char* end = nullptr;
            const long n = std::strtol(text.c_str() + at + 2, &end, 10);
            out[static_cast<int>(n)] = std::strtol(end, nullptr, 10);
        }
        return out;
    }
    std::set<int> changed_records() {
        std::set<int> out;
        const std::map<int, long> now = package_records();
        for (const auto& [n, v] : records_before)
            if (!now.count(n) || now.at(n) != v) out.insert(n);
        return out;
    }
    static std::set<int> records_of(std::initializer_list<int> firsts) {
        std::set<int> out;
        for (const int first : firsts)
            for (int k = 0; k < 5; ++k) out.insert(first + k);
        return out;
    }
    std::filesystem::path runtime_file() { return share::native(*m, m->CStdJob->PGMRSTATUSPATH() + "\\runtime.dta"); }
    std::string runtime_dta() {
        return std::filesystem::exists(runtime_file()) ? read_file(runtime_file()) : std::string("none");
    }
    // The save prompts' places, in order.
    QStringList saved_places() {
        QStringList out;
        for (const auto& p : op.shown)
            if (p.text.find(kSave) != std::string::npos)
                out << QString::fromStdString(p.caption).section("Position: ", 1);
        return out;
    }

    // Opens the teach window as the program does and runs body in it; Exit closes it after.
    void in_teach_window(const std::function<void()>& body) {
        open();
        QTest::mouseClick(w->SSCommand1_0, Qt::LeftButton);  // Start
        Fsetup* setup = nullptr;
        QTRY_VERIFY((setup = visible_top<Fsetup>()) != nullptr);
        QObject watch;
        bool ran = false;
        when_modal<Fsystem>(&watch, [&](Fsystem* menu) {
            when_modal<FGantry>(&watch, [&](FGantry* teach) {
                g = teach;
                records_before = package_records();
                runtime_before = runtime_dta();
                body();
                ran = true;
                QTest::mouseClick(teach->findChild<QPushButton*>("SSCommand1(0)"), Qt::LeftButton);
                g = nullptr;
            });
            QTest::mouseClick(menu->findChild<QPushButton*>("SSCommand2"), Qt::LeftButton);  // Gantry
            QTest::mouseClick(menu->findChild<QPushButton*>("SSCommand1(0)"), Qt::LeftButton);
        });
        QTest::mouseClick(setup->findChild<QPushButton*>("SSCommand1(1)"), Qt::LeftButton);  // System
        QVERIFY(ran);
    }

    // Runs act once at the first pass of the pump inside the function where moment holds.
    void at_moment(std::function<bool()> moment, std::function<void()> act) {
        moment_came = false;
        every(1, [this, moment, act] {
            if (!moment()) return false;
            moment_came = true;
            act();
            return true;
        });
    }
    bool lowering_at(const char* place) {
        return m->setup.teach_place_name == place && m->axis_z->state().requested_position < m->core.travel_height;
    }

    // Clicks every enabled control of every visible window once, the deck's labels and picture
    // too, and Escape on each window; the names of the teach window's that were enabled.
    QStringList click_everything() {
        const auto deck = [](const QWidget* c) {
            return c->objectName().startsWith("Label1(") || c->objectName() == "Picture1";
        };
        const std::vector<QWidget*> controls = every_control::enabled({}, deck);
        QStringList enabled_in_teach_window;
        for (const QWidget* c : controls)
            if (c->window() == g) enabled_in_teach_window << c->objectName();
        every_control::click_each(controls);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) QTest::keyClick(top->windowHandle(), Qt::Key_Escape);
        enabled_in_teach_window.sort();
        return enabled_in_teach_window;
    }

    // A function of the teach window, started by start, with every enabled control clicked
    // once at a moment inside it: the teach window takes only live (its Exit and its own
    // Stop), the package file changes at most in the records of taught, runtime.dta stays, and
    // the window works after it.
    void sweep_during(const std::function<void()> start, const std::function<bool()>& moment, QStringList live,
                      const std::set<int>& taught = {}) {
        QStringList enabled;
        in_teach_window([&] {
            at_moment(moment, [&] { enabled = click_everything(); });
            start();
            stop_later();
            QVERIFY(moment_came);
            live.sort();
            QCOMPARE(enabled, live);
            for (const int n : changed_records()) QVERIFY2(taught.count(n), qPrintable(QString("record #%1").arg(n)));
            QCOMPARE(runtime_dta(), runtime_before);
            works_after();
        });
    }

    // A deck label's click moves there, and Save saves the position jogged to.
    void works_after() {
        QVERIFY(g->isVisible());
        click("Label1(0)");  // Tray 1
        QCOMPARE(m->axis_x->Current_Position(), records_before.at(132) / 1000.0);
        click("SSCommand2(5)");  // X +0.1
        op.expect(kSave, kYes);
        click("SSCommand3(0)");
        QCOMPARE(package_records().at(132), records_before.at(132) + 100);
    }

private slots:
    void init() {
        const QString test = QTest::currentTestFunction();
        WindowRig::init([&test](const std::filesystem::path& to) {
            install_demo(to);
            const std::filesystem::path ini = to / "winorvel.ini";
            if (test == "xyAutomatic") profile::write(ini, "Orvel", "VisionSystem", "COGNEX");
            if (test == "markTest") {
                profile::write(ini, "Orvel", "MarkerSystem", "ETMA");
                profile::write(ini, "Orvel", "InkMarkerInstalled", "TRUE");
                // Marking on: with it off the test tells so and does not start.
                const std::filesystem::path package = to / "package" / "044PLCC.txt";
                std::string text = read_file(package);
                text[text.find_first_not_of(' ', text.find("\n#69 ") + 4)] = '1';
                write_file(package, text);
            }
        });
        clock.jump_to_deadlines = true;
        install_windows(*m);
    }
    void cleanup() {
        release_windows(*m);
        WindowRig::cleanup();
    }

    // ---- Each function with every enabled control clicked while it runs ----

    void zAxisAutomatic() {
        sweep_during(
            [&] {
                click("Label1(3)");  // P1
                click("SSCommand5");
            },
            [&] { return lowering_at("PROGRAMMER_1"); }, {"SSCommand1(0)"}, records_of({102}));
    }

    void xyAutomatic() {
        op.expect("Vision Inspection Error", kYes);
        sweep_during(
            [&] {
                click("Label1(3)");
                click("SSCommand6");
            },
            [&] { return m->setup.teach_place_name == "VISION"; }, {"SSCommand1(0)"}, records_of({102}));
    }

    void allSockets() {
        op.expect("One Chip in Cup", kYes);
        op.expect(kSave, kYes);  // Exit ends the probe under way; the site goes on
        sweep_during([&] { click("SSCommand12"); }, [&] { return lowering_at("PROGRAMMER_1"); },
                     {"SSCommand1(0)", "SSCommand12"}, records_of({102, 107, 112, 117}));
    }

    void getMovetimes() {
        op.expect("really ALL Positions saved?", kYes);
        sweep_during([&] { click("SSCommand11"); }, [&] { return m->setup.teach_place_name == "PROGRAMMER_2"; },
                     {"SSCommand1(0)", "SSCommand11"});
    }

    void pickAndDropOfADeckLabel() {
        sweep_during(
            [&] {
                click("Label1(3)", Qt::RightButton);
                click("Label1(3)", Qt::RightButton);
            },
            [&] { return lowering_at("PROGRAMMER_1"); }, {"SSCommand1(0)"});
    }

    void markTest() {
        sweep_during(
            [&] {
                click_tab(2);
                click("SSCommand41");
            },
            [&] { return g->logic().AutoFuncRunning; }, {"SSCommand1(0)"});
    }

    // A plain move takes no click at all: nothing acts on it.
    void aDeckLabelsMove() {
        sweep_during([&] { click("Label1(0)"); }, [&] { return !g->logic().move_idle; }, {});
    }

    // ---- The faults seen ----

    // X typed far beyond its travel (the demo's limit is 41), Return, then the drop switch: told
    // once, the head ends at the limit, which the field then shows, and the window works on.
    // Before, Y ran the shared profile of the way to 1000 and faulted every 5 s.
    void aTypedXBeyondItsLimitEndsAtTheLimit() {
        op.expect("Maximum Servo Position exceeded! Gantry X\rTried:1000Limit:41\r", kYes);
        in_teach_window([&] {
            auto* x = g->findChild<QLineEdit*>("Text1(0)");
            QVERIFY(x);
            const double before = m->axis_x->Current_Position();
            click(x);
            x->selectAll();
            QTest::keyClicks(x, "1000");
            QTest::keyClick(x, Qt::Key_Return);  // beyond the travel: nothing moves
            QCOMPARE(m->axis_x->Current_Position(), before);
            // Millisecond by millisecond, as the machine's clock runs: the axes' completion wait
            // of 5 s passes while they move.
            clock.jump_to_deadlines = false;
            click("SSRibbon1(0)");  // Drop Pos.
            clock.jump_to_deadlines = true;
            int told = 0, faults = 0;
            for (const auto& p : op.shown) {
                told += p.text.find("Servo Position exceeded") != std::string::npos;
                faults += p.text.find("Motion Error") != std::string::npos;
            }
            QCOMPARE(told, 1);
            QCOMPARE(faults, 0);
            QCOMPARE(m->axis_x->Current_Position(), 41.0);
            QCOMPARE(m->axis_y->Current_Position(), g->findChild<QLineEdit*>("Text1(1)")->text().toDouble());
            QCOMPARE(m->axis_x->TheError(), int16_t{0});
            QCOMPARE(m->axis_y->TheError(), int16_t{0});
            QCOMPARE(x->text(), QString("41.000"));
            QVERIFY(g->logic().move_idle);
            works_after();
        });
    }

    // Tray 1, its geometry tab, Chip N and calc while the socket teach works: before, calc
    // released the gantry and the axes under the teach (heap-use-after-free).
    void calcDuringTheSocketTeachFreesNothing() {
        op.expect("One Chip in Cup", kYes);
        for (int site = 1; site <= 4; ++site) op.expect(kSave, kYes);
        in_teach_window([&] {
            at_moment([&] { return lowering_at("PROGRAMMER_1"); },
                      [&] {
                          click("Label1(0)");
                          click_tab(3);
                          click("SSCommand4");
                          click("SSCommand8");
                      });
            click("SSCommand12");
            QVERIFY(moment_came);
            QCOMPARE(saved_places(), QStringList({"PROGRAMMER_1", "PROGRAMMER_2", "PROGRAMMER_3", "PROGRAMMER_4"}));
            for (const int n : changed_records())
                QVERIFY2(records_of({102, 107, 112, 117}).count(n), qPrintable(QString("record #%1").arg(n)));
            QVERIFY(changed_records().count(105));  // site 1's pick height was taught
            works_after();
        });
    }

    // A deck label clicked while a probe works: before, the probe and its save followed it.
    void aDeckLabelNeverReaimsAProbe_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("all_sockets");
        QTest::addColumn<int>("other_place");  // its first record
        QTest::newRow("Tube 1 during the socket teach") << "Label1(1)" << true << 162;
        QTest::newRow("Precisor during Z-Axis autom.") << "Label1(2)" << false << 182;
    }
    void aDeckLabelNeverReaimsAProbe() {
        QFETCH(QString, label);
        QFETCH(bool, all_sockets);
        QFETCH(int, other_place);
        if (all_sockets) op.expect("One Chip in Cup", kYes);
        for (int site = 1; site <= (all_sockets ? 4 : 1); ++site) op.expect(kSave, kYes);
        in_teach_window([&] {
            at_moment([&] { return lowering_at("PROGRAMMER_1"); }, [&] { click(label); });
            if (all_sockets) {
                click("SSCommand12");
            } else {
                click("Label1(3)");
                click("SSCommand5");
            }
            QVERIFY(moment_came);
            QCOMPARE(saved_places().value(0), QString("PROGRAMMER_1"));
            QVERIFY(changed_records().count(105));
            for (const int n : records_of({other_place})) QVERIFY(!changed_records().count(n));
        });
    }

    // One function pressed while another runs: before, it ran inside it.
    void noFunctionStartsInsideAnother_data() {
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QStringList>("pressed");
        QTest::newRow("Get Movetimes during the socket teach") << "SSCommand12" << QStringList{"SSCommand11"};
        QTest::newRow("the socket teach and Z-Axis autom. during Get Movetimes")
            << "SSCommand11" << QStringList{"SSCommand12", "SSCommand5"};
    }
    void noFunctionStartsInsideAnother() {
        QFETCH(QString, outer);
        QFETCH(QStringList, pressed);
        const bool sockets = outer == "SSCommand12";
        if (sockets) {
            op.expect("One Chip in Cup", kYes);
            for (int site = 1; site <= 4; ++site) op.expect(kSave, kYes);
        } else {
            op.expect("really ALL Positions saved?", kYes);
        }
        in_teach_window([&] {
            // A stored time from P1 to Tray 1 (the file's line 641) that the measure gives
            // otherwise, so that its save shows.
            size_t line = 0;
            for (int n = 1; n < 641; ++n) line = runtime_before.find('\n', line) + 1;
            write_file(runtime_file(),
                       runtime_before.substr(0, line) + "1" + runtime_before.substr(runtime_before.find('\r', line)));
            runtime_before = runtime_dta();
            at_moment([&] { return g->logic().AutoFuncRunning && m->setup.teach_place_name == "PROGRAMMER_2"; },
                      [&] {
                          for (const QString& name : pressed) click(name);
                      });
            click(outer);
            QVERIFY(moment_came);
            if (sockets) {
                // Each site saved once, and Get Movetimes never asked nor wrote.
                QCOMPARE(saved_places(), QStringList({"PROGRAMMER_1", "PROGRAMMER_2", "PROGRAMMER_3", "PROGRAMMER_4"}));
                QCOMPARE(runtime_dta(), runtime_before);
            } else {
                // Get Movetimes ran to its end and saved; nothing was taught.
                QVERIFY(saved_places().isEmpty());
                QVERIFY(changed_records().empty());
                QVERIFY(runtime_dta() != runtime_before);
            }
        });
    }
};

QTEST_MAIN(TestFGantryFunctions)
#include "test_FGantry_functions.moc"

/*
 * Drives the system menu: which buttons it shows for a given machine, and what each of them opens.
 * A button either runs one of the functions in m->service_windows or opens a window modally, and
 * in that case the click does not return until the window is closed. The tests therefore queue a
 * visitor with when_modal before the click, and the visitor closes the window through its own exit
 * button. Afterwards they check the event log, the menu's position and the recorded help calls.
 */
#include <QApplication>
#include <QGroupBox>
#include <QMap>

#include <vector>

#include "TrayWindowRig.h"
#include "core/LogFileView.h"
#include "windows/machine/Fsystem.h"
#include "windows/core/QtHelpEngine.h"

class TestFsystem : public QObject {
    Q_OBJECT
    TrayWindowRig<Fsystem> r;

    // Runs fn on the next modal window above the menu once it shows.
    void when_modal(std::function<void(QWidget*)> fn) {
        // The menu is itself modal and has to be skipped, or fn would run on it. While no other
        // modal window is up, the function queues itself again without limit, so it belongs only
        // before a click that does open one. fn is copied into the timer, but whatever it captures
        // by reference must live until it has run.
        QTimer::singleShot(0, this, [this, fn] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == r.w.get()) return when_modal(fn);
            fn(modal);
        });
    }
    // Event and comment of every entry of today's log (Monday's file).
    QStringList log() {
        QStringList out;
        LogFileView view(*r.m);
        // A file that cannot be read counts as an empty list, so the caller's comparison fails
        // with the missing entries shown. Field 2 is the event and field 3 the comment.
        for (const auto& row : view.read(r.dir() / "log" / "log2.MDB").value_or(std::vector<LogFileView::Row>{}))
            out << QString::fromStdString(row[2] + " " + row[3]);
        return out;
    }
    // isVisibleTo asks whether a button would show along with the menu, so a button hidden on
    // purpose is left out whatever the state of the screen. The names come in the order of the
    // window's buttons list, and the expected list must follow it.
    QStringList visible_buttons() {
        QStringList out;
        for (QPushButton* b : r.w->buttons)
            if (b->isVisibleTo(r.w.get())) out << b->objectName();
        return out;
    }

private slots:
    // Describes a machine with vision and a shuttle, for which the full menu is expected. A test
    // that needs less equipment changes these values before it opens the window.
    void init() {
        r.init();
        r.m->settings.VisionSystem = "COGNEX";
        r.m->setup.cached_options.has_shuttle = VB_TRUE;
    }
    void cleanup() { r.cleanup(); }

    void loadsWithItsCaptionsAndEveryButtonOfTheMachine() {
        r.open();
        auto& w = *r.w;
        QCOMPARE(w.windowTitle(), QString("SYSTEM"));
        // Without a close button in the title bar, the operator leaves through Exit.
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        const std::pair<const char*, const char*> frames[] = {
            {"SSFrame1", "Interfaces"}, {"SSFrame2", "Adjust"}, {"SSFrame3", "Hardware"}, {"SSFrame4", "Files"}};
        for (const auto& [name, title] : frames) QCOMPARE(r.get<QGroupBox>(name)->title(), QString(title));
        // Button, caption, frame.
        const std::tuple<const char*, const char*, const char*> buttons[] = {
            {"SSCommand2", "&Gantry", "SSFrame2"},         {"SSCommand12", "Tray Loa&der", "SSFrame2"},
            {"SSCommand14", "&Tray Unloader", "SSFrame2"}, {"SSCommand6", "&Programmer", "SSFrame1"},
            {"SSCommand10", "&Vision", "SSFrame1"},        {"SSCommand11", "Shuttle/&Options", "SSFrame1"},
            {"SSCommand9", "Misc.&I/O", "SSFrame3"},       {"SSCommand5", "Q&uibo", "SSFrame3"},
            {"SSCommand4", "&Servos", "SSFrame3"},         {"SSCommand3", "Package &File", "SSFrame4"},
            {"SSCommand7", "&Log File", "SSFrame4"},       {"SSCommand8", "&Help", "Fsystem"},
            {"SSCommand1(0)", "E&xit", "Fsystem"},
        };
        // "Fsystem" as the frame means that the button sits directly on the window and in no group
        // box.
        for (const auto& [name, caption, frame] : buttons) {
            QPushButton* b = r.button(name);
            QCOMPARE(b->text(), QString(caption));
            QCOMPARE(b->parentWidget()->objectName(), QString(frame));
            QVERIFY2(b->isVisibleTo(&w), name);
            // Whole inside the window, clear of every other button.
            const QRect place(b->mapTo(&w, QPoint(0, 0)), b->size());
            // Buttons in different frames have different parents, so positions are first mapped to
            // the window; otherwise they could not be compared. Each of the 13 buttons is then
            // held against the 12 others.
            QVERIFY2(w.rect().contains(place), name);
            for (const auto& [other, c2, f2] : buttons) {
                if (QString(other) == name) continue;
                QPushButton* o = r.button(other);
                QVERIFY2(!place.intersects(QRect(o->mapTo(&w, QPoint(0, 0)), o->size())), name);
            }
        }
        QCOMPARE(r.m->ContextIDs.help_owner, QtHelpEngine::handle_of(&w));
        QVERIFY(r.op.shown.empty());
        r.save_screenshot("Fsystem");
    }

    // Compared with the full menu, Tray Loader, Tray Unloader, Vision and Shuttle/Options are
    // gone. The three settings change together, so the test pins their joint effect and not which
    // setting hides which button.
    void hidesTheButtonsOfEquipmentTheMachineLacks() {
        r.m->settings.Orvel_MODE = 'A';
        r.m->settings.VisionSystem = "cognex";
        r.m->setup.cached_options.has_shuttle = VB_FALSE;
        r.open();
        QCOMPARE(visible_buttons(), (QStringList{"SSCommand2", "SSCommand6", "SSCommand9", "SSCommand5", "SSCommand4",
                                                 "SSCommand3", "SSCommand7"}));
        r.save_screenshot("Fsystem_variant_A");
    }

    void mainAirOffIsToldAndTheMenuOpensAllTheSame() {
        // The air is switched off and the answer scripted before open(), because the message comes
        // while the menu is opening. It must come exactly once and must not keep the menu from
        // showing.
        r.board->set_main_air(false);
        r.op.expect("Main Air is off; please check!!!", 1);
        r.open();
        QCOMPARE(r.op.shown.size(), size_t{1});
        QCOMPARE(QString::fromStdString(r.op.shown[0].caption), QString("**** Alarm ****"));
        QCOMPARE(r.w->windowTitle(), QString("SYSTEM"));
    }

    void eachButtonOpensItsWindowModallyAndLogsIt() {
        // A number that is easy to recognise; the last loop of this test looks for it in the
        // menu's log entries.
        r.m->core.run_number = 7;
        std::vector<std::string> hooked;
        QMap<QString, QPoint> menu_at;  // where the menu stood while each window was open
        auto hook = [&](const char* name, const char* button) {
            // name and button are captured by value because the returned function outlives this
            // call. The list is captured by reference and lasts until the test ends. When the
            // function runs, the button that called it must already be disabled.
            return [this, &hooked, name, button] {
                hooked.push_back(name);
                QVERIFY(!r.button(button)->isEnabled());
            };
        };
        auto& hooks = r.m->service_windows;
        // These three buttons run the functions set here and open no window, so their clicks
        // return at once and their cases need no visitor.
        hooks.FGantry = hook("FGantry", "SSCommand2");
        hooks.FProgInterface = hook("FProgInterface", "SSCommand6");
        hooks.FLaser = hook("FLaser", "SSCommand11");
        r.open();
        // Taken before the first click, as the reference for where the menu stands during and
        // after each window.
        const QPoint home = r.w->pos();

        // Button, window it opens (empty: through the machine's hook), that window's exit.
        struct Case {
            const char* button;
            const char* window;
            const char* exit;
        };
        const std::vector<Case> cases{
            {"SSCommand2", "", ""},
            {"SSCommand12", "FTrayloader", "SSCommand1(0)"},
            {"SSCommand14", "FTrayUnloader", "SSCommand1(0)"},
            {"SSCommand6", "", ""},
            {"SSCommand10", "FVision", "SSCommand1"},
            {"SSCommand11", "", ""},
            {"SSCommand9", "FIOInterface", "SSCommand1"},
            {"SSCommand5", "Fquibo", "SSCommand5"},
            {"SSCommand4", "FServor", "SSCommand1(0)"},
            {"SSCommand3", "Frecipe", "SSCommand1(1)"},
            {"SSCommand7", "FLogFile", "SSCommand1(1)"},
        };
        QStringList opened;
        for (const auto& c : cases) {
            if (*c.window) {
                // c is copied, while the two collections are shared with the test body, which
                // reads them after the loop.
                when_modal([this, &opened, &menu_at, c](QWidget* modal) {
                    opened << modal->metaObject()->className();
                    menu_at[opened.back()] = r.w->pos();
                    QVERIFY(modal->isModal());
                    QVERIFY(!r.button(c.button)->isEnabled());
                    auto* exit = modal->findChild<QPushButton*>(c.exit);
                    QVERIFY2(exit, c.exit);
                    // Closing the window is what lets the click on the menu return; without it the
                    // test would stay in the modal window.
                    QTest::mouseClick(exit, Qt::LeftButton);
                });
            }
            r.click(c.button);
            // By now the opened window has closed again. The button must be usable once more and
            // the menu must again be the topmost modal window, so that the next case starts from
            // the same state.
            QVERIFY2(r.button(c.button)->isEnabled(), c.button);
            QVERIFY(QApplication::activeModalWidget() == r.w.get());
        }
        // Eight windows for eleven buttons: the other three went through the hooks and are listed
        // in hooked.
        QCOMPARE(opened, (QStringList{"FTrayloader", "FTrayUnloader", "FVision", "FIOInterface", "Fquibo", "FServor",
                                      "Frecipe", "FLogFile"}));
        QCOMPARE(hooked, (std::vector<std::string>{"FGantry", "FProgInterface", "FLaser"}));
        // Parked out of sight only while the vision window was open, back in place afterwards.
        QVERIFY(menu_at["FVision"].x() > home.x() + 200);
        for (const QString& other : opened)
            if (other != "FVision") QCOMPARE(menu_at[other], home);
        QCOMPARE(r.w->pos(), home);
        QCOMPARE(log(), (QStringList{"SYSTEM:&Gantry OK", "SYSTEM:Tray Loa&der OK", "SYSTEM:&Tray Unloader OK",
                                     "SYSTEM:&Programmer OK", "SYSTEM:&Vision OK", "SYSTEM:Shuttle/&Options OK",
                                     // the I/O panel's own entry as it closes; the menu logs none
                                     "File saved: TRAYS.txt OK", "SYSTEM:Q&uibo OK", "SYSTEM:&Servos OK",
                                     "SYSTEM:Package &File OK", "SYSTEM:&Log File OK"}));
        LogFileView view(*r.m);
        const auto rows = view.read(r.dir() / "log" / "log2.MDB");
        QVERIFY(rows);
        // Only the menu's own entries are checked for the run number, which stands in field 1 as
        // text. The I/O panel's entry has no SYSTEM: prefix and is passed over.
        for (const auto& row : *rows)
            if (row[2].rfind("SYSTEM:", 0) == 0) QCOMPARE(row[1], std::string("7"));
    }

    void helpShowsItsTopicAndExitUnloads() {
        r.open();
        // The cast is to a reference, so it throws std::bad_cast if the rig's help engine is not
        // the recording one.
        auto& engine = dynamic_cast<RecordingHelpEngine&>(r.m->ContextIDs.engine());
        r.click("SSCommand8");
        QVERIFY(!engine.calls.empty());
        QCOMPARE(engine.calls.back().data, 170);
        QVERIFY(engine.open);
        // Escape does not close the menu; Exit does and closes help.
        QTest::keyClick(r.w.get(), Qt::Key_Escape);
        QVERIFY(r.w->isVisible());
        // Leaving through Exit must close help as well as the menu, so the engine's open flag has
        // to drop here after being set by the Help button.
        r.click("SSCommand1(0)");
        QVERIFY(!r.w->isVisible());
        QVERIFY(!engine.open);
    }
};

QTEST_MAIN(TestFsystem)
#include "test_Fsystem.moc"

/*
 * Drives the set-up window through mouse clicks and key presses and compares what its controls
 * show with the machine state behind them. Each test gets a fresh machine; machine() sets the
 * number of sites, and open() must follow it, because the window's load replaces those sites and
 * open() builds the same number again. A click then runs from the widget through the window's
 * logic to the package table, the sites and the programmer, and the tests read both ends. The
 * teardown also fails a test whose prompts or diagnostic lines differ from what it announced.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "DeckBuilder.h"
#include "DemoDirectory.h"
#include "TestMachine.h"
#include "WindowRig.h"
#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "core/PackageRecords.h"
#include "core/StatusColors.h"
#include "programmers/CProgrammer.h"
#include "windows/setup/Fsetup.h"

// The programmer panels, roles and option switches of the set-up window over three programmer
// sites (site 2 with four sockets), the work areas built and English texts.
class TestFsetupPanels : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> dir;
    // The clock, the pump and the operator are declared ahead of the machine, which is built on
    // them, so that they are destroyed after it.
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<Machine> m;
    std::unique_ptr<Fsetup> w;
    DiagLines diags;
    int sites_ = 0;

    // Looks a control up by object name and widget type together, so the right name on another
    // kind of widget counts as missing too. qFatal ends the whole test program, so callers need no
    // null check.
    template <class T>
    T* get(const QString& name) {
        T* c = w->findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    QColor fill(const QString& panel) { return get<QLabel>(panel)->palette().color(QPalette::Window); }
    static QColor color_of(int16_t status) {
        const Rgb c = qb_color(status_color(status));
        return QColor(c.r, c.g, c.b);
    }
    ProgrammerSite& site(int n) { return *m->sites[static_cast<size_t>(areas::site_area(n))]; }
    // Site areas begin at 17, so last_area is 16 plus the count: 3 sites end at area 19, 14 sites
    // at area 30. It is set first because the areas and sites are built from it.
    void machine(int sites) {
        sites_ = sites;
        m->settings.last_area = static_cast<int16_t>(16 + sites);
        create_work_areas(*m);
        create_programmer_sites(*m);
        m->CProgrammer = std::make_unique<CProgrammer>(*m);
        m->CProgrammer->SetMaxSockets(static_cast<int16_t>(sites));
    }
    // The window over the demo job, then the test's sites and package records; `then` runs
    // before the panels are shown again (statuses of the sites, say).
    void open(const std::function<void()>& then = {}) {
        // A copy by value, since the load overwrites the table; records that a test sets before
        // open() survive this way.
        const ::PackageTable records = m->PackageTable;
        w = std::make_unique<Fsetup>(*m);
        w->resize(880, 390);
        SetupWindow& l = w->logic;
        w->show();  // the window's load rebuilds the machine from the demo package
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Then the sites of the test, shown again.
        m->PackageTable = records;
        machine(sites_);
        // The sites are new at this point, so statuses given to them before open() would be lost.
        if (then) then();
        l.settings_changed = false;
        l.load_panels();
        l.show_tray_functions();
        l.show_programmer_status();
        l.show_job_settings();
        w->show_controls();
    }
    void save_screenshot(const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }

private slots:
    void init() {
        dir = std::make_unique<TempDir>();
        m = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir->path()});
        diags.attach(*m);
        std::filesystem::create_directories(dir->path() / "log");
        for (int day = 1; day <= 7; ++day)
            std::filesystem::copy_file(source_dir() / "demo" / "log" / "log.BAK",
                                       dir->path() / "log" / ("log" + std::to_string(day) + ".MDB"));
        m->settings.language_offset = 1000;
        m->settings.Orvel_MODE = 'A';
        m->settings.StatusTimer = 200;
        // Site 2 is marked twice, by site number and by area number (16 + 2 = 18); the two entries
        // go together.
        m->settings.flash_sites[2] = VB_TRUE;
        m->settings.flash_sites_by_area[18] = VB_TRUE;
        m->PackageTable.set(rec::io_mode, 0);
        install_demo(dir->path());
        m->CStdJob->set_TmpPackage("044PLCC.txt");
    }

    // The operator's result is read before the operator is replaced, and the window goes before
    // the machine it refers to. The checks come last because a failing QVERIFY2 returns at once
    // and would skip the teardown. A scripted prompt that never appeared fails the test just like
    // an unexpected one.
    void cleanup() {
        for (const auto& p : op.unexpected) qWarning("unexpected prompt: %s", p.text.c_str());
        const bool clean = op.unexpected.empty() && op.script.empty();
        op = ScriptedOperator{};
        w.reset();
        m.reset();
        dir.reset();
        QVERIFY2(clean, "prompts did not go as scripted");
        QVERIFY2(diags.check(), "diagnostic lines that the test did not claim");
    }

    void controlsCarryTheirNamesAndKinds() {
        machine(3);
        open();
        for (int i = 0; i < 72; ++i) QVERIFY(w->findChild<QLabel*>(QString("SSPanel1(%1)").arg(i)));
        for (int i = 0; i < 8; ++i) {
            QVERIFY(w->findChild<QLabel*>(QString("SSPanel2(%1)").arg(i)));
            QVERIFY(w->findChild<QLineEdit*>(QString("Text10(%1)").arg(i)));
            QVERIFY(w->findChild<QLabel*>(QString("Label15(%1)").arg(i)));
        }
        for (const char* name : {"SSCommand2", "SSRibbon1wz", "SSRibbon2wz", "SSRibbon3wz", "SSRibbon4wz",
                                 "SSRibbon5wz", "SSRibbon7wz", "SSRibbon2", "SSRibbon3", "SSRibbon4"})
            QVERIFY2(w->findChild<QPushButton*>(name), name);
        for (const char* name : {"SSCheck5", "SSCheck51", "SSCheck52"}) QVERIFY2(w->findChild<QCheckBox*>(name), name);
        for (const char* name : {"Text3", "Text7"}) QVERIFY2(w->findChild<QLineEdit*>(name), name);
        for (const char* name : {"Label4(1)", "Label3", "Label7", "Label14"})
            QVERIFY2(w->findChild<QLabel*>(name), name);
        QVERIFY(w->findChild<QTabWidget*>("SSTab2"));

        // The sites as built: site 1 and 3 on their site panels, site 2 on its socket panels.
        QVERIFY(!get<QLabel>("SSPanel1(0)")->isHidden());
        // Site 2 has four sockets, so its single panel is hidden. The socket panels used in these
        // tests fit 24 + 4 * (site - 1) + (socket - 1): socket 1 of site 2 is panel 28, and panel
        // 24 stays hidden because site 1 shows on panel 0.
        QVERIFY(get<QLabel>("SSPanel1(1)")->isHidden());
        QVERIFY(!get<QLabel>("SSPanel1(28)")->isHidden());
        QVERIFY(get<QLabel>("SSPanel1(24)")->isHidden());
        QVERIFY(get<QLabel>("SSPanel1(3)")->isHidden());
        QVERIFY(!get<QTabWidget>("SSTab2")->isTabVisible(1));
        QCOMPARE(get<QLabel>("SSPanel2(0)")->text(), QString("PASS"));
        QCOMPARE(fill("SSPanel2(1)"), color_of(FAIL));
        QCOMPARE(get<QLineEdit>("Text10(0)")->text(), QString("input/pass"));
        QCOMPARE(get<QLabel>("Label15(4)")->text(), QString("Tube 1"));
        QCOMPARE(get<QLabel>("SSPanel1(0)")->frameShadow(), QFrame::Sunken);
    }

    void clicksReachTheLogic() {
        machine(3);
        open();
        // Select socket 2 of site 2 and disable it with the status button: applied once.
        QTest::mouseClick(get<QLabel>("SSPanel1(29)"), Qt::LeftButton);
        QCOMPARE(w->logic.selected_panel, int16_t{29});
        QCOMPARE(get<QLabel>("SSPanel1(29)")->frameShadow(), QFrame::Sunken);
        QCOMPARE(get<QLabel>("SSPanel1(0)")->frameShadow(), QFrame::Raised);
        QTest::mouseClick(get<QLabel>("SSPanel2(4)"), Qt::LeftButton);
        QCOMPARE(m->CProgrammer->Getstatus(2, 2), int16_t{DISABLED_9});
        QCOMPARE(site(2).Getstatus(2), int16_t{DISABLED_9});
        QCOMPARE(fill("SSPanel1(29)"), color_of(DISABLED_9));
        // The text holds the old and the new status. A second run of the same click would start
        // from 9 and not from 0, so this also shows that it ran once.
        QCOMPARE(w->logic.last_status_change, std::string("PGMR 2:0=>9(DISABLED)"));

        // A tray role, a switch and the I/O mode.
        QTest::mouseClick(get<QLineEdit>("Text10(1)"), Qt::LeftButton);
        QCOMPARE(get<QLineEdit>("Text10(1)")->text(), QString("pass"));
        // Text10 counts from 0 and function_of from 1, so box 1 goes with function 2.
        QCOMPARE(m->PackageTable[rec::function_of(2)], 1);
        QTest::mouseClick(get<QPushButton>("SSRibbon1wz"), Qt::LeftButton);
        QCOMPARE(m->PackageTable[rec::vacuum_switches], 1);
        QCOMPARE(get<QPushButton>("SSRibbon1wz")->text(), QString("ON"));
        // With the tape installed and the five tube feeder flags set, one click takes the I/O mode
        // from 0 past 1 to 2.
        m->settings.TapeAdvanceInstalled = VB_TRUE;
        m->settings.TubeFeederDisabled = {VB_TRUE, VB_TRUE, VB_TRUE, VB_TRUE, VB_TRUE};
        QTest::mouseClick(get<QPushButton>("SSCommand2"), Qt::LeftButton);
        QCOMPARE(m->PackageTable[rec::io_mode], 2);
        QVERIFY(w->logic.settings_changed);
        // No Enter key or change of focus follows, so the record has to keep up with the typing.
        QTest::keyClicks(get<QLineEdit>("Text7"), "150");
        QCOMPARE(m->PackageTable[rec::beeper], 150);
    }

    // Outside service mode the programmer simulation switch springs back and the status line
    // says why.
    void theRefusedSimulationSwitchSaysWhy() {
        machine(3);
        open();
        QVERIFY(!m->settings.service_mode);
        auto* button = get<QPushButton>("SSRibbon4wz");
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isChecked());
        QCOMPARE(m->core.programmer_simulation, VB_FALSE);
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(),
                 QString("Programmer Simulation: only in Service Mode"));
    }

    void screenshotsOfThePanelsInSeveralStates() {
        m->settings.flash_sites[5] = m->settings.flash_sites_by_area[21] = VB_TRUE;
        machine(14);
        const int16_t states[] = {PASS,       FAIL,       EMPTY,        PROGRAMMING,
                                  DISABLED_9, NOT_TESTED, ERROR_VACUUM, FAIL_CONTINUITY};
        m->PackageTable.set(rec::io_mode, 1);
        m->PackageTable.set(rec::tube_lanes, 3);
        // The eight states are dealt out in turn over the sockets. Site 1 takes PASS, the four
        // sockets of site 2 take FAIL to DISABLED_9, sites 3 and 4 take NOT_TESTED and
        // ERROR_VACUUM, and socket 1 of site 5 takes FAIL_CONTINUITY, which panel 40 (24 + 4 * 4)
        // must show.
        open([&] {
            int i = 0;
            for (int n = 1; n <= 14; ++n)
                for (int s = 1; s <= site(n).TotalDevice(); ++s) site(n).Setstatus(s, states[i++ % 8]);
        });
        QVERIFY(get<QTabWidget>("SSTab2")->isTabVisible(1));
        QCOMPARE(fill("SSPanel1(28)"), color_of(FAIL));
        QCOMPARE(fill("SSPanel1(40)"), color_of(FAIL_CONTINUITY));
        QCOMPARE(get<QLineEdit>("Text10(7)")->text(), QString("pass/fail"));
        QCOMPARE(get<QLineEdit>("Text3")->text(), QString("1"));
        save_screenshot("FsetupPanels_sites_1_to_12");
        get<QTabWidget>("SSTab2")->setCurrentIndex(1);
        save_screenshot("FsetupPanels_sites_13_to_24");
    }
};

QTEST_MAIN(TestFsetupPanels)
#include "test_FsetupPanels.moc"

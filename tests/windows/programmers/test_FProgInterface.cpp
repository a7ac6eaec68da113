/*
 * Tests the programmer interface window over a set of programmer sites, with a host object that
 * reads the command files the window writes. init fills in the settings, creates the sites and
 * then the CProgrammer object, and each test opens the window itself so that it can prepare site
 * states first. A click changes the state in CProgrammer at once, but the site and its coloured
 * panel follow only when a machine timer runs. For that reason one test keeps the message pump
 * going before it looks at them.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "DeckBuilder.h"
#include "IdleWakes.h"
#include "PexoHost.h"
#include "WindowRig.h"
#include "TextFits.h"
#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "core/Canvas.h"
#include "core/StatusColors.h"
#include "programmers/CProgrammer.h"
#include "windows/programmers/FProgInterface.h"

class TestFProgInterface : public QObject, WindowRig<FProgInterface> {
    Q_OBJECT

    void arrow(const QString& spin, const char* which) {
        // The two arrows of a spin control are tool buttons inside it, found by the names "up" and
        // "down".
        QTest::mouseClick(get<QWidget>(spin)->findChild<QToolButton*>(which), Qt::LeftButton);
    }
    QColor fill(const QString& panel) { return get<QLabel>(panel)->palette().color(QPalette::Window); }
    // Takes the colour from the program's own status table, so the tests check that a panel shows
    // the right status and do not fix particular colours.
    static QColor color_of(int16_t status) {
        const Rgb c = qb_color(status_color(status));
        return QColor(c.r, c.g, c.b);
    }
    // Takes a site number counted from 1, whereas the panels count from 0: site 1 is shown in
    // SSPanel1(0).
    ProgrammerSite& site(int n) { return *m->sites[static_cast<size_t>(areas::site_area(n))]; }

private slots:
    void init() {
        WindowRig::init();
        m->settings.Orvel_MODE = 'A';
        m->settings.ProgrammerManufactury = "Pexo";
        m->settings.NetWorkDirectory = "M:";
        m->settings.HandshakeTimer = 100;
        m->settings.service_mode = VB_TRUE;
        // Site numbers are offset by 16 in the area numbering. Area 30 is therefore site 14, the
        // last one, and area 19 below is site 3, marked as a flash site under both numberings.
        m->settings.last_area = 16 + 14;
        m->settings.flash_sites[3] = VB_TRUE;
        m->settings.flash_sites_by_area[19] = VB_TRUE;
        m->PackageTable.set(101, 1);
        // The settings and the package table must be complete before this call, because the sites
        // are created from the state in m.
        create_programmer_sites(*m);
        m->CProgrammer = std::make_unique<CProgrammer>(*m);
        m->CProgrammer->SetMaxSockets(14);
        m->CProgrammer->SetNetWorkDirectory("M:");
        m->CProgrammer->SetProgrammerManufactury("Pexo");
    }

    void cleanup() { WindowRig::cleanup(); }

    void opensWithItsCaptionsPanelsAndFields() {
        // Set before the window opens, so the panel colours checked later must come from opening
        // it and not from a later update.
        site(1).Setstatus(1, PASS);
        site(3).Setstatus(2, FAIL);
        open();
        QCOMPARE(w->windowTitle(), QString("Programmer Interface for Pexo"));
        QCOMPARE(w->size(), QSize(603, 386));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(get<QGroupBox>("SSFrame1(1)")->title(), QString("Programmer-Status and ID"));
        QCOMPARE(get<QGroupBox>("SSFrame1(0)")->title(), QString("Programmer Operations"));
        QCOMPARE(get<QGroupBox>("SSFrame3")->title(), QString("Handshake Timer (ms)"));
        QCOMPARE(get<QPushButton>("SSCommand4")->text(), QString("&Send Command"));
        QCOMPARE(get<QPushButton>("SSCommand2(0)")->text(), QString("Start"));
        QCOMPARE(get<QPushButton>("SSCommand2(1)")->text(), QString("Stop"));
        QCOMPARE(get<QPushButton>("SSCommand1(0)")->text(), QString("E&xit"));
        QVERIFY(get<QPushButton>("SSCommand5")->isHidden());
        QCOMPARE(get<QLabel>("Label2(8)")->text(), QString("Command:"));
        QCOMPARE(get<QLineEdit>("Text1(0)")->text(), QString("1"));
        QCOMPARE(get<QLineEdit>("Text4")->text(), QString("100"));
        QVERIFY(get<QLineEdit>("Text4")->isEnabled());
        QCOMPARE(get<QComboBox>("Combo1")->currentText(), QString("PROM -MS:\\DEFAULT.JOB"));
        QVERIFY(get<QTabWidget>("SSTab2")->isTabVisible(1));
        QCOMPARE(get<QLabel>("SSPanel2(0)")->text(), QString(" PASS"));
        QCOMPARE(fill("SSPanel2(7)"), color_of(12));
        // The legend reads whole, and in white on the dark status colours.
        for (int i = 0; i < 8; ++i) {
            const QLabel* legend = get<QLabel>(QString("SSPanel2(%1)").arg(i));
            QVERIFY2(label_fits(legend), qPrintable(legend->text()));
            QVERIFY(legend->toolTip().isEmpty());
        }
        QCOMPARE(get<QLabel>("SSPanel2(7)")->palette().color(QPalette::WindowText), QColor(Qt::white));

        // isHidden reports only whether the panel itself was hidden. isVisible would also be false
        // for a panel on a tab that is not in front.
        QVERIFY(!get<QLabel>("SSPanel1(0)")->isHidden());
        QCOMPARE(fill("SSPanel1(0)"), color_of(PASS));
        QVERIFY(get<QLabel>("SSPanel1(2)")->isHidden());  // site 3 has four sockets
        QVERIFY(!get<QLabel>("SSPanel1(33)")->isHidden());
        QCOMPARE(fill("SSPanel1(33)"), color_of(FAIL));
        QVERIFY(get<QLabel>("SSPanel1(14)")->isHidden());  // site 15 is not configured
        save_screenshot("FProgInterface");
        click("SSCommand1(0)");
        QVERIFY(!w->isVisible());
        QVERIFY(!m->FProgInterface.loaded());
    }

    void waitingForTheOperatorWakesOnlyForDueMachineTimers() {
        open();
        // Created after the window is open, so the wakes caused by opening it are not counted.
        IdleWakes wakes(pump);
        QTest::qWait(300);
        QVERIFY2(wakes.qt_timer_events <= wakes.due_passes, "woken with no machine timer due");
        // A timer that comes on while the window waits is still served.
        bool fired = false;
        at(20, [&] { fired = true; });
        QTRY_VERIFY(fired);
        QVERIFY2(wakes.qt_timer_events <= wakes.due_passes, "woken with no machine timer due");
    }

    void clickThroughCommandsChipsAndTheValueField() {
        PexoHost host(m->paths.to_native("M:\\prog2\\handshak"));
        open();
        // The number wraps round: down from 1 gives 14, then two steps up give 1 and 2.
        arrow("SpinButton1", "down");
        QCOMPARE(get<QLineEdit>("Text1(0)")->text(), QString("14"));
        arrow("SpinButton1", "up");
        arrow("SpinButton1", "up");
        QCOMPARE(get<QLineEdit>("Text1(0)")->text(), QString("2"));
        get<QComboBox>("Combo1")->setCurrentIndex(2);
        click("SSCommand4");
        QCOMPARE(host.command(), std::optional<std::string>("QUIT\r\n"));
        // The QUIT file is removed so that the next read can only find what the Start button
        // wrote.
        std::filesystem::remove(host.command_file());

        click("SSCommand2(0)");
        QCOMPARE(m->CProgrammer->Getstatus(2, 1), int16_t{PROGRAMMING});
        QCOMPARE(host.command(), std::optional<std::string>("CONTINUE\r\n"));
        // The timer brings the site up to date and colours its panel.
        const int32_t start = clock.tick();
        while (Clock::elapsed(start, clock.tick()) < 14 * 200 + 100) pump.process_pending();
        QCOMPARE(site(2).Getstatus(1), int16_t{PROGRAMMING});
        QCOMPARE(fill("SSPanel1(1)"), color_of(PROGRAMMING));
        click("SSCommand2(1)");
        QCOMPARE(m->CProgrammer->Getstatus(2, 1), int16_t{EMPTY});

        auto* value = get<QLineEdit>("Text4");
        // Every keystroke runs the change handling: clearing the field already turns it into 10.
        value->clear();
        QCOMPARE(value->text(), QString("10"));
        value->selectAll();
        // 5 lies below the lower limit, so the field goes back to 10, and the timer interval
        // checked below follows the corrected value.
        QTest::keyClicks(value, "5");
        QCOMPARE(value->text(), QString("10"));
        QCOMPARE(m->FProgrammer.interval(), 10);
        value->setText("1195");
        // 1200 is the upper limit. The first click reaches it from 1195 and the second leaves it
        // there, and the value is stored in the settings as well.
        arrow("SpinButton2", "up");
        QCOMPARE(value->text(), QString("1200"));
        QCOMPARE(m->settings.HandshakeTimer, int16_t{1200});
        arrow("SpinButton2", "up");
        QCOMPARE(value->text(), QString("1200"));

        click("SSCommand3");
        QCOMPARE(m->ContextIDs.recorder.calls.back().data, 120);
        save_screenshot("FProgInterface-used");
        click("SSCommand1(0)");
    }
};

QTEST_MAIN(TestFProgInterface)
#include "test_FProgInterface.moc"

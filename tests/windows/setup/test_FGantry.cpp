#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "GantryAxes.h"
#include "WindowRig.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "motion_io/Cgantry.h"
#include "windows/setup/FGantry.h"

// The teach window over the gantry in hardware simulation with two programmer sites, trays in
// use and English texts.
class TestFGantry : public QObject, WindowRig<FGantry> {
    Q_OBJECT

private slots:
    void init() {
        WindowRig::init();
        m->settings.Orvel_MODE = 'A';
        m->settings.last_area = 18;
        m->settings.VisionSystem = "NONE";
        m->core.hardware_simulation = VB_TRUE;
        gantry_axes::create_all(*m);
        auto& t = m->PackageTable;
        t.set(rec::z_and_r_driven, 1);
        t.set(46, 200);
        t.set(rec::door_contacts, 1);
        for (auto [n, v] : {std::pair{132, 10000}, {133, 8000}, {44, 12000}, {45, 12000}, {102, 14000}, {103, 10000}})
            t.set(n, v);
        m->Mglobals.update_package_globals();
        m->gantry = std::make_unique<Cgantry>(*m);
        m->gantry->CRASHX(-1);
        m->gantry->CRASHY(-1);
        std::filesystem::create_directories(dir() / "package");
        install_event_log(dir());
        m->CStdJob->set_Package("T.txt");
    }
    void cleanup() { WindowRig::cleanup(); }

    void loadsOnParkWithItsCaptionsAndNamedControls() {
        open();
        QCOMPARE(w->windowTitle(), QString("Teach Positions"));
        QCOMPARE(box("Text1(0)")->text(), QString("12"));
        QCOMPARE(button("SSCommand1(0)")->text(), QString("E&xit"));
        QCOMPARE(button("SSCommand3(0)")->text(), QString("&Save"));
        QCOMPARE(button("SSCommand11")->text(), QString("Get &Movetimes"));
        QCOMPARE(get<QLabel>("Label1(3)")->text(), QString("P1"));
        QVERIFY(get<QLabel>("Label1(4)")->isVisible());
        QVERIFY(!get<QLabel>("Label1(5)")->isVisible());  // site 3 is not configured
        QCOMPARE(get<QLabel>("Label1(0)")->text(), QString("Tr1"));
        QCOMPARE(get<QLabel>("Label2(1)")->text(), QString("(41.5,0)"));
        for (int i = 0; i < 18; ++i) QVERIFY(w->findChild<QPushButton*>(QString("SSCommand2(%1)").arg(i)));
        QCOMPARE(get<QTabWidget>("SSTab1")->tabText(0), QString("Cup Pos."));
        save_screenshot("FGantry");
    }

    void clickingADeckLabelSelectsAndMovesThere() {
        open();
        QTest::mouseClick(get<QLabel>("Label1(0)"), Qt::LeftButton);
        QCOMPARE(m->setup.teach_place_name, std::string("TRAY_1"));
        QCOMPARE(box("Text1(0)")->text(), QString("10.000"));
        QCOMPARE(w->windowTitle(), QString("Current Position: TRAY_1"));
        QCOMPARE(m->axis_x->Current_Position(), 10.0);

        // A jog of +0.1 along X moves on at once; the pick-up switch chains its mirror.
        QTest::mouseClick(button("SSCommand2(5)"), Qt::LeftButton);
        QCOMPARE(box("Text1(0)")->text(), QString("10.100"));
        QTest::mouseClick(button("SSRibbon1(1)"), Qt::LeftButton);
        QVERIFY(button("SSRibbon8")->isChecked());
        QCOMPARE(m->axis_z->Current_Position(), 0.0);  // the taught pick height (record 135)
        save_screenshot("FGantry_tray1");
    }

    void exitCancelsAnAutomaticFunctionBeforeItCloses() {
        open();
        w->logic().AutoFuncRunning = true;
        QTest::mouseClick(button("SSCommand1(0)"), Qt::LeftButton);
        QVERIFY(w->isVisible());
        QVERIFY(!w->logic().AutoFuncRunning);
        QTest::mouseClick(button("SSCommand1(0)"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
    }

    void theServiceMenuHookOpensTheWindow() {
        FGantry::install(*m);
        QVERIFY(static_cast<bool>(m->service_windows.FGantry));
    }
};

QTEST_MAIN(TestFGantry)
#include "test_FGantry.moc"

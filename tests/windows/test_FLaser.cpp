/*
 * Exercises the marker service window: showing the stored positions, selecting one, jogging it,
 * saving it and leaving. A position travels from the package table into a text field, is changed
 * there by the jog buttons, and returns to the table only after the save question is answered. The
 * hardware is simulated, so no shuttle moves.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "TestMachine.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "stations/CLaserLoader.h"
#include "stations/windows/FLaser.h"

// The marker service window over the shuttle in hardware simulation with the Synrad laser and
// English texts.
class TestFLaser : public QObject {
    Q_OBJECT
    std::unique_ptr<TempDir> temp;
    VirtualClock clock;
    // Takes the clock by reference, so it has to follow it in the declarations.
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<Machine> m;
    std::unique_ptr<FLaser> w;

    void open() {
        w = std::make_unique<FLaser>(*m);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
    }
    // Ends the whole run when a control is missing, so callers can use the pointer without a null
    // check.
    template <class T>
    T* get(const QString& name) {
        T* c = w->findChild<T*>(name);
        if (!c) qFatal("no control %s", qPrintable(name));
        return c;
    }
    QLineEdit* box(const QString& name) { return get<QLineEdit>(name); }
    QPushButton* button(const QString& name) { return get<QPushButton>(name); }
    void save_screenshot(const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }

private slots:
    void init() {
        temp = std::make_unique<TempDir>();
        m = std::make_unique<Machine>(MachineEnv{clock, pump, op, temp->path()});
        m->diag = [](const std::string&) {};
        m->settings.language_offset = 1000;
        m->settings.LabelSensor = "NONE";
        m->settings.marker_system_code = 5;
        m->core.hardware_simulation = VB_TRUE;
        // Positions are kept in thousandths: 2500 appears as 2.500 and 5500 as 5.500.
        for (auto [n, v] : {std::pair{238, 4000}, {239, 200000}, {240, 20000}, {241, 100000}, {242, 20000},
                            {243, 12000}, {244, -200}, {245, 0}, {235, -15000}, {236, 1000}, {237, 2500},
                            {246, 9000}, {247, 4000}, {248, 5500}})
            m->PackageTable.set(n, v);
        m->shuttle = std::make_unique<CLaserLoader>(*m);
        m->shuttle->SetMarkerType(5);
        std::filesystem::create_directories(temp->path() / "package");
        install_event_log(temp->path());
        m->CStdJob->set_Package("S.txt");
    }
    // The verdict on the prompts is taken before the operator is reset, which would erase it, and
    // checked last, because QVERIFY2 returns on failure and would skip the releases. Both an
    // unexpected prompt and a scripted one that never came count as failures.
    void cleanup() {
        for (const auto& p : op.unexpected) qWarning("unexpected prompt: %s", p.text.c_str());
        const bool clean = op.unexpected.empty() && op.script.empty();
        // Assigning a new value keeps the object in place, so the machine's reference to it stays
        // valid.
        op = ScriptedOperator{};
        // The window works on the machine and the machine on the folder, so they are released in
        // that order.
        w.reset();
        m.reset();
        temp.reset();
        QVERIFY2(clean, "prompts did not go as scripted");
    }

    void loadsThePositionsAndTheMarkersControls() {
        open();
        QCOMPARE(w->windowTitle(), QString("Shuttle/Options"));
        QCOMPARE(box("Text3(0)")->text(), QString("2.500"));
        QCOMPARE(box("Text3(2)")->text(), QString("5.500"));
        // Stays disabled until a position has been selected with one of the go buttons.
        QVERIFY(!button("SSCommand4")->isEnabled());
        QVERIFY(!get<QWidget>("Frame1")->isVisible());
        QVERIFY(m->service_windows.FLaser_FormIsActive != 0);
        save_screenshot("FLaser");
        // Checks only that installing fills the machine's entry for this window; the entry is not
        // called.
        FLaser::install(*m);
        QVERIFY(static_cast<bool>(m->service_windows.FLaser));
    }

    void goSelectsAPositionThatTheJogsThenChangeAndSaveStores() {
        open();
        QTest::mouseClick(button("Command1(1)"), Qt::LeftButton);
        QVERIFY(button("SSCommand4")->isEnabled());
        // One step adds 10 thousandths: 4.000 becomes 4.010 in the field, and the save below
        // stores 4010.
        QTest::mouseClick(button("SSCommand8(1)"), Qt::LeftButton);  // +0.01
        QCOMPARE(box("Text3(1)")->text(), QString("4.010"));
        // The answer has to be queued before the save button is clicked, because the question is
        // raised inside that click.
        op.expect("Previous Values", 1);
        QTest::mouseClick(button("SSCommand5"), Qt::LeftButton);
        QCOMPARE(m->PackageTable[rec::shuttle_cup1_mark], 4010);
        save_screenshot("FLaser_cup1_mark");
        QTest::mouseClick(button("SSCommand1"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        // The flag set on opening is cleared by the exit button, so the machine no longer takes
        // the window for active.
        QCOMPARE(m->service_windows.FLaser_FormIsActive, VB_FALSE);
    }
};

QTEST_MAIN(TestFLaser)
#include "test_FLaser.moc"

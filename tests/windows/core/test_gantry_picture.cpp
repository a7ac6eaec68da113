#include <QDir>
#include <QtTest>

#include <filesystem>

#include "DeckBuilder.h"
#include "GantryAxes.h"
#include "WindowRig.h"
#include "areas/CArray.h"
#include "windows/core/QtCanvas.h"
#include "devices/Cgantry.h"

// The gantry's marks over the deck picture of the run window (41.5 x 26.25 inches).
class GantryPictureTest : public QObject, WindowRig<QWidget> {
    Q_OBJECT

private slots:
    void init() { WindowRig::init(demo_files); }
    void cleanup() { WindowRig::cleanup(); }
    void marksMoveOverTheDeckAndLeaveItIntact();
};

void GantryPictureTest::marksMoveOverTheDeckAndLeaveItIntact() {
    m->program_start.read_ini_settings();
    QCOMPARE(m->package_files.read_package_file("044PLCC.txt"), int16_t{365});
    m->core.hardware_simulation = VB_TRUE;
    create_work_areas(*m);
    gantry_axes::create_all(*m);
    m->PackageTable.set(47, 6000);
    m->PackageTable.set(48, 3000);
    m->gantry = std::make_unique<Cgantry>(*m);
    Cgantry& g = *m->gantry;

    QtCanvas pic(553, 350);
    pic.set_scale(0, -26.25, 41.5, 26.25);
    g.DrawCRASHZONE(pic);
    for (int n = 1; n <= 3; ++n) {
        m->trays[static_cast<size_t>(n)]->set_all_devices_same_status(5);
        m->trays[static_cast<size_t>(n)]->show_Array(pic);
        m->trays[static_cast<size_t>(n)]->show_devices(pic);
    }
    m->precisor_area->show_Array(pic);
    const QImage deck = pic.image();

    // The gantry runs over the deck with a PASS chip, redrawn as it goes.
    auto run = [&](auto step) {
        for (int i = 0; i < 100000 && step() == 0; ++i) pump.process_pending();
    };
    // Past the demo's travel limits (the cup's Z at its lowest, Y at 20 in): each warning is
    // answered to go on to the limit. The last move tells its Y as it starts, before the cup
    // rises to its travel height.
    for (int i = 0; i < 2; ++i) op.expect("Minimum Servo Position exceeded! SMAC Cup1 Z", 1);
    op.expect("Maximum Servo Position exceeded! Gantry Y", 1);
    op.expect("Minimum Servo Position exceeded! SMAC Cup1 Z", 1);
    run([&] { return g.perform_home(); });
    g.set_cup_status(1, 2);
    g.ShowGantryRealTime(pic, VB_FALSE);
    for (auto [x, y] : {std::pair{10.0, 12.0}, {20.0, 8.0}, {14.5, 20.0}}) {
        run([&] {
            const int16_t done = g.move(x, y, 0, 0, 0, 0);
            g.ShowGantryRealTime(pic, VB_TRUE);
            return done;
        });
    }
    g.ShowGantry(pic, VB_FALSE, 3, 24);
    g.ShowGantry(pic, VB_TRUE, 30, 5);
    QVERIFY(pic.image() != deck);

    const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(out_dir);
    QVERIFY(pic.image().save(out_dir + "/gantry_picture.png"));

    // Each mark drawn once more where it stands takes it away: the deck is as it was.
    g.ShowGantry(pic, VB_FALSE, 30, 5);
    g.ShowGantryRealTime(pic, VB_FALSE);
    QCOMPARE(pic.image(), deck);
}

QTEST_MAIN(GantryPictureTest)
#include "test_gantry_picture.moc"

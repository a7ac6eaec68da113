#include <QDir>
#include <QtTest>

#include <filesystem>

#include "DeckBuilder.h"
#include "TestMachine.h"
#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "core/StatusColors.h"
#include "core/windows/QtCanvas.h"

// The programmer sites of the demo deck as the run picture shows them, one of them a
// four-socket site.
class SitePictureTest : public QObject {
    Q_OBJECT

private slots:
    void drawsTheSitesInTheirStatusColours();

private:
    static QPoint pixel(const QImage& img, double x, double y) {
        return {static_cast<int>(x * img.width() / 41.5), static_cast<int>((26.25 - y) * img.height() / 26.25)};
    }
    static QColor palette(int n) {
        const Rgb c = qb_color(n);
        return QColor(c.r, c.g, c.b);
    }
};

void SitePictureTest::drawsTheSitesInTheirStatusColours() {
    TempDir dir;
    std::filesystem::copy(source_dir() / "demo", dir.path(), std::filesystem::copy_options::recursive);
    VirtualClock clock;
    Pump pump(clock);
    ScriptedOperator op;
    Machine m({clock, pump, op, dir.path()});
    m.diag = [](const std::string&) {};
    m.Morvel.read_ini_settings();
    QCOMPARE(m.Morvel.read_package_file("044PLCC.txt"), int16_t{365});
    m.settings.flash_sites[2] = VB_TRUE;
    m.PackageTable.set(344, 8000);
    m.PackageTable.set(345, 1000);
    create_programmer_sites(m);

    ProgrammerSite& one = *m.sites[17];
    ProgrammerSite& four = *m.sites[18];
    one.Setstatus(1, PROGRAMMING);
    one.StartNow();
    const int16_t statuses[] = {PASS, FAIL, FAIL_CONTINUITY, NOT_TESTED};
    for (int k = 1; k <= 4; ++k) four.Setstatus(k, statuses[k - 1]);
    m.sites[19]->Setstatus(1, DISABLED_9);
    clock.advance(75 * 1000);

    QtCanvas pic(553, 350);
    pic.set_scale(0, -26.25, 41.5, 26.25);
    for (int a = 17; a <= m.settings.last_area; ++a) {
        m.sites[static_cast<size_t>(a)]->show_Array(pic);
        m.sites[static_cast<size_t>(a)]->show_devices(pic);
    }
    const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(out_dir);
    QVERIFY(pic.image().save(out_dir + "/deck_sites.png"));

    auto color_at = [&](ProgrammerSite& s, int k) {
        double x = 0, y = 0;
        s.get_coordinates(k, x, y);
        return pic.image().pixelColor(pixel(pic.image(), x, y));
    };
    QCOMPARE(color_at(one, 1), palette(status_color(PROGRAMMING)));
    for (int k = 1; k <= 4; ++k) QCOMPARE(color_at(four, k), palette(status_color(statuses[k - 1])));
    QCOMPARE(color_at(*m.sites[19], 1), palette(status_color(DISABLED_9)));
}

QTEST_MAIN(SitePictureTest)
#include "test_site_picture.moc"

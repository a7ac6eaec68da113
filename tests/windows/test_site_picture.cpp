/*
 * Draws the demo deck's programmer sites and checks the result in two ways. The first test paints
 * on a real canvas and compares pixel colours at the sockets with the colours of the statuses it
 * set. The second uses a measuring canvas, which keeps the rectangles of what was drawn, and
 * checks that nothing overlaps or leaves the picture. Both read the settings and the package file
 * and set the four-socket flag before they create the sites, then draw each site with show_Array()
 * followed by show_devices().
 */
#include <QDir>
#include <QtTest>

#include <filesystem>

#include "DeckBuilder.h"
#include "MeasuringCanvas.h"
#include "WindowRig.h"
#include "areas/AreaTypes.h"
#include "areas/ProgrammerSite.h"
#include "core/StatusColors.h"
#include "core/windows/QtCanvas.h"

// The programmer sites of the demo deck as the run picture shows them, one of them a
// four-socket site.
class SitePictureTest : public QObject, WindowRig<QWidget> {
    Q_OBJECT

private slots:
    void init() { WindowRig::init(demo_files); }
    void cleanup() { WindowRig::cleanup(); }
    void drawsTheSitesInTheirStatusColours();
    void aFourSocketSiteFitsAtEverySite_data();
    void aFourSocketSiteFitsAtEverySite();

private:
    // Turns deck coordinates into a pixel of the image. The deck is 41.5 wide and 26.25 high with
    // y growing upwards, while image rows grow downwards, hence the subtraction. In an image of
    // 553 by 350, the point (20.75, 13.125) falls on column 276 and row 175.
    static QPoint pixel(const QImage& img, double x, double y) {
        return {static_cast<int>(x * img.width() / 41.5), static_cast<int>((26.25 - y) * img.height() / 26.25)};
    }
    static QColor palette(int n) {
        const Rgb c = qb_color(n);
        return QColor(c.r, c.g, c.b);
    }
};

void SitePictureTest::drawsTheSitesInTheirStatusColours() {
    m->Morvel.read_ini_settings();
    QCOMPARE(m->Morvel.read_package_file("044PLCC.txt"), int16_t{365});
    // The flags count sites from 1 while the site areas start at 17, so flag 2 makes area 18 the
    // four-socket site.
    m->settings.flash_sites[2] = VB_TRUE;
    m->PackageTable.set(344, 8000);
    m->PackageTable.set(345, 1000);
    create_programmer_sites(*m);

    ProgrammerSite& one = *m->sites[17];
    ProgrammerSite& four = *m->sites[18];
    one.Setstatus(1, PROGRAMMING);
    // The start is taken before the virtual clock moves on by 75 seconds, so the site is drawn
    // with that much time behind it.
    one.StartNow();
    const int16_t statuses[] = {PASS, FAIL, FAIL_CONTINUITY, NOT_TESTED};
    // Sockets count from 1 and the array from 0. Four different statuses show up any mix-up
    // between the sockets.
    for (int k = 1; k <= 4; ++k) four.Setstatus(k, statuses[k - 1]);
    m->sites[19]->Setstatus(1, DISABLED_9);
    clock.advance(75 * 1000);

    QtCanvas pic(553, 350);
    // The extents match those in pixel(); if one changes, the other has to follow or the colours
    // are sampled in the wrong place.
    pic.set_scale(0, -26.25, 41.5, 26.25);
    for (int a = 17; a <= m->settings.last_area; ++a) {
        m->sites[static_cast<size_t>(a)]->show_Array(pic);
        m->sites[static_cast<size_t>(a)]->show_devices(pic);
    }
    // The picture is saved on every run, to the temporary directory when the variable is not set.
    const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(out_dir);
    QVERIFY(pic.image().save(out_dir + "/deck_sites.png"));

    // Asks the site itself where socket k lies, so the check follows the layout and holds no
    // positions of its own.
    auto color_at = [&](ProgrammerSite& s, int k) {
        double x = 0, y = 0;
        s.get_coordinates(k, x, y);
        return pic.image().pixelColor(pixel(pic.image(), x, y));
    };
    QCOMPARE(color_at(one, 1), palette(status_color(PROGRAMMING)));
    for (int k = 1; k <= 4; ++k) QCOMPARE(color_at(four, k), palette(status_color(statuses[k - 1])));
    QCOMPARE(color_at(*m->sites[19], 1), palette(status_color(DISABLED_9)));
}

// With the demo package's socket pitches a four-socket site stands among the one-socket sites
// wherever it is: its sockets inside its outline and apart, the socket numbers clear of every
// socket, outline and text, no two outlines meeting, everything inside the picture.
void SitePictureTest::aFourSocketSiteFitsAtEverySite_data() {
    QTest::addColumn<int>("four");
    // One row for each place the four-socket site can take: 1 to 4 stand for areas 17 to 20.
    for (int four = 1; four <= 4; ++four) QTest::addRow("four-socket site %d", four) << four;
}

void SitePictureTest::aFourSocketSiteFitsAtEverySite() {
    QFETCH(int, four);
    m->Morvel.read_ini_settings();
    QCOMPARE(m->Morvel.read_package_file("044PLCC.txt"), int16_t{365});
    m->settings.flash_sites[static_cast<size_t>(four)] = VB_TRUE;
    create_programmer_sites(*m);
    // The loop below relies on exactly the areas 17 to 20 being there.
    QCOMPARE(m->settings.last_area, int16_t{20});

    struct Drawn {
        InchRect outline;
        std::vector<MeasuringCanvas::Item> sockets, numbers, texts;  // texts: name, counters
    };
    std::vector<Drawn> sites;
    MeasuringCanvas pic(553, 350);
    pic.set_scale(0, -26.25, 41.5, 26.25);
    std::vector<InchRect> everything;
    for (int a = 17; a <= 20; ++a) {
        ProgrammerSite& site = *m->sites[static_cast<size_t>(a)];
        Drawn d;
        // The canvas gathers items until told to forget them. Clearing it before each of the two
        // drawing calls keeps the site's outline and texts apart from its sockets and their
        // numbers, which arrive in the same lists.
        pic.forget();
        site.show_Array(pic);
        QCOMPARE(pic.boxes.size(), size_t{1});
        d.outline = pic.boxes.front().at;
        d.texts = pic.texts;
        for (const auto& strip : pic.strips) everything.push_back(strip.at);
        pic.forget();
        site.show_devices(pic);
        d.sockets = pic.boxes;
        d.numbers = pic.texts;
        // With four = 2, area 18 gives 18 - 16 = 2 and must have four sockets; areas 17, 19 and 20
        // must have one each.
        QCOMPARE(static_cast<int>(d.sockets.size()), a - 16 == four ? 4 : 1);
        everything.push_back(d.outline);
        for (const auto* items : {&d.sockets, &d.numbers, &d.texts})
            for (const auto& i : *items) everything.push_back(i.at);
        sites.push_back(d);
    }
    const QString where = QString("four-socket site %1").arg(four);
    const InchRect picture{0, 0, 41.5, 26.25};
    for (const InchRect& r : everything)
        QVERIFY2(
            r.inside(picture),
            qPrintable(
                where +
                QString(": %1..%2 x %3..%4 outside the picture").arg(r.left).arg(r.right).arg(r.lower).arg(r.upper)));
    for (size_t i = 0; i < sites.size(); ++i) {
        // Starting at i + 1 checks each pair once and never an outline against itself.
        for (size_t j = i + 1; j < sites.size(); ++j)
            QVERIFY2(!sites[i].outline.meets(sites[j].outline),
                     qPrintable(where + QString(": outlines %1 and %2 meet").arg(i + 1).arg(j + 1)));
        const Drawn& d = sites[i];
        for (size_t k = 0; k < d.sockets.size(); ++k) {
            QVERIFY2(d.sockets[k].at.inside(d.outline), qPrintable(where + QString(": socket %1 outside").arg(k + 1)));
            for (size_t l = k + 1; l < d.sockets.size(); ++l)
                QVERIFY2(!d.sockets[k].at.meets(d.sockets[l].at),
                         qPrintable(where + QString(": sockets %1 and %2 meet").arg(k + 1).arg(l + 1)));
        }
    }
    // The four-socket site's numbers: "1" and "4", inside its own outline, clear of the rest.
    const Drawn& d = sites[static_cast<size_t>(four - 1)];
    QCOMPARE(d.numbers.size(), size_t{2});
    QCOMPARE(d.numbers[0].text, std::string("1"));
    QCOMPARE(d.numbers[1].text, std::string("4"));
    for (const auto& n : d.numbers) {
        QVERIFY2(n.at.inside(d.outline),
                 qPrintable(where + ": number " + QString::fromStdString(n.text) + " outside its outline"));
        for (const Drawn& other : sites) {
            // The number's own outline is left out because the number has to lie inside it. The
            // sockets and texts of its own site are still checked.
            if (&other != &d) QVERIFY2(!n.at.meets(other.outline), qPrintable(where + ": a number meets another site"));
            for (const auto* items : {&other.sockets, &other.texts})
                for (const auto& i : *items)
                    QVERIFY2(!n.at.meets(i.at),
                             qPrintable(where + ": number " + QString::fromStdString(n.text) + " meets " +
                                        QString::fromStdString(i.text.empty() ? "a socket" : i.text)));
        }
    }
    // Its counters (the job's figures at the start of a lot) stay clear of the next site.
    if (four < 4)
        for (size_t k = 1; k < d.texts.size(); ++k)
            QVERIFY2(
                !d.texts[k].at.meets(sites[static_cast<size_t>(four)].outline),
                qPrintable(where + ": counter " + QString::fromStdString(d.texts[k].text) + " meets the next site"));
    // One of the four rows is enough for a picture; the others would overwrite the same file.
    if (four == 2) {
        const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(out_dir);
        QVERIFY(pic.pic.image().save(out_dir + "/deck_four_socket_site.png"));
    }
}

QTEST_MAIN(SitePictureTest)
#include "test_site_picture.moc"

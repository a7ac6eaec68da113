/*
 * Draws the programmer sites on the deck picture and checks what comes out: pixel colours read
 * from a QtCanvas, and the places of outlines, sockets and texts as recorded by a MeasuringCanvas.
 * Each test loads the demo settings and package, changes settings and package records, and only
 * then creates the sites from them. A site is drawn in two steps, show_Array for the outline,
 * label and counters and show_devices for the sockets and their numbers. Positions are inches on a
 * picture of 41.5 x 26.25, with Y growing upwards, and the layout tests compare rectangles in
 * those units.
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
#include "core/PackageRecords.h"
#include "windows/core/QtCanvas.h"
#include "jobs/CStdJob.h"
#include "jobs/ShareFiles.h"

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
    void jobTotalsStandInTheirOwnSite_data();
    void jobTotalsStandInTheirOwnSite();

private:
    // Four-digit job totals for sites 1 to 12: every site 9999 socket passes; odd sites 9999
    // passes and 9999 failures (50%), even sites no pass (100%).
    void four_digit_totals() {
        // Sets up a job with its two counter files on the share. Only sites 1 to 12 get figures,
        // so in the larger layouts the sites beyond them have none from here.
        m->new_job();
        m->CStdJob->set_Package("044PLCC");
        SocketStatRecord sockets;
        JobStatRecord job = JobStatRecord::fresh("612345");
        for (int n = 1; n <= 12; ++n) {
            sockets.set_counter(1, ResultClass::Count, n, 9999);
            job.set_counter(1, ResultClass::Pass, n, n % 2 ? 9999 : 0);
            // Verify is the one failure class filled in. The percentage is the share of failures:
            // 9999 of 19998 is 50% on odd sites, 9999 of 9999 is 100%, the longest text, on even
            // ones.
            job.set_counter(1, ResultClass::Verify, n, 9999);
        }
        write_file(share::native(*m, "M:\\STAT\\044P.sts"), std::string(sockets.bytes.begin(), sockets.bytes.end()));
        write_file(share::native(*m, "M:\\STAT\\4711.STX"), std::string(job.bytes.begin(), job.bytes.end()));
        // The files must be written and the job's file named before UpdateCounters, which loads
        // the figures the sites then draw.
        m->CStdJob->Statistic.set_STATFILE("M:\\STAT\\4711.STX");
        m->CStdJob->Statistic.SetPgmrStatusFile();
        m->CStdJob->UpdateCounters(101, 0, 0, "Running");  // reads both files
    }

    // Deck inches to a picture pixel. Y is turned over, as pixel rows count from the top: on 553 x
    // 350 the point (24, 21) is column 319 (319.8 cut off) and row (26.25 - 21) * 350 / 26.25 =
    // 70.
    static QPoint pixel(const QImage& img, double x, double y) {
        return {static_cast<int>(x * img.width() / 41.5), static_cast<int>((26.25 - y) * img.height() / 26.25)};
    }
    static QColor palette(int n) {
        const Rgb c = qb_color(n);
        return QColor(c.r, c.g, c.b);
    }
};

void SitePictureTest::drawsTheSitesInTheirStatusColours() {
    m->program_start.read_ini_settings();
    QCOMPARE(m->package_files.read_package_file("044PLCC.txt"), int16_t{365});
    // Makes site 2 a four-socket site. This is indexed by site number, while m->sites is indexed
    // by area, which is 16 more: site 2 is sites[18]. It has to be set before
    // create_programmer_sites.
    m->settings.flash_sites[2] = VB_TRUE;
    m->PackageTable.set(344, 8000);
    m->PackageTable.set(345, 1000);
    create_programmer_sites(*m);

    ProgrammerSite& one = *m->sites[17];
    ProgrammerSite& four = *m->sites[18];
    one.Setstatus(1, PROGRAMMING);
    one.StartNow();
    const int16_t statuses[] = {PASS, FAIL, FAIL_CONTINUITY, NOT_TESTED};
    for (int k = 1; k <= 4; ++k) four.Setstatus(k, statuses[k - 1]);
    m->sites[19]->Setstatus(1, DISABLED_9);
    // By the rig's clock, site 1 has been running for 75 seconds when it is drawn.
    clock.advance(75 * 1000);

    QtCanvas pic(553, 350);
    // The vertical scale runs from -26.25, which puts deck Y 0 at the bottom edge of the picture
    // and 26.25 at the top.
    pic.set_scale(0, -26.25, 41.5, 26.25);
    for (int a = PROGRAMMER_1; a <= m->settings.last_area; ++a) {
        m->sites[static_cast<size_t>(a)]->show_Array(pic);
        m->sites[static_cast<size_t>(a)]->show_devices(pic);
    }
    const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(out_dir);
    QVERIFY(pic.image().save(out_dir + "/deck_sites.png"));

    // Takes the colour at the socket's own coordinates, so the status fill has to reach that point
    // and nothing drawn later may cover it.
    auto color_at = [&](ProgrammerSite& s, int k) {
        double x = 0, y = 0;
        s.get_coordinates(k, x, y);
        return pic.image().pixelColor(pixel(pic.image(), x, y));
    };
    // The expected colour comes from status_color as well, so this checks that each socket is
    // drawn in its status's colour, not which colour that is.
    QCOMPARE(color_at(one, 1), palette(status_color(PROGRAMMING)));
    for (int k = 1; k <= 4; ++k) QCOMPARE(color_at(four, k), palette(status_color(statuses[k - 1])));
    QCOMPARE(color_at(*m->sites[19], 1), palette(status_color(DISABLED_9)));
}

// With the demo package's socket pitches a four-socket site stands among the one-socket sites
// wherever it is: its sockets inside its outline and apart, the socket numbers clear of every
// socket, outline and text, no two outlines meeting, everything inside the picture.
void SitePictureTest::aFourSocketSiteFitsAtEverySite_data() {
    QTest::addColumn<int>("four");
    for (int four = 1; four <= 4; ++four) QTest::addRow("four-socket site %d", four) << four;
}

void SitePictureTest::aFourSocketSiteFitsAtEverySite() {
    QFETCH(int, four);
    m->program_start.read_ini_settings();
    QCOMPARE(m->package_files.read_package_file("044PLCC.txt"), int16_t{365});
    m->settings.flash_sites[static_cast<size_t>(four)] = VB_TRUE;
    create_programmer_sites(*m);
    // Pins the loop below, which runs over the fixed areas 17 to 20.
    QCOMPARE(m->settings.last_area, int16_t{20});

    // What one site put on the canvas, split by kind, so that each kind can be held against the
    // others.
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
        // The canvas records outlines and sockets alike as boxes. Forgetting before each of the
        // two drawing steps is what keeps them apart; the picture itself stays and gathers the
        // sites.
        pic.forget();
        site.show_Array(pic);
        // With exactly one box recorded, front() is sure to be the outline.
        QCOMPARE(pic.boxes.size(), size_t{1});
        d.outline = pic.boxes.front().at;
        d.texts = pic.texts;
        // Strips are only held to the picture's edges, not to the outlines or the other items.
        for (const auto& strip : pic.strips) everything.push_back(strip.at);
        pic.forget();
        site.show_devices(pic);
        d.sockets = pic.boxes;
        d.numbers = pic.texts;
        // Shows that the setting took effect: four sockets at the chosen site, one at the others.
        QCOMPARE(static_cast<int>(d.sockets.size()), areas::programmer_of(a) == four ? 4 : 1);
        everything.push_back(d.outline);
        for (const auto* items : {&d.sockets, &d.numbers, &d.texts})
            for (const auto& i : *items) everything.push_back(i.at);
        sites.push_back(d);
    }
    const QString where = QString("four-socket site %1").arg(four);
    // The corners go left, lower, right, upper.
    const InchRect picture{0, 0, 41.5, 26.25};
    for (const InchRect& r : everything)
        QVERIFY2(
            r.inside(picture),
            qPrintable(
                where +
                QString(": %1..%2 x %3..%4 outside the picture").arg(r.left).arg(r.right).arg(r.lower).arg(r.upper)));
    for (size_t i = 0; i < sites.size(); ++i) {
        // Starting at i + 1 compares each pair of outlines once and never one with itself.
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
    // A four-socket site numbers only its first and last socket.
    QCOMPARE(d.numbers.size(), size_t{2});
    QCOMPARE(d.numbers[0].text, std::string("1"));
    QCOMPARE(d.numbers[1].text, std::string("4"));
    for (const auto& n : d.numbers) {
        QVERIFY2(n.at.inside(d.outline),
                 qPrintable(where + ": number " + QString::fromStdString(n.text) + " outside its outline"));
        // The site itself is among the others here: only its outline is passed over, since its
        // numbers lie inside it. Its own sockets and texts must stay clear of the numbers too.
        for (const Drawn& other : sites) {
            if (&other != &d) QVERIFY2(!n.at.meets(other.outline), qPrintable(where + ": a number meets another site"));
            // Sockets are recorded without a text, which is how the message tells them from labels
            // and counters.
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
    // One of the four pictures is kept, the one with the four-socket site in second place.
    if (four == 2) {
        const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(out_dir);
        QVERIFY(pic.pic.image().save(out_dir + "/deck_four_socket_site.png"));
    }
}

// The job totals of every site stand inside that site's own outline, clear of its sockets,
// socket numbers and label and of everything of every other site, in a type that still reads:
// measured with the picture's font, four-digit totals, 1, 4, 12 and 24 sites on both machines,
// each layout as close as the sites' outlines let them stand.
void SitePictureTest::jobTotalsStandInTheirOwnSite_data() {
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("sites");
    QTest::addColumn<QList<int>>("four");     // four-socket sites
    QTest::addColumn<QList<double>>("rows");  // Y of each row of sites, inches
    QTest::addColumn<double>("x0");           // X of the first site of a row
    QTest::addColumn<double>("pitch");        // X from one site to the next
    QTest::addColumn<int>("per_row");
    QTest::addColumn<int>("width");  // picture pixels
    const QList<double> demo_row{21.0};
    // The values follow the order of the columns above. One-site layouts check a site without
    // neighbours; the larger ones add rows above and below.
    QTest::addRow("A, 1 site") << int{'A'} << 1 << QList<int>{} << demo_row << 24.0 << 4.5 << 8 << 553;
    QTest::addRow("A, 4 sites as the demo") << int{'A'} << 4 << QList<int>{} << demo_row << 24.0 << 4.5 << 8 << 553;
    QTest::addRow("A, 4 sites, site 2 four sockets")
        << int{'A'} << 4 << QList<int>{2} << demo_row << 24.0 << 4.5 << 8 << 553;
    // The same deck on a picture of twice the pixels, to show that the layout does not depend on
    // the picture's size.
    QTest::addRow("A, 4 sites, site 2 four sockets, twice the size")
        << int{'A'} << 4 << QList<int>{2} << demo_row << 24.0 << 4.5 << 8 << 1106;
    QTest::addRow("A, 12 sites, 3 and 10 four sockets")
        << int{'A'} << 12 << QList<int>{3, 10} << QList<double>{21.0, 13.0} << 15.0 << 4.5 << 6 << 553;
    QTest::addRow("A, 24 sites, 2 and 7 four sockets")
        << int{'A'} << 24 << QList<int>{2, 7} << QList<double>{21.0, 17.0, 13.0} << 3.0 << 4.5 << 8 << 553;
    QTest::addRow("B, 1 site") << int{'B'} << 1 << QList<int>{} << demo_row << 24.0 << 4.5 << 8 << 553;
    QTest::addRow("B, 4 sites as the demo") << int{'B'} << 4 << QList<int>{} << demo_row << 24.0 << 4.5 << 8 << 553;
    QTest::addRow("B, 12 sites") << int{'B'} << 12 << QList<int>{} << QList<double>{21.0, 16.0} << 15.0 << 3.0 << 6
                                 << 553;
    QTest::addRow("B, 24 sites") << int{'B'} << 24 << QList<int>{} << QList<double>{21.0, 16.0, 11.0} << 10.0 << 3.0
                                 << 8 << 553;
}

void SitePictureTest::jobTotalsStandInTheirOwnSite() {
    QFETCH(int, variant);
    QFETCH(int, sites);
    QFETCH(QList<int>, four);
    QFETCH(QList<double>, rows);
    QFETCH(double, x0);
    QFETCH(double, pitch);
    QFETCH(int, per_row);
    QFETCH(int, width);
    m->program_start.read_ini_settings();
    QCOMPARE(m->package_files.read_package_file("044PLCC.txt"), int16_t{365});
    QVERIFY(m->MWzAdds.is_pexo());
    m->settings.Orvel_MODE = static_cast<char>(variant);
    // Areas up to 16 come before the programmers, so 24 sites end at area 40.
    m->settings.last_area = static_cast<int16_t>(16 + sites);
    // Four-socket sites as the demo's: a column of sockets 0.98 in apart.
    for (int n : four) {
        m->settings.flash_sites[static_cast<size_t>(n)] = VB_TRUE;
        m->PackageTable.set(rec::flash_site_pitches(n)->first, 0);
        // Pitches count ten-thousandths of an inch, so 9800 is 0.98 in, while the site positions
        // written below count thousandths.
        m->PackageTable.set(rec::flash_site_pitches(n)->second, 9800);
    }
    for (int n = 1; n <= sites; ++n) {
        const int first = rec::site_first_record(n);
        // Sites fill a row from the left, then go on in the next. With 12 sites, 6 in a row, site
        // 10 has column 9 % 6 = 3 and row 9 / 6 = 1: X is 15 + 3 * 4.5 = 28.5 in, stored as 28500,
        // and Y is 13.0 in, stored as 13000.
        m->PackageTable.set(first, static_cast<int32_t>(1000 * (x0 + pitch * ((n - 1) % per_row))));
        m->PackageTable.set(first + 1, static_cast<int32_t>(1000 * rows[(n - 1) / per_row]));
    }
    // The sites are built from the records just written, so this comes after them; the totals must
    // be loaded before the first show_Array, which draws them.
    create_programmer_sites(*m);
    four_digit_totals();

    struct Drawn {
        InchRect outline;
        MeasuringCanvas::Item label;
        std::vector<MeasuringCanvas::Item> totals, sockets, numbers;
    };
    std::vector<Drawn> drawn;
    // The height follows the width, so the deck keeps its proportions: 553 gives 350 and 1106
    // gives 700.
    MeasuringCanvas pic(width, width * 350 / 553);
    pic.set_scale(0, -26.25, 41.5, 26.25);
    for (int a = PROGRAMMER_1; a <= m->settings.last_area; ++a) {
        ProgrammerSite& site = *m->sites[static_cast<size_t>(a)];
        Drawn d;
        pic.forget();
        site.show_Array(pic);
        QCOMPARE(pic.boxes.size(), size_t{1});
        // The label comes first and the three totals after it; the split below relies on that
        // order and count.
        QCOMPARE(pic.texts.size(), size_t{4});
        d.outline = pic.boxes.front().at;
        d.label = pic.texts.front();
        d.totals.assign(pic.texts.begin() + 1, pic.texts.end());
        pic.forget();
        site.show_devices(pic);
        d.sockets = pic.boxes;
        d.numbers = pic.texts;
        drawn.push_back(d);
    }
    const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(out_dir);
    QVERIFY(pic.pic.image().save(out_dir + QString("/deck_site_totals_%1_%2.png").arg(QChar(variant)).arg(sites)));

    // The widest totals are drawn.
    QCOMPARE(drawn[0].totals[0].text, std::string("9999"));
    QCOMPARE(drawn[0].totals[2].text, std::string("9999"));
    if (sites > 1) QCOMPARE(drawn[1].totals[1].text, std::string("100%"));

    const InchRect picture{0, 0, 41.5, 26.25};
    for (size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& d = drawn[i];
        const QString site = QString("P%1").arg(i + 1);
        // Tests the table's own layout: if outlines already met, a total could not be blamed for
        // running into a neighbour.
        for (size_t j = i + 1; j < drawn.size(); ++j)
            QVERIFY2(!d.outline.meets(drawn[j].outline),
                     qPrintable(site + QString(": the layout lets outlines %1 and %2 meet").arg(i + 1).arg(j + 1)));
        // A total may touch the one stacked above or below it. The other's rectangle is therefore
        // made shorter by 1e-9 at both ends before the two are compared, so that a common edge
        // does not count as meeting.
        for (const auto& t : d.totals) {
            const QString what = site + " total " + QString::fromStdString(t.text);
            QVERIFY2(t.at.inside(d.outline), qPrintable(what + " outside its site's outline"));
            QVERIFY2(t.at.inside(picture), qPrintable(what + " outside the picture"));
            QVERIFY2(!t.at.meets(d.label.at), qPrintable(what + " meets its label"));
            // No smaller than the least type that reads.
            QVERIFY2(t.at.upper - t.at.lower >= 0.55 * (d.label.at.upper - d.label.at.lower),
                     qPrintable(what + " too small to read"));
            for (const auto* items : {&d.sockets, &d.numbers})
                for (const auto& i : *items)
                    QVERIFY2(!t.at.meets(i.at), qPrintable(what + " meets a socket or its number"));
            // Lines stacked one under the other share an edge, no more.
            for (const auto& o : d.totals)
                if (&o != &t)
                    QVERIFY2(!t.at.meets(InchRect{o.at.left, o.at.lower + 1e-9, o.at.right, o.at.upper - 1e-9}),
                             qPrintable(what + " runs into another total"));
            // A neighbour's label is checked apart from its outline, because nothing here requires
            // a label to lie within the outline.
            for (size_t j = 0; j < drawn.size(); ++j) {
                if (j == i) continue;
                const Drawn& other = drawn[j];
                QVERIFY2(!t.at.meets(other.outline), qPrintable(what + QString(" meets site %1").arg(j + 1)));
                QVERIFY2(!t.at.meets(other.label.at), qPrintable(what + QString(" meets label %1").arg(j + 1)));
            }
        }
    }
}

QTEST_MAIN(SitePictureTest)
#include "test_site_picture.moc"

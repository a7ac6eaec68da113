#include <QDir>
#include <QtTest>

#include <filesystem>

#include "DeckBuilder.h"
#include "MeasuringCanvas.h"
#include "WindowRig.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "core/StatusColors.h"
#include "windows/core/QtCanvas.h"

// The deck picture of the run window: 41.5 x 26.25 inches at 200 twips per inch.
class DeckPictureTest : public QObject, WindowRig<QWidget> {
    Q_OBJECT

private slots:
    void init() { WindowRig::init(demo_files); }
    void cleanup() { WindowRig::cleanup(); }
    void drawsTheDemoDeckOnAnOffScreenImage();
    void drawsEveryAreaKindOnAnOffScreenImage();
    void xorPenDrawsAndErasesAMark();
    void trayNumbersStandClearOfThePockets();

private:
    int16_t loaded = 0;

    // The demo program directory, its settings and its package, as the simulation starts them,
    // with a lot under way: chips taken from tray 1, some delivered to trays 2 and 3.
    void demo_deck() {
        m->program_start.read_ini_settings();
        loaded = m->package_files.read_package_file("044PLCC.txt");
        create_work_areas(*m);

        CArray& input = *m->trays[1];
        input.set_all_devices_same_status(NOT_TESTED);
        for (int k = 1; k <= 17; ++k) input.Setstatus(k, EMPTY);
        m->trays[2]->set_all_devices_same_status(EMPTY);
        for (int k = 1; k <= 14; ++k) m->trays[2]->Setstatus(k, PASS);
        m->trays[3]->set_all_devices_same_status(EMPTY);
        for (int k : {1, 2, 3}) m->trays[3]->Setstatus(k, FAIL);
        m->trays[3]->Setstatus(4, FAIL_255);
        m->precisor_area->Setstatus(1, NOT_TESTED);
        m->tape_area->Setstatus(1, NOT_TESTED);
        NullCanvas none;
        m->tubes[13]->ShowDevice(none, 2, ERROR_VACUUM);
        for (int i = 0; i < 9; ++i) m->tubes[13]->tube_counts_inc(1);
    }

    static QPoint pixel(const QImage& img, double x, double y) {
        // Both axes at the picture's inches across; Y = 26.25 in is the picture's upper edge.
        const double per_inch = img.width() / 41.5;
        return {static_cast<int>(x * per_inch), static_cast<int>((26.25 - y) * per_inch)};
    }
    static QColor palette(int n) {
        const Rgb c = qb_color(n);
        return QColor(c.r, c.g, c.b);
    }
    static QColor color_at(const QtCanvas& pic, CArray& a, int k) {
        double x = 0, y = 0;
        a.get_coordinates(k, x, y);
        return pic.image().pixelColor(pixel(pic.image(), x, y));
    }
    static void save(const QtCanvas& pic, const QString& name) {
        const QString out_dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(out_dir);
        QVERIFY(pic.image().save(out_dir + "/" + name));
    }
};

void DeckPictureTest::drawsTheDemoDeckOnAnOffScreenImage() {
    demo_deck();
    QCOMPARE(loaded, int16_t{365});
    QVERIFY(op.shown.empty());
    // The demo machine moves chips from trays to trays over the precisor; it has no camera, no
    // marker, no tape advance and no label station, so its deck shows the trays and the
    // precisor only (programmer sites are drawn by their own objects).
    QCOMPARE(m->PackageTable[101], 0);
    QVERIFY(m->settings.PrecisorInstalled);
    QCOMPARE(m->settings.VisionSystem, std::string("NONE"));
    QCOMPARE(m->settings.marker_system_code, 99);  // "NONE": no marker, no shuttle
    QVERIFY(!m->settings.TapeAdvanceInstalled);
    QVERIFY(!m->settings.InkMarkerInstalled);
    QCOMPARE(m->settings.tray_count, int16_t{3});

    QtCanvas pic(553, 350);
    pic.set_scale(0, -26.25, 41.5, 26.25);
    for (int n = 1; n <= m->settings.tray_count; ++n) {
        m->trays[static_cast<size_t>(n)]->show_Array(pic);
        m->trays[static_cast<size_t>(n)]->show_devices(pic);
    }
    m->precisor_area->show_Array(pic);
    m->precisor_area->show_device(pic, 1);
    save(pic, "deck_picture.png");

    // Each place in the colour of its status, at its machine position with Y pointing up.
    QCOMPARE(color_at(pic, *m->trays[1], 1), palette(status_color(EMPTY)));
    // Place 48's centre lies under the tray's counter: a place clear of it.
    QCOMPARE(color_at(pic, *m->trays[1], 24), palette(status_color(NOT_TESTED)));
    QCOMPARE(color_at(pic, *m->trays[2], 1), palette(status_color(PASS)));
    QCOMPARE(color_at(pic, *m->trays[3], 4), palette(status_color(FAIL)));
    QCOMPARE(color_at(pic, *m->precisor_area, 1), palette(status_color(NOT_TESTED)));
    // Nothing of the stations the demo machine lacks.
    for (CArray* absent : {m->tape_area.get(), m->shuttle_cups_area.get()})
        QCOMPARE(color_at(pic, *absent, 1), QColor(Qt::black));
    double x = 0, y = 0;
    m->tubes[13]->get_coordinates(2, x, y);
    QCOMPARE(pic.image().pixelColor(pixel(pic.image(), x, y)), QColor(Qt::black));
}

void DeckPictureTest::drawsEveryAreaKindOnAnOffScreenImage() {
    demo_deck();
    QCOMPARE(loaded, int16_t{365});
    QVERIFY(op.shown.empty());
    CArray& input = *m->trays[1];

    // The whole deck, the tape box and the lower ends of the tube columns included.
    QtCanvas pic(553, 390);
    pic.set_scale(0, -26.25, 41.5, 29.25);
    for (int a = 13; a <= 16; ++a) {
        m->tubes[static_cast<size_t>(a)]->show_tube(pic);
        m->tubes[static_cast<size_t>(a)]->show_devices(pic);
    }
    for (int n = 1; n <= 3; ++n) {
        m->trays[static_cast<size_t>(n)]->show_Array(pic);
        m->trays[static_cast<size_t>(n)]->show_devices(pic);
    }
    for (CArray* single : {m->precisor_area.get(), m->vision_area.get()}) {
        single->show_Array(pic);
        single->show_device(pic, 1);
    }
    for (CArray* place : {m->shuttle_cups_area.get(), m->tape_area.get(), m->label_area.get()}) {
        place->show_Array(pic);
        place->show_devices(pic);
    }
    save(pic, "deck_every_area.png");
    // Nothing is cut off at the picture's edges.
    const QImage& img = pic.image();
    for (int x = 0; x < img.width(); ++x) {
        QCOMPARE(img.pixelColor(x, 0), QColor(Qt::black));
        QCOMPARE(img.pixelColor(x, img.height() - 1), QColor(Qt::black));
    }
    for (int y = 0; y < img.height(); ++y) {
        QCOMPARE(img.pixelColor(0, y), QColor(Qt::black));
        QCOMPARE(img.pixelColor(img.width() - 1, y), QColor(Qt::black));
    }

    // Each place in the colour of its status, at its machine position with Y pointing up.
    QCOMPARE(color_at(pic, input, 1), palette(status_color(EMPTY)));
    QCOMPARE(color_at(pic, input, 24), palette(status_color(NOT_TESTED)));
    QCOMPARE(color_at(pic, *m->trays[2], 1), palette(status_color(PASS)));
    QCOMPARE(color_at(pic, *m->trays[3], 4), palette(status_color(FAIL)));
    QCOMPARE(color_at(pic, *m->precisor_area, 1), palette(status_color(NOT_TESTED)));
    double x = 0, y = 0;
    m->tubes[13]->get_coordinates(2, x, y);
    QCOMPARE(pic.image().pixelColor(pixel(pic.image(), x, y)), palette(status_color(ERROR_VACUUM)));
    QVERIFY(pic.image().pixelColor(pixel(pic.image(), 40.5, 15.0)) == QColor(Qt::black));
}

void DeckPictureTest::xorPenDrawsAndErasesAMark() {
    QtCanvas pic(200, 100);
    pic.set_scale(0, -10, 20, 10);
    pic.filled_box(1, -9, 19, -1, qb_color(8));
    const QImage before = pic.image();
    pic.set_draw_mode(DrawMode::Xor);
    pic.line(2, -5, 18, -5, qb_color(14));
    pic.circle(10, -5, 2, qb_color(14));
    QVERIFY(pic.image() != before);
    pic.line(2, -5, 18, -5, qb_color(14));
    pic.circle(10, -5, 2, qb_color(14));
    QCOMPARE(pic.image(), before);
}

// The numbers "1" and "48" of each tray stand clear of every pocket, beside their own pocket,
// within their tray's outline or its caption strip, in a colour that reads on the black deck
// and a type that still reads: measured with the picture's font at two picture sizes.
void DeckPictureTest::trayNumbersStandClearOfThePockets() {
    demo_deck();
    auto brightness = [](Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; };
    for (const auto& [width, height] : {std::pair{553, 350}, std::pair{1106, 700}}) {
        MeasuringCanvas pic(width, height);
        pic.set_scale(0, -26.25, 41.5, 26.25);
        struct Drawn {
            InchRect outline;
            MeasuringCanvas::Item caption;
            std::vector<MeasuringCanvas::Item> pockets, numbers;
        };
        std::vector<Drawn> trays;
        for (int n = 1; n <= m->settings.tray_count; ++n) {
            CArray& tray = *m->trays[static_cast<size_t>(n)];
            Drawn d;
            pic.forget();
            tray.show_Array(pic);
            QVERIFY(!pic.boxes.empty());
            d.outline = pic.boxes.front().at;
            d.caption = pic.texts.back();
            pic.forget();
            tray.show_devices(pic);
            d.pockets = pic.strips;
            d.numbers = pic.texts;
            QCOMPARE(d.pockets.size(), size_t{48});
            QCOMPARE(d.numbers.size(), size_t{2});
            QCOMPARE(d.numbers[0].text, std::string("1"));
            QCOMPARE(d.numbers[1].text, std::string(" 48 "));
            trays.push_back(d);
        }
        for (size_t t = 0; t < trays.size(); ++t) {
            const Drawn& d = trays[t];
            const InchRect own_place{d.outline.left, d.outline.lower, d.outline.right, d.outline.upper + 1.0};
            for (size_t i = 0; i < d.numbers.size(); ++i) {
                const MeasuringCanvas::Item& number = d.numbers[i];
                const QString what = QString("tray %1 at %2 px: number %3")
                                         .arg(t + 1)
                                         .arg(width)
                                         .arg(QString::fromStdString(number.text));
                QVERIFY2(number.at.inside(own_place), qPrintable(what + " outside its tray and caption strip"));
                QVERIFY2(!number.at.meets(d.caption.at), qPrintable(what + " meets the caption"));
                for (const Drawn& other : trays) {
                    for (const auto& p : other.pockets)
                        QVERIFY2(!number.at.meets(p.at), qPrintable(what + " on a pocket"));
                    if (&other != &d)
                        QVERIFY2(!number.at.meets(other.outline), qPrintable(what + " meets another tray"));
                }
                // Beside its own pocket: the nearest of all, within a pocket pitch (0.95 in).
                const InchRect& own = d.pockets[i == 0 ? 0 : 47].at;
                auto gap = [&](const InchRect& p) {
                    return std::max({p.left - number.at.right, number.at.left - p.right, p.lower - number.at.upper,
                                     number.at.lower - p.upper, 0.0});
                };
                QVERIFY2(gap(own) < 0.95, qPrintable(what + QString(" %1 in from its pocket").arg(gap(own))));
                for (const auto& p : d.pockets)
                    QVERIFY2(gap(own) <= gap(p.at) + 1e-9, qPrintable(what + " nearer another pocket"));
                QVERIFY2(number.at.upper - number.at.lower >= 0.55 * (d.caption.at.upper - d.caption.at.lower),
                         qPrintable(what + " too small to read"));
                QVERIFY2(std::abs(brightness(number.color) - brightness(qb_color(0))) >= 125,
                         qPrintable(what + " does not read on the black deck"));
            }
        }
        if (width == 1106) save(pic.pic, "deck_tray_numbers.png");
    }
}

QTEST_MAIN(DeckPictureTest)
#include "test_deck_picture.moc"

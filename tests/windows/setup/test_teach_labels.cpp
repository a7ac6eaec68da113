#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "DeckBuilder.h"
#include "RecordingCanvas.h"
#include "WindowRig.h"
#include "areas/AreaTypes.h"
#include "areas/CArray.h"
#include "areas/CTubes.h"
#include "areas/ProgrammerSite.h"
#include "core/PackageRecords.h"
#include "windows/setup/FGantry.h"

// The teach window's deck labels over the demo's deck: each one stands on the deck picture
// where its place is drawn, so that the operator sees the label he clicks over the place he
// teaches.
class TestTeachLabels : public QObject, WindowRig<FGantry> {
    Q_OBJECT

    // Picture units: x in deck inches from the left edge, y as drawn (-26.25 at the upper edge).
    struct Area {
        double left, top, right, bottom;
        bool holds(double x, double y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    };

    // Every outline a place draws of itself, joined.
    static std::optional<Area> drawn(const RecordingCanvas& c) {
        std::optional<Area> all;
        for (const std::string& op : c.only({"box"})) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (std::sscanf(op.c_str(), "box %lf %lf %lf %lf", &x1, &y1, &x2, &y2) != 4) continue;
            const Area a{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
            all = all ? Area{std::min(all->left, a.left), std::min(all->top, a.top), std::max(all->right, a.right),
                             std::max(all->bottom, a.bottom)}
                      : a;
        }
        return all;
    }
    std::optional<Area> drawn_area(int16_t area) {
        RecordingCanvas c;
        if (areas::is_tube(area))
            m->tubes[static_cast<size_t>(area)]->show_tube(c);
        else if (area >= PROGRAMMER_1)
            m->sites[static_cast<size_t>(area)]->show_Array(c);
        else if (area == PRECISOR)
            m->precisor_area->show_Array(c);
        else
            m->trays[static_cast<size_t>(area)]->show_Array(c);
        return drawn(c);
    }

    // A label's centre and its corners in picture units.
    QRectF on_picture(const QLabel* l) {
        const QWidget* picture = get<QWidget>("Picture1");
        const double per_x = 41.5 / picture->width(), per_y = 26.25 / picture->height();
        const QRect g = l->geometry();  // on the picture
        return {g.x() * per_x, -26.25 + g.y() * per_y, g.width() * per_x, g.height() * per_y};
    }

    void demo_deck() {
        m->program_start.read_ini_settings();
        QCOMPARE(m->package_files.read_package_file("044PLCC.txt"), int16_t{365});
        m->core.hardware_simulation = VB_TRUE;
    }
    void make_places() {
        create_work_areas(*m);
        create_programmer_sites(*m);
    }

private slots:
    void init() { WindowRig::init(demo_files); }
    void cleanup() { WindowRig::cleanup(); }

    void eachLabelStandsOverThePlaceItNames_data() {
        QTest::addColumn<bool>("moved");
        QTest::newRow("the demo's deck") << false;
        // Taught elsewhere: site 1 at the deck's left, tray 1 and the precisor further up,
        // the park position low right; the labels follow.
        QTest::newRow("places taught elsewhere") << true;
    }
    void eachLabelStandsOverThePlaceItNames() {
        QFETCH(bool, moved);
        demo_deck();
        if (moved) {
            auto& t = m->PackageTable;
            for (auto [record, value] : {std::pair{102, 8000},
                                         {103, 23500},
                                         {133, 7000},
                                         {182, 12000},
                                         {183, 12000},
                                         {rec::park.x, 35000},
                                         {rec::park.y, 3000}})
                t.set(record, value);
        }
        make_places();
        open();

        struct Label {
            const char* name;
            const char* caption;
            int16_t area;  // 0: the park position
        };
        const std::vector<Label> labels{
            {"Label1(0)", "Tr1", TRAY_1}, {"Label1(9)", "Tr2", TRAY_2}, {"Label1(6)", "Tr3", TRAY_3},
            {"Label1(1)", "Tu1", TUBE_1}, {"Label1(7)", "Tu2", TUBE_2}, {"Label1(2)", "Prec", PRECISOR},
            {"Label1(3)", "P1", 17},      {"Label1(4)", "P2", 18},      {"Label1(5)", "P3", 19},
            {"Label1(8)", "P4", 20},      {"Label1(37)", "Park", 0},
        };
        for (const Label& l : labels) {
            const auto* widget = get<QLabel>(l.name);
            QCOMPARE(widget->text(), QString(l.caption));
            QVERIFY2(widget->isVisible(), l.name);
            const QRectF at = on_picture(widget);
            const QString where = QString("%1 (%2) at %3, %4")
                                      .arg(l.caption, l.name)
                                      .arg(at.center().x(), 0, 'f', 2)
                                      .arg(-at.center().y(), 0, 'f', 2);
            if (l.area == 0) {
                // Nothing is drawn for the park position: the label stands on it.
                const double x = m->PackageTable[rec::park.x] / 1000.0, y = -m->PackageTable[rec::park.y] / 1000.0;
                QVERIFY2(at.contains(QPointF(x, y)), qPrintable(where));
                continue;
            }
            const std::optional<Area> place = drawn_area(l.area);
            QVERIFY2(place, l.name);
            QVERIFY2(place->holds(at.center().x(), at.center().y()),
                     qPrintable(where + QString(" is not over its place, drawn from %1, %2 to %3, %4")
                                            .arg(place->left)
                                            .arg(-place->bottom)
                                            .arg(place->right)
                                            .arg(-place->top)));
        }
        save_screenshot(moved ? "FGantry_labels_moved" : "FGantry_labels");
    }
};

QTEST_MAIN(TestTeachLabels)
#include "test_teach_labels.moc"

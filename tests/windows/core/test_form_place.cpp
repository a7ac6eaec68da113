/*
 * Moves real top-level windows through m->window_places, each wrapped in a QtFormPlace, and
 * compares where they end up with the geometry of the primary screen. One test centres a window;
 * the other parks two and brings them back one at a time.
 */
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <memory>

#include "WindowRig.h"
#include "windows/core/QtFormPlace.h"

// Centring and parking real windows through the shared placement routines, on plain windows.
class TestFormPlace : public QObject, WindowRig<QWidget> {
    Q_OBJECT

private slots:
    void init() { WindowRig::init(); }
    void cleanup() { WindowRig::cleanup(); }

    void centresOnTheScreen() {
        w = std::make_unique<QWidget>();
        w->resize(400, 300);
        w->move(5, 7);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QtFormPlace place(w.get());
        m->window_places.center_form(place);
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        // The frame counts, title bar and borders included: a frame 400 wide on a screen 1920 wide
        // stands 760 from the left edge.
        const QRect f = w->frameGeometry();
        QCOMPARE(f.x() - s.x(), (s.width() - f.width()) / 2);
        QCOMPARE(f.y() - s.y(), (s.height() - f.height()) / 2);
    }

    void parksOutOfSightAndComesBack() {
        QWidget setup, menu;
        setup.setGeometry(40, 50, 500, 400);
        menu.setGeometry(120, 90, 300, 200);
        setup.show();
        menu.show();
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Noted only once the windows are shown, since the window system may place them elsewhere
        // than asked.
        const QPoint setup_at = setup.pos(), menu_at = menu.pos();
        QtFormPlace setup_place(&setup), menu_place(&menu);

        m->window_places.park_form(setup_place, VB_TRUE);
        m->window_places.park_form(menu_place, VB_TRUE);
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        for (QWidget* form : {&setup, &menu}) {
            // 20 twips is one pixel and a third: the corner stands one pixel inside the screen.
            QCOMPARE(form->pos(), s.bottomRight());
            QVERIFY(!s.intersected(form->frameGeometry()).isEmpty());
            QVERIFY(s.intersected(form->frameGeometry()).width() <= 2);
        }

        m->window_places.park_form(menu_place, VB_FALSE);
        // Each window has its own remembered place: bringing the menu back leaves the other one
        // parked.
        QCOMPARE(menu.pos(), menu_at);
        QCOMPARE(setup.pos(), s.bottomRight());
        m->window_places.park_form(setup_place, VB_FALSE);
        QCOMPARE(setup.pos(), setup_at);
    }
};

QTEST_MAIN(TestFormPlace)
#include "test_form_place.moc"

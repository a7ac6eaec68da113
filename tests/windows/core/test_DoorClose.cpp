#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <functional>

#include "WindowRig.h"
#include "machine/Machine.h"
#include "windows/core/QtOperator.h"

// The close-door dialog on screen: its texts and controls, OK disabled until the doors have
// read closed on three ticks, OK and the close box, and its picture in $ORVEL_SCREENSHOT_DIR.
class DoorCloseTest : public QObject, WindowRig<QWidget, QtOperator> {
    Q_OBJECT

private:
    // Shows the dialog; `act` runs every 50 ms while the window is up, from inside the dialog's
    // modal loop, until it returns true.
    void show(std::function<bool(DoorClose&)> act) {
        every(50, [&] {
            if (!op.door_window() || !op.door_window()->isVisible()) return false;
            return act(*op.door_window());
        });
        m->DoorClose.show_modal();
        stop_later();
    }

    static void save_picture(QWidget& w, const QString& name) {
        QString dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(w.grab().save(dir + "/" + name + ".png"));
    }

private slots:
    void init() {
        WindowRig::init();
        m->settings.DoorCloseTimer = 200;
        // In hardware simulation the door contacts read closed.
        m->core.hardware_simulation = VB_TRUE;
        // The areas the dialog's image save writes, and the log it notes the save in.
        install_event_log(dir());
        m->machine_objects.create_tubes();
        m->machine_objects.create_single_places();
        pump.gui_events = [] { QCoreApplication::processEvents(); };
    }
    void cleanup() { WindowRig::cleanup(); }

    void ok_once_the_doors_read_closed() {
        QString title, text;
        bool disabled_at_first = false, close_box = false, no_min_max = false;
        QRect label_place, ok_place;
        int32_t enabled_after = -1;
        const int32_t start = clock.tick();
        show([&](DoorClose& w) {
            auto* label = w.findChild<QLabel*>("Label1");
            auto* ok = w.findChild<QPushButton*>("Command1");
            if (!label || !ok) return true;
            if (title.isEmpty()) {
                title = w.windowTitle();
                text = label->text();
                label_place = label->geometry();
                ok_place = ok->geometry();
                disabled_at_first = !ok->isEnabled();
                const Qt::WindowFlags f = w.windowFlags();
                close_box = f.testFlag(Qt::WindowCloseButtonHint);
                no_min_max = !f.testFlag(Qt::WindowMinimizeButtonHint) && !f.testFlag(Qt::WindowMaximizeButtonHint);
                save_picture(w, "DoorClose");
                // OK does nothing while it is disabled.
                QTest::mouseClick(ok, Qt::LeftButton);
                return false;
            }
            if (!ok->isEnabled()) return false;
            enabled_after = Clock::elapsed(start, clock.tick());
            save_picture(w, "DoorClose_ok");
            QTest::mouseClick(ok, Qt::LeftButton);
            return true;
        });
        QCOMPARE(title, QString("Attention"));
        QCOMPARE(text, QString("CLOSE DOORS!"));
        QVERIFY(disabled_at_first);
        QVERIFY(close_box);
        QVERIFY(no_min_max);
        QVERIFY(label_place.intersects(QRect(QPoint(0, 0), QSize(329, 174))));
        QVERIFY(!label_place.intersects(ok_place));
        QVERIFY(enabled_after >= 600 && enabled_after < 700);
        QVERIFY(!m->DoorClose.loaded());
        QVERIFY(!op.door_window());
        QCOMPARE(m->step_clocks.gantry_step_time, clock.tick());
    }

    void close_box_closes_only_once_ok_is_enabled() {
        int closed_while_disabled = 0;
        bool closed_once_enabled = false;
        show([&](DoorClose& w) {
            w.close();
            if (!w.findChild<QPushButton*>("Command1")->isEnabled()) {
                ++closed_while_disabled;
                return false;
            }
            closed_once_enabled = true;
            return true;
        });
        QVERIFY(closed_while_disabled >= 2);  // the dialog stayed for the next tries
        QVERIFY(closed_once_enabled);
        QVERIFY(!m->DoorClose.loaded());
        QVERIFY(!op.door_window());
    }
};

QTEST_MAIN(DoorCloseTest)
#include "test_DoorClose.moc"

/*
 * Opens the teach window on a simulated gantry and checks its captions, the fit of its texts, the
 * moves started from deck labels and fields, and the two-step Exit. init prepares the machine in a
 * fixed order: settings, axes, package records, then the gantry. open is left to the tests, so
 * that one can still change the language or a record first. Clicks go to controls found by name,
 * and the results are read from the fields, the title and the axis positions.
 */
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "GantryAxes.h"
#include "TextFits.h"
#include "WindowRig.h"
#include "core/PackageRecords.h"
#include "jobs/CStdJob.h"
#include "devices/Cgantry.h"
#include "windows/setup/FGantry.h"

// The teach window over the gantry in hardware simulation with two programmer sites, trays in
// use and English texts.
class TestFGantry : public QObject, WindowRig<FGantry> {
    Q_OBJECT

private slots:
    void init() {
        WindowRig::init();
        m->settings.Orvel_MODE = 'A';
        // With 18 as the last area two programmer sites exist, which is why the load test expects
        // Label1(4) shown and Label1(5) hidden.
        m->settings.last_area = 18;
        m->settings.VisionSystem = "NONE";
        m->core.hardware_simulation = VB_TRUE;
        gantry_axes::create_all(*m);
        auto& t = m->PackageTable;
        t.set(rec::z_and_r_driven, 1);
        t.set(46, 200);
        t.set(rec::door_contacts, 1);
        // Records 132 and 133 hold tray 1's X and Y in thousandths: 10000 becomes the 10.000 that
        // the window shows and the 10.0 that the X axis reports after a click on Tr1.
        for (auto [n, v] : {std::pair{132, 10000}, {133, 8000}, {44, 12000}, {45, 12000}, {102, 14000}, {103, 10000}})
            t.set(n, v);
        // The globals are refreshed from the records here, so this follows the set calls; the
        // language test repeats it after changing record 133.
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

    // In every language each tab is whole on the tab bar, each label and frame title shows
    // whole, and the X and Y fields show a place's coordinates whole: before, Y showed 15.001
    // as 5.001, the fourth tab was half hidden and German labels were cut.
    void everyTextShowsWholeInEveryLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("German") << 0;
        QTest::newRow("English") << 1000;
        QTest::newRow("French") << 2000;
    }
    void everyTextShowsWholeInEveryLanguage() {
        QFETCH(int, language);
        m->settings.language_offset = static_cast<int16_t>(language);
        m->PackageTable.set(133, 15001);  // tray 1 at Y 15.001
        m->Mglobals.update_package_globals();
        open();
        QTest::mouseClick(get<QLabel>("Label1(0)"), Qt::LeftButton);
        for (const char* name : {"Text1(0)", "Text1(1)"}) {
            QLineEdit* e = box(name);
            e->setText("15.001");
            // The frame takes its width on both sides. A field 60 pixels wide with a frame of 2
            // and no text margins leaves 60 - 4 - 4 = 52 pixels for the number.
            const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
            const QMargins margins = e->textMargins();
            // Beside the frame Qt keeps two pixels on either side of the text.
            const int room = e->width() - 2 * frame - 4 - margins.left() - margins.right();
            QVERIFY2(QFontMetrics(e->font()).horizontalAdvance(e->text()) <= room, name);
        }
        auto* tabs = get<QTabWidget>("SSTab1");
        for (int tab = 0; tab < tabs->count(); ++tab) {
            // Each page is brought to the front and the events are run before measuring, so that
            // its layout and the tab bar are settled.
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            save_screenshot(QString("FGantry_language_%1_tab_%2").arg(language).arg(tab));
            const QTabBar* bar = tabs->tabBar();
            // tabRect is in the bar's own coordinates; the shift by the bar's position makes it
            // comparable with the tab widget's width.
            const QRect shown = bar->tabRect(tab).translated(bar->pos());
            // QRect::right is the last pixel inside, so the bar's edge is taken one further and
            // compared with less-than. A tab scrolled out to the left has a negative left edge and
            // fails too.
            QVERIFY2(shown.right() < std::min(tabs->width(), bar->geometry().right() + 1) && shown.left() >= 0,
                     qPrintable(tabs->tabText(tab)));
            const QString text = tabs->tabText(tab).remove('&');
            QVERIFY2(QFontMetrics(tabs->tabBar()->font()).horizontalAdvance(text) < shown.width(), qPrintable(text));
            for (QLabel* l : tabs->widget(tab)->findChildren<QLabel*>())
                if (!l->text().isEmpty()) QVERIFY2(label_fits(l), qPrintable(l->objectName() + ": " + l->text()));
            for (QGroupBox* g : tabs->widget(tab)->findChildren<QGroupBox*>()) {
                const int room = g->width() - 16;
                QVERIFY2(QFontMetrics(g->font()).horizontalAdvance(g->title()) <= room, qPrintable(g->title()));
            }
        }
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            QString text = b->text();
            // Mnemonic marks take no width, so E&xit is measured as Exit.
            text.replace("&&", "&").remove(QRegularExpression("&(?=.)"));
            // The text is drawn inside the button's frame.
            const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
            QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(text) <= b->width() - 2 * frame,
                     qPrintable(b->objectName() + ": " + b->text()));
        }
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
        // The jog starts from the taught 10.000, hence 10.000 + 0.1 = 10.100.
        QCOMPARE(box("Text1(0)")->text(), QString("10.100"));
        QTest::mouseClick(button("SSRibbon1(1)"), Qt::LeftButton);
        QVERIFY(button("SSRibbon8")->isChecked());
        QCOMPARE(m->axis_z->Current_Position(), 0.0);  // the taught pick height (record 135)
        save_screenshot("FGantry_tray1");

        // Enter in X moves there; the field keeps the focus, so a second Enter presses no button.
        QLineEdit* x = box("Text1(0)");
        x->setFocus();
        // Selected first, so that the typed 11 replaces the old text instead of being added to it.
        x->selectAll();
        QTest::keyClicks(x, "11");
        QTest::keyClick(x, Qt::Key_Return);
        QCOMPARE(m->axis_x->Current_Position(), 11.0);
        QCOMPARE(QApplication::focusWidget(), x);
    }

    void exitCancelsAnAutomaticFunctionBeforeItCloses() {
        open();
        // The flag is set by hand in place of a running function. The first Exit only clears it,
        // and the window closes on the second, when the flag is already false.
        w->logic().AutoFuncRunning = true;
        QTest::mouseClick(button("SSCommand1(0)"), Qt::LeftButton);
        QVERIFY(w->isVisible());
        QVERIFY(!w->logic().AutoFuncRunning);
        QTest::mouseClick(button("SSCommand1(0)"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
    }

    void theServiceMenuHookOpensTheWindow() {
        FGantry::install(*m);
        // Only the presence of the hook is checked; the window is not opened here.
        QVERIFY(static_cast<bool>(m->service_windows.FGantry));
    }
};

QTEST_MAIN(TestFGantry)
#include "test_FGantry.moc"

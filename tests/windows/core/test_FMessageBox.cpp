/*
 * Puts the operator's message window on screen and checks its buttons, texts, place and answers,
 * through the machine's prompt call and, near the end, without a machine. A prompt blocks until it
 * is answered, so each test first arranges a callback that runs inside the prompt's loop, reads
 * the window there and then answers it. What the callback saw is kept in local variables and
 * mostly compared after the prompt has returned, when the window no longer exists.
 */
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WindowRig.h"
#include "core/MessageWindow.h"
#include "machine/Machine.h"
#include "platform/TerminationSignals.h"
#include "windows/core/QtOperator.h"

// The message window on screen: each style's buttons, captions and places, a click, and a
// picture per style in $ORVEL_SCREENSHOT_DIR.
class FMessageBoxTest : public QObject, WindowRig<QWidget, QtOperator> {
    Q_OBJECT

private:
    // Runs a prompt; `act` runs once the window is up, from inside the prompt's modal loop.
    int16_t prompt(const std::string& text, int16_t style, std::function<void(FMessageBox&)> act) {
        // The poll is set up before the blocking call below and returns false until the window is
        // visible; returning true ends it, so act runs once. It holds act by reference and must
        // not run after this function has returned.
        every(50, [&] {
            if (!op.window() || !op.window()->isVisible()) return false;
            act(*op.window());
            return true;
        });
        // Does not return until act, or something it sets off, has answered the prompt.
        const int16_t answer = m->MWzAdds.message_box(text, style, "Orvel");
        stop_later();
        return answer;
    }

    static void save_picture(QWidget& w, const QString& name) {
        // Without the variable the pictures go to the system's temporary directory. mkpath also
        // succeeds when the directory already exists, and a picture that cannot be written fails
        // the test.
        QString dir = qEnvironmentVariable("ORVEL_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(w.grab().save(dir + "/" + name + ".png"));
    }

private slots:
    void init() {
        WindowRig::init();
        // Lets the pump process Qt's events while a prompt waits, so that timers and clicks get
        // through to it.
        pump.gui_events = [] { QCoreApplication::processEvents(); };
    }
    void cleanup() { WindowRig::cleanup(); }

    void shows_each_style_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("buttons");  // visible, left to right
        QTest::addColumn<QStringList>("captions");
        // One button stands at 144, two at 96 and 192, three at 48, 144 and 240. The step is 96,
        // and a button 81 wide at 144 has its middle at 184.5, half the window's width of 369.
        QTest::addColumn<QList<int>>("lefts");  // pixels
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("answer");
        QTest::newRow("1 OK") << 1 << QStringList{"SSCommand1"} << QStringList{"O&k"} << QList<int>{144} << "SSCommand1"
                              << 1;
        // Styles 2 and 4 use the same two buttons, and styles 3 and 5 the same three, with other
        // captions. The answer therefore depends on style and button together: SSCommand2 is Yes
        // here and Retry, answer 6, in style 4.
        QTest::newRow("2 Yes/No") << 2 << QStringList{"SSCommand2", "SSCommand3"} << QStringList{"&Yes", "&No"}
                                  << QList<int>{96, 192} << "SSCommand3" << 7;
        QTest::newRow("3 Abort/Retry/Ignore")
            << 3 << QStringList{"SSCommand4", "SSCommand5", "SSCommand6"} << QStringList{"&Abort", "&Retry", "&Ignore"}
            << QList<int>{48, 144, 240} << "SSCommand4" << 3;
        QTest::newRow("4 Retry/Stop") << 4 << QStringList{"SSCommand2", "SSCommand3"} << QStringList{"&Retry", "S&top"}
                                      << QList<int>{96, 192} << "SSCommand2" << 6;
        QTest::newRow("5 Retry/Ignore/Stop")
            << 5 << QStringList{"SSCommand4", "SSCommand5", "SSCommand6"} << QStringList{"&Retry", "&Ignore", "S&top"}
            << QList<int>{48, 144, 240} << "SSCommand6" << 5;
        // The program's own window: its button does nothing; the program sets the answer.
        QTest::newRow("6 closed by the program")
            << 6 << QStringList{"SSCommand7"} << QStringList{"O&k"} << QList<int>{144} << "SSCommand7" << 4;
        // With nothing to click, the click name stays empty. Answer 4 marks the rows where the
        // test itself, in the program's place, ends the prompt.
        QTest::newRow("9 no buttons") << 9 << QStringList{} << QStringList{} << QList<int>{} << "" << 4;
    }

    void shows_each_style() {
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, captions);
        QFETCH(QList<int>, lefts);
        QFETCH(QString, click);
        QFETCH(int, answer);

        QStringList seen_buttons, seen_captions;
        QList<int> seen_lefts;
        QString title;
        bool still_open_after_click = false;
        const int16_t got =
            prompt("Chip lost after pickup from Tray 2.\nRemove Chip and check.", static_cast<int16_t>(style),
                   [&](FMessageBox& w) {
                       title = w.windowTitle();
                       QList<QPushButton*> shown;
                       // All seven buttons exist in every style, with the same height and size; a
                       // style differs in which are visible, where they stand and what they say.
                       for (int i = 1; i <= 7; ++i) {
                           auto* b = w.findChild<QPushButton*>(QString("SSCommand%1").arg(i));
                           QVERIFY(b);
                           QCOMPARE(b->y(), 168);
                           QCOMPARE(b->size(), QSize(81, 57));
                           if (b->isVisible()) shown.append(b);
                       }
                       // Sorted by place, so the comparison follows what is seen from left to
                       // right and not the numbers in the names.
                       std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
                       for (auto* b : shown) {
                           seen_buttons << b->objectName();
                           seen_captions << b->text();
                           seen_lefts << b->x();
                       }
                       // Taken before the click, which closes the window in most styles.
                       save_picture(w, QString("FMessageBox_style%1").arg(style));
                       if (!click.isEmpty()) QTest::mouseClick(w.findChild<QPushButton*>(click), Qt::LeftButton);
                       // In styles 6 and 9 no button answers, so writing the answer into the core
                       // is what lets the prompt return, with that same 4.
                       if (answer == 4) {
                           still_open_after_click = true;
                           m->core.message_box_answer = 4;
                       }
                   });
        QCOMPARE(title, QString("Orvel"));
        QCOMPARE(seen_buttons, buttons);
        QCOMPARE(seen_captions, captions);
        QCOMPARE(seen_lefts, lefts);
        QCOMPARE(got, static_cast<int16_t>(answer));
        QCOMPARE(still_open_after_click, answer == 4);
        // Once answered, the window is gone and the core no longer marks a message as open.
        QVERIFY(!op.window());
        QVERIFY(!m->core.message_box_open);
    }

    void label_place_and_alignment_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("left");
        // The two rows sit on either side of the limit: text of up to 40 characters is centred,
        // and from 41 on it is aligned left.
        QTest::newRow("40 characters") << QString(40, 'x') << false;
        QTest::newRow("41 characters") << QString(41, 'x') << true;
    }

    void label_place_and_alignment() {
        QFETCH(QString, text);
        QFETCH(bool, left);
        QRect place;
        Qt::Alignment alignment;
        QString shown;
        prompt(text.toStdString(), 1, [&](FMessageBox& w) {
            auto* label = w.findChild<QLabel*>("Label1");
            QVERIFY(label);
            place = label->geometry();
            alignment = label->alignment();
            shown = label->text();
            QCOMPARE(w.size(), QSize(369, 229));
            QTest::mouseClick(w.findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
        });
        // The label keeps its place whatever the length of the text; only the alignment changes.
        QCOMPARE(place, QRect(15, 4, 334, 160));
        QCOMPARE(shown, text);
        QCOMPARE(bool(alignment & Qt::AlignLeft), left);
        QCOMPARE(bool(alignment & Qt::AlignHCenter), !left);
    }

    // A prompt opens centred on the window that asked: the active window, else the window
    // shown last (a display without a window manager activates none); on the screen when no
    // window is shown.
    void opens_centred_on_the_window_that_asked_data() {
        // A default QRect has neither width nor height, so isNull tells the row without a window
        // from the others.
        QTest::addColumn<QRect>("asking");  // null: no window
        QTest::addColumn<bool>("active");
        QTest::newRow("the active window") << QRect(60, 40, 500, 380) << true;
        QTest::newRow("shown last, nothing active") << QRect(420, 300, 300, 200) << false;
        QTest::newRow("no window") << QRect() << false;
    }

    void opens_centred_on_the_window_that_asked() {
        QFETCH(QRect, asking);
        QFETCH(bool, active);
        std::unique_ptr<QWidget> asker;
        if (!asking.isNull()) {
            asker = std::make_unique<QWidget>();
            asker->setGeometry(asking);
            asker->show();
            QVERIFY(QTest::qWaitForWindowExposed(asker.get()));
            // Waits for activation even in the row that wants none, because an activation arriving
            // late would undo the reset below.
            QVERIFY(QTest::qWaitForWindowActive(asker.get()));
        }
        if (!active) QApplication::setActiveWindow(nullptr);  // as without a window manager
        // Checks the starting condition itself, so a platform that activates windows differently
        // fails here and not at the position.
        QCOMPARE(QApplication::activeWindow() != nullptr, active);
        QRect shown;
        prompt("Door open", 1, [&](FMessageBox& w) {
            shown = w.frameGeometry();
            QTest::mouseClick(w.findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
        });
        // The frame is measured on both windows, so a title bar would count alike for each.
        // Without an asking window the screen's free area is the measure.
        const QPoint centre =
            asker ? asker->frameGeometry().center() : QGuiApplication::primaryScreen()->availableGeometry().center();
        // QRect rounds its centre down: 500 pixels from 60 run to 559 and give 309, half a pixel
        // short. One pixel, x and y added together, is allowed for this.
        QVERIFY2((shown.center() - centre).manhattanLength() <= 1, qPrintable(QString("centred at %1,%2, not at %3,%4")
                                                                                  .arg(shown.center().x())
                                                                                  .arg(shown.center().y())
                                                                                  .arg(centre.x())
                                                                                  .arg(centre.y())));
    }

    // Nobody sees a window offscreen (as here): its text goes to the error output too, every line
    // of it, and the prompt is answered as ever.
    void tells_the_error_output_where_nothing_is_shown() {
        // The expected text depends on the offscreen platform, so the test stops here on any
        // other.
        QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
        std::vector<std::string> told;
        // Keeps the rig's own output to put back after the prompt; the replacement refers to the
        // local list and must not outlive it.
        const auto before = std::exchange(op.error_output, [&](const std::string& text) { told.push_back(text); });
        // The text mixes a lone carriage return, a pair and a lone line feed. Each counts as one
        // break, giving four lines, and the later ones are indented by two spaces.
        const int16_t got =
            prompt("No settings file.\rStart the demonstration\r\nor set it up.\nThen start again.", 1,
                   [](FMessageBox& w) { QTest::mouseClick(w.findChild<QPushButton*>("SSCommand1"), Qt::LeftButton); });
        op.error_output = before;
        QCOMPARE(got, int16_t{1});
        // The whole message arrives in a single call, not one per line.
        QCOMPARE(told.size(), size_t{1});
        QCOMPARE(QString::fromStdString(told[0]),
                 QString("orvel: [Orvel] No settings file.\n  Start the demonstration\n  or set it up.\n  Then start "
                         "again.\n"));
    }

    // A title that is a text naming something after it, with nothing after it, shows without its
    // colon: before, "Recipe file: " stood in the title bar as it is.
    void a_title_ends_in_no_colon() {
        const struct {
            const char* caption;
            const char* shown;
        } cases[] = {{"Recipe file: ", "Recipe file"},
                     {"Orvel configuration file: ", "Orvel configuration file"},
                     {"Attention", "Attention"},
                     {"Recipe file: 044PLCC.txt", "Recipe file: 044PLCC.txt"}};
        for (const auto& c : cases) {
            QString title;
            // Polls directly because the prompt helper has a fixed title, while here the title is
            // what changes.
            every(50, [&] {
                if (!op.window() || !op.window()->isVisible()) return false;
                title = op.window()->windowTitle();
                QTest::mouseClick(op.window()->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
                return true;
            });
            // Only a colon at the end is dropped, with the space after it; in the last case it has
            // a file name behind it and stays.
            m->MWzAdds.message_box("Position exceeds Upper Limit #246", 1, c.caption);
            stop_later();
            QCOMPARE(title, QString(c.shown));
        }
    }

    // A message where there is no machine to show it (the program directory refused at the
    // start) opens in this window, as every other message does, and ends with its button or
    // with SIGTERM; before, it was a window of its own kind.
    void a_message_without_a_machine_shows_in_this_window() {
        op.error_output = nullptr;
        // Builds the prompt from the text, style 1, a caption and a function that looks up texts
        // by number. Text 1 is the caption Attention expected below.
        const Prompt p =
            MessageWindow::prompt_for("The program directory /srv/orvel cannot be written", 1, m->MWzAdds.res_text(1),
                                      [this](int16_t n) { return m->MWzAdds.res_text(n); });
        QString title, ok;
        bool seen = false;
        // Fires once, when show_alone is already in its modal loop. The window is sought as the
        // active modal widget, so one of another kind is found too and closed, and the test then
        // fails on seen instead of hanging.
        QTimer::singleShot(50, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* w = qobject_cast<FMessageBox*>(modal);
            if (!w) {
                if (modal) modal->close();  // a window of another kind
                return;
            }
            seen = true;
            title = w->windowTitle();
            ok = w->findChild<QPushButton*>("SSCommand1")->text();
            QTest::mouseClick(w->findChild<QPushButton*>("SSCommand1"), Qt::LeftButton);
        });
        op.show_alone(p);
        QVERIFY(seen);
        QCOMPARE(title, QString("Attention"));
        QCOMPARE(ok, QString("O&k"));
        QVERIFY(!op.window());

        // The handler must be in place before the signal is raised, as by default SIGTERM would
        // end the whole test process.
        termination_signals::install();
        QTimer::singleShot(50, [] { std::raise(SIGTERM); });
        // Nothing is clicked this time, so the return of this call shows that the signal closed
        // the window.
        op.show_alone(p);
        QVERIFY(!op.window());
    }

    void german_captions() {
        // Offset 0 selects the German texts and 1000 the English ones the other tests expect; it
        // is put back once the prompt is answered.
        m->settings.language_offset = 0;
        QStringList captions;
        prompt("Achtung", 3, [&](FMessageBox& w) {
            for (int i = 4; i <= 6; ++i) captions << w.findChild<QPushButton*>(QString("SSCommand%1").arg(i))->text();
            save_picture(w, "FMessageBox_style3_german");
            QTest::mouseClick(w.findChild<QPushButton*>("SSCommand5"), Qt::LeftButton);
        });
        m->settings.language_offset = 1000;
        QCOMPARE(captions, (QStringList{"Abbruch", "nocheinmal", "ignorieren"}));
    }
};

QTEST_MAIN(FMessageBoxTest)
#include "test_FMessageBox.moc"

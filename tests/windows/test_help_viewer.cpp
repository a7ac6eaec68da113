/*
 * Checks the help viewer end to end: a topic number goes in through the machine's ContextIDs,
 * passes to the Qt help engine, and the tests read the resulting window's labels and text. For
 * each test init() builds a machine, an engine and a visible owner window, and joins them by
 * handing over the engine and then the owner's handle. The tests follow the viewer's lifetime as
 * topics change, help is closed, the owner changes or the owner is destroyed.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "TestMachine.h"
#include "core/windows/HelpViewer.h"
#include "core/windows/QtHelpEngine.h"

class TestHelpViewer : public QObject {
    Q_OBJECT

    TempDir dir;
    VirtualClock clock;
    Pump pump{clock};
    ScriptedOperator op;
    std::unique_ptr<Machine> m;
    std::unique_ptr<QtHelpEngine> engine;
    std::unique_ptr<QWidget> owner;

    // Both readers go through the engine's current viewer, so a topic must have been shown and not
    // closed before they are called.
    QString title() { return engine->viewer()->findChild<QLabel*>("TopicTitle")->text(); }
    QString text() { return engine->viewer()->findChild<QPlainTextEdit*>("TopicText")->toPlainText(); }

    void save_screenshot(QWidget* w, const QString& name) {
        const char* out = std::getenv("ORVEL_SCREENSHOT_DIR");
        // Without the environment variable no picture is written and the tests run just the same.
        if (!out) return;
        std::filesystem::create_directories(out);
        QVERIFY(w->grab().save(QString("%1/%2.png").arg(out, name)));
    }

private slots:
    void init() {
        // The directory is a member shared by all the tests while init() runs before each one, so
        // from the second test on the help file is already there and has to be overwritten.
        std::filesystem::copy_file(source_dir() / "demo" / "Orvel.HLP", dir.path() / "Orvel.HLP",
                                   std::filesystem::copy_options::overwrite_existing);
        m = std::make_unique<Machine>(MachineEnv{clock, pump, op, dir.path()});
        m->diag = [](const std::string&) {};
        engine = std::make_unique<QtHelpEngine>();
        m->ContextIDs.use_engine(*engine);
        owner = std::make_unique<QWidget>();
        owner->setWindowTitle("Owner");
        owner->resize(300, 200);
        owner->show();
        // The owner has to be on screen before its handle is given out as the window to show help
        // above.
        QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
        m->ContextIDs.set_help_owner(QtHelpEngine::handle_of(owner.get()));
    }

    void cleanup() {
        engine.reset();
        owner.reset();
        m.reset();
    }

    void showsTheTopicAboveItsOwner() {
        QCOMPARE(QtHelpEngine::window_of(m->ContextIDs.help_owner), owner.get());
        m->ContextIDs.show_help_topic(20);
        HelpViewer* v = engine->viewer();
        QVERIFY(v);
        QVERIFY(QTest::qWaitForWindowExposed(v));
        QCOMPARE(v->parentWidget(), owner.get());
        QVERIFY(v->isWindow());
        QCOMPARE(title(), QString("Set-up window"));
        QVERIFY(text().contains("Run opens the run window."));
        QCOMPARE(v->windowTitle(), QString("Orvel Help - Set-up window"));
        save_screenshot(v, "HelpViewer");

        // The next topic for the same owner reuses the window.
        m->ContextIDs.show_help_topic(90);
        // The same pointer proves that the second topic went into the existing window and did not
        // build a new one.
        QCOMPARE(engine->viewer(), v);
        QCOMPARE(title(), QString("Run window"));
    }

    void missingTopicIsShownAsAMessage() {
        m->ContextIDs.show_help_topic(50);
        QVERIFY(engine->viewer());
        QCOMPARE(title(), QString("Help"));
        QVERIFY(text().startsWith("Topic 50 is not in the help file "));
        QCOMPARE(engine->viewer()->windowTitle(), QString("Orvel Help"));
        save_screenshot(engine->viewer(), "HelpViewer-missing-topic");
    }

    void quitAndCloseEndTheViewer() {
        m->ContextIDs.show_help_topic(210);
        // QPointer turns null when the widget is destroyed, so it can be tested after the close
        // without touching freed memory. QTRY_VERIFY keeps processing events while it waits, which
        // leaves room for a deletion that is deferred to the event loop.
        QPointer<HelpViewer> v = engine->viewer();
        m->ContextIDs.quit_help();
        QTRY_VERIFY(v.isNull());
        QVERIFY(!engine->viewer());

        m->ContextIDs.show_help_topic(210);
        v = engine->viewer();
        QTest::mouseClick(v->findChild<QPushButton*>("CloseButton"), Qt::LeftButton);
        QTRY_VERIFY(v.isNull());
        m->ContextIDs.quit_help();  // nothing left to close
    }

    void anotherOwnerGetsItsOwnViewer() {
        m->ContextIDs.show_help_topic(20);
        QPointer<HelpViewer> first = engine->viewer();
        // This owner lives on the stack and is destroyed at the end of the test, before cleanup()
        // runs; as the parent of the viewer it deletes that as well.
        QWidget second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        m->ContextIDs.set_help_owner(QtHelpEngine::handle_of(&second));
        m->ContextIDs.show_help_topic(30);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(engine->viewer()->parentWidget(), &second);
        QCOMPARE(title(), QString("On-screen keyboard"));
    }

    void ownerGoneTakesTheViewerAlong() {
        m->ContextIDs.show_help_topic(20);
        QPointer<HelpViewer> v = engine->viewer();
        // The handle is copied as a plain number so that it can still be looked up once the window
        // is gone; window_of() must then answer null.
        const int32_t handle = m->ContextIDs.help_owner;
        // Deleting a QWidget deletes its children at once, so the next check needs no waiting.
        owner.reset();
        QVERIFY(v.isNull());
        QCOMPARE(QtHelpEngine::window_of(handle), static_cast<QWidget*>(nullptr));
        // Help asked for on behalf of a window that is gone still shows, on its own.
        m->ContextIDs.show_help_topic(20);
        QVERIFY(engine->viewer());
        QCOMPARE(engine->viewer()->parentWidget(), static_cast<QWidget*>(nullptr));
    }
};

QTEST_MAIN(TestHelpViewer)
#include "test_help_viewer.moc"

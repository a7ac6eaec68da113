/*
 * Drives the help window the way the program does, through ContextIDs, with a QtHelpEngine behind
 * it and a plain widget as the owner. Before each test a help file is put in place, then the
 * engine, then a visible owner; show_help_topic makes or refills the viewer, and the tests read it
 * back through its named child widgets. They follow the viewer's life (reuse for one owner,
 * replacement for another, its end on quit, Close or the owner's destruction) and what it shows
 * for present, absent and very large topics.
 */
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

#include <filesystem>
#include <memory>

#include "WindowRig.h"
#include "platform/HelpFile.h"
#include "windows/core/HelpViewer.h"
#include "windows/core/QtHelpEngine.h"

// The rig's window is the help's owner.
class TestHelpViewer : public QObject, WindowRig<QWidget> {
    Q_OBJECT

    std::unique_ptr<QtHelpEngine> engine;

    // Both readers go straight to the viewer and its child widget, so a topic must be on show
    // before they are called.
    QString title() { return engine->viewer()->findChild<QLabel*>("TopicTitle")->text(); }
    QString text() { return engine->viewer()->findChild<QPlainTextEdit*>("TopicText")->toPlainText(); }

private slots:
    void init() {
        WindowRig::init([](const std::filesystem::path& to) {
            std::filesystem::copy_file(source_dir() / "demo" / "Orvel.HLP", to / "Orvel.HLP");
        });
        // A new engine for each test, so no viewer is carried over from the test before.
        // ContextIDs is given the engine by reference, so it has to stay alive as long as topics
        // are asked for.
        engine = std::make_unique<QtHelpEngine>();
        m->ContextIDs.use_engine(*engine);
        w = std::make_unique<QWidget>();
        w->setWindowTitle("Owner");
        w->resize(300, 200);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // ContextIDs holds its owner as an integer handle, not as a widget pointer; window_of()
        // turns it back into the widget.
        m->ContextIDs.set_help_owner(QtHelpEngine::handle_of(w.get()));
    }

    void cleanup() {
        // The engine ends before the rig's own cleanup, and a new one is made only in the next
        // init().
        engine.reset();
        WindowRig::cleanup();
    }

    void showsTheTopicAboveItsOwner() {
        QCOMPARE(QtHelpEngine::window_of(m->ContextIDs.help_owner), w.get());
        m->ContextIDs.show_help_topic(20);
        HelpViewer* v = engine->viewer();
        QVERIFY(v);
        QVERIFY(QTest::qWaitForWindowExposed(v));
        QCOMPARE(v->parentWidget(), w.get());
        // Having a parent and being a window at once is what matters: Qt keeps such a window above
        // its parent and destroys it along with the parent.
        QVERIFY(v->isWindow());
        QCOMPARE(title(), QString("Set-up window"));
        QVERIFY(text().contains("Run opens the run window."));
        QCOMPARE(v->windowTitle(), QString("Orvel Help - Set-up window"));
        save_screenshot("HelpViewer", v);

        // The next topic for the same owner reuses the window.
        m->ContextIDs.show_help_topic(90);
        QCOMPARE(engine->viewer(), v);
        QCOMPARE(title(), QString("Run window"));
    }

    void missingTopicIsShownAsAMessage() {
        m->ContextIDs.show_help_topic(50);
        QVERIFY(engine->viewer());
        // Without a topic there is no topic title: the heading falls back to a plain word and the
        // window title has no " - " part.
        QCOMPARE(title(), QString("Help"));
        QVERIFY(text().startsWith("Topic 50 is not in the help file "));
        QCOMPARE(engine->viewer()->windowTitle(), QString("Orvel Help"));
        save_screenshot("HelpViewer-missing-topic", engine->viewer());
    }

    void quitAndCloseEndTheViewer() {
        m->ContextIDs.show_help_topic(210);
        // QPointer turns null when the viewer is destroyed. The checks after quit and Close retry,
        // since the deletion may wait for the event loop.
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
        // This owner lives on the stack: at the end of the test it takes the viewer, its child,
        // along before cleanup() drops the engine.
        QWidget second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        m->ContextIDs.set_help_owner(QtHelpEngine::handle_of(&second));
        m->ContextIDs.show_help_topic(30);
        // The viewer made for the first owner is not moved to the second; it goes away.
        QTRY_VERIFY(first.isNull());
        QCOMPARE(engine->viewer()->parentWidget(), &second);
        QCOMPARE(title(), QString("On-screen keyboard"));
    }

    // Pages at the help file's bound: one line of words, of one word without a blank and of
    // characters of two code units, a title of that length, and pages of short paragraphs and of
    // list items. Before, Qt laid a line out as one block under the show, which held the window
    // thread for minutes (a 256 KiB line for seconds), and a block a paragraph took it seconds.
    void aPageAtTheFilesBoundIsShownInFewShortBlocksAndWhole() {
        // Each unit is repeated until the file is full. With one_line the page is a single long
        // line, so added line breaks are ignored in the comparison; with as_title the units fill
        // the topic's heading line instead of its text.
        const struct {
            const char* what;
            std::string unit;
            bool one_line, as_title;
        } pages[] = {
            {"one line of words", "words ", true, false},
            {"one word", "x", true, false},
            {"characters of two code units", "\xF0\x9F\x94\xA7", true, false},
            {"a title", "title ", true, true},
            {"short paragraphs", "a\n\n", false, false},
            {"list items", "- a\n", false, false},
        };
        for (const auto& p : pages) {
            const std::string head = p.as_title ? "[500] " : "[500] One page\n";
            const std::string tail = p.as_title ? "\nText" : "";
            std::string file = head;
            while (file.size() + p.unit.size() + tail.size() <= HelpFile::kMaxBytes) file += p.unit;
            file += tail;
            // Each pass rewrites the same topic number under the same engine, so the comparisons
            // below hold only if show_help_topic picks up the new file.
            write_file(dir() / "Orvel.HLP", file);
            const HelpFile parsed = HelpFile::parse(file);
            const HelpTopic* topic = parsed.find(500);
            QVERIFY(topic);
            const QString page = QString::fromStdString(topic->text);

            m->ContextIDs.show_help_topic(500);
            QVERIFY2(engine->viewer(), p.what);
            const QTextDocument* shown = engine->viewer()->findChild<QPlainTextEdit*>("TopicText")->document();
            // QTextBlock::length() also counts the block's end mark, hence the 1 taken off.
            qsizetype longest = 0;
            for (QTextBlock b = shown->begin(); b.isValid(); b = b.next())
                longest = std::max(longest, static_cast<qsizetype>(b.length() - 1));
            QVERIFY2(longest <= HelpViewer::kLongestBlock, p.what);
            // The bound holds where any two neighbouring blocks together have more than
            // kLongestBlock characters: a page of 10 block lengths may take 21 blocks. Short lines
            // must therefore share blocks. toPlainText() gives a newline for a line separator
            // inside a block as well as for a block's end, so the text can still be compared.
            QVERIFY2(shown->blockCount() <= 2 * page.size() / HelpViewer::kLongestBlock + 1, p.what);
            // Every character is there, a long line broken into lines.
            if (p.one_line)
                QVERIFY2(text().remove('\n') == page, p.what);
            else
                QVERIFY2(text() == page, p.what);
            if (p.as_title) {
                // A title that is too long is cut to exactly kLongestTitle characters. The last
                // one is left out of the comparison; those before it must be the start of the real
                // title.
                QCOMPARE(title().size(), HelpViewer::kLongestTitle);
                QVERIFY(QString::fromStdString(topic->title).startsWith(title().chopped(1)));
                QCOMPARE(engine->viewer()->windowTitle(), "Orvel Help - " + title());
            } else {
                QCOMPARE(title(), QString("One page"));
                // Makes sure the page really is large; a short one would meet the block limits
                // without testing them.
                QVERIFY2(page.size() > 250000, p.what);
            }
        }
    }

    void ownerGoneTakesTheViewerAlong() {
        m->ContextIDs.show_help_topic(20);
        QPointer<HelpViewer> v = engine->viewer();
        const int32_t handle = m->ContextIDs.help_owner;
        w.reset();
        // Checked without waiting: Qt deletes children inside the parent's destructor. The handle
        // outlives the widget and must now lead to no window.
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

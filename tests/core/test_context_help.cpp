/*
 * Follows context help from a window's request to the page shown. set_help_owner() stores the
 * window and builds the path of Orvel.HLP; show_help_topic() and quit_help() pass both on to a
 * recording engine, which keeps the requests in calls and the pages in shown. HelpFile supplies
 * the pages by splitting a text into numbered topics, and is also tested directly on strings. A
 * window has to register before a topic can be found, and a failure gives a page too, with the
 * reason as its text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "platform/HelpFile.h"

namespace {

using namespace std::chrono_literals;

class ContextHelpTest : public MachineTest {
protected:
    // The engine's own words in English, as the program reads them without a LangId.
    ContextHelpTest() { m().settings.language_offset = 1000; }
    RecordingHelpEngine& help() { return m().ContextIDs.recorder; }
    std::string help_path() { return (dir.path() / "Orvel.HLP").string(); }
    void write_help(const std::string& content) { write_file(dir.path() / "Orvel.HLP", content); }
};

// A directory that already ends in a slash gets no second one, while the blank at the end of
// "/srv/my orvel " belongs to the name and stays. The path is empty until set_help_owner() builds
// it.
TEST(HelpFilePath, OneSeparatorBetweenProgramDirectoryAndFile) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/", "/Orvel.HLP"},  // the root of the file system
        {"/srv/orvel", "/srv/orvel/Orvel.HLP"},
        {"/srv/orvel/", "/srv/orvel/Orvel.HLP"},
        {"/srv/my orvel ", "/srv/my orvel /Orvel.HLP"},
    };
    for (const auto& [program_dir, expected] : cases) {
        VirtualClock clock;
        Pump pump(clock);
        ScriptedOperator op;
        Machine m({clock, pump, op, program_dir});
        EXPECT_EQ(m.ContextIDs.help_owner, 0);
        EXPECT_EQ(m.ContextIDs.help_file, "");
        m.ContextIDs.set_help_owner(4711);
        EXPECT_EQ(m.ContextIDs.help_owner, 4711);
        EXPECT_EQ(m.ContextIDs.help_file, expected) << program_dir;
    }
}

// Each registration replaces the one before. Topic 30 is the second section of the file, so the
// page has to be chosen by its number and not by its place.
TEST_F(ContextHelpTest, TopicOpensForTheWindowThatRegisteredLast) {
    write_help("[20] Set-up window\nThe set-up window.\n\n[30] Keyboard\nType here.\n");
    m().ContextIDs.set_help_owner(11);
    m().ContextIDs.set_help_owner(22);
    m().ContextIDs.show_help_topic(30);

    ASSERT_EQ(help().calls.size(), 1u);
    const auto& call = help().calls[0];
    EXPECT_EQ(call.owner, 22);
    EXPECT_EQ(call.file, help_path());
    EXPECT_EQ(call.command, HelpEngine::HELP_CONTEXT);
    EXPECT_EQ(call.data, 30);

    ASSERT_EQ(help().shown.size(), 1u);
    const auto& page = help().shown[0];
    EXPECT_TRUE(page.found);
    EXPECT_EQ(page.owner, 22);
    EXPECT_EQ(page.title, "Keyboard");
    EXPECT_EQ(page.text, "Type here.");
    EXPECT_TRUE(help().open);
}

// Closing is a request of its own and adds no page, so calls grows to 2 while shown stays at 1.
TEST_F(ContextHelpTest, QuitClosesHelpForTheOwnerAndFile) {
    write_help("[90] Run window\nRun.\n");
    m().ContextIDs.set_help_owner(7);
    m().ContextIDs.show_help_topic(90);
    m().ContextIDs.quit_help();

    ASSERT_EQ(help().calls.size(), 2u);
    const auto& call = help().calls[1];
    EXPECT_EQ(call.owner, 7);
    EXPECT_EQ(call.file, help_path());
    EXPECT_EQ(call.command, HelpEngine::HELP_QUIT);
    EXPECT_FALSE(help().open);
    EXPECT_EQ(help().shown.size(), 1u);
}

TEST_F(ContextHelpTest, WhatCannotBeShownIsAnsweredWithAClearMessage) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool register_first;
        int32_t topic;
        std::string message;
    };
    // The messages are built once, before the loop, so they hold only as long as restart() keeps
    // the program directory. The oversized file exceeds the limit by the 9 bytes of its heading
    // line. In the last case the file is missing too, but the unset path is what gets reported.
    const std::vector<Case> cases = {
        {"no file", [] {}, true, 20, "Cannot find the help file " + help_path() + "."},
        {"topic not in the file", [&] { write_help("[20] Set-up\nText\n"); }, true, 50,
         "Topic 50 is not in the help file " + help_path() + "."},
        {"a directory in its place", [&] { std::filesystem::create_directory(help_path()); }, true, 20,
         "Cannot read the help file " + help_path() + "."},
        {"far too large", [&] { write_help("[20] Big\n" + std::string(HelpFile::kMaxBytes, 'x')); }, true, 20,
         "The help file " + help_path() + " is too large (over 1 MiB)."},
        {"no window registered yet", [] {}, false, 20, "No help file has been set."},
    };
    for (const auto& c : cases) {
        // One case leaves a directory in the file's place, which remove_all takes away as well; it
        // is no error if nothing is there.
        std::filesystem::remove_all(help_path());
        // The new machine begins with an empty recorder but has lost the language offset set by
        // the fixture's constructor.
        restart();
        m().settings.language_offset = 1000;
        c.arrange();
        if (c.register_first) m().ContextIDs.set_help_owner(5);
        m().ContextIDs.show_help_topic(c.topic);
        ASSERT_EQ(help().shown.size(), 1u) << c.what;
        const auto& page = help().shown[0];
        EXPECT_FALSE(page.found) << c.what;
        EXPECT_EQ(page.topic, c.topic) << c.what;
        EXPECT_EQ(page.title, "Help") << c.what;
        EXPECT_EQ(page.text, c.message) << c.what;
    }
}

// A heading is a line that starts with a whole number in brackets, which may be negative; the rest
// of it, trimmed, is the title. Text before the first heading is dropped, and brackets without a
// number or left unclosed stay in the page. Of the four headings here the second [12] is ignored,
// which leaves three topics.
TEST(HelpFileFormat, SectionsByTopicNumber) {
    const std::string content =
        "Notes for the editor, not a page.\r\n"
        "[12] Title of twelve\r\n"
        "\r\n"
        "First line  \r\n"
        "  goes on here.\r\n"
        "[not a number] stays text\r\n"
        "[13 no bracket\r\n"
        "\r\n"
        "[30]\n"
        "No title.\n"
        "[12] Second page 12\n"
        "Ignored: the first page of a number counts.\n"
        "[-4]   Spaced title\n"
        "\n\n";
    HelpFile f = HelpFile::parse(content);
    ASSERT_EQ(f.topics.size(), 3u);

    const HelpTopic* t12 = f.find(12);
    ASSERT_NE(t12, nullptr);
    EXPECT_EQ(t12->title, "Title of twelve");
    EXPECT_EQ(t12->text, "First line goes on here. [not a number] stays text [13 no bracket");

    const HelpTopic* t30 = f.find(30);
    ASSERT_NE(t30, nullptr);
    EXPECT_EQ(t30->title, "");
    EXPECT_EQ(t30->text, "No title.");

    const HelpTopic* t4 = f.find(-4);
    ASSERT_NE(t4, nullptr);
    EXPECT_EQ(t4->title, "Spaced title");
    EXPECT_EQ(t4->text, "");

    EXPECT_EQ(f.find(13), nullptr);
    EXPECT_TRUE(HelpFile::parse("").topics.empty());
    // The length is given because the text begins with a zero byte, where a string made from the
    // bare literal would end, leaving nothing to parse.
    EXPECT_TRUE(HelpFile::parse(std::string("\0\xff[\x01]\n", 6)).topics.empty());
}

// Lines are joined with one blank until a blank line or a list mark. A mark is a dash, a star or a
// number with a dot, followed by a blank; "3.5 inches" and "-no blank" lack that blank, so they
// run on in item 12. Several blank lines count as one, and those at either end of the page are
// dropped.
TEST(HelpFileFormat, LinesFlowIntoParagraphsAndListItems) {
    const std::string content =
        "[1] Flow\n"
        "\n"
        "A paragraph\n"
        "over two lines.\n"
        "\n"
        "\n"
        "- an item\n"
        "  that goes on\n"
        "* another item\n"
        "1. a step\n"
        "12. another step\n"
        "3.5 inches is not a step\n"
        "-no blank, no item\n"
        "\n"
        "Last paragraph.\n"
        "\n";
    const HelpFile f = HelpFile::parse(content);
    const HelpTopic* t = f.find(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text,
              "A paragraph over two lines.\n"
              "\n"
              "- an item that goes on\n"
              "* another item\n"
              "1. a step\n"
              "12. another step 3.5 inches is not a step -no blank, no item\n"
              "\n"
              "Last paragraph.");
}

TEST_F(ContextHelpTest, TheHelpFileIsReadAgainOnlyWhenItIsAnotherOrHasChanged) {
    namespace fs = std::filesystem;
    const fs::path file = dir.path() / "Orvel.HLP";
    const std::string first = "[20] Set-up\nOne.\n", second = "[20] Set-up\nTwo.\n";
    auto shown = [&] {
        m().ContextIDs.show_help_topic(20);
        return help().shown.back().text;
    };
    // Written over in place: the same file, the same size, its time set back.
    auto overwrite_keeping_stamp = [&](const std::string& text) {
        const auto stamp = fs::last_write_time(file);
        // Opening for reading and writing does not truncate, so the file remains the same one, and
        // both texts are equally long. The temporary stream closes at the end of this statement;
        // if it closed later, its write would come after the stamp is put back and change it
        // again.
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << text;
        fs::last_write_time(file, stamp);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string text;
    };
    // The cases build on each other: each starts with the file and the page in memory that the one
    // before left, so their order matters.
    const std::vector<Case> cases = {
        {"unchanged", [] {}, "One."},
        {"written over, its stamp kept", [&] { overwrite_keeping_stamp(second); }, "One."},
        {"its time of change moved on", [&] { fs::last_write_time(file, fs::last_write_time(file) + 1s); }, "Two."},
        {"replaced by another file of the same size and time",
         [&] {
             const auto stamp = fs::last_write_time(file);
             // Written beside the old file while that still exists, this is certain to be a
             // different file. Size and stamp are equal, so only the file's identity can cause the
             // new reading.
             write_file(dir.path() / "new.HLP", first);
             fs::last_write_time(dir.path() / "new.HLP", stamp);
             fs::rename(dir.path() / "new.HLP", file);
         },
         "One."},
        {"grown", [&] { write_file(file, second + "More.\n"); }, "Two. More."},
        {"gone", [&] { fs::remove(file); }, "Cannot find the help file " + help_path() + "."},
        {"back", [&] { write_file(file, second); }, "Two."},
    };
    write_help(first);
    m().ContextIDs.set_help_owner(5);
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(shown(), c.text) << c.what;
    }
}

// The 3000 sections carry only 2000 numbers, as 1 to 1000 occur twice. Topic 500 comes first from
// n = 2500 and again from n = 500, so its title must be T2500.
TEST(HelpFileFormat, EveryTopicOfAFileOfManyIsFoundWithItsFirstPage) {
    std::string content;
    for (int32_t n = 3000; n > 0; --n) content += "[" + std::to_string(n % 2000) + "] T" + std::to_string(n) + "\nx\n";
    const HelpFile f = HelpFile::parse(content);
    ASSERT_EQ(f.topics.size(), 2000u);
    for (int32_t n = 0; n < 2000; ++n) {
        const HelpTopic* t = f.find(n);
        ASSERT_NE(t, nullptr) << n;
        // 3000 down to 2000 come first for the numbers 1000 down to 0.
        EXPECT_EQ(t->title, "T" + std::to_string(n <= 1000 ? n + 2000 : n)) << n;
    }
    // The section for n = 2000 was written as topic 0.
    EXPECT_EQ(f.find(2000), nullptr);
}

// The parser leaves a missing title empty; the name with the number is put in only for the page
// shown.
TEST_F(ContextHelpTest, PageWithoutTitleIsNamedByItsTopic) {
    write_help("[30]\nText.\n");
    m().ContextIDs.set_help_owner(1);
    m().ContextIDs.show_help_topic(30);
    ASSERT_EQ(help().shown.size(), 1u);
    EXPECT_TRUE(help().shown[0].found);
    EXPECT_EQ(help().shown[0].title, "Help topic 30");
}

// The comparison runs both ways: each topic in the window table needs a page with a title and some
// length of text, and each page must belong to a topic in the table.
TEST(DemoHelpFile, HasAPageForEveryTopicOfTheWindowsAndNoOther) {
    HelpFile f;
    ASSERT_EQ(HelpFile::load(source_dir() / "demo" / "Orvel.HLP", f), HelpFile::Load::ok);
    std::set<int32_t> topics;
    for (const auto& c : kHelpContexts) {
        // Topic 0 is taken as a window without a page.
        if (c.topic == 0) continue;
        topics.insert(c.topic);
        const HelpTopic* t = f.find(c.topic);
        ASSERT_NE(t, nullptr) << c.window << " topic " << c.topic;
        EXPECT_FALSE(t->title.empty()) << c.topic;
        EXPECT_GE(t->text.size(), 100u) << c.topic;
    }
    for (const auto& t : f.topics)
        EXPECT_TRUE(topics.count(t.number)) << "page " << t.number << " belongs to no window";
}

}  // namespace

/*
 * Checks how the program finds its message texts. TextTable::parse turns a tab-separated source
 * into a table, find looks a text up by its full number, and res_text adds the language offset
 * from the settings to the number it is asked for. Each text has one entry per language, 1000
 * apart: German at the number itself, English at 1000 more, French at 2000 more. The last tests
 * cover insert_values, which fills placeholders such as %1, alone and through res_text. The offset
 * must be set before res_text is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TestMachine.h"
#include "core/TextHelpers.h"
#include "core/TextTable.h"

extern const std::string_view orvel_text_table_source;

class ResTextTest : public MachineTest {};

TEST_F(ResTextTest, TextsInTheThreeLanguagesAndMissingOnes) {
    struct Case {
        int16_t offset;
        int16_t number;
        const char* text;
    } cases[] = {
        {1000, 1, "Attention"},
        {0, 1, "Achtung"},
        {2000, 1, "Attention"},
        {1000, 201, "&Yes"},
        {0, 201, "Ja"},
        {2000, 201, "OUI"},
        {1000, 263, "S&top"},
        {0, 263, "S&top"},
        {2000, 263, "S&top"},
        {1000, 640, "640=???"},
        {0, 640, "640=???"},
        {2000, 640, "640=???"},
        {1000, 0, "0=???"},
        {1000, 999, "999=???"},
        // The program's own texts, numbered from 3001, the same way in the three languages.
        {0, 3011, "leer"},
        {1000, 3011, "empty"},
        {2000, 3011, "vide"},
        {1000, 3000, "3000=???"},
        {1000, 2999, "2999=???"},
        // An offset other than the three languages shifts every number: 701 + 500 is English 201.
        {500, 701, "&Yes"},
        {500, 140, "140=???"},
        // The number is shown without the offset, also when it is negative.
        {1000, -5, "-5=???"},
        {0, -999, "-999=???"},
        // A sum outside 16 bits is an error, not a wrapped look-up.
        {32000, 1000, "1000=???"},
        {2000, 32767, "32767=???"},
        {-2000, -32768, "-32768=???"},
        {31767, 1001, "1001=???"},
    };
    for (const auto& c : cases) {
        m().settings.language_offset = c.offset;
        EXPECT_EQ(m().MWzAdds.res_text(c.number), c.text) << "offset " << c.offset << " number " << c.number;
    }
}

// The table source is line based, so a break inside a text is written there as an escape and must
// arrive here as a real newline character.
TEST_F(ResTextTest, LineBreaksComeThroughAsLineBreaks) {
    m().settings.language_offset = 1000;
    EXPECT_EQ(m().MWzAdds.res_text(102),
              "Clear only when you have Problems \nor after aborted System and new Lot. Continue ?");
}

TEST(TextTableTest, BuiltInTableIsWellFormedAndComplete) {
    std::vector<std::string> errors;
    TextTable t = TextTable::parse(orvel_text_table_source, &errors);
    // The message is built only when the check fails. That is why errors.front() is allowed here:
    // the list then has at least one entry.
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (int n : t.numbers())
        for (int lang = 0; lang < TextTable::kLanguages; ++lang) {
            // numbers() lists a text once, under its German number, so the other two languages are
            // reached by adding whole blocks.
            const std::string* s = t.find(n + lang * TextTable::kBlock);
            // This has to be an ASSERT, since the next check dereferences the pointer.
            ASSERT_NE(s, nullptr) << "text " << n << " language " << lang;
            EXPECT_FALSE(s->empty()) << "text " << n << " language " << lang;
        }
    // Wording given for the other languages: the message window's buttons, and the service
    // menu's marker button, whose German caption the event log records.
    struct {
        // The full number with the language already added: 201, 1201 and 2201 are the same button
        // in German, English and French.
        int id;
        const char* text;
    } buttons[] = {{200, "OK"},       {201, "Ja"},         {202, "Nein"},
                   {203, "Abbruch"},  {204, "nocheinmal"}, {205, "ignorieren"},
                   {263, "S&top"},    {2200, "OK"},        {2201, "OUI"},
                   {2202, "NON"},     {2203, "abort"},     {2204, "retry"},
                   {2205, "ignore"},  {2263, "S&top"},     {1200, "O&k"},
                   {1205, "&Ignore"}, {350, "SYSTEM"},     {436, "Transfer/&Optionen"}};
    for (const auto& b : buttons) {
        ASSERT_NE(t.find(b.id), nullptr) << b.id;
        EXPECT_EQ(*t.find(b.id), b.text) << b.id;
    }
    // Number 640 must stay unused in all three languages, because the res_text test takes it as
    // its example of a missing text.
    EXPECT_EQ(t.find(640), nullptr);
    EXPECT_EQ(t.find(1640), nullptr);
    EXPECT_EQ(t.find(2640), nullptr);
}

TEST(TextTableTest, ParsesEscapesAndRejectsMalformedLines) {
    std::vector<std::string> errors;
    TextTable t = TextTable::parse(
        "# comment\r\n"
        "\n"
        "7\t\"a\\nb\"\t\"say \\\"hi\\\"\\t\\\\ \"\t\"x\\ry\"\r\n"
        "8\t\"only two\"\t\"texts\"\n"
        "9\t\"unquoted\tb\t\"c\"\n"
        "10\t\"\"\t\"empty\"\t\"German\"\n"
        "11\t\"a\"\t\"b\"\t\"c\"\tmore\n"
        "12\t\"a\\q\"\t\"b\"\t\"c\"\n"
        "0\t\"a\"\t\"b\"\t\"c\"\n"
        "1000\t\"a\"\t\"b\"\t\"c\"\n"
        "x\t\"a\"\t\"b\"\t\"c\"\n"
        "7\t\"again\"\t\"b\"\t\"c\"\n"
        "13\t\"open\t\"b\"\t\"c\"\n"
        "3000\t\"a\"\t\"b\"\t\"c\"\n"
        "3001\t\"d\"\t\"e\"\t\"f\"\n"
        "4000\t\"a\"\t\"b\"\t\"c\"\n",
        &errors);
    // Number 7 appears twice, and the first entry wins: the look-up below finds "a\nb" and not
    // "again".
    EXPECT_EQ(t.numbers(), (std::vector<int>{7, 3001}));
    ASSERT_NE(t.find(5001), nullptr);
    EXPECT_EQ(*t.find(5001), "f");
    ASSERT_NE(t.find(7), nullptr);
    EXPECT_EQ(*t.find(7), "a\nb");
    EXPECT_EQ(*t.find(1007), "say \"hi\"\t\\ ");
    EXPECT_EQ(*t.find(2007), "x\ry");
    std::vector<std::string> lines;
    // Each error starts with its line number and a colon. Cutting there leaves the wording of the
    // messages free to change.
    for (const auto& e : errors) lines.push_back(e.substr(0, e.find(':')));
    EXPECT_EQ(lines, (std::vector<std::string>{"line 4", "line 5", "line 6", "line 7", "line 8", "line 9", "line 10",
                                               "line 11", "line 12", "line 13", "line 14", "line 16"}));
}

// A text's values go where its language puts them, each inserted as it is.
TEST(InsertValuesTest, PlaceholdersTakeTheValuesWhereverTheyStand) {
    // A placeholder is a percent sign and one digit from 1 to 9. It may stand in any order and
    // more than once, as %2 does in the second row.
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* filled;
    } cases[] = {
        {"%1 is %2.", {"a.txt", "missing"}, "a.txt is missing."},
        {"%2: %1 %2", {"x", "y"}, "y: x y"},
        // A value is not read again: a file name with a placeholder in it stays as it is.
        {"file %1 (%2)", {"%2.txt", "why"}, "file %2.txt (why)"},
        // Without a value, and without a digit from 1 to 9, the mark stands.
        {"%1 of %3", {"one"}, "one of %3"},
        {"100% %0 %", {"v"}, "100% %0 %"},
        {"%9", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
        {"", {"v"}, ""},
    };
    for (const auto& c : cases) {
        // The views point into the strings of c.values, which outlive the call.
        std::vector<std::string_view> values(c.values.begin(), c.values.end());
        std::string filled;
        // The values are passed as a braced list, whose length is fixed in the source, so each
        // count needs its own call. The default branch reads nine values: a new row must have one,
        // two or nine of them, or a new case is needed here.
        switch (values.size()) {
            case 1: filled = text_helpers::insert_values(c.text, {values[0]}); break;
            case 2: filled = text_helpers::insert_values(c.text, {values[0], values[1]}); break;
            default:
                filled = text_helpers::insert_values(c.text, {values[0], values[1], values[2], values[3], values[4],
                                                              values[5], values[6], values[7], values[8]});
        }
        EXPECT_EQ(filled, c.filled) << c.text;
    }
}

// Text 3003 is looked up at 3003, 4003 and 5003. The values are the same in each language, and the
// full stop after "Disk full" belongs to the text and not to the value.
TEST_F(ResTextTest, AValueStandsWhereEachLanguageWantsIt) {
    const struct {
        int16_t offset;
        const char* text;
    } languages[] = {
        {0, "Die Fahrzeitdatei a.dta wird nicht gelesen: Disk full.\rJede Fahrzeit ist 0, wie ohne die Datei."},
        {1000, "The travel-time file a.dta is not read: Disk full.\rEvery travel time is 0, as without the file."},
        {2000,
         "Le fichier des temps de trajet a.dta n'est pas lu : Disk full.\rChaque temps de trajet vaut 0, comme "
         "sans le fichier."},
    };
    for (const auto& l : languages) {
        m().settings.language_offset = l.offset;
        EXPECT_EQ(m().MWzAdds.res_text(3003, {"a.dta", "Disk full"}), l.text) << l.offset;
    }
}

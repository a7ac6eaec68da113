/*
 * Checks the text form of image items at both ends: what ImageWriter puts out is compared byte for
 * byte, and ImageReader is given literal strings and must hand back their items in order. The
 * reader keeps one position, which text(), number() and line() all move forward, so the order of
 * calls in a test decides what the next call sees. Written bytes are not fed back to the reader
 * here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ImageReader.h"
#include "core/ImageWriter.h"
#include "core/PrintForm.h"

namespace {

// A number that is not negative gets a blank where the minus sign would stand, and each number has
// one blank after it: 5 gives " 5 ", -3 gives "-3 ". Text keeps its own blanks.
TEST(ImageItemsTest, NumbersAreWrittenInTheirPrintForm) {
    ImageWriter w;
    for (int64_t v : {0, 5, -3, 32767, -32768, 2147483647}) w.number(v);
    w.text("  keep  as is ");
    EXPECT_EQ(w.bytes(), " 0 \r\n 5 \r\n-3 \r\n 32767 \r\n-32768 \r\n 2147483647 \r\n  keep  as is \r\n");
    EXPECT_EQ(number_print_form(-7), "-7 ");
}

TEST(ImageItemsTest, ItemsEndAtCommaOrLineEndAndLoseTheirBlanks) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> items;
    };
    // The last case gives its length, 5, because a plain literal would end at its first zero byte.
    const std::vector<Case> cases = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF alone", "a\nb\n", {"a", "b"}},
        {"CR alone", "a\rb\r", {"a", "b"}},
        {"no line end at the end", "a\r\nb", {"a", "b"}},
        {"commas", "a,b , c\r\n", {"a", "b", "c"}},
        {"blanks and tabs around", "  \t a b \t \r\n", {"a b"}},
        {"empty line", "\r\nx\r\n", {"", "x"}},
        {"zero bytes are kept", std::string("\0\0 \r\n", 5), {std::string("\0\0", 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageReader r(c.file);
        for (const auto& want : c.items) {
            std::string got;
            ASSERT_TRUE(r.text(got));
            EXPECT_EQ(got, want);
        }
        // A closing line end starts no further empty item: "a,b , c\r\n" holds three, and the
        // fourth text() fails.
        std::string extra;
        EXPECT_FALSE(r.text(extra)) << extra;
        EXPECT_TRUE(r.at_end());
    }
}

// number() stops at the comma after 5, so the first line() has only "6" left to take. The closing
// 7 reads without a line end.
TEST(ImageItemsTest, ALineIsTakenWholeCommasIncluded) {
    ImageReader r(" 5 , 6 \r\n  P,1 A  \r\n 7 ");
    int32_t v = 0;
    ASSERT_TRUE(r.number(v));
    EXPECT_EQ(v, 5);
    std::string rest;
    ASSERT_TRUE(r.line(rest));  // the rest of the present line
    EXPECT_EQ(rest, "6");
    ASSERT_TRUE(r.line(rest));
    EXPECT_EQ(rest, "P,1 A");
    ASSERT_TRUE(r.number(v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(r.line(rest));
}

TEST(ImageItemsTest, NumberItemsMustBeWholeNumbers) {
    struct Case {
        const char* item;
        bool ok;
        int32_t value;
    };
    for (const auto& c : std::vector<Case>{{" 5 ", true, 5},
                                           {"-12", true, -12},
                                           {"+3", true, 3},
                                           {"2147483647", true, 2147483647},
                                           {"2147483648", false, 0},
                                           {"", false, 0},
                                           {"x", false, 0},
                                           {"5x", false, 0},
                                           {"5 6", false, 0},
                                           {"1.5", false, 0},
                                           {"+-1", false, 0},
                                           {"-", false, 0}}) {
        SCOPED_TRACE(c.item);
        ImageReader r(std::string(c.item) + "\r\n 9 \r\n");
        // No case expects -99, so finding it afterwards shows that a refused item leaves the
        // variable alone.
        int32_t v = -99;
        EXPECT_EQ(r.number(v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -99);
        ASSERT_TRUE(r.number(v));  // the bad item is used up; the next one reads
        EXPECT_EQ(v, 9);
    }
}

}  // namespace

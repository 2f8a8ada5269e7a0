/*
 * Checks the stamp text layout: BreakTextIntoLines splits text at line feeds, at a box width, at a
 * page width and at a height limit; AlignTextLines pads lines with spaces; helpers make whole
 * points and font sizes; and a cache holds eight layouts. Every layout call measures text through
 * the Width callback below, so each expected line, width and pad follows from its fixed glyph
 * widths. Breaking runs one table of cases through the same checks: the lines returned, one
 * truncated width per line, and the widest of those widths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stamp/text_layout.h"

namespace {

// A test font: 'M' is 1000 points wide, other ASCII characters 10 points,
// each multibyte UTF-8 character 20 points (its continuation bytes add
// nothing). A cut sequence would be measured differently from a whole one.
double Width(std::string_view s)
{
    double w = 0;
    for (unsigned char c : s) {
        if (c == 'M') {
            w += 1000;
        } else if (c < 0x80) {
            w += 10;
        } else if ((c & 0xC0) != 0x80) {
            w += 20;
        }
    }
    // The extra 0.9 makes truncation visible: "ab" measures 20.9, and its stored width must be 20,
    // not 21.
    return w + 0.9;  // widths are truncated
}

struct BreakCase {
    const char* what;
    const char* text;
    std::int32_t font_size;
    // In these cases, -1 in max_width or max_height sets no limit of that kind, as the "line
    // feeds" and "empty text" results show.
    std::int32_t max_width;
    std::int32_t max_height;
    std::int32_t wrap;
    std::int32_t page_width;
    std::vector<std::string> lines;
};

TEST(TextLayout, Breaking)
{
    // Worked numbers: in the "max width" cases, five 10-point letters fill the 50-point box, so
    // the sixth starts a new line. At font size 16, a height limit of 40 admits two lines. A limit
    // of 10 still keeps one line.
    const BreakCase cases[] = {
        {"line feeds", "ab\ncd", 16, -1, -1, 1, 612, {"ab", "cd"}},
        {"final line feed adds no line", "ab\n", 16, -1, -1, 1, 612, {"ab"}},
        {"empty lines between feeds", "a\n\nb", 16, -1, -1, 1, 612, {"a", "", "b"}},
        {"empty text", "", 16, -1, -1, 1, 612, {}},
        {"max width at a space keeps it", "hello world", 16, 60, -1, 1, 612, {"hello", " world"}},
        {"max width without wrap", "abcdefgh", 16, 50, -1, 0, 612, {"abcde", "fgh"}},
        {"max width, no space: before the character",
         "abcdefgh",
         16,
         50,
         -1,
         1,
         612,
         {"abcde", "fgh"}},
        {"page width at a space skips spaces",
         "aaaa bbbb   cccc",
         16,
         -1,
         -1,
         1,
         100,
         {"aaaa bbbb", "cccc"}},
        {"page width without wrap skips spaces", "abcde   fg", 16, -1, -1, 0, 52, {"abcde", "fg"}},
        {"word wider than the page goes on", "abcdefghij", 16, -1, -1, 1, 52, {"abcde", "fghij"}},
        {"word wider than the page after a word",
         "ab cdefghijkl",
         16,
         -1,
         -1,
         1,
         52,
         {"ab", "cdefg", "hijkl"}},
        {"glyph wider than the box", "MMM", 16, 50, -1, 1, 612, {"M", "M", "M"}},
        {"glyph wider than the page", "aMb", 16, -1, -1, 0, 612, {"a", "M", "b"}},
        {"height limit at line feeds", "a\nb\nc", 16, -1, 40, 1, 612, {"a", "b"}},
        {"height limit at max width", "abcdefghijkl", 16, 30, 40, 0, 612, {"abc", "def"}},
        {"page breaks ignore the height limit",
         "abcdefghijkl",
         16,
         -1,
         40,
         0,
         42,
         {"abcd", "efgh", "ijkl"}},
        {"height below one line keeps one", "a\nb", 16, -1, 10, 1, 612, {"a"}},
        {"font size 0 counts as 16", "a\nb\nc", 0, -1, 40, 1, 612, {"a", "b"}},
        {"negative font size counts as 16", "a\nb\nc", -5, -1, 40, 1, 612, {"a", "b"}},
        {"utf-8 kept whole", "\xc3\xa9\xc3\xa9", 16, 25, -1, 0, 612, {"\xc3\xa9", "\xc3\xa9"}},
        {"utf-8 at the page edge",
         "a\xe2\x82\xac"
         "b",
         16,
         -1,
         -1,
         0,
         31,
         {"a", "\xe2\x82\xac", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, so no lines or widths carry over from the case before.
        StampLineList list;
        ASSERT_EQ(BreakTextIntoLines(Width, c.font_size, c.max_width, c.max_height, c.wrap,
                                     c.page_width, c.text, list),
                  1);
        EXPECT_EQ(list.lines, c.lines);
        ASSERT_EQ(list.widths.size(), list.lines.size());
        std::int32_t widest = 0;
        for (std::size_t i = 0; i < list.lines.size(); ++i) {
            // A stored width is the callback's result truncated toward zero, and this line checks
            // it against the same cast.
            EXPECT_EQ(list.widths[i], static_cast<std::int32_t>(Width(list.lines[i])));
            widest = std::max(widest, list.widths[i]);
        }
        EXPECT_EQ(list.widest, widest);
    }
}

TEST(TextLayout, AtMost1024Lines)
{
    StampLineList list;
    // Far more line feeds than kStampMaxLines: the list stops at the cap, and the call still
    // returns 1.
    ASSERT_EQ(BreakTextIntoLines(Width, 16, -1, -1, 1, 612, std::string(3000, '\n'), list), 1);
    EXPECT_EQ(list.lines.size(), kStampMaxLines);
    // Each 10-point 'a' is wider than the 5-point box, so every letter becomes its own line, as in
    // "glyph wider than the box", and the cap cuts the list again.
    ASSERT_EQ(BreakTextIntoLines(Width, 16, 5, -1, 1, 612, std::string(3000, 'a'), list), 1);
    EXPECT_EQ(list.lines.size(), kStampMaxLines);
    EXPECT_EQ(list.lines[0], "a");
}

TEST(TextLayout, CallbackFailureIsReported)
{
    StampLineList list;
    const StampTextWidth throwing = [](std::string_view) -> double {
        throw std::runtime_error("no font");
    };
    // A callback that throws makes the call return -1 and leaves the list empty.
    EXPECT_EQ(BreakTextIntoLines(throwing, 16, 100, -1, 1, 612, "abc", list), -1);
    EXPECT_TRUE(list.lines.empty());
    // An empty StampTextWidth makes the call return 0, a result apart from the -1 of a throwing
    // callback.
    EXPECT_EQ(BreakTextIntoLines(StampTextWidth(), 16, 100, -1, 1, 612, "abc", list), 0);
}

TEST(TextLayout, WholePoints)
{
    // Truncates toward zero, turns negatives and NaN into 0, and clamps values too large into
    // 2147483647, the int32 maximum.
    EXPECT_EQ(stamp_whole_points(10.99), 10);
    EXPECT_EQ(stamp_whole_points(-3.5), 0);
    EXPECT_EQ(stamp_whole_points(0.0 / 0.0), 0);
    EXPECT_EQ(stamp_whole_points(1e300), 2147483647);
    // A font size of 0 or below becomes 16; a positive size stands as given.
    EXPECT_EQ(stamp_effective_font_size(0), 16);
    EXPECT_EQ(stamp_effective_font_size(-1), 16);
    EXPECT_EQ(stamp_effective_font_size(9), 9);
}

TEST(TextLayout, Alignment)
{
    struct AlignCase {
        const char* what;
        std::int32_t box;
        bool centred;
        bool right;
        const char* line;
        const char* want;
    };
    // A pad is a whole number of 10-point spaces that stays strictly below the room left: the box
    // minus the text width for right alignment, half of that for centring. Centring wins when both
    // flags are set.
    const AlignCase cases[] = {
        {"right", 100, false, true, "ab", "       ab"},  // 7 spaces: 70 < 80
        {"centred", 100, true, false, "ab", "   ab"},    // 3 spaces: 30 < 40
        {"centred wins", 100, true, true, "ab", "   ab"},
        {"left", 100, false, false, "ab", "ab"},
        {"as wide as the box", 20, false, true, "ab", "ab"},
        {"wider than the box", 10, false, true, "ab", "ab"},
        {"difference of one point", 30, true, false, "ab", "ab"},
        {"at most 2047 spaces", 1000000, false, true, "a", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StampLineList list;
        // A page width of 2000000 keeps each test line whole, so only the alignment decides the
        // result.
        ASSERT_EQ(BreakTextIntoLines(Width, 16, -1, -1, 1, 2000000, c.line, list), 1);
        ASSERT_EQ(AlignTextLines(Width, c.box, c.centred, c.right, list), 1);
        if (c.want) {
            EXPECT_EQ(list.lines[0], c.want);
        } else {
            // A 1000000-point box would call for a huge pad; it stops at kStampMaxPadSpaces
            // spaces.
            EXPECT_EQ(list.lines[0], std::string(kStampMaxPadSpaces, ' ') + "a");
        }
    }
}

TEST(TextLayout, RightAlignedLinesOfABox)
{
    StampLineList list;
    // The 200-point width holds "one two" at 70 points, so the only break comes at the line feed.
    ASSERT_EQ(BreakTextIntoLines(Width, 16, 200, -1, 1, 612, "one two\nthree", list), 1);
    ASSERT_EQ(AlignTextLines(Width, 200, false, true, list), 1);
    ASSERT_EQ(list.lines.size(), 2u);
    // 70 and 50 points of text: 12 and 14 spaces stay below 130 and 150.
    EXPECT_EQ(list.lines[0], std::string(12, ' ') + "one two");
    EXPECT_EQ(list.lines[1], std::string(14, ' ') + "three");
}

// A layout kept is found again only for the very same text, font and box;
// the cache holds eight and lets the oldest go.
TEST(TextLayout, LayoutsAreKeptByEverythingThatDecidesThem)
{
    int doc = 0;
    // The key holds the document's address: other_doc below has the same value as doc but still
    // gives a different key.
    const StampLayoutKey base{&doc, 1, 16, 200, 0, 0, 594, 0, "Draft"};
    StampLineList lines;
    lines.lines = {"Draft"};
    lines.widths = {40};
    lines.widest = 40;
    StampLayoutCache cache;
    EXPECT_EQ(cache.Find(base), nullptr);
    cache.Keep(base, lines);
    ASSERT_NE(cache.Find(base), nullptr);
    EXPECT_EQ(cache.Find(base)->lines, lines.lines);

    int other_doc = 0;
    // Each of the eight copies differs from base in exactly one field, so each miss shows that
    // this field takes part in the lookup.
    std::vector<StampLayoutKey> others(8, base);
    others[0].doc = &other_doc;
    others[1].font = 2;
    others[2].font_size = 17;
    others[3].max_width = 201;
    others[4].max_height = 30;
    others[5].wrap_at_space = 1;
    others[6].page_width = 842;
    others[7].text = "Draft 2";
    for (const StampLayoutKey& key : others)
        EXPECT_EQ(cache.Find(key), nullptr) << key.text;

    for (const StampLayoutKey& key : others)
        cache.Keep(key, lines);
    // Keeping the eight others after base makes nine entries for eight places: base, kept first,
    // is let go, and all eight others stay.
    EXPECT_EQ(cache.Find(base), nullptr) << "the oldest of nine is gone";
    for (const StampLayoutKey& key : others)
        EXPECT_NE(cache.Find(key), nullptr) << key.text;
}

}  // namespace

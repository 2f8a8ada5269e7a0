/*
 * Tests pdfw_stamp_expand_macros, which turns backslash macros in stamp text into page numbers,
 * counters, dates, document information and file name parts. Each case builds a context with
 * Context, expands it through Expand and compares the whole output. Besides each single macro, the
 * tests cover empty versus unset information fields, file names split at either kind of slash,
 * date padding and the clock fallback. They also cover reading exactly to the end of an
 * unterminated buffer, clamping of huge numbers and widths, and a byte limit that never splits a
 * UTF-8 letter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "stamp/stamp_macros.h"

namespace {

// Fixes every input the macros read, so \d gives "04-03-2024" and \t gives "09:05:07". Author and
// subject keep their defaults, which the cases treat as unset.
StampMacroContext Context(std::int32_t page, std::int32_t count)
{
    StampMacroContext c;
    c.page_number = page;
    c.page_count = count;
    c.title = "Report";
    c.file_name = "/data/out/a.pdf";
    c.local_time = StampLocalTime{2024, 4, 3, 9, 5, 7};
    return c;
}

// Starts from "stale", so a case passes only if the expander replaces the output rather than
// appending to it. The call must return 1, and the default limit of 100000 bytes is far above any
// case here.
std::string Expand(const StampMacroContext& c, std::string_view src, std::size_t limit = 100000)
{
    std::string out = "stale";
    EXPECT_EQ(pdfw_stamp_expand_macros(c, src, limit, out), 1);
    return out;
}

struct Case {
    std::int32_t page;
    std::int32_t count;
    const char* src;
    const char* want;
};

TEST(StampMacros, EachMacro)
{
    // \P alone gives the page. Digits with no sign after them are an offset: \P12 on page 2 gives
    // 14. Digits followed by a sign are a zero-padded width: \P3+1 gives 003, and \P3-5 gives -3
    // as -03. For \b and \B the opener is any character and the field runs to ]. \b[5] on page 2
    // gives 2+5-1 = 6, and \B[10] with 12 pages gives 10+12-1 = 21. The field's length is the
    // width, so \b[001] gives 002.
    const Case cases[] = {
        {2, 5, "\\p/\\c", "2/5"},
        {2, 5, "Page \\p of \\c.", "Page 2 of 5."},
        {2, 5, "\\P", "2"},
        {2, 5, "\\P+1", "3"},
        {2, 5, "\\P-1", "1"},
        {2, 5, "\\P12", "14"},
        {2, 5, "\\P3+1", "003"},
        {2, 5, "\\P3-5", "-03"},
        {2, 5, "\\P+", "2"},
        {2, 5, "\\P0+1", "2+1"},  // 0 is no width: p + 0, then the rest
        {2, 5, "\\P3", "5"},
        {2, 5, "\\P3x", "5x"},
        {4, 9, "\\P+1 \\P-1 \\P3+1 \\P3-1 \\P12", "5 3 005 003 16"},
        {4, 9, "\\P9+1", "000000005"},
        {2, 5, "\\b[1]", "2"},
        {2, 5, "\\b[001]", "002"},
        {2, 5, "\\b[0]", "2"},
        {2, 5, "\\b[-4]", "02"},
        {2, 5, "\\b[abc]", "002"},  // not a number: 1, width 3
        {2, 5, "\\b[5]", "6"},
        {2, 5, "\\B[10]", "14"},
        {7, 9, "\\b[0000]", "0007"},
        {2, 12, "\\B[10]", "21"},
        {2, 5, "\\B[12", "[12"},
        {2, 5, "\\b[1 2]", "[1 2]"},  // a blank ends the run
        {2, 5, "\\b[1/2]", "[1/2]"},
        {2, 5, "\\bx1]y", "2y"},  // any character opens the field
        {2, 5, "\\b[]", "2"},     // empty field: 1, no width
        {2, 5, "\\t", "09:05:07"},
        {2, 5, "\\d", "04-03-2024"},
        {2, 5, "\\D", "03-04-2024"},
        {2, 5, "\\T", "Report"},
        {2, 5, "\\A|\\S", "\\A|\\S"},  // unset
        {2, 5, "\\f", "a.pdf"},
        {2, 5, "\\F", "/data/out"},
        {2, 5, "\\h \\H", "1 XXX"},
        {2, 5, "a\\\\b", "a\\b"},
        {2, 5, "A\\nB", "A\nB"},
        {2, 5, "\\x \\q \\1", "\\x \\q \\1"},
        {2, 5, "end\\", "end\\"},
        {2, 5, "\\\\\\", "\\\\"},
        {2, 5, "", ""},
        {2, 5, "plain text", "plain text"},
        {2, 5, "\xc3\xa9\\p\xe2\x82\xac",
         "\xc3\xa9"
         "2\xe2\x82\xac"},
        {2, 5,
         "\\b\xe2\x82\xac"
         "1]",
         "2"},  // a multibyte opener is skipped whole
    };
    // A field that meets a blank or a slash before ] expands to nothing, and the rest stays as
    // text. Unknown letters and a trailing backslash are copied as they stand. The source is
    // streamed on failure so that the failing case names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(Context(c.page, c.count), c.src), c.want) << c.src;
    }
}

// An empty title expands to nothing, while an unset subject or title leaves the macro as typed, so
// the context must tell "" apart from nullopt.
TEST(StampMacros, InformationFieldsSetEmptyOrUnset)
{
    StampMacroContext c = Context(1, 1);
    c.title = "";
    c.author = "Ann";
    c.subject = std::nullopt;
    EXPECT_EQ(Expand(c, "[\\T][\\A][\\S]"), "[][Ann][\\S]");
    c.title = std::nullopt;
    EXPECT_EQ(Expand(c, "\\T"), "\\T");
}

// The name is split at its last slash or backslash, whichever comes later. The part after it is
// \f, and the part before it, without the separator, is \F. So "/a.pdf" has an empty folder,
// "dir/" has an empty file, and a name with no separator has an empty folder.
TEST(StampMacros, FileNameParts)
{
    struct NameCase {
        const char* name;
        const char* file;
        const char* folder;
    };
    const NameCase cases[] = {
        {"C:\\out\\a.pdf", "a.pdf", "C:\\out"},
        {"/data/out/a.pdf", "a.pdf", "/data/out"},
        {"C:\\x/y\\z.pdf", "z.pdf", "C:\\x/y"},
        {"/x\\y/z.pdf", "z.pdf", "/x\\y"},
        {"a.pdf", "a.pdf", ""},
        {"/a.pdf", "a.pdf", ""},
        {"dir/", "", "dir"},
        {"", "", ""},
    };
    for (const auto& n : cases) {
        StampMacroContext c = Context(1, 1);
        c.file_name = n.name;
        EXPECT_EQ(Expand(c, "\\f"), n.file) << n.name;
        EXPECT_EQ(Expand(c, "\\F"), n.folder) << n.name;
    }
}

// Years are right-aligned in four places with blanks, so 999 prints as " 999". A five-digit year
// is printed whole rather than cut.
TEST(StampMacros, DateFieldWidths)
{
    StampMacroContext c = Context(1, 1);
    c.local_time = StampLocalTime{999, 12, 31, 23, 59, 0};
    EXPECT_EQ(Expand(c, "\\d \\D \\t"), "12-31- 999 31-12- 999 23:59:00");
    c.local_time = StampLocalTime{12345, 1, 2, 0, 0, 0};
    EXPECT_EQ(Expand(c, "\\D"), "02-01-12345");
}

// With no local time the expander reads the current clock, so only the shape of the text can be
// checked.
TEST(StampMacros, LocalTimeWhenUnset)
{
    StampMacroContext c = Context(1, 1);
    c.local_time.reset();
    EXPECT_TRUE(std::regex_match(Expand(c, "\\t \\d"),
                                 std::regex("\\d\\d:\\d\\d:\\d\\d \\d\\d-\\d\\d-\\d{4}")));
}

// A counter letter at the very end reads nothing past the text. The text is
// a heap block without a terminating NUL, so a read past it is caught by the
// address sanitiser.
TEST(StampMacros, CounterAtTheEndOfTheText)
{
    const char* const texts[] = {"x\\b", "x\\B", "\\b",   "x\\b[", "x\\b[12",
                                 "\\P",  "\\P3", "\\P3+", "\\"};
    // A trailing sign with no digits still makes the digits a width: \P3+ gives 2 padded to 002,
    // while \P3 adds 3 to give 5. An unclosed field at the end gives its text back, as x\b[12
    // shows.
    const char* const wants[] = {"x", "x", "", "x[", "x[12", "2", "5", "002", "\\"};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::size_t n = std::strlen(texts[i]);
        auto block = std::make_unique<char[]>(n);
        std::memcpy(block.get(), texts[i], n);
        EXPECT_EQ(Expand(Context(2, 5), std::string_view(block.get(), n)), wants[i]) << texts[i];
    }
}

// Page 2147483647 with a huge offset gives 3147483646, so offsets stop at 999999999 and the result
// is wider than 32 bits. The same cap gives 2147483647 - 999999999 = 1147483648, and -3147483647
// for the lowest int page. A 20-digit field keeps its full 20-place width.
TEST(StampMacros, NumbersAndWidthsAreClamped)
{
    const StampMacroContext c = Context(2147483647, 2147483647);
    EXPECT_EQ(Expand(c, "\\P+99999999999999999999999"), "3147483646");
    EXPECT_EQ(Expand(c, "\\P-99999999999999999999999x"), "1147483648x");
    EXPECT_EQ(Expand(c, "\\P99999999999999999999999"), "3147483646");
    EXPECT_EQ(Expand(c, "\\B[99999999999999999999]"), std::string(10, '0') + "3147483645");
    EXPECT_EQ(Expand(Context(-2147483647 - 1, 0), "\\P9-999999999999"), "-3147483647");

    // A long field pads to the width limit only.
    const std::string field(1000, '0');
    const std::string out = Expand(Context(7, 9), "\\b[" + field + "1]");
    EXPECT_EQ(out.size(), kStampMacroWidthLimit);
    EXPECT_EQ(out, std::string(kStampMacroWidthLimit - 1, '0') + "7");
}

// The limit counts bytes. A two-byte letter that would pass the limit is dropped whole, so limit 3
// keeps one of three. ASCII may be cut anywhere, so two copies of "123" under limit 4 give "1231".
// Limit 0 gives nothing.
TEST(StampMacros, OutputLimitKeepsUtf8Whole)
{
    StampMacroContext c = Context(123, 5);
    c.title = "\xc3\xa9\xc3\xa9\xc3\xa9";  // three two-byte letters
    struct LimitCase {
        const char* src;
        std::size_t limit;
        const char* want;
    };
    const LimitCase cases[] = {
        {"\\T", 3, "\xc3\xa9"},    {"\\T", 4, "\xc3\xa9\xc3\xa9"},
        {"a\xe2\x82\xac", 3, "a"}, {"a\xe2\x82\xac", 4, "a\xe2\x82\xac"},
        {"\\p\\p", 4, "1231"},     {"abc", 0, ""},
        {"x\\T", 1, "x"},
    };
    for (const auto& l : cases)
        EXPECT_EQ(Expand(c, l.src, l.limit), l.want) << l.src << " " << l.limit;
    EXPECT_EQ(stamp_macro_output_limit(5), 10244u);
}

TEST(StampMacros, TextRenderingKey) { EXPECT_EQ(pdfw_stamp_textrendering_key(), "textrendering"); }

}  // namespace

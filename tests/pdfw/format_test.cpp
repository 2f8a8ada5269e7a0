// The writer's number, string and name formatting.
#include "pdfw/core/doc_internal.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>

namespace {

using pdfw_test::DocPtr;

// Formats into a fresh string, so each result holds only this one value's text.
std::string real(PdfwDoc* doc, double x)
{
    std::string out;
    pdfw_format_real(doc, out, x);
    return out;
}

struct RealCase {
    int digits;
    double value;
    const char* expected;
};

// Each case is rounded to `digits` decimals, then trailing zeros and a bare point are dropped. For
// example, {3, 0.0005} gives "0.001", so a half rounds away from zero. A negative value that
// rounds to zero, such as -0.00002, is written "0" with no sign. 2147483647 is the largest value
// accepted; 2147483648 is refused in OutOfRangeAndNanAreRefused.
const RealCase kRealCases[] = {
    {4, 1.5, "1.5"},
    {4, 0.05, "0.05"},
    {4, 2.00004, "2"},
    {4, 0.99999, "1"},
    {4, -0.00002, "0"},
    {4, -3.25, "-3.25"},
    {4, 40000.6, "40001"},
    {4, 12.34567, "12.3457"},
    {3, 1.0625, "1.063"},
    {3, 0.0004, "0"},
    {3, 0.0005, "0.001"},
    {6, 0.00002, "0.00002"},
    {6, 0.00001, "0"},
    {4, 32767.99995, "32768"},
    {4, 32768.4, "32768"},
    {4, 32768.5, "32769"},
    {4, -32768.5, "-32769"},
    {4, 594, "594"},
    {4, 0, "0"},
    {4, -0.00004, "0"},
    {4, 1.00005, "1.0001"},
    {5, 0.123456, "0.12346"},
    {4, 2147483647.0, "2147483647"},
};

// Formats every case and returns the first mismatch, or an empty text.
std::string check_real_cases()
{
    // One document serves every case. Its float_digits field is reset before each value, so no
    // case inherits the previous precision.
    DocPtr doc(pdfw_new());
    for (const RealCase& c : kRealCases) {
        doc->float_digits = c.digits;
        const std::string got = real(doc.get(), c.value);
        if (got != c.expected)
            return std::to_string(c.value) + " -> " + got + ", want " + c.expected;
    }
    return "";
}

TEST(FormatReal, ExamplesAndEdges) { EXPECT_EQ(check_real_cases(), ""); }

TEST(FormatReal, UnderCommaDecimalLocale)
{
    // Querying with nullptr returns the current locale's name. It is copied into `saved` because
    // the next setlocale call may overwrite the returned text.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Some systems spell the locale "utf8", so both names are tried before the test is skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
        GTEST_SKIP() << "locale de_DE.UTF-8 not available (generate it with localedef -i de_DE -f "
                        "UTF-8 de_DE.UTF-8)";
    }
    // The locale really uses a comma: printf would write one.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
    const std::string mismatch = check_real_cases();
    DocPtr doc(pdfw_new());
    std::string fixed;
    pdfw_format_fixed6(doc.get(), fixed, 594);
    // The saved locale is restored before the results are compared, so later tests run under it
    // whatever these checks report.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(mismatch, "");
    EXPECT_EQ(fixed, "594.000000");
}

TEST(FormatReal, OutOfRangeAndNanAreRefused)
{
    DocPtr doc(pdfw_new());
    // The values are just above the 32-bit maximum, below the 32-bit minimum, NaN and infinity.
    // Each must throw PDFW_ERR_ARGUMENT and produce no text.
    for (double bad : {2147483648.0, -3e9, std::nan(""), HUGE_VAL}) {
        try {
            real(doc.get(), bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const PdfwError& e) {
            EXPECT_EQ(e.code, PDFW_ERR_ARGUMENT);
        }
    }
}

TEST(FormatInt, WidthFillSignAndBase)
{
    struct Case {
        int64_t value;
        int width;
        char fill;
        int base;
        const char* expected;
    } cases[] = {
        {0, 5, '0', 10, "00000"},
        {1234, 10, '0', 10, "0000001234"},
        {-7, 0, ' ', 10, "-7"},
        {0, 5, ' ', 10, "00000"},
        {0, 0, ' ', 10, "0"},
        {-42, 5, '0', 10, "-00042"},
        {255, 0, ' ', 16, "FF"},
        {-1, 0, ' ', 16, "FFFFFFFF"},
        {INT64_MIN, 0, ' ', 10, "-9223372036854775808"},
        {12, 4, ' ', 10, "  12"},
    };
    for (const Case& c : cases) {
        std::string out;
        pdfw_format_int(out, c.value, c.width, c.fill, c.base);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

TEST(Vsprintf, Conversions)
{
    DocPtr doc(pdfw_new());
    PdfwDoc* d = doc.get();
    EXPECT_EQ(pdfw_sprintf(d, "%05ld", 0), "00000");
    EXPECT_EQ(pdfw_sprintf(d, "%010ld", 1234), "0000001234");
    EXPECT_EQ(pdfw_sprintf(d, "%d", -7), "-7");
    // As in pdfw_format_int, "%5d" of 0 pads with zeros.
    EXPECT_EQ(pdfw_sprintf(d, "%5d", 0), "00000");
    EXPECT_EQ(pdfw_sprintf(d, "%X %lX %04X", 255, -1, 10), "FF FFFFFFFF 000A");
    EXPECT_EQ(pdfw_sprintf(d, "%c%s%%", 'q', "abc"), "qabc%");
    // "%f" goes through the real-number formatting, so 0.5 is written "0.5" rather than with six
    // fixed decimals.
    EXPECT_EQ(pdfw_sprintf(d, "%f w ", 0.5), "0.5 w ");
    EXPECT_EQ(pdfw_sprintf(d, "%ld 0 obj ", int64_t{12345678901}), "12345678901 0 obj ");
    // Long texts have no fixed buffer to overrun.
    const std::string long_name(5000, 'n');
    // 5000 name bytes plus the leading slash make 5001.
    EXPECT_EQ(pdfw_sprintf(d, "/%s", long_name).size(), 5001u);
}

TEST(Vsprintf, UnknownConversionOrWrongArgumentIsInternalError)
{
    DocPtr doc(pdfw_new());
    // The unary plus turns each captureless lambda into a plain function pointer, so the braced
    // list has a single element type. The four calls are: an unsupported conversion, a length
    // modifier on %c, a missing argument, and an int passed for %s.
    for (auto call : {+[](PdfwDoc* d) { pdfw_sprintf(d, "%g", 1.0); },
                      +[](PdfwDoc* d) { pdfw_sprintf(d, "%lc", 'a'); },
                      +[](PdfwDoc* d) { pdfw_sprintf(d, "%d"); },
                      +[](PdfwDoc* d) { pdfw_sprintf(d, "%s", 3); }}) {
        try {
            call(doc.get());
            ADD_FAILURE() << "accepted";
        } catch (const PdfwError& e) {
            EXPECT_EQ(e.code, PDFW_ERR_INTERNAL);
        }
    }
}

TEST(Strings, NamesEscapeDelimitersAndOutsideBytes)
{
    EXPECT_EQ(pdfw_name_text("A B"), "A#20B");
    EXPECT_EQ(pdfw_name_text("a/b"), "a#2Fb");
    EXPECT_EQ(pdfw_name_text("\xE9"), "#E9");
    // Delimiters and '#' are written as '#' plus two uppercase hex digits; '~' is kept as it is.
    EXPECT_EQ(pdfw_name_text("x#()<>[]{}%~"), "x#23#28#29#3C#3E#5B#5D#7B#7D#25~");
}

TEST(Strings, LiteralEscapes)
{
    const std::string in = std::string("a(b)\\c\n\r") + '\0' + "z";
    const auto bytes =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    // Only parentheses, the backslash, newline and carriage return are escaped; the NUL byte is
    // kept raw.
    EXPECT_EQ(pdfw_literal_text(bytes), std::string("(a\\(b\\)\\\\c\\n\\r") + '\0' + "z)");
}

// Texts are searched for escapes eight bytes at a time: every byte value at
// every place of a text longer than two such blocks, alone and beside a
// parenthesis, is written by the rule.
TEST(Strings, LiteralEscapesAtEveryPlace)
{
    const auto expected = [](const std::string& text) {
        std::string out = "(";
        for (const char c : text) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '(' || c == ')' || c == '\\')
                out += std::string("\\") + c;
            else
                out += c;
        }
        return out + ")";
    };
    std::string failures;
    // That is 256 values × 20 places × 2 = 10240 texts. Twenty bytes span two full eight-byte
    // blocks and a four-byte tail. Because 19 is odd, the ')' at 19 - at never lands on the byte
    // under test.
    for (int value = 0; value < 256; ++value) {
        for (size_t at = 0; at < 20; ++at) {
            for (const bool paired : {false, true}) {
                std::string text(20, 'x');
                text[at] = static_cast<char>(value);
                if (paired)
                    text[19 - at] = ')';
                const auto bytes = std::span<const uint8_t>(
                    reinterpret_cast<const uint8_t*>(text.data()), text.size());
                if (pdfw_literal_text(bytes) != expected(text))
                    failures += std::to_string(value) + "@" + std::to_string(at) + " ";
            }
        }
    }
    EXPECT_EQ(failures, "");
}

TEST(Strings, TextSizes)
{
    const char utf16[] = "\xFE\xFF\x00\x41\x00\x00";
    // The size counts the two-byte BOM, one code unit and the two-byte terminator (2 + 2 + 2 = 6).
    // The length leaves out the terminator (4).
    EXPECT_EQ(pdfw_text_size(utf16), 6u);
    EXPECT_EQ(pdfw_text_length(utf16), 4u);
    // For a byte string the size counts its one-byte NUL terminator: "abc" gives 4.
    EXPECT_EQ(pdfw_text_size("abc"), 4u);
    EXPECT_EQ(pdfw_text_length(""), 0u);
}

// U+4E00 U+0041: the bytes 4E 00 00 41 hold a NUL pair at an odd offset,
// which is not the terminator.
TEST(Strings, Utf16TerminatorIsFoundAtEvenOffsetsOnly)
{
    const char text[] = "\xFE\xFF\x4E\x00\x00\x41\x00\x00";
    // The bytes sit at offsets 0–7 as FE FF 4E 00 00 41 00 00. The zero pair at offsets 3–4 is
    // skipped because it starts at an odd offset, so the terminator is found at offset 6.
    EXPECT_EQ(pdfw_utf16_length(text), 6u);
    EXPECT_EQ(pdfw_text_size(text), 8u);
}

}  // namespace

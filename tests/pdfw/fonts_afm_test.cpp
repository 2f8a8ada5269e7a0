/*
 * Tests the AFM font-metrics reader at three levels: the tokenizer, the loader that fills a
 * PdfwFontMetrics record and a report list from text or a file, and the bare parser pdfw_afm_parse
 * under truncation and random damage. Most cases build a small file with afm() and read it through
 * load(). load() passes the encoding key and, unless the key is -1, the glyph names of builtin
 * encoding 0. Tests that need the installed core-font AFM files skip when those files are absent.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdfw/fonts/afm.h"
#include "pdfw/fonts/encodings.h"
#include "pdfw_test_util.h"

namespace fs = std::filesystem;

namespace {

// Directory of the installed core-font AFM files; tests reading Helvetica.afm or Courier.afm from
// it skip when the file is missing.
const char* const kAfmDir = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts";

// Glyph names of builtin encoding 0, the table load() passes for every key except -1; the width
// tests expect it to place A at 65 and Euro at 0x80.
const PdfwGlyphNames* winansi() { return pdfw_builtin_encoding(0)->glyph_names; }

// A small AFM file: `head` goes into the global part, `chars` between
// StartCharMetrics (with `count`) and EndCharMetrics, `tail` after it.
std::string afm(const std::string& head, int count, const std::string& chars,
                const std::string& tail = "")
{
    // With head, count and chars empty, afm("", 0, "") yields the header, "StartCharMetrics 0",
    // "EndCharMetrics" and "EndFontMetrics", each on its own line. FontName always matches
    // load()'s default request "Test-Font", so no name report is added.
    return "StartFontMetrics 4.1\nFontName Test-Font\n" + head + "StartCharMetrics " +
        std::to_string(count) + "\n" + chars + "EndCharMetrics\n" + tail + "EndFontMetrics\n";
}

// Two character lines with codes 32 and 65; the tests look for their widths, 300 and 700, at ' '
// and 'A'.
const char* const kTwoChars = "C 32 ; WX 300 ; N space ; B 0 0 0 0 ;\n"
                              "C 65 ; WX 700 ; N A ; B 10 0 690 700 ;\n";

// Everything one load produces: the 0/1 result, the filled record and the reports.
struct Loaded {
    int result = 0;
    PdfwFontMetrics rec;
    PdfwFontReports reports;
};

// Key -1 passes no glyph names, so widths follow the codes written in the file; any other key
// passes winansi(). The file name "test.afm" is what the failure tests expect as the report
// message.
Loaded load(const std::string& text, std::int32_t key = 0, std::string_view request = "Test-Font")
{
    Loaded l;
    l.result = pdfw_font_load_afm_data(l.rec, request, key, key == -1 ? nullptr : winansi(), text,
                                       "test.afm", l.reports);
    return l;
}

std::vector<std::string> tokens(const std::string& text)
{
    // Reader over the text from offset 0 with an empty error; pdfw_afm_token returns false both at
    // the end and after an error, so the loop stops either way.
    PdfwAfmReader r{text, 0, {}};
    std::vector<std::string> out;
    std::string tok;
    while (pdfw_afm_token(r, tok))
        out.push_back(tok);
    return out;
}

TEST(AfmTokens, Splitting)
{
    using V = std::vector<std::string>;
    // Spaces and semicolons both separate tokens.
    EXPECT_EQ(tokens("C 32 ; WX 250 ; N space ;\n"), (V{"C", "32", "WX", "250", "N", "space"}));
    // Leading whitespace, commas and semicolons are skipped, and a colon after a token splits
    // Key:value in two.
    EXPECT_EQ(tokens("  ,;\t\r\nKey:value"), (V{"Key", "value"}));
    // A colon at the start of a token stays as a token of its own.
    EXPECT_EQ(tokens(": a"), (V{":", "a"}));
    // Inside a token a comma is kept, but a semicolon ends it.
    EXPECT_EQ(tokens("a,b;c"), (V{"a,b", "c"}));
    EXPECT_EQ(tokens("end"), (V{"end"}));
    // Text made only of separators gives no tokens.
    EXPECT_EQ(tokens(" \n ;,"), V{});
    // NUL bytes are ordinary token characters; the explicit length of 5 keeps the NUL in both the
    // input and the expected token.
    EXPECT_EQ(tokens(std::string("a\0b c", 5)), (V{std::string("a\0b", 3), "c"}));
}

TEST(AfmTokens, LineRest)
{
    // After the first token, pdfw_afm_line_rest returns the rest of the line without the leading
    // whitespace or the trailing CR LF, and leaves the reader at the next line.
    const std::string text = "Comment \t some words here\r\nNext";
    PdfwAfmReader r{text, 0, {}};
    std::string tok, line;
    ASSERT_TRUE(pdfw_afm_token(r, tok));
    ASSERT_TRUE(pdfw_afm_line_rest(r, line));
    EXPECT_EQ(line, "some words here");
    ASSERT_TRUE(pdfw_afm_token(r, tok));
    EXPECT_EQ(tok, "Next");
    // At the end of the text the rest is empty, but the call still succeeds.
    ASSERT_TRUE(pdfw_afm_line_rest(r, line));
    EXPECT_EQ(line, "");
}

TEST(AfmTokens, LengthLimit)
{
    // A token of exactly kPdfwAfmMaxToken bytes is accepted; one byte more fails and sets error.
    const std::string longest(kPdfwAfmMaxToken, 'x');
    EXPECT_EQ(tokens(longest + " y"), (std::vector<std::string>{longest, "y"}));
    const std::string too_long = longest + "x";
    PdfwAfmReader r{too_long, 0, {}};
    std::string tok;
    EXPECT_FALSE(pdfw_afm_token(r, tok));
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(pdfw_afm_token(r, tok));  // stays failed
}

TEST(AfmTokens, Keywords)
{
    // The keyword index is exact and case-sensitive: "WY", "ascender" and the empty name all give
    // 45, one past XHeight's 44.
    EXPECT_EQ(pdfw_afm_keyword("Ascender"), 0);
    EXPECT_EQ(pdfw_afm_keyword("C"), 2);
    EXPECT_EQ(pdfw_afm_keyword("Characters"), 6);
    EXPECT_EQ(pdfw_afm_keyword("CharacterSet"), 7);
    EXPECT_EQ(pdfw_afm_keyword("StartCharMetrics"), 29);
    EXPECT_EQ(pdfw_afm_keyword("XHeight"), 44);
    EXPECT_EQ(pdfw_afm_keyword("WY"), 45);
    EXPECT_EQ(pdfw_afm_keyword("ascender"), 45);
    EXPECT_EQ(pdfw_afm_keyword(""), 45);
}

TEST(AfmLoad, RealHelvetica)
{
    // Reads the installed Helvetica.afm through the file-path entry point; the counts and widths
    // checked are values of that file.
    const fs::path file = fs::path(kAfmDir) / "Helvetica.afm";
    if (!fs::exists(file))
        GTEST_SKIP() << "Core14 AFM files not installed";
    PdfwFontMetrics rec;
    PdfwFontReports reports;
    ASSERT_EQ(pdfw_font_load_afm(rec, "Helvetica", 0, winansi(), file.string(), reports), 1);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(rec.name, "Helvetica");
    EXPECT_EQ(rec.char_metrics.size(), 315u);
    EXPECT_EQ(rec.widths['A'], 667);
    EXPECT_EQ(rec.widths[' '], 278);
    EXPECT_EQ(rec.widths[0x80], 556);  // Euro, unencoded in the file
    EXPECT_EQ(rec.widths[0x05], 278);  // no glyph: space
    EXPECT_EQ(rec.cap_height, 718);
    EXPECT_EQ(rec.std_vw, 88);
    EXPECT_EQ(rec.font_bbox, (std::array<float, 4>{-166, -225, 1000, 931}));
    EXPECT_EQ(rec.encoding_name, "AdobeStandardEncoding");
    // A standard encoding scheme sets the nonsymbolic flag alone.
    EXPECT_EQ(rec.descriptor_flags, kPdfwFlagNonsymbolic);
    const auto& f = rec.char_metrics[70];  // C 102 f
    EXPECT_EQ(f.glyph_name, "f");
    ASSERT_EQ(f.ligatures.size(), 2u);
    EXPECT_EQ(f.ligatures[0].successor, "i");
    EXPECT_EQ(f.ligatures[0].ligature, "fi");
    EXPECT_EQ(f.ligatures[1].ligature, "fl");
    EXPECT_EQ(f.bbox, (std::array<float, 4>{14, 0, 262, 728}));
}

TEST(AfmLoad, StemWidthFromWeight)
{
    // Without StdVW the stem width follows Weight, matched case-sensitively, so "bold" and a
    // missing Weight both fall back to the Medium value 109.
    const std::pair<const char*, int> cases[] = {
        {"Light", 71},  {"SemiBold", 135}, {"Bold", 165}, {"ExtraBold", 201},
        {"Black", 241}, {"Medium", 109},   {"bold", 109}, {"", 109}};
    for (const auto& [weight, stem] : cases) {
        // An empty weight writes no Weight line at all.
        const std::string head = *weight ? std::string("Weight ") + weight + "\n" : "";
        const Loaded l = load(afm(head, 2, kTwoChars));
        ASSERT_EQ(l.result, 1) << weight;
        EXPECT_EQ(l.rec.std_vw, stem) << weight;
    }
    // An explicit StdVW wins over the weight: Bold with StdVW 80 gives 80, not 165.
    const Loaded given = load(afm("Weight Bold\nStdVW 80\n", 2, kTwoChars));
    EXPECT_EQ(given.rec.std_vw, 80);
}

TEST(AfmLoad, GlobalKeywords)
{
    // Comment, FullName, Notice, Version, CharacterSet, Characters and MetricsSets must be read
    // over without failing the load, even with colon and semicolon inside the comment.
    const Loaded l =
        load(afm("Comment a : b ; c\nFullName Test Font Regular\nNotice (c) x\nVersion 1.0\n"
                 "Ascender 750\nDescender -250\nCapHeight 700\nXHeight 500\nStdHW 40\nStdVW 90\n"
                 "UnderlinePosition -120\nUnderlineThickness 60\nItalicAngle -9.5\n"
                 "FontBBox -10.5 -250 1000 950.25\nIsFixedPitch true\nCharacterSet Special\n"
                 "Characters 2\nEncodingScheme StandardEncoding\nMetricsSets 0\n",
                 2, kTwoChars));
    ASSERT_EQ(l.result, 1);
    const PdfwFontMetrics& r = l.rec;
    EXPECT_EQ(r.ascender, 750);
    EXPECT_EQ(r.descender, -250);
    EXPECT_EQ(r.cap_height, 700);
    EXPECT_EQ(r.x_height, 500);
    EXPECT_EQ(r.std_hw, 40);
    EXPECT_EQ(r.std_vw, 90);
    EXPECT_EQ(r.underline_position, -120);
    EXPECT_EQ(r.underline_thickness, 60);
    EXPECT_FLOAT_EQ(r.italic_angle, -9.5f);
    EXPECT_EQ(r.font_bbox, (std::array<float, 4>{-10.5f, -250, 1000, 950.25f}));
    EXPECT_EQ(r.fixed_pitch, 1);
    // EncodingScheme StandardEncoding is stored under the name AdobeStandardEncoding.
    EXPECT_EQ(r.encoding_name, "AdobeStandardEncoding");
    // Fixed pitch, a standard encoding and the nonzero ItalicAngle each add their own flag.
    EXPECT_EQ(r.descriptor_flags, kPdfwFlagFixedPitch | kPdfwFlagNonsymbolic | kPdfwFlagItalic);
    EXPECT_EQ(r.font_type, kPdfwFontType1);
}

TEST(AfmLoad, EncodingSchemeAndFamily)
{
    // Without an EncodingScheme the name is FontSpecific and only the symbolic flag is set.
    const Loaded none = load(afm("", 2, kTwoChars));
    ASSERT_EQ(none.result, 1);
    EXPECT_EQ(none.rec.encoding_name, "FontSpecific");
    EXPECT_EQ(none.rec.descriptor_flags, kPdfwFlagSymbolic);

    const Loaded own = load(afm("EncodingScheme MyEncoding\n", 2, kTwoChars));
    EXPECT_EQ(own.rec.encoding_name, "MyEncoding");

    // Multiple master needs a family name that ends in the separate word MM after another word;
    // "MM" alone and "MMX" stay Type 1.
    EXPECT_EQ(load(afm("FamilyName Test MM\n", 2, kTwoChars)).rec.font_type,
              kPdfwFontMultipleMaster);
    EXPECT_EQ(load(afm("FamilyName  MM\n", 2, kTwoChars)).rec.font_type, kPdfwFontType1);
    EXPECT_EQ(load(afm("FamilyName Test MMX\n", 2, kTwoChars)).rec.font_type, kPdfwFontType1);
    // A CharWidth line also marks the font fixed pitch, and IsFixedPitch false clears it.
    EXPECT_EQ(load(afm("CharWidth 600 0\n", 2, kTwoChars)).rec.fixed_pitch, 1);
    EXPECT_EQ(load(afm("IsFixedPitch false\n", 2, kTwoChars)).rec.fixed_pitch, 0);
}

TEST(AfmLoad, WidthsByEncoding)
{
    // By name, the first record with a glyph name counts; by code, the last record with that code
    // counts. The unencoded C -1 record can be reached only by name.
    const std::string chars =
        "C 32 ; WX 300 ; N space ;\n"
        "C 65 ; WX 700 ; N A ;\n"
        "C -1 ; WX 555 ; N Euro ;\n"
        "C 200 ; WX 444 ; N A ;\n"  // a second A: the first one counts by name
        "C 66 ; W 611 0 ; N B ;\n"
        "C 65 ; WX 701 ; N Aalt ;\n";  // code 65 again: the last one counts by code
    // Key 0 takes each code's width from its glyph name in winansi. The name for code 200 is
    // absent from the font, so code 200 and code 0 get the space width, 300.
    const Loaded byname = load(afm("", 6, chars), 0);
    ASSERT_EQ(byname.result, 1);
    EXPECT_EQ(byname.rec.widths['A'], 700);
    EXPECT_EQ(byname.rec.widths['B'], 611);
    EXPECT_EQ(byname.rec.widths[0x80], 555);
    EXPECT_EQ(byname.rec.widths[200], 300);  // È not in the font
    EXPECT_EQ(byname.rec.widths[0], 300);

    // Key -1 follows the codes in the file and keeps encoding_key at -1. So 65 takes Aalt's 701,
    // 200 takes the second A's 444, and 0x80, which no record has, takes the space width.
    const Loaded builtin = load(afm("", 6, chars), -1);
    ASSERT_EQ(builtin.result, 1);
    EXPECT_EQ(builtin.rec.encoding_key, -1);
    EXPECT_EQ(builtin.rec.widths['A'], 701);
    EXPECT_EQ(builtin.rec.widths[200], 444);
    EXPECT_EQ(builtin.rec.widths[0x80], 300);

    // Without a space glyph the fallback width is 250.
    const Loaded nospace = load(afm("", 1, "C 65 ; WX 700 ; N A ;\n"), 0);
    EXPECT_EQ(nospace.rec.widths[' '], 250);
    EXPECT_EQ(nospace.rec.widths[0], 250);
}

TEST(AfmLoad, NameChecks)
{
    // A FontName other than the request still loads and keeps the file's name. It adds one report,
    // with code 11, whose message is the file name.
    const Loaded other = load(afm("", 2, kTwoChars), 0, "Other-Font");
    ASSERT_EQ(other.result, 1);
    EXPECT_EQ(other.rec.name, "Test-Font");
    ASSERT_EQ(other.reports.size(), 1u);
    EXPECT_EQ(other.reports[0].code, 11);
    EXPECT_EQ(other.reports[0].message, "test.afm");

    // An empty request is compared with nothing and adds no report.
    EXPECT_TRUE(load(afm("", 2, kTwoChars), 0, "").reports.empty());

    // Erasing the 19 bytes of the FontName line leaves a file without a name. The request then
    // names the font, and with an empty request as well the load returns 0.
    std::string unnamed = afm("", 2, kTwoChars);
    unnamed.erase(unnamed.find("FontName Test-Font\n"), 19);
    const Loaded fallback = load(unnamed, 0, "Wanted");
    ASSERT_EQ(fallback.result, 1);
    EXPECT_EQ(fallback.rec.name, "Wanted");
    const Loaded nameless = load(unnamed, 0, "");
    EXPECT_EQ(nameless.result, 0);
    EXPECT_TRUE(nameless.rec.name.empty());
}

TEST(AfmLoad, SectionsAreReadOver)
{
    // Kern data and composites after the metrics are skipped; char_metrics and widths come from
    // the two character lines alone.
    const std::string tail =
        "StartKernData\nStartTrackKern 1\nTrackKern -1 6 -0.5 96 -3\nEndTrackKern\n"
        "StartKernPairs 2\nKPX A y -40\nKPX A w -30\nEndKernPairs\nEndKernData\n"
        "StartComposites 1\nCC Aacute 2 ; PCC A 0 0 ; PCC acute 194 214 ;\nEndComposites\n";
    const Loaded l = load(afm("", 2, kTwoChars, tail));
    ASSERT_EQ(l.result, 1);
    EXPECT_EQ(l.rec.char_metrics.size(), 2u);
    EXPECT_EQ(l.rec.widths['A'], 700);
    // "EndFontMetrics" inside a section ends the file.
    EXPECT_EQ(load(afm("", 2, kTwoChars, "StartKernPairs 2\nKPX A y -40\n")).result, 1);
}

// One malformed input, and the label printed when one of its checks fails.
struct BadCase {
    const char* what;
    std::string text;
};

TEST(AfmLoad, Failures)
{
    // Three valid character lines, used for counts one above and one below.
    const std::string c3 = "C 1 ; WX 1 ; N a ;\nC 2 ; WX 2 ; N b ;\nC 3 ; WX 3 ; N c ;\n";
    // Non-numeric, overflowing, infinite and NaN values fail the whole load, as do tokens and
    // comments beyond the length limit.
    const BadCase cases[] = {
        {"empty file", ""},
        {"header only", "StartFontMetrics 4.1\nFontName X\n"},
        {"no character metrics", "StartFontMetrics 4.1\nFontName Test-Font\nEndFontMetrics\n"},
        {"more characters than the count", afm("", 3, c3 + "C 4 ; WX 4 ; N d ;\n")},
        {"fewer characters than the count", afm("", 4, c3)},
        {"unknown key in a character line", afm("", 1, "C 65 ; WX 700 ; WY 0 ; N A ;\n")},
        {"no EndCharMetrics",
         "StartFontMetrics 4.1\nFontName T\nStartCharMetrics 1\nC 65 ; WX 1 ;\n"},
        {"no EndFontMetrics",
         "StartFontMetrics 4.1\nFontName T\nStartCharMetrics 0\nEndCharMetrics\n"},
        {"open kern section",
         "StartFontMetrics 4.1\nStartCharMetrics 0\nEndCharMetrics\nStartKernPairs 1\n"},
        {"no count", "StartFontMetrics 4.1\nStartCharMetrics"},
        {"count not a number", afm("", 0, "").replace(afm("", 0, "").find(" 0\n"), 2, " x")},
        {"negative count", afm("", -1, "")},
        {"count beyond the limit", afm("", 2000000000, kTwoChars)},
        {"huge count, few characters", afm("", 16000000, kTwoChars)},
        {"width not a number", afm("", 1, "C 65 ; WX wide ; N A ;\n")},
        {"huge width", afm("", 1, "C 65 ; WX 99999999999999999999 ; N A ;\n")},
        {"huge ascender", afm("Ascender 1e300\n", 2, kTwoChars)},
        {"infinite angle", afm("ItalicAngle inf\n", 2, kTwoChars)},
        {"nan bbox", afm("FontBBox 0 nan 0 0\n", 2, kTwoChars)},
        {"short bbox", "StartFontMetrics 4.1\nFontBBox 1 2"},
        {"long token", afm("FontName " + std::string(5000, 'N') + "\n", 2, kTwoChars)},
        {"long comment", afm("Comment " + std::string(5000, 'c') + "\n", 2, kTwoChars)},
    };
    // Each failure returns 0 and ends with a report of code 3 naming the file, however far the
    // parse got before failing.
    for (const auto& c : cases) {
        const Loaded l = load(c.text);
        EXPECT_EQ(l.result, 0) << c.what;
        ASSERT_FALSE(l.reports.empty()) << c.what;
        EXPECT_EQ(l.reports.back().code, 3) << c.what;
        EXPECT_EQ(l.reports.back().message, "test.afm") << c.what;
        EXPECT_TRUE(l.rec.name.empty()) << c.what;  // reset on failure
        EXPECT_TRUE(l.rec.char_metrics.empty()) << c.what;
    }
}

TEST(AfmLoad, ValuesBeforeTheFirstCharacter)
{
    // They go to the first record; with a count of 0 there is none.
    const Loaded one = load(afm("", 1, "WX 500 N early\nC 65 ; N A ;\n"), -1);
    // Key -1, so A's width comes from code 65. The C line's N A replaces the early name, while the
    // early WX 500 stays because that line gives no width.
    ASSERT_EQ(one.result, 1);
    ASSERT_EQ(one.rec.char_metrics.size(), 1u);
    EXPECT_EQ(one.rec.char_metrics[0].wx, 500);
    EXPECT_EQ(one.rec.char_metrics[0].glyph_name, "A");
    EXPECT_EQ(one.rec.widths['A'], 500);

    // With a count of 0 the early values are dropped, and A keeps the default width 250.
    const Loaded none = load(afm("", 0, "WX 500 N early B 1 2 3 4 L a b W 1 2\n"), -1);
    ASSERT_EQ(none.result, 1);
    EXPECT_TRUE(none.rec.char_metrics.empty());
    EXPECT_EQ(none.rec.widths['A'], 250);
}

TEST(AfmLoad, NumbersIgnoreTheLocale)
{
    // The locale name is copied before switching, since the string setlocale returns may be
    // overwritten by the next call.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    // In de_DE the decimal separator is a comma, so a locale-dependent number reader would stop at
    // the dot in -9.5.
    const Loaded l = load(afm("ItalicAngle -9.5\nFontBBox -1.25 -2 3 4\n", 2, kTwoChars));
    // Restored before any assertion, so a failing check cannot leave the German locale set for
    // later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(l.result, 1);
    EXPECT_FLOAT_EQ(l.rec.italic_angle, -9.5f);
    EXPECT_FLOAT_EQ(l.rec.font_bbox[0], -1.25f);
}

TEST(AfmLoad, MissingFileGivesNoReport)
{
    PdfwFontMetrics rec;
    PdfwFontReports reports;
    // A file that cannot be opened returns 0 without a report, unlike a file that fails to parse.
    EXPECT_EQ(pdfw_font_load_afm(rec, "X", 0, winansi(), "/nonexistent/dir/x.afm", reports), 0);
    EXPECT_TRUE(reports.empty());
}

TEST(AfmLoad, BadArguments)
{
    PdfwFontMetrics rec;
    PdfwFontReports reports;
    // Encoding keys 3 and -2 are refused even with a well-formed file.
    EXPECT_EQ(pdfw_font_load_afm_data(rec, "Test-Font", 3, nullptr, afm("", 2, kTwoChars), "t.afm",
                                      reports),
              0);
    EXPECT_EQ(pdfw_font_load_afm_data(rec, "Test-Font", -2, nullptr, afm("", 2, kTwoChars), "t.afm",
                                      reports),
              0);
}

// Every cut of a real file before its end fails cleanly.
TEST(AfmRobustness, TruncatedRealFile)
{
    const fs::path file = fs::path(kAfmDir) / "Courier.afm";
    if (!fs::exists(file))
        GTEST_SKIP() << "Core14 AFM files not installed";
    const std::string text = pdfw_test::read_file(file);
    // end lies just past the last EndFontMetrics, so bytes after it never take part in the cuts.
    const std::size_t end = text.rfind("EndFontMetrics") + std::string("EndFontMetrics").size();
    // A step of 13 samples the prefix lengths instead of trying every one; each sampled prefix
    // shorter than end must fail.
    for (std::size_t n = 0; n < end; n += 13) {
        PdfwFontMetrics rec;
        ASSERT_EQ(pdfw_afm_parse(std::string_view(text).substr(0, n), rec), 0) << n;
    }
    PdfwFontMetrics rec;
    // The prefix that ends exactly at EndFontMetrics parses.
    EXPECT_EQ(pdfw_afm_parse(std::string_view(text).substr(0, end), rec), 1);
}

// Random damage to a valid file: parsing ends with a result, never a crash.
TEST(AfmRobustness, DamagedFiles)
{
    // A valid base with a weight, a bounding box and a kern section, so edits can land in each
    // kind of line.
    const std::string base =
        afm("Weight Bold\nFontBBox 0 0 1 1\n", 2, kTwoChars,
            "StartKernData\nStartKernPairs 1\nKPX A A 1\nEndKernPairs\nEndKernData\n");
    // A fixed seed makes every run apply the same edits.
    std::mt19937 rng(12345);
    // AFM separators, digits and keyword letters, so replacements often leave lines nearly valid.
    const char alphabet[] = " \t\r\n;:,-+.0123456789eCNWXBL";
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = base;
        // One to eight edits per round. Each either replaces a byte with an alphabet character,
        // erases 1 to 10 bytes, inserts 1 to 4 copies of a random byte, or replaces a byte with a
        // random one.
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0:
                text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + rng() % 10);
                break;
            case 2:
                text.insert(at, std::string(1 + rng() % 4, static_cast<char>(rng())));
                break;
            default:
                text[at] = static_cast<char>(rng());
                break;
            }
            // An erase can empty the text, and the next edit's rng() % text.size() would then
            // divide by zero, so a one-byte text takes its place.
            if (text.empty())
                text = "x";
        }
        PdfwFontMetrics rec;
        PdfwFontReports reports;
        parsed += pdfw_font_load_afm_data(rec, "Test-Font", 0, winansi(), text, "t.afm", reports);
    }
    // At least one damaged file must still load, so the test cannot pass by rejecting everything.
    EXPECT_GT(parsed, 0);
}

TEST(AfmRobustness, RandomBytes)
{
    std::mt19937 rng(777);
    for (int round = 0; round < 500; ++round) {
        // Texts of 0 to 1999 random bytes; each one must be rejected.
        std::string text(rng() % 2000, '\0');
        for (char& c : text)
            c = static_cast<char>(rng());
        PdfwFontMetrics rec;
        EXPECT_EQ(pdfw_afm_parse(text, rec), 0);
    }
}

}  // namespace

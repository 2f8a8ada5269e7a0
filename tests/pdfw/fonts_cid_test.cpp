// Installed TrueType faces as CID fonts: Identity-H fonts with an embedded
// subset and a ToUnicode map, and CJK faces over predefined CMaps, checked
// with pdffonts, pdftotext, pdftoppm, qpdf and fontTools.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

#include "fonts_test_util.h"
#include "pdfw/fonts/host_fonts.h"
#include "tests/font_folder.h"

namespace {

using namespace fonts_test;
namespace fs = std::filesystem;

// Family name of the face every CidFonts test needs; SetUp skips the tests when the face cannot be
// opened.
constexpr const char* kZenHei = "WenQuanYi Zen Hei";
// Interpreter for the fontTools checks; tests that need fontTools skip when it cannot import the
// module.
constexpr const char* kPython = "/usr/bin/python3";

// True when pdfw_host_face_open finds the face; the error text is discarded.
bool have_face(const char* face)
{
    std::string error;
    return pdfw_host_face_open(face, error) != nullptr;
}

bool have_fonttools()
{
    // An exit status of 0 from importing fontTools counts as installed; all output is discarded.
    return pdfw_test::run(std::string(kPython) + " -c 'import fontTools' >/dev/null 2>&1") == 0;
}

// UTF-8 to UTF-16BE after FE FF.
std::string utf16(const std::u32string& text)
{
    // The result starts with the byte order mark FE FF, and each code point below 0x10000 becomes
    // two bytes, high byte first.
    std::string out = "\xFE\xFF";
    for (char32_t c : text) {
        // Above 0xFFFF a surrogate pair is written. For U+20000, v = 0x10000, hi = 0xD800 + 0x40 =
        // 0xD840 and lo = 0xDC00, giving the bytes D8 40 DC 00.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            const char32_t hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
            for (char32_t u : {hi, lo}) {
                out += static_cast<char>(u >> 8);
                out += static_cast<char>(u & 0xFF);
            }
        } else {
            out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
    }
    return out;
}

std::string utf8(const std::u32string& text)
{
    // Each code point is encoded by range: one byte below 0x80, two below 0x800, three below
    // 0x10000, else four. For U+4E2D that gives E4 B8 AD.
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// pdffonts' line for the font whose name ends in `name`.
std::string pdffonts_line(const std::string& path, const std::string& name,
                          const std::string& password = {})
{
    // Runs pdffonts with the password option and returns the first output line containing name, or
    // an empty string. A nonzero exit fails the test, but the output is still searched.
    std::string out;
    EXPECT_EQ(pdfw_test::run("pdffonts " + pdfw_test::user_password_option(password) + " " +
                                 pdfw_test::quote(path),
                             &out),
              0)
        << out;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (line.find(name) != std::string::npos)
            return line;
    return {};
}

// Chinese, Japanese, Korean and Latin.
const std::u32string kMixed = U"中文测试 日本語のひらがな 한국어 Latin Text";

// One security setting. Mode 0 sets no security; other modes go to pdfw_set_security with
// key_length.
struct Security {
    const char* name;
    int mode;
    int key_length;
};

class CidFonts : public ::testing::TestWithParam<Security> {
protected:
    void SetUp() override
    {
        if (!have_face(kZenHei))
            GTEST_SKIP() << "fonts-wqy-zenhei not installed";
    }
    // Starts a new document writing into the scratch directory, with earlier captured reports
    // cleared first; path_ keeps the file name for the checks after close.
    DocPtr open(const std::string& name)
    {
        path_ = dir_.file(name);
        reports().clear();
        DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(pdfw_open_file(doc.get(), path_.c_str()), 1);
        return doc;
    }
    void close(PdfwDoc* d)
    {
        // A failing close prints the last captured report as the reason.
        ASSERT_EQ(pdfw_close(d), 1) << (reports().empty() ? "" : reports().back().second);
    }
    pdfw_test::ScratchDir dir_;
    std::string path_;
};

TEST_P(CidFonts, EmbeddedSubsetShowsExtractsAndRenders)
{
    const Security s = GetParam();
    DocPtr doc = open(std::string("mixed-") + s.name + ".pdf");
    PdfwDoc* d = doc.get();
    // Only an owner password is given; the tool checks below open the file without any password.
    if (s.mode != 0) {
        ASSERT_EQ(pdfw_set_security(d, s.mode, 0, s.key_length, "owner", nullptr), 1);
    }
    // The last argument asks for the face to be embedded.
    const int font = pdfw_findfont_host(d, kZenHei, 1);
    ASSERT_GE(font, 0);
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    ASSERT_EQ(pdfw_setfont(d, font, 24), 1);
    const std::string text = utf16(kMixed);
    // pdfw_show_xy2 takes the UTF-16BE bytes with an explicit length, because Latin characters
    // contain NUL bytes.
    ASSERT_EQ(pdfw_show_xy2(d, text.data(), text.size(), 40, 780), 1);
    ASSERT_EQ(pdfw_end_page(d), 1);
    close(d);
    expect_sound(path_);

    const std::string line = pdffonts_line(path_, "WenQuanYiZenHei");
    // The subset name carries a six-letter tag and a plus sign. The columns must read CID
    // TrueType, Identity-H, and yes for embedded, subset and ToUnicode.
    EXPECT_TRUE(std::regex_search(line, std::regex("^[A-Z]{6}\\+WenQuanYiZenHei "))) << line;
    EXPECT_TRUE(std::regex_search(line, std::regex("CID TrueType +Identity-H +yes yes yes")))
        << line;
    // Extraction through the ToUnicode map must return the whole mixed text unchanged.
    EXPECT_NE(text_of(path_).find(utf8(kMixed)), std::string::npos) << text_of(path_);
    // More than 300 dark pixels shows the glyphs actually render.
    EXPECT_GT(dark_pixels(path_), 300u);
}

INSTANTIATE_TEST_SUITE_P(Security, CidFonts,
                         ::testing::Values(Security{"plain", 0, 0}, Security{"rc4", 1, 16},
                                           Security{"aes", 3, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reuses CidFonts' SetUp and helpers for tests written with TEST_F rather than parameters.
class CidFontFiles : public CidFonts { };

// The FontFile2 of an uncompressed file, loaded by fontTools: its glyph
// count, cmap and advance widths against the installed face.
TEST_F(CidFontFiles, SubsetLoadsInFontToolsWithTheGlyphsShown)
{
    if (!have_fonttools())
        GTEST_SKIP() << "python3-fonttools not installed";
    DocPtr doc = open("subset.pdf");
    PdfwDoc* d = doc.get();
    // Compression is off so the script can find the font stream and its /Length1 in the raw file
    // bytes.
    ASSERT_EQ(pdfw_set_value(d, "compress", 0), 1);
    const int font = pdfw_findfont_host(d, kZenHei, 1);
    ASSERT_GE(font, 0);
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    ASSERT_EQ(pdfw_setfont(d, font, 24), 1);
    const std::u32string shown = U"中文中文 Latin 한국";  // repeats share a glyph
    const std::string text = utf16(shown);
    ASSERT_EQ(pdfw_show_xy2(d, text.data(), text.size(), 40, 780), 1);
    ASSERT_EQ(pdfw_end_page(d), 1);
    close(d);
    expect_sound(path_);

    // The script takes the stream after the first /Length1, loads it with checksum checks and
    // compares it with the first face of the installed collection. It checks: glyph count equal to
    // .notdef plus the shown glyphs and their components, post format 3, the same first point,
    // advance and contour count per character (the space may differ in contours), and tables
    // sorted by tag and 4-byte aligned.
    const std::string script = dir_.file("check.py");
    pdfw_test::write_file(script, R"(import re, sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection
import io
pdf = open(sys.argv[1], 'rb').read()
m = re.search(rb'/Length1 (\d+) >>\s*stream\r\n', pdf)
n = int(m.group(1))
data = pdf[m.end():m.end() + n]
sub = TTFont(io.BytesIO(data), checkChecksums=2)
chars = sys.argv[2]
full = TTCollection(sys.argv[3]).fonts[0]
fcmap, scmap = full.getBestCmap(), sub.getBestCmap()
# the glyphs shown, .notdef, and the components of composite glyphs
want, todo = set(), [full.getGlyphOrder()[0]] + [fcmap[ord(c)] for c in chars]
while todo:
    g = todo.pop()
    if g not in want:
        want.add(g)
        todo += full['glyf'][g].getComponentNames(full['glyf'])
assert sub['maxp'].numGlyphs == len(want), (sub['maxp'].numGlyphs, len(want))
assert sub['post'].formatType == 3.0
for c in set(chars):
    g = scmap[ord(c)]
    assert sub['glyf'][g].getCoordinates(sub['glyf'])[0] == \
        full['glyf'][fcmap[ord(c)]].getCoordinates(full['glyf'])[0], c
for c in set(chars):
    g = scmap[ord(c)]
    assert sub['hmtx'][g][0] == full['hmtx'][fcmap[ord(c)]][0], c
    assert sub['glyf'][g].numberOfContours == full['glyf'][fcmap[ord(c)]].numberOfContours or c == ' '
tags = [t for t in sub.reader.tables]
assert tags == sorted(tags), tags
for t in tags:
    assert sub.reader.tables[t].offset % 4 == 0, t
print('ok')
)");
    std::string out;
    const std::string chars = utf8(shown);
    // Passes the file, the shown characters as UTF-8 and the installed collection; stderr is
    // merged, so a failed assertion appears in the message.
    EXPECT_EQ(pdfw_test::run(std::string(kPython) + " " + pdfw_test::quote(script) + " " +
                                 pdfw_test::quote(path_) + " " + pdfw_test::quote(chars) + " " +
                                 "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc 2>&1",
                             &out),
              0)
        << out;
}

// Many characters: the ToUnicode map comes in blocks of at most 100
// entries, and every character extracts again.
TEST_F(CidFontFiles, ToUnicodeBlocksHoldAtMostOneHundredEntries)
{
    DocPtr doc = open("many.pdf");
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_set_value(d, "compress", 0), 1);
    const int font = pdfw_findfont_host(d, kZenHei, 1);
    ASSERT_GE(font, 0);
    std::u32string singles, runs;
    // 250 characters two code points apart, so no two of them can share a range.
    for (char32_t c = 0x4E00; c < 0x4E00 + 2 * 250; c += 2)
        singles += c;
    // 300 consecutive characters, which can be written as ranges.
    for (char32_t c = 0x5000; c < 0x5000 + 300; ++c)
        runs += c;
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    ASSERT_EQ(pdfw_setfont(d, font, 4), 1);
    for (const std::u32string* t : {&singles, &runs}) {
        // 50 characters per line, 8 units apart; the runs start six lines lower, below the five
        // lines of singles.
        for (size_t from = 0; from < t->size(); from += 50) {
            const std::string line = utf16(t->substr(from, 50));
            ASSERT_EQ(pdfw_show_xy2(d, line.data(), line.size(), 20,
                                    800 - 8 * static_cast<float>(from / 50 + (t == &runs ? 6 : 0))),
                      1);
        }
    }
    ASSERT_EQ(pdfw_end_page(d), 1);
    close(d);
    expect_sound(path_);
    const std::string pdf = pdfw_test::read_file(path_);
    // Each block header gives its entry count before beginbfchar or beginbfrange; every count must
    // be 100 or less.
    const std::regex block("(\\d+) beginbf(char|range)");
    size_t char_blocks = 0, range_blocks = 0;
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), block);
         it != std::sregex_iterator(); ++it) {
        EXPECT_LE(std::stoi((*it)[1]), 100) << (*it)[0];
        ((*it)[2] == "char" ? char_blocks : range_blocks) += 1;
    }
    EXPECT_GE(char_blocks, 3u);  // 250 characters that do not follow one another
    EXPECT_GE(range_blocks, 1u);
    std::string all = text_of(path_);
    // Newlines are removed from pdftotext's output before searching, so line breaks cannot split a
    // match.
    all.erase(std::remove(all.begin(), all.end(), '\n'), all.end());
    // One 50-character line from each group must extract unchanged.
    EXPECT_NE(all.find(utf8(singles.substr(0, 50))), std::string::npos);
    EXPECT_NE(all.find(utf8(runs.substr(250, 50))), std::string::npos);
}

// Widths come from the face: pdfw_stringwidth against fontTools' hmtx.
TEST_F(CidFontFiles, StringWidthsComeFromTheFace)
{
    if (!have_fonttools())
        GTEST_SKIP() << "python3-fonttools not installed";
    std::string out;
    // fontTools computes the expected width in thousandths of an em: each advance times 1000,
    // integer-divided by unitsPerEm, summed over 中, A, i and space.
    ASSERT_EQ(
        pdfw_test::run(std::string(kPython) +
                           " -c 'from fontTools.ttLib.ttCollection import TTCollection; "
                           "f = TTCollection(\"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc\")"
                           ".fonts[0]; c = f.getBestCmap(); "
                           "print(sum(f[\"hmtx\"][c[ord(x)]][0] * 1000 // "
                           "f[\"head\"].unitsPerEm for x in \"\u4e2dAi \"))'",
                       &out),
        0)
        << out;
    const int expected = std::stoi(out);
    DocPtr doc = open("width.pdf");
    PdfwDoc* d = doc.get();
    for (int embed : {1, 0}) {
        const int font = pdfw_findfont_host(d, kZenHei, embed);
        ASSERT_GE(font, 0);
        const std::string text = utf16(U"中Ai ");
        // At size 10 the width in points is that sum divided by 100, within 1e-3, for both the
        // embedded and the bare font.
        EXPECT_NEAR(pdfw_stringwidth2(d, text.data(), text.size(), font, 10), expected / 100.0,
                    1e-3);
        if (embed == 0) {  // the same text in the face's code page
            EXPECT_NEAR(pdfw_stringwidth(d,
                                         "\xD6\xD0"
                                         "Ai ",
                                         font, 10),
                        expected / 100.0, 1e-3);
        }
    }
}

// Not embedded: a Type0 font over the CMap of the face's character set;
// code-page bytes and UTF-16BE texts both extract.
TEST_F(CidFontFiles, NotEmbeddedCjkFaceUsesThePredefinedCMap)
{
    DocPtr doc = open("gbk.pdf");
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_set_value(d, "compress", 0), 1);
    const int font = pdfw_findfont_host(d, kZenHei, 0);
    ASSERT_GE(font, 0);
    // The character set chosen for the bare face depends on the locale; the checks below assume
    // 134 and skip otherwise.
    if (pdfw_font_state(d).fonts[static_cast<size_t>(font)].charset != 134)
        GTEST_SKIP() << "the locale prefers another character set";
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    ASSERT_EQ(pdfw_setfont(d, font, 24), 1);
    // Code-page bytes go through pdfw_show_xy and UTF-16BE text through pdfw_show_xy2, both in the
    // same font.
    ASSERT_EQ(pdfw_show_xy(d, "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4 GBK", 40, 780), 1);
    const std::string wide = utf16(U"文件 UTF16");
    ASSERT_EQ(pdfw_show_xy2(d, wide.data(), wide.size(), 40, 740), 1);
    ASSERT_EQ(pdfw_end_page(d), 1);
    close(d);
    expect_sound(path_);
    const std::string line = pdffonts_line(path_, "WenQuanYiZenHei");
    // The bare face has no subset tag, uses GBK-EUC-H and is not embedded.
    EXPECT_TRUE(
        std::regex_search(line, std::regex("^WenQuanYiZenHei +CID TrueType +GBK-EUC-H +no")))
        << line;
    const std::string pdf = pdfw_test::read_file(path_);
    EXPECT_NE(pdf.find("/WinCharSet 134/FontDescriptor"), std::string::npos);
    EXPECT_NE(pdf.find("/Ordering(GB1)/Supplement 2"), std::string::npos);
    // The ToUnicode map gives back what was shown, Latin letters included
    // (through the collection alone they come out full-width).
    EXPECT_NE(pdf.find("2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange"),
              std::string::npos);
    // Both the code-page text and the UTF-16BE text must extract.
    const std::string text = text_of(path_);
    EXPECT_NE(text.find("中文测试 GBK"), std::string::npos) << text;
    EXPECT_NE(text.find("文件 UTF16"), std::string::npos) << text;
}

// A face for text no core font shows: found by what it covers, embedded
// as Identity-H; its glyph test answers per character.
TEST_F(CidFontFiles, FaceCoveringATextIsFoundAndEmbedded)
{
    DocPtr doc = open("covering.pdf");
    PdfwDoc* d = doc.get();
    // pdfw_findfont_unicode takes UTF-8 text and picks a face covering it; asking again with the
    // same text returns the same font index.
    const int font = pdfw_findfont_unicode(d, "机密 文件 draft");
    ASSERT_GE(font, 0);
    EXPECT_EQ(pdfw_findfont_unicode(d, "机密 文件 draft"), font);
    // U+673A is in the face; U+10FFFD, a private-use code point, is not.
    EXPECT_EQ(pdfw_font_has_char(d, font, 0x673A), 1);
    EXPECT_EQ(pdfw_font_has_char(d, font, 0x10FFFD), 0);
    // Empty and null text both give -1.
    EXPECT_EQ(pdfw_findfont_unicode(d, ""), -1);
    EXPECT_EQ(pdfw_findfont_unicode(d, nullptr), -1);
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    ASSERT_EQ(pdfw_setfont(d, font, 24), 1);
    const std::string text = utf16(U"机密 文件 draft");
    ASSERT_EQ(pdfw_show_xy2(d, text.data(), text.size(), 40, 780), 1);
    ASSERT_EQ(pdfw_end_page(d), 1);
    close(d);
    expect_sound(path_);
    EXPECT_NE(text_of(path_).find("机密 文件 draft"), std::string::npos) << text_of(path_);
    std::string out;
    // The exit status is not checked; only the output must list an embedded Identity-H CID
    // TrueType font with ToUnicode.
    pdfw_test::run("pdffonts " + pdfw_test::quote(path_), &out);
    EXPECT_TRUE(std::regex_search(out, std::regex("CID TrueType +Identity-H +yes yes yes"))) << out;
}

}  // namespace

namespace {

using namespace fonts_test;

// The same text in UTF-8 for searching tool output, and in UTF-32 for utf16().
const std::string kNotoText = "机密 文件 draft";
const std::u32string kNotoChars = U"机密 文件 draft";

// One parameter set: embed goes straight to pdfw_findfont_host.
struct NotoCase {
    const char* name;
    int mode;  // security: 0 none, 1 RC4, 3 AES
    int embed;
};

// With fontconfig knowing only Noto Sans CJK (CFF outlines), its faces are
// CIDFontType0 fonts: embedded, Identity-H over a HarfBuzz subset as
// FontFile3; not embedded, over the CMap of the face's character set.
class NotoOnly : public ::testing::TestWithParam<NotoCase> {
protected:
    // A FontFolder in the scratch directory holding only Noto Sans CJK; the tests skip when it is
    // not ready.
    void SetUp() override
    {
        fonts_ = std::make_unique<qm_test_util::FontFolder>(
            dir_.path(), std::initializer_list<const char*>{qm_test_util::kNotoSansCjk});
        if (!fonts_->ready())
            GTEST_SKIP() << "fonts-noto-cjk not installed";
    }
    // The folder is released in TearDown, before the fixture itself is destroyed.
    void TearDown() override { fonts_.reset(); }

    // A page showing `text` (UTF-16BE) in `font` of a new file `name`.
    std::string write(const std::string& name, const std::function<int(PdfwDoc*)>& find,
                      const std::u32string& text, int mode)
    {
        const std::string path = dir_.file(name);
        reports().clear();
        DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(pdfw_open_file(doc.get(), path.c_str()), 1);
        PdfwDoc* d = doc.get();
        if (mode != 0) {
            // Owner password "owner", user password "user", 16-byte key; expect_readable and
            // pixels open encrypted files with "user".
            EXPECT_EQ(pdfw_set_security(d, mode, 0, 16, "owner", "user"), 1);
        }
        const int font = find(d);
        EXPECT_GE(font, 0);
        // When no font is found, nothing is written and the path is returned, so the caller's tool
        // checks fail as well.
        if (font < 0)
            return path;
        EXPECT_EQ(pdfw_begin_page(d, 400, 120, 0), 1);
        EXPECT_EQ(pdfw_setfont(d, font, 40), 1);
        const std::string bytes = utf16(text);
        EXPECT_EQ(pdfw_show_xy2(d, bytes.data(), bytes.size(), 20, 40), 1);
        EXPECT_EQ(pdfw_end_page(d), 1);
        EXPECT_EQ(pdfw_close(d), 1) << (reports().empty() ? "" : reports().back().second);
        return path;
    }

    // Checks with the tools, opened with the user password when encrypted.
    void expect_readable(const std::string& path, int mode, const std::string& fonts_pattern,
                         const std::string& text)
    {
        // Only encrypted files get the user password; otherwise qpdf gets --password= with an
        // empty value.
        const std::string password = mode != 0 ? "user" : "";
        std::string out;
        EXPECT_EQ(pdfw_test::run("qpdf --password=" + password + " --check " +
                                     pdfw_test::quote(path) + " 2>&1",
                                 &out),
                  0)
            << out;
        // The pdffonts output must match fonts_pattern, and pdftotext's UTF-8 output must contain
        // the text; out is reused by each run.
        EXPECT_EQ(pdfw_test::run("pdffonts" + pdfw_test::user_password_option(password) + " " +
                                     pdfw_test::quote(path) + " 2>&1",
                                 &out),
                  0);
        EXPECT_TRUE(std::regex_search(out, std::regex(fonts_pattern))) << out;
        EXPECT_EQ(pdfw_test::run("pdftotext -enc UTF-8" +
                                     pdfw_test::user_password_option(password) + " " +
                                     pdfw_test::quote(path) + " - 2>&1",
                                 &out),
                  0);
        EXPECT_NE(out.find(text), std::string::npos) << out;
    }

    // The page rendered in grey at 40 dpi, header left out.
    std::string pixels(const std::string& path, int mode)
    {
        // With -singlefile, pdftoppm writes prefix.pgm. Its output must be empty, so any warning
        // fails the test.
        const std::string prefix = path + "-img";
        std::string out;
        EXPECT_EQ(pdfw_test::pdftoppm("-gray -r 40 -singlefile" +
                                          pdfw_test::user_password_option(mode ? "user" : ""),
                                      path, prefix, &out),
                  0)
            << out;
        EXPECT_EQ(out, "");
        const std::string pgm = pdfw_test::read_file(prefix + ".pgm");
        // The pixel bytes start after "255\n", the maximum grey value that ends the PGM header.
        return pgm.substr(std::min(pgm.size(), pgm.find("255\n") + 4));
    }

    pdfw_test::ScratchDir dir_;
    std::unique_ptr<qm_test_util::FontFolder> fonts_;
};

// Counts bytes below 128, the darker half of the grey range.
size_t dark_count(const std::string& pixels)
{
    return static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(),
                                             [](char p) { return static_cast<uint8_t>(p) < 128; }));
}

TEST_P(NotoOnly, NamedFaceIsACidType0FontThatExtractsAndRenders)
{
    const NotoCase c = GetParam();
    auto find = [&c](PdfwDoc* d) { return pdfw_findfont_host(d, "Noto Sans CJK SC", c.embed); };
    const std::string path =
        write(std::string("named-") + c.name + ".pdf", find, kNotoChars, c.mode);
    // Embedded: a subset tag, CID Type 0C and Identity-H. Bare: CID Type 0 over GBK-EUC-H, not
    // embedded.
    expect_readable(path, c.mode,
                    c.embed ? "[A-Z]{6}\\+NotoSansCJKsc-Regular-Identity-H +CID Type 0C +"
                              "Identity-H +yes yes yes"
                            : "NotoSansCJKsc-Regular-GBK-EUC-H +CID Type 0 +GBK-EUC-H +no",
                    kNotoText);
    // Real glyphs: the two words render differently (empty boxes would not).
    const std::string both = pixels(path, c.mode);
    EXPECT_GT(dark_count(both), 200u);
    // Each word on a page of its own must render something, and the two pages must differ.
    const std::string first =
        pixels(write(std::string("first-") + c.name + ".pdf", find, U"机密", c.mode), c.mode);
    const std::string second =
        pixels(write(std::string("second-") + c.name + ".pdf", find, U"文件", c.mode), c.mode);
    EXPECT_GT(dark_count(first), 50u);
    EXPECT_NE(first, second);
}

class NotoOnlyCovering : public NotoOnly { };

// The face that covers a text is the CFF face when it is the only one.
TEST_P(NotoOnlyCovering, FaceCoveringATextIsTheCffFace)
{
    const NotoCase c = GetParam();
    auto find = [](PdfwDoc* d) { return pdfw_findfont_unicode(d, kNotoText.c_str()); };
    const std::string path =
        write(std::string("covering-") + c.name + ".pdf", find, kNotoChars, c.mode);
    // The pattern accepts any NotoSans…CJK face name, so which CJK face is picked among the
    // folder's faces does not matter.
    expect_readable(path, c.mode, "\\+NotoSans[A-Za-z]*CJK[a-z]*-Regular-Identity-H +CID Type 0C",
                    kNotoText);
    EXPECT_GT(dark_count(pixels(path, c.mode)), 200u);
}

// Six cases: each of the three security modes, once embedded and once bare.
INSTANTIATE_TEST_SUITE_P(Fonts, NotoOnly,
                         ::testing::Values(NotoCase{"plain", 0, 1}, NotoCase{"rc4", 1, 1},
                                           NotoCase{"aes", 3, 1}, NotoCase{"plain_bare", 0, 0},
                                           NotoCase{"rc4_bare", 1, 0}, NotoCase{"aes_bare", 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });
// Faces found by what they cover are always embedded.
INSTANTIATE_TEST_SUITE_P(Fonts, NotoOnlyCovering,
                         ::testing::Values(NotoCase{"plain", 0, 1}, NotoCase{"rc4", 1, 1},
                                           NotoCase{"aes", 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A name-keyed CFF face as a font for Unicode text: a CIDFontType0 over an
// OpenType subset whose glyph ids are the CIDs shown.
TEST(NameKeyedCff, LatinFaceShowsUnicodeTextThroughACidFont)
{
    std::string error;
    if (!pdfw_host_face_open("Nimbus Sans", error))
        GTEST_SKIP() << "fonts-urw-base35 not installed";
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("nimbus.pdf");
    reports().clear();
    DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(pdfw_open_file(doc.get(), path.c_str()), 1);
    PdfwDoc* d = doc.get();
    // The Unicode font over the face is separate from the simple font found with embed 0, and a
    // repeated request returns the same index.
    const int font = pdfw_findfont_host_unicode(d, "Nimbus Sans");
    ASSERT_GE(font, 0);
    EXPECT_EQ(pdfw_findfont_host_unicode(d, "Nimbus Sans"), font);
    EXPECT_EQ(pdfw_font_shows_unicode(d, font), 1);
    const int simple = pdfw_findfont_host(d, "Nimbus Sans", 0);
    ASSERT_GE(simple, 0);
    EXPECT_NE(simple, font);
    EXPECT_EQ(pdfw_font_shows_unicode(d, simple), 0);
    EXPECT_EQ(pdfw_findfont_host_unicode(d, "No Such Face"), -1);
    // Asking whether a face is a CJK one loads nothing.
    EXPECT_EQ(pdfw_host_face_is_cjk(d, "Nimbus Sans"), 0);
    // A face that is not found gives -1.
    EXPECT_EQ(pdfw_host_face_is_cjk(d, "No Such Face"), -1);
    if (have_face(kZenHei)) {
        EXPECT_EQ(pdfw_host_face_is_cjk(d, kZenHei), 1);
    }
    // Courier gets index simple + 1, which shows that the failed lookup and the CJK queries added
    // no font.
    EXPECT_EQ(pdfw_findfont(d, "Courier", "winansi", 0), simple + 1);
    ASSERT_EQ(pdfw_begin_page(d, 400, 120, 0), 1);
    ASSERT_EQ(pdfw_setfont(d, font, 30), 1);
    // Greek, Latin with an accent, and Cyrillic in one string.
    const std::u32string text = U"Ξένος café Жук";
    const std::string bytes = utf16(text);
    ASSERT_EQ(pdfw_show_xy2(d, bytes.data(), bytes.size(), 20, 40), 1);
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1) << (reports().empty() ? "" : reports().back().second);
    expect_sound(path);
    // pdffonts must show CID Type 0C marked (OT), and the file must hold a /Subtype /OpenType font
    // stream.
    const std::string line = pdffonts_line(path, "NimbusSans-Regular-Identity-H");
    EXPECT_TRUE(
        std::regex_search(line, std::regex("CID Type 0C \\(OT\\) +Identity-H +yes yes yes")))
        << line;
    EXPECT_NE(text_of(path).find(utf8(text)), std::string::npos) << text_of(path);
    EXPECT_GT(dark_pixels(path), 100u);
    EXPECT_NE(pdfw_test::read_file(path).find("/Subtype /OpenType"), std::string::npos);
}

}  // namespace

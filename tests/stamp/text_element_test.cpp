/*
 * End-to-end tests that draw text elements onto a new PDF through CPdfDocument and CPdfStamp, then
 * inspect the file with qpdf, pdffonts, pdftotext, word boxes and rendered pixels via the
 * FilesTest helpers. Placement is checked against stamp_place_box for every anchor code, with
 * rotation, offsets, line breaks and right alignment. Further tests cover macro expansion,
 * character fallback to installed faces, outline and colour operators, font name lookup, and CID
 * embedding of installed faces, including on encrypted files. The WinAnsi and PDF text-string
 * encoders are tested directly. A final test writes one link of each kind and checks the
 * annotations.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "stamp/anchor.h"
#include "stamp/pdf_document.h"
#include "stamp/text_encoding.h"
#include "stamp_files.h"
#include "tests/font_folder.h"

namespace {

using namespace stamp_test;

class TextElementTest : public FilesTest {
public:
    // A new one-page file (page `width` x `height`) with the given elements.
    fs::path Draw(const std::vector<StampTextElement>& elements, int width = 612, int height = 792,
                  int* result = nullptr)
    {
        // Every call writes the same name, so each Draw replaces the previous file; the tests read
        // words before drawing again.
        const fs::path out = Path("t.pdf");
        CPdfDocument doc;
        EXPECT_EQ(doc.Create(out.c_str(), 14), 1);
        // Size type 0 makes width and height the page size, and the four 64s and the 4 are the
        // defaults.
        CPdfStamp s(0, width, height, 0, 64, 64, 64, 64, 4);
        for (const auto& e : elements)
            EXPECT_EQ(s.AddTextElement(e), 1);
        // The result is recorded even when it is not 1. Save and the qpdf check still run, so a
        // failed element must leave a valid file.
        const int r = doc.ApplyStamp(&s, -1, -1);
        if (result != nullptr)
            *result = r;
        EXPECT_EQ(doc.Save(), 1);
        EXPECT_TRUE(QpdfCheck(out));
        return out;
    }
};

// Both coordinates carry the same negative anchor code, which stamp_place_box resolves into a box
// position.
StampTextElement Mark(const char* text, int anchor)
{
    StampTextElement e;
    e.font_name = "Times-Roman";
    e.text = text;
    e.x = e.y = anchor;
    e.max_width = e.max_height = 0;
    e.alignment = 1;
    return e;
}

// "WATERMARK" in Times-Roman at 16 points: 104.88 points wide.
constexpr double kMarkWidth = 6555.0 / 1000.0 * 16.0;

// For each anchor code -1 to -9, the word's left edge must sit at the box's llx and its right edge
// 104.88 points further. Words are measured from the top of the page, so the baseline, 14 points
// below the box top, is shown at 792 minus that height. The word must straddle it.
TEST_F(TextElementTest, EachAnchorPlacesTheBoxWhereTheGeometrySays)
{
    const StampPageGeometry page{{0, 0, 612, 792}, 0};
    for (int code = -1; code >= -9; --code) {
        SCOPED_TRACE(code);
        const fs::path pdf = Draw({Mark("WATERMARK", code)});
        const StampPlacement at = stamp_place_box(page, 104, 18, code, code, 0, 0, 0);
        const auto words = Words(pdf, 1);
        const Word* w = FindWord(words, "WATERMARK");
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR(w->x_min, at.llx, 0.5);
        EXPECT_NEAR(w->x_max, at.llx + kMarkWidth, 0.5);
        const double baseline = 792.0 - (at.ury - 16 + 2);  // shown y of the baseline
        EXPECT_LT(w->y_min, baseline);
        EXPECT_GT(w->y_max, baseline);
    }
}

// Worked example for the centre code on a 612 by 792 page: x is (612-104)/2 = 254. The box bottom
// is (792-18)/2 = 387 and its top 405, so the baseline is 391 and is shown at 792-391 = 401.
// Offsets of 10 and 5 move it right to 264 and down the page to 406.
TEST_F(TextElementTest, CentreMatchesTheWorkedExampleAndOffsetsShiftIt)
{
    StampTextElement e = Mark("WATERMARK", -9);
    const Word* w = nullptr;
    auto words = Words(Draw({e}), 1);
    w = FindWord(words, "WATERMARK");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x_min, 254, 0.5);
    EXPECT_LT(w->y_min, 401);
    EXPECT_GT(w->y_max, 401);

    e.offset_x = 10;
    e.offset_y = 5;
    words = Words(Draw({e}), 1);
    const Word* moved = FindWord(words, "WATERMARK");
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved->x_min, 264, 0.5);
    EXPECT_LT(moved->y_min, 406);
    EXPECT_GT(moved->y_max, 406);
}

// At 90 degrees the word's height becomes its text width and its width stays under 20. Its
// vertical centre must match the box centre, and it must stay horizontally within the box, for a
// corner, a side and the centre code.
TEST_F(TextElementTest, RotatedTextTurnsAboutTheCentreOfItsBox)
{
    for (int code : {-9, -1, -5}) {
        SCOPED_TRACE(code);
        StampTextElement e = Mark("WATERMARK", code);
        e.rotation = 90;
        const Word* w = nullptr;
        const auto words = Words(Draw({e}), 1);
        w = FindWord(words, "WATERMARK");
        ASSERT_NE(w, nullptr);
        const StampPlacement at =
            stamp_place_box({{0, 0, 612, 792}, 0}, 104, 18, code, code, 0, 0, 90);
        // Turned by 90 the word runs upwards: tall and narrow, inside the box.
        EXPECT_NEAR(w->y_max - w->y_min, kMarkWidth, 1.0);
        EXPECT_LT(w->x_max - w->x_min, 20);
        EXPECT_NEAR((w->y_min + w->y_max) / 2, 792 - at.pdf_cy, 1.5);
        EXPECT_GE(w->x_min, at.llx - 1.5);
        EXPECT_LE(w->x_max, at.urx + 1.5);
    }
}

// Right alignment within max_width 200 from a box starting at 1 ends both lines just short of 201.
// The second line sits one font size, 16 points, below the first.
TEST_F(TextElementTest, LinesBreakAlignAndStackOneLeadingApart)
{
    StampTextElement e = Mark("AB\nC", -1);
    e.max_width = 200;
    e.alignment = 18;  // right
    const auto words = Words(Draw({e}), 1);
    const Word* ab = FindWord(words, "AB");
    const Word* c = FindWord(words, "C");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->y_min - ab->y_min, 16, 0.5);
    // Right-aligned: both lines end close to 1 + 200 (padding is whole spaces).
    EXPECT_GT(ab->x_max, 201 - 4.5);
    EXPECT_LE(ab->x_max, 201);
    EXPECT_GT(c->x_max, 201 - 4.5);
    EXPECT_LE(c->x_max, 201);
}

// On a one-page file \p/\c expands to 1/1. fc-list piped to grep exits with 0 only when it lists
// at least one face for Chinese, and that decides which of the two outputs is expected.
TEST_F(TextElementTest, MacrosExpandAndTextsAreConvertedNotCut)
{
    // A character the core font cannot show is drawn in an installed face
    // that covers it; one that no face covers (plane 16) becomes '?'.
    const bool have_cjk_face = RunCommand("fc-list :lang=zh file | grep -q .").status == 0;
    const fs::path pdf = Draw({Mark("Page \\p/\\c Caf\xC3\xA9 \xE2\x82\xAC"
                                    "5 \xE4\xB8\xAD \xF4\x8F\xBF\xBD end",
                                    -1)});
    const auto words = Words(pdf, 1);
    std::string text;
    for (const Word& w : words)
        text += w.text + " ";
    EXPECT_EQ(text,
              have_cjk_face ? "Page 1/1 Café €5 \xE4\xB8\xAD ? end " : "Page 1/1 Café €5 ? ? end ");
}

// Text the core font can encode must stay in Times-Roman with no CID font added.
TEST_F(TextElementTest, TextTheCoreFontShowsIsDrawnInIt)
{
    const fs::path pdf = Draw({Mark("Caf\xC3\xA9 \xE2\x82\xAC"
                                    "5",
                                    -1)});
    const std::string fonts = RunCommand("pdffonts " + Quote(pdf)).output;
    EXPECT_NE(fonts.find("Times-Roman"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("CID"), std::string::npos) << fonts;
}

// Render mode 1 must be set before the text is shown and mode 0 restored after it, so later text
// is filled again.
TEST_F(TextElementTest, OutlineSwitchesRenderingModeAndBack)
{
    StampTextElement e = Mark("Hollow", -9);
    e.outline = 1;
    const std::string content = Content(Draw({e}));
    const auto on = content.find("1 Tr");
    ASSERT_NE(on, std::string::npos);
    EXPECT_LT(content.find("(Hollow)", on), content.find("0 Tr", on));
}

// With red in the low byte, 0xFF0000 is full blue, and both the fill and the stroke colour are
// set.
TEST_F(TextElementTest, ColourIsRedInTheLowByte)
{
    StampTextElement e = Mark("Blue", -9);
    e.color = 0xFF0000;
    const std::string content = Content(Draw({e}));
    EXPECT_NE(content.find("0 0 1 rg"), std::string::npos);
    EXPECT_NE(content.find("0 0 1 RG"), std::string::npos);
}

TEST_F(TextElementTest, SizeZeroDrawsAtSixteenPoints)
{
    StampTextElement e = Mark("Sized", -1);
    e.font_size = 0;
    e.max_height = 40;
    const auto words = Words(Draw({e}), 1);
    const Word* w = FindWord(words, "Sized");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->x_max - w->x_min, 16 * 2.222, 0.5);  // S i z e d in Times-Roman
}

// An unknown font makes ApplyStamp return -1, but the next element is still drawn and the file
// still saves.
TEST_F(TextElementTest, UnknownFontDrawsNothingAndIsReported)
{
    StampTextElement bad = Mark("Missing", -9);
    bad.font_name = "No-Such-Font";
    int result = 0;
    const auto words = Words(Draw({bad, Mark("Present", -1)}, 612, 792, &result), 1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(FindWord(words, "Missing"), nullptr);
    EXPECT_NE(FindWord(words, "Present"), nullptr);
}

// The lookup ignores case, and the embedded name uses the canonical spelling.
TEST_F(TextElementTest, CoreFontNamesMatchWithoutCase)
{
    StampTextElement e = Mark("Mono", -1);
    e.font_name = "courier-BOLD";
    const std::string fonts = RunCommand("pdffonts " + Quote(Draw({e}))).output;
    EXPECT_NE(fonts.find("Courier-Bold"), std::string::npos) << fonts;
}

// Family names and compact lower-case names both resolve to installed faces. The trailing blank in
// "DejaVuSans " keeps the regular face from matching the bold one. WenQuanYi Zen Hei is added only
// when fontconfig lists it.
TEST_F(TextElementTest, InstalledFaceNamesAreAccepted)
{
    if (RunCommand("fc-list 'DejaVu Sans' file | grep -q .").status != 0)
        GTEST_SKIP() << "DejaVu Sans not installed";
    StampTextElement sans = Mark("Installed", -1);
    sans.font_name = "DejaVu Sans";
    StampTextElement wide = Mark("Wider", -9);
    wide.font_name = "dejavusans-bold";
    std::vector<StampTextElement> elements = {sans, wide};
    const bool have_wqy = RunCommand("fc-list 'WenQuanYi Zen Hei' file | grep -q .").status == 0;
    if (have_wqy) {
        StampTextElement zen = Mark("ZenHei", -5);
        zen.font_name = "WenQuanYi Zen Hei";
        elements.push_back(zen);
    }
    const fs::path out = Draw(elements);
    const std::string fonts = RunCommand("pdffonts " + Quote(out)).output;
    EXPECT_NE(fonts.find("DejaVuSans "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("DejaVuSans-Bold"), std::string::npos) << fonts;
    const auto words = Words(out, 1);
    EXPECT_NE(FindWord(words, "Installed"), nullptr);
    EXPECT_NE(FindWord(words, "Wider"), nullptr);
    if (!have_wqy)
        return;
    EXPECT_NE(fonts.find("WenQuanYiZenHei"), std::string::npos) << fonts;
    EXPECT_NE(FindWord(words, "ZenHei"), nullptr);
}

// One installed face, the pdffonts row expected for it, and whether it draws the Chinese test
// characters.
struct NamedFace {
    const char* face;
    const char* pdffonts;  // the font's row, as a pattern
    bool draws_cjk;        // the face has glyphs for the Chinese characters
};

// Text in an installed face is shown through the face's CID font: what was
// typed extracts as it is, in CJK faces (TrueType and CFF outlines) and in
// Latin ones; the face draws what it has glyphs for.
class NamedFaceText : public TextElementTest, public ::testing::WithParamInterface<NamedFace> { };

// Each face draws black text at 40 points. pdffonts must show the expected CID row, and pdftotext
// must give back the typed UTF-8. The Latin word must darken more than 20 pixels. The two Chinese
// characters are compared by their rendered pixels.
TEST_P(NamedFaceText, ExtractsAsTypedAndRenders)
{
    const NamedFace c = GetParam();
    if (RunCommand("fc-list " + Quote(c.face) + " file | grep -q .").status != 0)
        GTEST_SKIP() << c.face << " not installed";
    auto draw = [this, &c](const char* text) {
        StampTextElement e = Mark(text, -9);
        e.font_name = c.face;
        e.font_size = 40;
        e.color = 0;
        return Draw({e});
    };
    const std::string typed = "\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9";  // 中文 café
    const fs::path pdf = draw(typed.c_str());
    const std::string fonts = RunCommand("pdffonts " + Quote(pdf)).output;
    EXPECT_TRUE(std::regex_search(fonts, std::regex(c.pdffonts))) << fonts;
    EXPECT_NE(RunCommand("pdftotext -enc UTF-8 " + Quote(pdf) + " -").output.find(typed),
              std::string::npos);
    EXPECT_GT(DarkPixels(draw("caf\xC3\xA9")), 20u);
    // Two Chinese characters drawn alone look alike only when the face draws
    // its .notdef glyph for both.
    const std::string zhong = PagePixels(draw("\xE4\xB8\xAD"));
    const std::string wen = PagePixels(draw("\xE6\x96\x87"));
    EXPECT_EQ(zhong != wen, c.draws_cjk);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, NamedFaceText,
    ::testing::Values(NamedFace{"WenQuanYi Zen Hei",
                                "\\+WenQuanYiZenHei +CID TrueType +Identity-H +yes yes yes", true},
                      NamedFace{"Noto Sans CJK SC",
                                "\\+NotoSansCJKsc-Regular-Identity-H +CID Type 0C +Identity-H "
                                "+yes yes yes",
                                true},
                      NamedFace{"DejaVu Sans",
                                "\\+DejaVuSans +CID TrueType +Identity-H +yes yes yes", false}),
    [](const auto& info) {
        // Blanks are removed so the face name can serve as the test name.
        std::string name = info.param.face;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

struct NewFileSecurity {
    const char* name;
    int key_kind;  // option 313's value; 0 none
};

// With fontconfig knowing only Noto Sans CJK (CFF outlines), a watermark
// Times-Roman cannot show is drawn in it, as an embedded CIDFontType0, on a
// new file, plain and encrypted.
class NotoOnlyWatermark : public FilesTest,
                          public ::testing::WithParamInterface<NewFileSecurity> { };

TEST_P(NotoOnlyWatermark, ChineseTextOfACoreFontGoesToTheCffFace)
{
    // The font folder limits fontconfig to Noto Sans CJK, and the test is skipped when the face is
    // not present.
    const qm_test_util::FontFolder fonts(Path("noto"), {qm_test_util::kNotoSansCjk});
    if (!fonts.ready())
        GTEST_SKIP() << "fonts-noto-cjk not installed";
    const NewFileSecurity c = GetParam();
    const fs::path out = Path(std::string(c.name) + ".pdf");
    const std::string text = "\xE6\x9C\xBA\xE5\xAF\x86 \xE6\x96\x87\xE4\xBB\xB6 draft";
    {
        // The document lives in an inner scope, so it is destroyed before any tool reads the file.
        CPdfDocument doc;
        ASSERT_EQ(doc.Create(out.c_str(), 14), 1);
        if (c.key_kind != 0) {
            // Option 313 takes the key kind from the case, with owner password "o" and user
            // password "u". The user password is then passed to every checking tool.
            ASSERT_EQ(doc.SetOption(313, c.key_kind, 7, "o", "u"), 1);
        }
        CPdfStamp s(0, 612, 792, 0, 64, 64, 64, 64, 4);
        StampTextElement e = Mark(text.c_str(), -9);
        e.font_size = 40;
        ASSERT_EQ(s.AddTextElement(e), 1);
        EXPECT_EQ(doc.ApplyStamp(&s, -1, -1), 1);
        EXPECT_EQ(doc.Save(), 1);
    }
    const std::string password = c.key_kind != 0 ? "u" : "";
    EXPECT_TRUE(QpdfCheck(out, password));
    const std::string pw = password.empty() ? "" : " -upw " + password;
    const std::string fonts_out = RunCommand("pdffonts" + pw + " " + Quote(out)).output;
    EXPECT_TRUE(std::regex_search(fonts_out, std::regex("CID Type 0C +Identity-H +yes yes yes")))
        << fonts_out;
    // No Times-Roman font in the file means even the Latin word went to the CFF face.
    EXPECT_EQ(fonts_out.find("Times-Roman"), std::string::npos) << fonts_out;
    EXPECT_NE(RunCommand("pdftotext -enc UTF-8" + pw + " " + Quote(out) + " -").output.find(text),
              std::string::npos);
    EXPECT_GT(DarkPixels(out, password), 100u);
}

INSTANTIATE_TEST_SUITE_P(Security, NotoOnlyWatermark,
                         ::testing::Values(NewFileSecurity{"plain", 0}, NewFileSecurity{"rc4", 2},
                                           NewFileSecurity{"aes", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each character WinAnsi can encode becomes one byte, and any other becomes '?'. Tab also becomes
// '?'. A cut sequence gives one mark, and a two-byte overlong sequence gives two.
TEST(TextEncoding, WinAnsiKeepsWhatItCanShowAndMarksTheRest)
{
    EXPECT_EQ(stamp_to_winansi("abc"), "abc");
    EXPECT_EQ(stamp_to_winansi("\xC3\xA9\xE2\x82\xAC"), "\xE9\x80");
    EXPECT_EQ(stamp_to_winansi("\xE4\xB8\xAD\xE6\x96\x87!"),
              "?"
              "?!");
    EXPECT_EQ(stamp_to_winansi("a\tb"), "a?b");
    EXPECT_EQ(stamp_to_winansi("x\xC3"), "x?");     // cut sequence
    EXPECT_EQ(stamp_to_winansi("\xC0\xAF"), "??");  // overlong
}

// Pure ASCII, including the empty text, is returned unchanged. Anything else becomes UTF-16BE
// behind the FE FF marker, and a four-byte character becomes a surrogate pair.
TEST(TextEncoding, PdfTextStringsAreUtf16ForAnythingBeyondAscii)
{
    EXPECT_EQ(stamp_to_pdf_text_string("Plain"), "Plain");
    EXPECT_EQ(stamp_to_pdf_text_string(""), "");
    EXPECT_EQ(stamp_to_pdf_text_string("\xE4\xB8\xAD"
                                       "a"),
              std::string("\xFE\xFF\x4E\x2D\x00\x61", 6));
    EXPECT_EQ(stamp_to_pdf_text_string("\xF0\x9F\x98\x80"),
              std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

}  // namespace

namespace {

using namespace stamp_test;

class ElementLinkTest : public FilesTest { };

// Two pages; the second carries one element per link kind.
TEST_F(ElementLinkTest, EveryKindOnANewPage)
{
    const fs::path out = Path("links.pdf");
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Create(out.c_str(), 14), 1);
        // This stamp has no elements, yet applying it writes page 1, so the links below land on
        // page 2.
        CPdfStamp first(0, 612, 792, 0, 64, 64, 64, 64, 4);
        ASSERT_EQ(doc.ApplyStamp(&first, -1, -1), 1);
        CPdfStamp s(0, 612, 792, 0, 64, 64, 64, 64, 4);
        StampTextElement e = Mark("Web", -1);
        e.link_kind = 1;
        // The blank must be written as %20 in the URI.
        e.link_target = "http://example.org/a b";
        ASSERT_EQ(s.AddTextElement(e), 1);
        e = Mark("Back", -3);
        e.link_kind = 2;
        // A page number past the pages written links to the last page.
        e.link_page = 9;  // beyond the pages written: the last one
        ASSERT_EQ(s.AddTextElement(e), 1);
        e = Mark("Run", -7);
        e.link_kind = 3;
        // The backslash becomes a slash, and the parentheses are escaped in the PDF string.
        e.link_target = "tools\\run (1).sh";
        ASSERT_EQ(s.AddTextElement(e), 1);
        e = Mark("Other", -5);
        e.link_kind = 4;
        e.link_target = "other.pdf";
        e.link_page = 0;
        ASSERT_EQ(s.AddTextElement(e), 1);
        e = Mark("Nothing", -9);
        e.link_kind = 1;
        // An empty target makes no annotation, which is why four links are expected, not five.
        e.link_target = "";
        ASSERT_EQ(s.AddTextElement(e), 1);
        ASSERT_EQ(doc.ApplyStamp(&s, -1, -1), 1);
        ASSERT_EQ(doc.Save(), 1);
    }
    ASSERT_TRUE(QpdfCheck(out));
    const std::string text = Content(out);
    EXPECT_NE(text.find("/URI (http://example.org/a%20b)"), std::string::npos);
    EXPECT_NE(text.find("/F (tools/run \\(1\\).sh)"), std::string::npos);
    EXPECT_NE(text.find("/F (other.pdf)"), std::string::npos);
    EXPECT_EQ(CountOf(text, "/Subtype /Link"), 4u);
    // The page link goes to page 2, the last page written when it was drawn.
    std::smatch m;
    // Captures the object number of the page the page link points to.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(/Dest \[\s*(\d+) 0 R)")));
    // qpdf lists each page's object, and the captured number must belong to page 2.
    const std::string pages = RunCommand("qpdf --show-pages " + Quote(QdfPath())).output;
    EXPECT_NE(pages.find("page 2: " + std::string(m[1]) + " 0 R"), std::string::npos) << pages;
}

}  // namespace

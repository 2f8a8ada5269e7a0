// Text-file elements: reading, breaking and paginating the lines, and whole
// files typeset onto new documents or onto a page of an existing file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pdfw/pdfw_text_update.h"
#include "stamp/pdf_document.h"
#include "stamp/text_file_element.h"
#include "stamp/text_file_layout.h"
#include "stamp/text_file_lines.h"
#include "stamp_files.h"
#include "tests/font_folder.h"

namespace {

using namespace stamp_test;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

StampTextFileLines Split(const std::string& bytes, int tab_width = 4, int paginate = 0,
                         int fit_height = 0)
{
    StampTextFileElement e;
    e.tab_width = tab_width;
    e.paginate = paginate;
    e.fit_height = fit_height;
    StampTextFileLines lines;
    stamp_split_text_file(bytes, e, lines);
    return lines;
}

TEST(TextFileLines, LineEndsTabsAndFormFeeds)
{
    struct Case {
        std::string bytes;
        int tab_width;
        int paginate;
        int fit_height;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"one\r\ntwo\r\n", 4, 0, 0, {"one", "two"}},
        {"one\rtwo\n\nthree", 4, 0, 0, {"one", "two", " ", "three"}},
        {"\tx", 0, 0, 0, {"    x"}},
        {"\tx", 20, 0, 0, {std::string(16, ' ') + "x"}},
        {"a\fb\n\fc", 4, 1, 0, {"a", "\f", "b", "\f", "c"}},
        {"a\fb\n\fc", 4, 2, 0, {"ab", "c"}},
        {"a\fb\n", 4, 1, 1, {"ab"}},
        {"", 4, 0, 0, {}},
        {"ab\0cd", 4, 0, 0, {"ab"}},
        {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xE4\xB8\xAD\xC3",
         4,
         0,
         0,
         {"Gr\xFC\xDF"
          "e \x80 ??"}},
        {std::string("\xFF\xFEG\0r\0\xFC\0\n\0", 10), 4, 0, 0, {"Gr\xFC"}},
        {std::string("\xFE\xFF\0G\0r\0\xFC\xD8\x00", 10), 4, 0, 0, {"Gr\xFC?"}},
        {std::string("G\0r\0\xFC\0", 6), 4, 0, 0, {"Gr\xFC"}},
        {"caf\xC3\xA9", 4, 0, 0, {"caf\xE9"}},
        {"caf\xE9", 4, 0, 0, {"caf\xE9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(Split(c.bytes, c.tab_width, c.paginate, c.fit_height), c.lines);
    }
}

// The text of a file as UTF-8 for fonts that show Unicode text, whatever
// it was written in.
TEST(TextFileLines, FilesAsUtf8)
{
    const std::string typed = "\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9";  // 中文 café
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF" + typed, typed},
        {typed, typed},
        {std::string("\xFF\xFE\x2D\x4E\x87\x65 \0c\0\xE9\0", 12),
         "\xE4\xB8\xAD\xE6\x96\x87 c\xC3\xA9"},
        {std::string("\xFE\xFF\x4E\x2D\0 \0\xE9\xD8\x00", 10), "\xE4\xB8\xAD \xC3\xA9?"},
        {std::string("c\0\xE9\0", 4), "c\xC3\xA9"},
        // 8-bit text as WinAnsi fonts show it: 0x81, undefined, as a bullet.
        {"caf\xE9 \x80\x81\t\f", "caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\xA2\t\f"},
        // Malformed UTF-8 after a mark.
        {"\xEF\xBB\xBF\xE4\xB8 x", "\xEF\xBF\xBD\xEF\xBF\xBD x"},
        {std::string("\xEF\xBB\xBF"
                     "a\0b",
                     6),
         std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(stamp_text_file_utf8(c.bytes), c.text);
    }
    StampTextFileElement e;
    e.paginate = 1;
    StampTextFileLines lines;
    stamp_split_text_file_utf8(
        stamp_text_file_utf8(std::string("\xFF\xFE\x2D\x4E\t\0\n\0\n\0\f\0\x87\x65", 14)), e,
        lines);
    EXPECT_EQ(lines, (StampTextFileLines{"\xE4\xB8\xAD    ", " ", "\f", "\xE6\x96\x87"}));
}

// Every character 10 points wide.
StampCharWidths Uniform()
{
    StampCharWidths w;
    w.fill(10);
    return w;
}

std::vector<std::string> Pieces(const std::string& line, int wrap, double page_width)
{
    StampTextFileElement e;
    e.wrap = wrap;
    e.margin_left = 10;
    e.margin_right = 10;
    StampTextFileLines lines = {line};
    WrapTextFileLines(Uniform(), e, page_width, lines);
    return lines;
}

TEST(TextFileLayout, WrappingAtTheNearerEndOfTheWord)
{
    // 100 points hold 8 characters.
    EXPECT_EQ(Pieces("abcdefghijkl", 2, 100), (std::vector<std::string>{"abcdefgh", "ijkl"}));
    // Cut at 'g' of "abcdefg": 1 letter onwards, 7 backwards: keep the word.
    EXPECT_EQ(Pieces("xx abcdefg yy", 1, 100), (std::vector<std::string>{"xx abcdefg", " yy"}));
    // Cut at 'b' of "abcdefg": ends before the word.
    EXPECT_EQ(Pieces("xx xxx abcdefg", 1, 100), (std::vector<std::string>{"xx xxx", " abcdefg"}));
    EXPECT_EQ(Pieces("abc", 1, 5), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Pieces("abc", 0, 5), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(NearestWordBreak("ab cd", 2), 0);
}

// UTF-8 lines, each character 10 points wide: pieces end between
// characters, also where the cut moves before a word.
TEST(TextFileLayout, Utf8LinesBreakBetweenCharacters)
{
    const StampLineWidths widths([](char32_t) { return 10.0; });
    const auto pieces = [&widths](const std::string& line, int wrap, double page_width) {
        StampTextFileElement e;
        e.wrap = wrap;
        e.margin_left = 10;
        e.margin_right = 10;
        StampTextFileLines lines = {line};
        WrapTextFileLines(widths, e, page_width, lines);
        return lines;
    };
    const std::string zhong = "\xE4\xB8\xAD";  // 中
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += zhong;
    // 100 points hold 8 characters.
    EXPECT_EQ(pieces(ten, 2, 100), (StampTextFileLines{ten.substr(0, 24), ten.substr(24)}));
    // The cut at 'b' moves before the word, and before the character before it.
    EXPECT_EQ(pieces("xxxxxx" + zhong + "abcdefg", 1, 100),
              (StampTextFileLines{"xxxxxx", zhong + "abcdefg"}));
    EXPECT_EQ(pieces(zhong + "abcdefghij", 1, 100), (StampTextFileLines{zhong + "abcdefghij"}));
    // A character wider than the page is a piece of its own.
    EXPECT_EQ(pieces(zhong + zhong, 1, 5), (StampTextFileLines{zhong, zhong}));
    EXPECT_EQ(stamp_text_width(widths, ten), 100);
    // A malformed byte is a character of its own.
    EXPECT_EQ(stamp_text_width(widths, "\xE4\xB8x"), 30);
}

TEST(TextFileLayout, PagesByHeight)
{
    StampTextFileElement e;
    e.font_size = 12;
    e.margin_top = e.margin_bottom = 72;
    e.paginate = 1;
    StampTextFileLines lines(120, "x");
    EXPECT_EQ(PaginateTextFileLines(e, 792, lines), 0);
    ASSERT_EQ(lines.size(), 122u);
    EXPECT_EQ(lines[55], "\f");
    EXPECT_EQ(lines[111], "\f");

    // Margins larger than the page: one line per page, no break before the first.
    e.margin_top = 500;
    e.margin_bottom = 500;
    lines.assign(3, "x");
    PaginateTextFileLines(e, 792, lines);
    EXPECT_EQ(lines, (StampTextFileLines{"x", "\f", "x", "\f", "x"}));

    e.margin_top = e.margin_bottom = 72;
    e.fit_height = 1;
    lines.assign(200, "x");
    EXPECT_EQ(PaginateTextFileLines(e, 792, lines), 2544);
    lines.assign(2000, "x");
    EXPECT_EQ(PaginateTextFileLines(e, 792, lines), 14400);
    e.font_size = 2000000000;
    EXPECT_EQ(PaginateTextFileLines(e, 792, lines), 14400);
}

class TextFileTest : public FilesTest {
public:
    // A new document of the file typeset on 612 x 792 pages; the result of
    // ApplyStamp.
    // `rotation` is the stamp's; with `then_plain` a page of a stamp without
    // a text file follows.
    int Typeset(const fs::path& text, const fs::path& pdf, StampTextFileElement e, int rotation = 0,
                bool then_plain = false)
    {
        e.text_file = text.c_str();
        if (e.font_name == nullptr)
            e.font_name = "courier";
        CPdfDocument doc;
        if (doc.Create(pdf.c_str(), 14) != 1)
            return -100;
        CPdfStamp s(StampPageConfig{0, 612, 792, rotation});
        if (s.AddTextFileElement(e) != 1)
            return -101;
        const int result = doc.ApplyStamp(&s, 1, 1);
        if (then_plain) {
            CPdfStamp plain(StampPageConfig{0, 612, 792});
            StampTextElement mark;
            mark.font_name = "Times-Roman";
            mark.text = "Plain";
            if (plain.AddTextElement(mark) != 1 || doc.ApplyStamp(&plain, 1, 1) != 1)
                return -103;
        }
        if (doc.Save() != 1)
            return -102;
        return result;
    }

    static StampTextFileElement Plain()
    {
        StampTextFileElement e;
        e.font_size = 12;
        e.margin_left = e.margin_right = e.margin_top = e.margin_bottom = 72;
        e.paginate = 1;
        return e;
    }
};

TEST_F(TextFileTest, Utf16AndUtf8GiveTheSameText)
{
    const std::string text = "Grüße aus Köln — café\n\tnaïve 100 €\n";
    WriteBytes(Path("u8.txt"), text);
    const auto r = RunCommand(
        "python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1],encoding='utf-8')"
        ".read().encode('utf-16'))\" " +
        Quote(Path("u8.txt")) + " > " + Quote(Path("u16.txt")));
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(ReadBytes(Path("u16.txt")).substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(Typeset(Path("u8.txt"), Path("u8.pdf"), Plain()), 1);
    ASSERT_EQ(Typeset(Path("u16.txt"), Path("u16.pdf"), Plain()), 1);
    for (const char* name : {"u8.pdf", "u16.pdf"})
        EXPECT_TRUE(QpdfCheck(Path(name)));
    const std::string a = RunCommand("pdftotext -layout " + Quote(Path("u8.pdf")) + " -").output;
    const std::string b = RunCommand("pdftotext -layout " + Quote(Path("u16.pdf")) + " -").output;
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("Grüße aus Köln — café"), std::string::npos) << a;
    EXPECT_NE(a.find("naïve 100 €"), std::string::npos) << a;
}

TEST_F(TextFileTest, FiftyFiveLinesPerPage)
{
    std::string text;
    for (int i = 1; i <= 120; ++i)
        text += "Line" + std::to_string(i) + "\r\n";
    WriteBytes(Path("lines.txt"), text);
    ASSERT_EQ(Typeset(Path("lines.txt"), Path("p.pdf"), Plain()), 1);
    EXPECT_TRUE(QpdfCheck(Path("p.pdf")));
    EXPECT_TRUE(std::regex_search(PdfInfo(Path("p.pdf")), std::regex(R"(Pages:\s+3\n)")));
    const auto first = Words(Path("p.pdf"), 1);
    EXPECT_EQ(first.size(), 55u);
    EXPECT_NE(FindWord(first, "Line55"), nullptr);
    const auto third = Words(Path("p.pdf"), 3);
    ASSERT_EQ(third.size(), 10u);
    EXPECT_EQ(third.front().text, "Line111");
    // The first line's box: top margin 72, size 12.
    EXPECT_NEAR(first.front().y_max, 72 + 12, 3);
    EXPECT_NEAR(first.front().x_min, 72, 0.5);
}

TEST_F(TextFileTest, GrowingPages)
{
    WriteBytes(Path("long.txt"), std::string(150, 'W') + "\n");
    StampTextFileElement e = Plain();
    e.margin_left = e.margin_right = 36;
    e.grow_width = 1;
    ASSERT_EQ(Typeset(Path("long.txt"), Path("wide.pdf"), e), 1);
    // 150 Courier characters at 12 points: 1080 points, plus the margins.
    EXPECT_NE(PdfInfo(Path("wide.pdf")).find("1152 x 792"), std::string::npos)
        << PdfInfo(Path("wide.pdf"));
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "x\n";
    WriteBytes(Path("many.txt"), many);
    e = Plain();
    e.fit_height = 1;
    ASSERT_EQ(Typeset(Path("many.txt"), Path("high.pdf"), e), 1);
    EXPECT_NE(PdfInfo(Path("high.pdf")).find("612 x 2544"), std::string::npos)
        << PdfInfo(Path("high.pdf"));
    EXPECT_EQ(Words(Path("high.pdf"), 1).size(), 200u);
    for (const char* name : {"wide.pdf", "high.pdf"})
        EXPECT_TRUE(QpdfCheck(Path(name)));
}

// The rotation of the stamp, rounded to a right angle, turns every page the
// element writes, and only those.
TEST_F(TextFileTest, PagesAreTurnedByTheStampsRotation)
{
    std::string text;
    for (int i = 1; i <= 120; ++i)
        text += "Line" + std::to_string(i) + "\n";
    WriteBytes(Path("lines.txt"), text);
    const struct {
        int rotation;
        int shown;
    } cases[] = {{0, 0}, {90, 90}, {100, 90}, {180, 180}, {270, 270}, {30, 0}, {-90, 270}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const fs::path pdf = Path("turned" + std::to_string(c.rotation) + ".pdf");
        ASSERT_EQ(Typeset(Path("lines.txt"), pdf, Plain(), c.rotation, true), 1);
        EXPECT_TRUE(QpdfCheck(pdf));
        const std::string info = RunCommand("pdfinfo -f 1 -l 4 " + Quote(pdf)).output;
        for (int page = 1; page <= 4; ++page) {
            const int expected = page <= 3 ? c.shown : 0;
            EXPECT_TRUE(std::regex_search(info,
                                          std::regex("Page +" + std::to_string(page) + " rot: +" +
                                                     std::to_string(expected) + "\n")))
                << page << "\n"
                << info;
        }
        EXPECT_NE(RunCommand("pdftotext -f 3 -l 3 " + Quote(pdf) + " -").output.find("Line120"),
                  std::string::npos);
    }
}

// Outlined lines switch the rendering mode on around each line and off
// after it.
TEST_F(TextFileTest, OutlinedLinesAreStroked)
{
    WriteBytes(Path("three.txt"), "first\nsecond\nthird\n");
    StampTextFileElement e = Plain();
    e.outline = 1;
    ASSERT_EQ(Typeset(Path("three.txt"), Path("outline.pdf"), e), 1);
    EXPECT_TRUE(QpdfCheck(Path("outline.pdf")));
    const std::string content = Content(Path("outline.pdf"));
    EXPECT_EQ(CountOf(content, "1 Tr"), 3u);
    EXPECT_EQ(CountOf(content, "0 Tr"), 3u);
    size_t at = 0;
    for (const char* line : {"(first)", "(second)", "(third)"}) {
        const size_t on = content.find("1 Tr", at);
        const size_t shown = content.find(line, at);
        const size_t off = content.find("0 Tr", at);
        ASSERT_NE(shown, std::string::npos) << line;
        EXPECT_LT(on, shown) << line;
        EXPECT_LT(shown, off) << line;
        at = off + 1;
    }
    const auto words = Words(Path("outline.pdf"), 1);
    EXPECT_NE(FindWord(words, "second"), nullptr);
}

// A box in the background colour lies behind each line: from 2 points above
// the line's top to 2 points above its foot, as wide as the line; none when
// the colour is -1, or when the box would leave the page.
TEST_F(TextFileTest, LinesStandOnBackgroundBoxes)
{
    WriteBytes(Path("one.txt"), "WWWW\n");
    StampTextFileElement e = Plain();
    e.color = 0;
    e.background_color = 0x0000FF;  // red
    ASSERT_EQ(Typeset(Path("one.txt"), Path("box.pdf"), e), 1);
    EXPECT_TRUE(QpdfCheck(Path("box.pdf")));
    const RedBox box = FindRed(Render(Path("box.pdf"), 1));
    ASSERT_FALSE(box.empty());
    // Four Courier letters at 12 points: 28.8 points, 28 as a whole number.
    EXPECT_NEAR(box.x_min, 72, 1);
    EXPECT_NEAR(box.x_max, 72 + 28, 1);
    EXPECT_NEAR(box.y_min, 72 - 2, 1);
    EXPECT_NEAR(box.y_max, 72 + 12 - 2, 1);
    const std::string content = Content(Path("box.pdf"));
    EXPECT_LT(content.find("1 0 0 rg"), content.find("(WWWW)"));
    EXPECT_NE(content.find(" re"), std::string::npos);
    EXPECT_NE(FindWord(Words(Path("box.pdf"), 1), "WWWW"), nullptr);

    e.background_color = -1;
    ASSERT_EQ(Typeset(Path("one.txt"), Path("nobox.pdf"), e), 1);
    EXPECT_TRUE(FindRed(Render(Path("nobox.pdf"), 1)).empty());

    e.background_color = 0x0000FF;
    e.margin_top = 1;
    ASSERT_EQ(Typeset(Path("one.txt"), Path("top.pdf"), e), 1);
    EXPECT_TRUE(FindRed(Render(Path("top.pdf"), 1)).empty());
    EXPECT_NE(FindWord(Words(Path("top.pdf"), 1), "WWWW"), nullptr);
}

// The content streams of every page, in page order.
std::string PageContents(const std::string& qdf)
{
    std::string out;
    for (std::size_t at = qdf.find("%% Contents for page"); at != std::string::npos;
         at = qdf.find("%% Contents for page", at + 1)) {
        const std::size_t begin = qdf.find("stream\n", at);
        const std::size_t end = qdf.find("endstream", begin);
        if (begin == std::string::npos || end == std::string::npos)
            break;
        out += qdf.substr(begin + 7, end - begin - 7);
    }
    // Resource names differ by their prefix from file to file.
    return std::regex_replace(out, std::regex("/F[A-Z]{5}([0-9]+)"), "/F-$1");
}

// An 8-bit Latin file in a core font and in a Latin installed face, as UTF-8
// too: simple fonts in WinAnsi, and the content these files have always
// had (wrapped by the fonts' widths, on boxes as wide as the lines).
TEST_F(TextFileTest, LatinTextInSimpleFontsKeepsItsContent)
{
    const std::string latin = "Caf\xE9 na\xEFve \x80 100\tStra\xDF"
                              "e and a line long enough to be wrapped at the right margin\n\n"
                              "\xC0 la fin\n";
    WriteBytes(Path("latin.txt"), latin);
    WriteBytes(Path("utf8.txt"),
               "\xEF\xBB\xBF"
               "Caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC 100\tStra\xC3\x9F"
               "e and a line long enough to be wrapped at the right margin\n\n"
               "\xC3\x80 la fin\n");
    struct Case {
        const char* font;
        const char* file;
        const char* pdffonts;
        std::string content;
    };
    const std::string courier =
        "BT /F-0 12 Tf ET q 0.7529 G 0.7529 g 72 710 230 12 re B Q BT 1 0 0 1 72 708 Tm 12 TL "
        "(Caf\xe9"
        " na\xef"
        "ve \\200 100    Stra\xdf"
        "e and a)Tj ()'\n"
        "ET q 0.7529 G 0.7529 g 72 698 244 12 re B Q BT 1 0 0 1 72 696 Tm 12 TL ( line long enough "
        "to be wrapped at)Tj ()'\n"
        "ET q 0.7529 G 0.7529 g 72 686 122 12 re B Q BT 1 0 0 1 72 684 Tm 12 TL ( the right "
        "margin)Tj ()'\n"
        "ET q 0.7529 G 0.7529 g 72 674 7 12 re B Q BT 1 0 0 1 72 672 Tm 12 TL ( )Tj ()'\n"
        "ET q 0.7529 G 0.7529 g 72 662 57 12 re B Q BT 1 0 0 1 72 660 Tm 12 TL (\xc0"
        " la fin)Tj ()'\n"
        "ET \n";
    const std::string dejavu =
        "BT /F-0 12 Tf ET q 0.7529 G 0.7529 g 72 710 249 12 re B Q BT 1 0 0 1 72 708 Tm 12 TL "
        "(Caf\xe9"
        " na\xef"
        "ve \\200 100    Stra\xdf"
        "e and a line long)Tj ()'\n"
        "ET q 0.7529 G 0.7529 g 72 698 257 12 re B Q BT 1 0 0 1 72 696 Tm 12 TL ( enough to be "
        "wrapped at the right margin)Tj ()'\n"
        "ET q 0.7529 G 0.7529 g 72 686 3 12 re B Q BT 1 0 0 1 72 684 Tm 12 TL ( )Tj ()'\n"
        "ET q 0.7529 G 0.7529 g 72 674 41 12 re B Q BT 1 0 0 1 72 672 Tm 12 TL (\xc0"
        " la fin)Tj ()'\n"
        "ET \n";
    const Case cases[] = {
        {"Courier", "latin.txt", "Courier +Type 1 +WinAnsi +no +no +no", courier},
        {"Courier", "utf8.txt", "Courier +Type 1 +WinAnsi +no +no +no", courier},
        {"DejaVu Sans", "latin.txt", "DejaVuSans +TrueType +WinAnsi +no +no +no", dejavu},
        {"DejaVu Sans", "utf8.txt", "DejaVuSans +TrueType +WinAnsi +no +no +no", dejavu},
    };
    const qm_test_util::FontFolder fonts(Path("fonts"), {kDejaVuSans});
    if (!fonts.ready())
        GTEST_SKIP() << "fonts-dejavu-core not installed";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + c.file);
        StampTextFileElement e = Plain();
        e.font_name = c.font;
        e.wrap = 1;
        e.background_color = 0xC0C0C0;
        e.margin_right = 300;
        const fs::path pdf = Path("latin.pdf");
        ASSERT_EQ(Typeset(Path(c.file), pdf, e), 1);
        EXPECT_TRUE(QpdfCheck(pdf));
        const std::string fonts_out = RunCommand("pdffonts " + Quote(pdf)).output;
        EXPECT_TRUE(std::regex_search(fonts_out, std::regex(c.pdffonts))) << fonts_out;
        const std::string content = PageContents(Content(pdf));
        EXPECT_EQ(content, c.content);
    }
}

struct FileFace {
    const char* face;
    const char* pdffonts;  // the font's row, as a pattern
    bool draws_cjk;        // the face has glyphs for the Chinese characters (a CJK face)
};

// A file in an installed face is shown through the face's CID font, in
// whatever it was written: it extracts as written, and the lines are
// measured, wrapped and boxed by the face's own widths.
class FileInFace : public TextFileTest, public ::testing::WithParamInterface<FileFace> {
protected:
    void SetUp() override
    {
        TextFileTest::SetUp();
        fonts_ = std::make_unique<qm_test_util::FontFolder>(
            Path("fonts"),
            std::initializer_list<const char*>{kWenQuanYi, qm_test_util::kNotoSansCjk,
                                               kDejaVuSans});
        if (!fonts_->ready())
            GTEST_SKIP() << "fonts-wqy-zenhei, fonts-noto-cjk or fonts-dejavu-core not installed";
    }
    void TearDown() override
    {
        fonts_.reset();
        TextFileTest::TearDown();
    }

    StampTextFileElement Element() const
    {
        StampTextFileElement e = Plain();
        e.font_name = GetParam().face;
        return e;
    }

    static constexpr const char* kWenQuanYi = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
    std::unique_ptr<qm_test_util::FontFolder> fonts_;
};

TEST_P(FileInFace, ExtractsAsWrittenAndRenders)
{
    const FileFace c = GetParam();
    const std::string line = "\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9 line one";  // 中文 café line one
    static const char kUtf16Le[] =
        "\xFF\xFE\x2D\x4E\x87\x65 \0c\0a\0f\0\xE9\0 \0l\0i\0n\0e\0 \0o\0n\0e\0\r\0\n\0";
    const std::string utf16le(kUtf16Le, sizeof kUtf16Le - 1);
    const struct {
        const char* name;
        std::string bytes;
        std::string text;
    } files[] = {
        {"utf8", line + "\n", line},
        {"bom", "\xEF\xBB\xBF" + line + "\r\n", line},
        {"utf16le", utf16le, line},
        {"ansi", "caf\xE9 line one\n", "caf\xC3\xA9 line one"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const fs::path text = Path(std::string(f.name) + ".txt");
        const fs::path pdf = Path(std::string(f.name) + ".pdf");
        WriteBytes(text, f.bytes);
        ASSERT_EQ(Typeset(text, pdf, Element()), 1);
        EXPECT_TRUE(QpdfCheck(pdf));
        const std::string fonts_out = RunCommand("pdffonts " + Quote(pdf)).output;
        // Text WinAnsi shows stays in a Latin face's simple font.
        const bool simple = !c.draws_cjk && std::string(f.name) == "ansi";
        EXPECT_TRUE(std::regex_search(
            fonts_out, std::regex(simple ? "DejaVuSans +TrueType +WinAnsi" : c.pdffonts)))
            << fonts_out;
        const std::string extracted =
            RunCommand("pdftotext -enc UTF-8 " + Quote(pdf) + " -").output;
        EXPECT_EQ(extracted.substr(0, extracted.find('\n')), f.text) << extracted;
    }
    // Two Chinese characters look alike only when the face draws its .notdef
    // glyph for both; "é" is not drawn as "e".
    auto draw = [this](const std::string& name, const std::string& bytes) {
        WriteBytes(Path(name + ".txt"), "\xEF\xBB\xBF" + bytes);
        StampTextFileElement e = Element();
        e.font_size = 40;
        e.color = 0;
        EXPECT_EQ(Typeset(Path(name + ".txt"), Path(name + ".pdf"), e), 1);
        return PagePixels(Path(name + ".pdf"));
    };
    const std::string zhong = draw("zhong", "\xE4\xB8\xAD");
    EXPECT_EQ(zhong != draw("wen", "\xE6\x96\x87"), c.draws_cjk);
    EXPECT_NE(draw("e-acute", "\xC3\xA9"), draw("e", "e"));
    EXPECT_GT(DarkPixels(Path("e-acute.pdf")), 20u);
}

// Widths from the face: with the CJK faces' glyphs one em wide, 20-point
// lines of 60 Chinese characters wrap at 23 characters on a 612-point page
// with 72-point margins, the boxes behind the lines are as wide as the
// lines, a page widens to hold 50 of them, and pages split by height.
class FileInCjkFace : public FileInFace { };

TEST_P(FileInCjkFace, LinesAreMeasuredInTheFace)
{
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "\xE4\xB8\xAD";
    WriteBytes(Path("sixty.txt"), sixty + "\n");
    StampTextFileElement e = Element();
    e.font_size = 20;
    e.wrap = 2;
    e.color = 0;
    e.background_color = 0x0000FF;
    ASSERT_EQ(Typeset(Path("sixty.txt"), Path("wrapped.pdf"), e), 1);
    EXPECT_TRUE(QpdfCheck(Path("wrapped.pdf")));
    const std::string extracted =
        RunCommand("pdftotext -enc UTF-8 " + Quote(Path("wrapped.pdf")) + " -").output;
    EXPECT_EQ(extracted.substr(0, extracted.find("\n\n")),
              sixty.substr(0, 69) + "\n" + sixty.substr(69, 69) + "\n" + sixty.substr(138));
    const RedBox box = FindRed(Render(Path("wrapped.pdf"), 1));
    EXPECT_NEAR(box.x_min, 72, 1);
    EXPECT_NEAR(box.x_max, 72 + 23 * 20, 1);

    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += "\xE6\x96\x87";
    WriteBytes(Path("fifty.txt"), fifty + "\n");
    e = Element();
    e.grow_width = 1;
    ASSERT_EQ(Typeset(Path("fifty.txt"), Path("wide.pdf"), e), 1);
    EXPECT_NE(PdfInfo(Path("wide.pdf")).find("744 x 792"), std::string::npos)
        << PdfInfo(Path("wide.pdf"));

    std::string lines;
    for (int i = 1; i <= 120; ++i)
        lines += "\xE4\xB8\xAD" + std::to_string(i) + "\n";
    WriteBytes(Path("lines.txt"), lines);
    e = Element();
    e.outline = 1;
    ASSERT_EQ(Typeset(Path("lines.txt"), Path("paged.pdf"), e), 1);
    EXPECT_TRUE(QpdfCheck(Path("paged.pdf")));
    EXPECT_TRUE(std::regex_search(PdfInfo(Path("paged.pdf")), std::regex(R"(Pages:\s+3\n)")));
    EXPECT_EQ(CountOf(Content(Path("paged.pdf")), "1 Tr"), 120u);
    EXPECT_NE(RunCommand("pdftotext -enc UTF-8 -f 3 -l 3 " + Quote(Path("paged.pdf")) + " -")
                  .output.find("\xE4\xB8\xAD"
                               "120"),
              std::string::npos);
}

const FileFace kWenQuanYiFace{"WenQuanYi Zen Hei",
                              "\\+WenQuanYiZenHei +CID TrueType +Identity-H +yes yes yes", true};
const FileFace kNotoFace{
    "Noto Sans CJK SC", "\\+NotoSansCJKsc-Regular-Identity-H +CID Type 0C +Identity-H +yes yes yes",
    true};
const FileFace kDejaVuFace{"DejaVu Sans", "\\+DejaVuSans +CID TrueType +Identity-H +yes yes yes",
                           false};

std::string FaceTestName(const ::testing::TestParamInfo<FileFace>& info)
{
    std::string name = info.param.face;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(Faces, FileInFace,
                         ::testing::Values(kWenQuanYiFace, kNotoFace, kDejaVuFace), FaceTestName);
INSTANTIATE_TEST_SUITE_P(Faces, FileInCjkFace, ::testing::Values(kWenQuanYiFace, kNotoFace),
                         FaceTestName);

TEST_F(TextFileTest, FailuresAndOverlaysAreRefused)
{
    WriteBytes(Path("t.txt"), "text\n");
    StampTextFileElement e = Plain();
    e.font_name = "No Such Font At All";
    EXPECT_EQ(Typeset(Path("t.txt"), Path("nofont.pdf"), e), -1);
    EXPECT_EQ(Typeset(Path("missing.txt"), Path("nofile.pdf"), Plain()), -1);

    const fs::path pdf = MakePdf("o.pdf", 1);
    const std::string before = ReadBytes(pdf);
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp s(StampPageConfig{});
        const fs::path text = Path("t.txt");
        e = Plain();
        e.text_file = text.c_str();
        e.font_name = "Courier";
        ASSERT_EQ(s.AddTextFileElement(e), 1);
        EXPECT_EQ(doc.ApplyStamp(&s, 1, 1), 0);
        doc.Save();
    }
    EXPECT_EQ(ReadBytes(pdf), before);
}

// On a page of a file being appended to no page can follow: lines beyond
// the page are a failure, and the page itself stays open with the lines it
// holds.
TEST_F(TextFileTest, OverflowOnAPageOfAnAppendedFileFails)
{
    std::string text;
    for (int i = 1; i <= 60; ++i)
        text += "Line" + std::to_string(i) + "\n";
    const fs::path lines = Path("lines.txt");
    WriteBytes(lines, text);
    const fs::path pdf = MakePdf("appended.pdf", 1);
    PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_begin_existing_page(doc, 0), 1);
    StampTextFileElement e = Plain();
    e.text_file = lines.c_str();
    e.font_name = "Courier";
    int pages_added = -1;
    EXPECT_EQ(stamp_draw_text_file_element(doc, e, StampTextFilePage{612, 792, 0}, pages_added),
              -1);
    EXPECT_EQ(pages_added, 0);
    ASSERT_EQ(pdfw_end_existing_page(doc, 0), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);

    EXPECT_TRUE(QpdfCheck(pdf));
    EXPECT_TRUE(std::regex_search(PdfInfo(pdf), std::regex(R"(Pages:\s+1\n)")));
    const auto words = Words(pdf, 1);
    EXPECT_NE(FindWord(words, "Page"), nullptr);
    EXPECT_NE(FindWord(words, "Line55"), nullptr);
    EXPECT_EQ(FindWord(words, "Line56"), nullptr);
}

}  // namespace

// Text-file elements: reading, breaking and paginating the lines, and whole
// files typeset onto new documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stamp/pdf_document.h"
#include "stamp/text_file_layout.h"
#include "stamp/text_file_lines.h"
#include "stamp_files.h"

namespace {

using namespace stamp_test;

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

}  // namespace

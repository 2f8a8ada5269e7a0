// Dictionaries of the file that give a key twice: readers (the reading
// library, qpdf, MuPDF) take the last entry, so both updates read and merge
// into that one, or refuse the file. Each shape is made at test time and run
// through the update through the reader (as the application makes it) and
// the text-level update; a success must show the stamp's word on the page
// said to take it (pdftotext), a rendering that differs from the input's
// where the word stands, and a file qpdf accepts; a refusal must leave the
// file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "pdfw/core/context.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_text_update.h"
#include "stamp/pdf_document.h"
#include "stamp/stamp.h"
#include "update_files.h"

namespace {

using namespace stamp_test;

constexpr char kShown[] = "BT /F1 18 Tf 20 360 Td (Hand made) Tj ET";
constexpr char kHidden[] = "BT /F1 18 Tf 20 360 Td (Never shown) Tj ET";
constexpr char kFont[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

std::string Stream(const std::string& content)
{
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
        "\nendstream";
}

// A form showing `words`.
std::string Form(const std::string& words)
{
    const std::string content = "BT /F1 18 Tf 20 300 Td (" + words + ") Tj ET";
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 300 400] /Resources << /Font << /F1 5 0 "
           "R >> >> /Length " +
        std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Forty entries no reader looks at: with a key given twice among them, the
// reading library looks keys up through a sort and may take either entry.
std::string ManyEntries()
{
    std::string out;
    for (int i = 0; i < 40; ++i)
        out += "/Pad" + std::to_string(i) + " " + std::to_string(i) + " ";
    return out;
}

// `content` compressed, its dictionary holding `entries` besides /Filter
// and /Length.
std::string FlateStream(const std::string& content, const std::string& entries)
{
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string data(size, '\0');
    compress(reinterpret_cast<Bytef*>(data.data()), &size,
             reinterpret_cast<const Bytef*>(content.data()), static_cast<uLong>(content.size()));
    data.resize(size);
    return "<< /Filter /FlateDecode " + entries + " /Length " + std::to_string(data.size()) +
        " >>\nstream\n" + data + "\nendstream";
}

// Catalog, page tree, one page (with `page` entries) showing "Hand made",
// its content and the font; `node` entries on the tree node; `more` become
// objects 6 and on.
std::vector<std::string> OnePage(const std::string& page, const std::string& node = {},
                                 const std::vector<std::string>& more = {})
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + node + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] " + page + " >>",
        Stream(kShown),
        kFont,
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

struct Shape {
    const char* name;
    std::vector<std::string> objects;
    bool refused;  // by both updates
};

std::vector<Shape> Shapes()
{
    return {
        // The first /Font empty, the one readers take second.
        {"FontEmptyThenFont",
         OnePage("/Contents 4 0 R /Resources << /Font << >> /Font << /F1 5 0 R >> >>"), false},
        // The same in a resource object of its own.
        {"ResourcesIndirect",
         OnePage("/Contents 4 0 R /Resources 6 0 R", {},
                 {"<< /Font << >> /ProcSet [/PDF] /Font << /F1 5 0 R >> >>"}),
         false},
        // The same in the resources the page inherits from its /Pages node.
        {"InheritedFromPagesNode",
         OnePage("/Contents 4 0 R", "/Resources << /Font << >> /Font << /F1 5 0 R >> >>"), false},
        // The first /Font a reference to a font dictionary readers never use.
        {"FirstFontByReference",
         OnePage("/Contents 4 0 R /Resources << /Font 6 0 R /Font << /F1 5 0 R >> >>", {},
                 {"<< /F9 5 0 R >>"}),
         false},
        // /Font twice among many entries: which one the reading library
        // takes is not known (qpdf and MuPDF take the last).
        {"FontTwiceAmongManyEntries",
         OnePage("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> " + ManyEntries() +
                 "/Font << /F1 5 0 R >> >>"),
         true},
        // /Contents twice among many entries of the page.
        {"ContentsTwiceAmongManyEntries",
         OnePage("/Contents 4 0 R " + ManyEntries() +
                 "/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>"),
         true},
        // A font name given twice: the reading library draws with the first
        // font of the name it can use, the others with the last, here none.
        {"FontNameTwiceUsableThenNull",
         OnePage("/Contents 4 0 R /Resources << /Font << /F1 5 0 R /F1 null >> >>"), true},
        // All draw with the font given last: null and a reference to null
        // make no font.
        {"FontNameTwiceNullThenUsable",
         OnePage("/Contents 4 0 R /Resources << /Font << /F1 null /F1 6 0 R /F1 5 0 R >> >>", {},
                 {"null"}),
         false},
        // Two fonts of one name, in a font dictionary of its own.
        {"FontNameTwiceTwoFonts",
         OnePage(
             "/Contents 4 0 R /Resources << /Font 6 0 R >>", {},
             {"<< /F1 5 0 R /F1 7 0 R >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}),
         true},
        // An image name given twice among many entries: which form the
        // reading library draws is not known.
        {"XObjectNameTwiceAmongManyEntries",
         OnePage("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /X1 6 0 R " +
                     ManyEntries() + "/X1 7 0 R >> >>",
                 {}, {Form("Never shown"), Form("Hand made")}),
         true},
    };
}

// Shapes only the text-level update misread: the update through the reader
// takes the page dictionary and the catalog as the reading library gives
// them, the last entry of a key given twice.
std::vector<Shape> TextLevelShapes()
{
    return {
        // A content stream's /DecodeParms twice among many entries, a
        // predictor last: the reading library reads the content without it
        // here (the update through the reader takes it so), qpdf and MuPDF
        // through it.
        {"DecodeParmsTwiceAmongManyEntries",
         OnePage("/Contents 6 0 R /Resources << /Font << /F1 5 0 R >> >>", {},
                 {FlateStream(kShown,
                              "/DecodeParms null " + ManyEntries() +
                                  "/DecodeParms << /Predictor 12 /Columns 4 >>")}),
         true},
        // /Contents twice: readers draw the last.
        {"ContentsTwice",
         OnePage("/Contents 6 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>", {},
                 {Stream(kHidden)}),
         false},
    };
}

// Page trees only the text-level update misread; it both stamps their page
// and hangs new pages under their root.
std::vector<Shape> PageTreeShapes()
{
    return {
        // /Pages twice in the catalog: readers show the second tree.
        {"PagesTwiceInCatalog",
         [] {
             std::vector<std::string> objects =
                 OnePage("/Contents 7 0 R /Resources << /Font << /F1 5 0 R >> >>", {},
                         {"<< /Type /Pages /Kids [8 0 R] /Count 1 >>", Stream(kHidden),
                          "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
                          "/Resources << /Font << /F1 5 0 R >> >> >>"});
             objects[0] = "<< /Type /Catalog /Pages 2 0 R /Pages 6 0 R >>";
             return objects;
         }(),
         false},
        // /Kids twice in the page-tree root: readers walk the last.
        {"KidsTwiceInPagesNode",
         [] {
             std::vector<std::string> objects =
                 OnePage("/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>", {},
                         {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 7 0 R "
                          "/Resources << /Font << /F1 5 0 R >> >> >>",
                          Stream(kHidden)});
             objects[1] = "<< /Type /Pages /Kids [6 0 R] /Count 1 /Kids [3 0 R] >>";
             return objects;
         }(),
         false},
    };
}

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

// qpdf's warnings of a file, one a line, and its exit status.
struct QpdfReport {
    int status = 0;
    std::vector<std::string> warnings;
};

// The file offset a warning of qpdf names, -1 when none.
long WarningOffset(const std::string& warning)
{
    std::smatch m;
    if (std::regex_search(warning, m, std::regex(R"(offset (\d+)\))")))
        return std::stol(m[1]);
    return -1;
}

QpdfReport QpdfComplaints(const fs::path& pdf)
{
    const auto r = qm_test_util::Capture("qpdf --check " + Quote(pdf) + " 2>&1");
    QpdfReport report{r.status, {}};
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (line.find("WARNING") != std::string::npos || line.find("ERROR") != std::string::npos)
            report.warnings.push_back(line);
    return report;
}

// qpdf accepts the updated file with no complaint but the duplicate keys
// of the input, none of them in what the update wrote after its `size`
// bytes: an object written again gives each key once.
void ExpectAccepted(const fs::path& pdf, const QpdfReport& input, std::size_t size)
{
    const QpdfReport output = QpdfComplaints(pdf);
    EXPECT_NE(output.status, 2);
    EXPECT_LE(output.warnings.size(), input.warnings.size());
    for (const std::string& w : output.warnings) {
        EXPECT_NE(w.find("duplicated key"), std::string::npos) << w;
        EXPECT_GE(WarningOffset(w), 0) << w;
        EXPECT_LT(WarningOffset(w), static_cast<long>(size)) << "written by the update: " << w;
    }
}

class DuplicateKeysTest : public FilesTest, public ::testing::WithParamInterface<Shape> {
public:
    // The update through the reader, as post-processing makes it: the title
    // and "STAMPED" in the middle of every page, saved only when every page
    // took the stamp (the update is discarded otherwise).
    static bool Application(const fs::path& pdf)
    {
        CPdfDocument doc;
        if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) != kPdfDocOk)
            return false;
        doc.SetInfo("New title", nullptr, nullptr, nullptr, nullptr, nullptr);
        CPdfStamp stamp(StampPageConfig{});
        StampTextElement e;
        e.font_name = "Helvetica";
        e.text = "STAMPED";
        e.x = e.y = -9;
        e.alignment = 1;
        stamp.AddTextElement(e);
        for (int n = 1; n <= doc.GetPageCount(); ++n)
            if (doc.ApplyStamp(&stamp, 1, n) != kPdfDocOk) {
                doc.Discard();
                return false;
            }
        return doc.Save() == kPdfDocOk;
    }

    // The text-level update: the title and "STAMPED" in the middle of the
    // first page.
    static bool TextLevel(const fs::path& pdf)
    {
        int result = 0;
        PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &result);
        if (doc == nullptr)
            return false;
        pdfw_set_info(doc, "Title", "New title", 9);
        bool ok = pdfw_begin_existing_page(doc, 0) == 1;
        if (ok) {
            PdfwStampPage box{};
            pdfw_stamp_get_page(doc, &box);
            pdfw_setfont(doc, pdfw_findfont(doc, "Helvetica", "host", 0), 24);
            pdfw_show_xy(doc, "STAMPED", box.x0 + box.width / 4.0, box.y0 + box.height / 2.0);
            ok = pdfw_end_existing_page(doc, 0) == 1;
        }
        if (!ok) {
            pdfw_delete(doc);
            return false;
        }
        return pdfw_close_and_delete(doc) == 1;
    }

    void Run(const char* engine, bool (*update)(const fs::path&))
    {
        SCOPED_TRACE(engine);
        const Shape& shape = GetParam();
        const std::string bytes = ClassicPdf(shape.objects, "");
        const fs::path before = Path("before.pdf");
        const fs::path pdf = Path("in.pdf");
        WriteBytes(before, bytes);
        WriteBytes(pdf, bytes);
        // Readers show the page's own text and no text they do not take.
        const std::string shown = RunCommand("pdftotext " + Quote(before) + " -").output;
        ASSERT_NE(shown.find("Hand made"), std::string::npos) << shown;
        ASSERT_EQ(shown.find("Never shown"), std::string::npos) << shown;
        const QpdfReport input = QpdfComplaints(before);
        ASSERT_NE(input.status, 2);

        const bool ok = update(pdf);
        if (shape.refused) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(ReadBytes(pdf) == bytes) << "a refused file must stay as it was";
            return;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(ReadBytes(pdf).compare(0, bytes.size(), bytes), 0) << "original bytes changed";
        // The page said to take the stamp shows it, with its own text, and
        // nothing readers did not show before.
        const std::string text = RunCommand("pdftotext -f 1 -l 1 " + Quote(pdf) + " -").output;
        EXPECT_NE(text.find("STAMPED"), std::string::npos) << text;
        EXPECT_NE(text.find("Hand made"), std::string::npos) << text;
        EXPECT_EQ(text.find("Never shown"), std::string::npos) << text;
        const std::string complaints =
            qm_test_util::Capture("pdftotext " + Quote(pdf) + " - 2>&1 >/dev/null").output;
        EXPECT_EQ(complaints.find("Unknown font tag"), std::string::npos) << complaints;
        // The stamp is drawn: the page differs from the input where it stands.
        const std::vector<Word> words = Words(pdf, 1);
        const Word* stamp = FindWord(words, "STAMPED");
        ASSERT_NE(stamp, nullptr);
        EXPECT_GT(InkChangedWithin(RenderGrey(before, 1), RenderGrey(pdf, 1), *stamp), 20u);
        ExpectAccepted(pdf, input, bytes.size());
    }
};

TEST_P(DuplicateKeysTest, UpdateThroughTheReader) { Run("update through the reader", Application); }

TEST_P(DuplicateKeysTest, TextLevelUpdate) { Run("text-level update", TextLevel); }

std::string ShapeName(const ::testing::TestParamInfo<Shape>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Shapes, DuplicateKeysTest, ::testing::ValuesIn(Shapes()), ShapeName);

using TextLevelDuplicateKeysTest = DuplicateKeysTest;

TEST_P(TextLevelDuplicateKeysTest, TextLevelUpdate) { Run("text-level update", TextLevel); }

INSTANTIATE_TEST_SUITE_P(Shapes, TextLevelDuplicateKeysTest, ::testing::ValuesIn(TextLevelShapes()),
                         ShapeName);

using PageTreeDuplicateKeysTest = DuplicateKeysTest;

TEST_P(PageTreeDuplicateKeysTest, TextLevelUpdate) { Run("text-level update", TextLevel); }

// The new page joins the tree readers show, after its page.
TEST_P(PageTreeDuplicateKeysTest, TextLevelPageAppend)
{
    const std::string bytes = ClassicPdf(GetParam().objects, "");
    const fs::path before = Path("before.pdf");
    const fs::path pdf = Path("in.pdf");
    WriteBytes(before, bytes);
    WriteBytes(pdf, bytes);
    const QpdfReport input = QpdfComplaints(before);
    ASSERT_TRUE(AppendPageAtTextLevel(pdf, 300, 400, 200));
    EXPECT_EQ(InfoLine(PdfInfo(pdf), "Pages"), "2");
    const std::string first = RunCommand("pdftotext -f 1 -l 1 " + Quote(pdf) + " -").output;
    EXPECT_NE(first.find("Hand made"), std::string::npos) << first;
    EXPECT_EQ(first.find("Never shown"), std::string::npos) << first;
    const std::string second = RunCommand("pdftotext -f 2 -l 2 " + Quote(pdf) + " -").output;
    EXPECT_NE(second.find("INSERTED"), std::string::npos) << second;
    ExpectAccepted(pdf, input, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Shapes, PageTreeDuplicateKeysTest, ::testing::ValuesIn(PageTreeShapes()),
                         ShapeName);

}  // namespace

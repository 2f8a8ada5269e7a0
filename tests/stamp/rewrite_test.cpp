// Page selections and page inserts on opened files: in place on files with a
// cross-reference table, through a copy that replaces the file on files
// whose last cross-reference section is a stream; the user's file is never
// left damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <regex>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stamp/pdf_document.h"
#include "stamp_files.h"
#include "tests/page_tree_walk.h"
#include "update_files.h"

namespace {

using namespace stamp_test;

// Fixture helpers that build stamps, read pages back with poppler tools, and look for leftover or
// unnamed copies in the scratch folder dir_.
class RewriteTest : public FilesTest {
public:
    // A default-sized stamp with one Helvetica text element at anchor -9. AddTextElement's result
    // is not checked here, so a failed element would show only as missing text.
    static CPdfStamp Watermark(const char* text = "WATERMARK")
    {
        CPdfStamp s;
        StampTextElement e;
        e.font_name = "Helvetica";
        e.text = text;
        e.x = e.y = -9;
        s.AddTextElement(e);
        return s;
    }
    std::string PageText(const fs::path& pdf, int page, const std::string& password = {})
    {
        // pdftotext takes the owner password through -opw. Equal -f and -l limit it to one page,
        // and - sends the text to standard output.
        const std::string pw = password.empty() ? "" : " -opw " + password;
        const std::string p = std::to_string(page);
        return RunCommand("pdftotext" + pw + " -f " + p + " -l " + p + " " + Quote(pdf) + " -")
            .output;
    }
    // Files in the scratch folder other than those the test made.
    std::vector<std::string> TempFiles(const fs::path& pdf)
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            const std::string base = pdf.filename().string();
            // A match is the file's name plus five characters and .pdf: for doc.pdf that is 7 + 9
            // = 16 characters. The length check keeps the test's own files, such as doc.pdf and
            // made.pdf, out of the result.
            if (name.size() == base.size() + 9 && name.starts_with(base) && name.ends_with(".pdf"))
                found.push_back(name);
        }
        return found;
    }
    // Copies this process holds open in the scratch folder without a name
    // (a rewrite's copy has none until the save puts it in place).
    size_t UnnamedCopies()
    {
        size_t count = 0;
        // Each entry under /proc/self/fd links to the file it holds open. Linux adds " (deleted)"
        // to the target of a file unlinked while open, which is how unnamed copies in dir_ are
        // counted.
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            // The error_code overload keeps entries that vanish or are not links from throwing.
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (!error && target.starts_with(dir_.string() + "/") && target.ends_with(" (deleted)"))
                ++count;
        }
        return count;
    }
    fs::path XrefStreamPdf(int pages, const std::string& extra = {})
    {
        const fs::path made = MakePdf("made.pdf", pages);
        // qpdf with generated object streams writes a cross-reference stream, the form that makes
        // selections and inserts go through a copy. extra adds options such as encryption.
        return Qpdf(made, "doc.pdf", "--object-streams=generate " + extra);
    }
    int Pages(const fs::path& pdf, const std::string& password = {})
    {
        const std::string info = PdfInfo(pdf, password);
        const size_t at = info.find("Pages:");
        // atoi skips the spaces after "Pages:"; -1 means pdfinfo printed no page count.
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
};

TEST_F(RewriteTest, SelectionOnAStreamSectionFileGoesThroughACopy)
{
    const fs::path pdf = XrefStreamPdf(3, "--encrypt u o 128 --use-aes=y --");
    // A mode other than the usual default, so the check at the end can show that the replaced file
    // keeps it.
    ASSERT_EQ(::chmod(pdf.c_str(), 0640), 0);
    std::int32_t progress = 0;
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), "o", "u", &progress, 0), 1);
        ASSERT_EQ(doc.SetInfo("Kept title", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
        // Three selection bytes: pages 1 and 3 are selected, page 2 is not.
        ASSERT_EQ(doc.SetOption(312, 3, 0, "\1\0\1", nullptr), 1);
        CPdfStamp s = Watermark();
        // Mode 1 with page 0 overlays every selected page.
        ASSERT_EQ(doc.ApplyStamp(&s, 1, 0), 1);
        EXPECT_EQ(progress, 55);  // 53 once the copy opened, one step per selected page
        EXPECT_TRUE(TempFiles(pdf).empty()) << "the copy has no name before the save";
        EXPECT_GE(UnnamedCopies(), 1u);
        // Later work goes to the copy (the selection still applies).
        CPdfStamp second = Watermark("SECOND");
        ASSERT_EQ(doc.ApplyStamp(&second, 1, 2), 1);
        EXPECT_EQ(doc.SetInfo(nullptr, "Later author", nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(doc.Save(), 1);
    }
    EXPECT_EQ(progress, 99);
    EXPECT_TRUE(TempFiles(pdf).empty());
    EXPECT_TRUE(QpdfCheck(pdf, "u"));
    EXPECT_TRUE(QpdfCheck(pdf, "o"));
    // Opening without a password must fail, since the copy kept the AES encryption.
    EXPECT_FALSE(QpdfCheck(pdf));
    EXPECT_EQ(Pages(pdf, "o"), 3);
    for (int page = 1; page <= 3; ++page) {
        const std::string text = PageText(pdf, page, "o");
        EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos);
        // Both watermarks, the first and the one applied later, appear on pages 1 and 3 only, and
        // every original page keeps its own text.
        EXPECT_EQ(text.find("WATERMARK") != std::string::npos, page != 2) << page;
        EXPECT_EQ(text.find("SECOND") != std::string::npos, page != 2) << page;
    }
    const std::string info = PdfInfo(pdf, "o");
    EXPECT_NE(info.find("Kept title"), std::string::npos);
    EXPECT_NE(info.find("Later author"), std::string::npos);
    struct stat st { };
    ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
    // The replaced file keeps the 0640 mode set before it was opened.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(RewriteTest, SelectionOnAClassicFileOverlaysInPlace)
{
    const fs::path pdf = MakePdf("doc.pdf", 4);
    const std::string before = ReadBytes(pdf);
    std::int32_t progress = 0;
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, &progress, 0), 1);
        // Two bytes given: pages 3 and 4 are not selected.
        ASSERT_EQ(doc.SetOption(312, 2, 0, "\0\1\1\1", nullptr), 1);
        CPdfStamp s = Watermark();
        ASSERT_EQ(doc.ApplyStamp(&s, 1, 0), 1);
        // Progress moves past 21 with no copy made: this file is changed in place.
        EXPECT_GT(progress, 21);
        EXPECT_TRUE(TempFiles(pdf).empty());
        EXPECT_EQ(doc.Save(), 1);
    }
    const std::string after = ReadBytes(pdf);
    // The saved file starts with the original bytes, so the overlay went into an appended update.
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_TRUE(QpdfCheck(pdf));
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(PageText(pdf, page).find("WATERMARK") != std::string::npos, page == 2) << page;
}

TEST_F(RewriteTest, SelectionNeedsAnOpenedFile)
{
    CPdfDocument doc;
    // Option 312 is refused both on an unused document and on a created one. On the created
    // document 300 is refused and 311 with an empty string is accepted; Discard then drops it.
    EXPECT_EQ(doc.SetOption(312, 0, 0, "\1", nullptr), 0);
    ASSERT_EQ(doc.Create(Path("new.pdf").c_str(), 14), 1);
    EXPECT_EQ(doc.SetOption(312, 0, 0, "\1", nullptr), 0);
    EXPECT_EQ(doc.SetOption(300, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(doc.SetOption(311, 0, 0, "", nullptr), 1);
    doc.Discard();
}

// Runs a test both on a classic file with a table and on one whose last section is a
// cross-reference stream.
struct InsertCase {
    const char* name;
    bool xref_stream;
};

class Inserts : public RewriteTest, public ::testing::WithParamInterface<InsertCase> { };

TEST_P(Inserts, InsertedAndAppendedPagesLandWhereTheModeSays)
{
    const fs::path pdf = GetParam().xref_stream ? XrefStreamPdf(3) : MakePdf("doc.pdf", 3);
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp first = Watermark("INSERTED");
        // An inserted page takes the stamp's own size, 300 x 200 here, which pdfinfo must report
        // for page 2.
        first.PageWidth(300);
        first.PageHeight(200);
        ASSERT_EQ(doc.ApplyStamp(&first, 0, 2), 1);  // before page 2
        EXPECT_TRUE(TempFiles(pdf).empty());
        // Only the stream-section file holds an unnamed copy after the insert; the classic file is
        // changed in place.
        EXPECT_EQ(UnnamedCopies() > 0, GetParam().xref_stream);
        CPdfStamp last = Watermark("APPENDED");
        ASSERT_EQ(doc.ApplyStamp(&last, 0, 99), 1);  // after the last page
        EXPECT_EQ(doc.Save(), 1);
    }
    EXPECT_TRUE(TempFiles(pdf).empty());
    EXPECT_TRUE(QpdfCheck(pdf));
    // Three pages plus two inserts make five, in the order Page 1, INSERTED, Page 2, Page 3,
    // APPENDED.
    EXPECT_EQ(Pages(pdf), 5);
    EXPECT_NE(PageText(pdf, 1).find("Page 1"), std::string::npos);
    EXPECT_NE(PageText(pdf, 2).find("INSERTED"), std::string::npos);
    EXPECT_NE(PageText(pdf, 3).find("Page 2"), std::string::npos);
    EXPECT_NE(PageText(pdf, 4).find("Page 3"), std::string::npos);
    EXPECT_NE(PageText(pdf, 5).find("APPENDED"), std::string::npos);
    const std::string sizes = RunCommand("pdfinfo -f 2 -l 2 " + Quote(pdf)).output;
    EXPECT_NE(sizes.find("300 x 200"), std::string::npos) << sizes;
}

// A page as a viewer shows it: width and height in whole points (turned
// with the page), rotation.
struct Shown {
    int width = 0;
    int height = 0;
    int rotation = 0;
    // The defaulted comparison lets EXPECT_EQ compare whole Shown values, and operator<< prints
    // them when they differ.
    bool operator==(const Shown&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s)
    {
        return out << s.width << "x" << s.height << " rot " << s.rotation;
    }
};

// Treats pdfinfo's size as the unturned box and swaps it for rotations of 90 and 270, to match
// page_width and page_height. lround rounds fractional sizes to whole points. A missing field
// gives the default Shown {0, 0, 0}.
Shown ShownByPdfinfo(const fs::path& pdf, int page)
{
    const std::string p = std::to_string(page);
    const std::string info = RunCommand("pdfinfo -f " + p + " -l " + p + " " + Quote(pdf)).output;
    std::smatch size, rot;
    if (!std::regex_search(info, size, std::regex("size: *([0-9.]+) x ([0-9.]+)")) ||
        !std::regex_search(info, rot, std::regex("rot: *([0-9]+)")))
        return {};
    const int w = static_cast<int>(std::lround(std::stod(size[1])));
    const int h = static_cast<int>(std::lround(std::stod(size[2])));
    const int r = std::stoi(rot[1]);
    return r % 180 == 90 ? Shown{h, w, r} : Shown{w, h, r};
}

// GetPage(n) after an insert at position 1 describes the page that n counts:
// the copy's page n after a rewrite; on a file with a table, whose inserted
// pages are counted only once saved, the file's page n. Overlays and
// imports take the page it describes.
TEST_P(Inserts, GetPageAfterAnInsertDescribesThePageThatIsCounted)
{
    const bool stream = GetParam().xref_stream;
    // Three A4 pages of 595 x 842; qpdf turns page 2 by 90 degrees, so one described page has its
    // width and height swapped.
    const fs::path made = MakePdf("made.pdf", 3, 595, 842);
    const fs::path pdf =
        Qpdf(made, "doc.pdf",
             std::string(stream ? "--object-streams=generate" : "--object-streams=disable") +
                 " --rotate=+90:2");
    const fs::path imported = Path("imported.pdf");
    // The count GetPageCount must report right after the insert.
    const int count = stream ? 4 : 3;
    // Page n of the saved file that GetPage(n) stands for.
    const auto saved_page = [stream](int n) { return stream ? n : n + 1; };
    std::vector<Shown> described;
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp inserted = Watermark("INSERTED");
        inserted.PageWidth(300);
        inserted.PageHeight(400);
        ASSERT_EQ(doc.ApplyStamp(&inserted, 0, 1), 1);
        ASSERT_EQ(doc.GetPageCount(), count);
        EXPECT_EQ(doc.GetPage(0), nullptr);
        EXPECT_EQ(doc.GetPage(count + 1), nullptr);
        for (int n = 1; n <= count; ++n) {
            CPdfDocument* page = doc.GetPage(n);
            ASSERT_EQ(page, &doc) << n;
            EXPECT_EQ(page->source_document, &doc);
            EXPECT_EQ(page->source_page, n);
            EXPECT_EQ(page->PageWidth(-1), page->page_width()) << n;
            EXPECT_EQ(page->PageHeight(-1), page->page_height()) << n;
            described.push_back({page->page_width(), page->page_height(), page->page_rotation()});
        }
        // GetPage(1) describes the inserted 300 x 400 page in the copy, but the file's first 595 x
        // 842 page on a classic file.
        EXPECT_EQ(described[0], (stream ? Shown{300, 400, 0} : Shown{595, 842, 0}));
        {
            CPdfDocument to;
            ASSERT_EQ(to.Create(imported.c_str(), 14), 1);
            // The import comes before the overlay below, so the imported page must not show
            // OVERLAY.
            ASSERT_EQ(to.ApplyStamp(doc.GetPage(1), -1, -1), 1);
            EXPECT_EQ(to.Save(), 1);
        }
        CPdfStamp over = Watermark("OVERLAY");
        ASSERT_EQ(doc.ApplyStamp(&over, 1, 1), 1);
        // A later insert: the last page counted is then the appended one.
        CPdfStamp appended = Watermark("APPENDED");
        appended.PageWidth(200);
        appended.PageHeight(100);
        ASSERT_EQ(doc.ApplyStamp(&appended, 0, 99), 1);
        // The append raises the stream file's count from 4 to 5. The classic count stays at 3, so
        // the last page described there is still the file's page 3.
        ASSERT_EQ(doc.GetPageCount(), stream ? 5 : 3);
        ASSERT_EQ(doc.GetPage(doc.GetPageCount()), &doc);
        EXPECT_EQ((Shown{doc.page_width(), doc.page_height(), doc.page_rotation()}),
                  (stream ? Shown{200, 100, 0} : described[2]));
        EXPECT_EQ(doc.GetPage(doc.GetPageCount() + 1), nullptr);
        EXPECT_EQ(doc.Save(), 1);
    }
    EXPECT_TRUE(TempFiles(pdf).empty());
    EXPECT_TRUE(QpdfCheck(pdf));
    ASSERT_EQ(Pages(pdf), 5);
    for (int n = 1; n <= count; ++n)
        EXPECT_EQ(ShownByPdfinfo(pdf, saved_page(n)), described[static_cast<size_t>(n - 1)]) << n;
    const char* texts[] = {"INSERTED", "Page 1", "Page 2", "Page 3", "APPENDED"};
    for (int page = 1; page <= 5; ++page) {
        const std::string text = PageText(pdf, page);
        EXPECT_NE(text.find(texts[page - 1]), std::string::npos) << page << ": " << text;
        // OVERLAY lands on saved page 1 (INSERTED) after a rewrite, and on saved page 2 (Page 1)
        // on a classic file.
        EXPECT_EQ(text.find("OVERLAY") != std::string::npos, page == saved_page(1)) << page;
    }
    EXPECT_TRUE(QpdfCheck(imported));
    ASSERT_EQ(Pages(imported), 1);
    EXPECT_EQ(ShownByPdfinfo(imported, 1), described[0]);
    const std::string text = PageText(imported, 1);
    // The imported page is the one GetPage(1) described: INSERTED from the copy, or Page 1 from a
    // classic file.
    EXPECT_NE(text.find(stream ? "INSERTED" : "Page 1"), std::string::npos) << text;
    EXPECT_EQ(text.find("OVERLAY"), std::string::npos) << text;
}

// A document whose pages, an insert included, are copied into a new one
// with its catalog: the outline still leads to its page.
TEST_F(RewriteTest, PagesAndCatalogOfARewrittenDocumentAreCopiedTogether)
{
    const fs::path ps = Path("outline.ps");
    // PostScript that prints Page 1 to Page 3 and adds an outline entry titled Third that points
    // to page 3; Ghostscript writes it as a PDF.
    WriteBytes(ps,
               "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
               "1 1 3 { 72 72 moveto (Page ) show 3 string cvs show showpage } for\n"
               "[/Title (Third) /Page 3 /OUT pdfmark\n");
    const fs::path made = Path("made.pdf");
    ASSERT_EQ(RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" +
                         Quote(made) + " " + Quote(ps))
                  .status,
              0);
    // Object streams make this file go through a copy when the page is inserted.
    const fs::path pdf = Qpdf(made, "doc.pdf", "--object-streams=generate");
    const fs::path out = Path("out.pdf");
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp inserted = Watermark("INSERTED");
        ASSERT_EQ(doc.ApplyStamp(&inserted, 0, 1), 1);
        CPdfDocument to;
        ASSERT_EQ(to.Create(out.c_str(), 14), 1);
        ASSERT_EQ(to.SetOption(301, 1, 0, nullptr, nullptr), 1);
        // All four pages of the rewritten document, the insert first, are imported in order.
        for (int n = 1; n <= doc.GetPageCount(); ++n)
            ASSERT_EQ(to.ApplyStamp(doc.GetPage(n), -1, -1), 1) << n;
        // CopyCatalogAndInfo brings the catalog and its outline along. After the insert, the Third
        // entry must point at page 4, which was page 3 before.
        ASSERT_EQ(to.CopyCatalogAndInfo(&doc), 1);
        EXPECT_EQ(to.Save(), 1);
        // The source is discarded, so nothing is written back to doc.pdf.
        doc.Discard();
    }
    EXPECT_TRUE(QpdfCheck(out));
    ASSERT_EQ(Pages(out), 4);
    EXPECT_NE(PageText(out, 1).find("INSERTED"), std::string::npos);
    EXPECT_NE(PageText(out, 4).find("Page 3"), std::string::npos);
    // qpdf's JSON outlines key reports each entry's title and its destination page counted from 1.
    const std::string outlines = RunCommand("qpdf --json --json-key=outlines " + Quote(out)).output;
    EXPECT_NE(outlines.find("\"title\": \"Third\""), std::string::npos) << outlines;
    EXPECT_NE(outlines.find("\"destpageposfrom1\": 4"), std::string::npos) << outlines;
}

INSTANTIATE_TEST_SUITE_P(Files, Inserts,
                         ::testing::Values(InsertCase{"classic", false},
                                           InsertCase{"xref_stream", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Inserts into a file of 25 pages ("Page n" in Times-Roman on page n), with a
// classic table or, through a copy, with object streams.
class InsertsPastTheFirstLeaf : public RewriteTest {
public:
    static constexpr int kPages = 25;

    // The file written by hand, in the form asked for.
    fs::path TwentyFivePages(bool xref_stream)
    {
        // objects[i] becomes object i + 1: 1 is the catalog, 2 the page tree (filled in after the
        // loop), and 3 the font every page shares.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                            "<< /Type /Font /Subtype /Type1 /BaseFont "
                                            "/Times-Roman >>"};
        std::string kids;
        for (int n = 1; n <= kPages; ++n) {
            const std::string text = "BT /F1 24 Tf 72 72 Td (Page " + std::to_string(n) + ") Tj ET";
            // For n = 1, three objects exist, so the page becomes object 4 and its contents object
            // 5; each later page adds two more.
            kids += std::to_string(objects.size() + 1) + " 0 R ";
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                              std::to_string(objects.size() + 2) +
                              " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
            objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                              "\nendstream");
        }
        // The page tree lists all 25 pages in one Kids array with /Count 25.
        objects[1] =
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
        const fs::path classic = Path("classic.pdf");
        WriteBytes(classic, ClassicPdf(objects, ""));
        // ClassicPdf writes the classic form; for the stream form qpdf rewrites that file with
        // object streams.
        return xref_stream ? Qpdf(classic, "doc.pdf", "--object-streams=generate") : classic;
    }

    // A stamp of 300 x 400 points (`width` wide) showing `text` in its middle.
    static CPdfStamp Page(const char* text, int width = 300)
    {
        CPdfStamp s = Watermark(text);
        s.PageWidth(width);
        s.PageHeight(400);
        return s;
    }

    // The pages listed when an insert of `text` lands before page
    // `position` of `pages`, or after the last one (position 0 or past them).
    static void Insert(std::vector<std::string>& pages, int position, const std::string& text)
    {
        // Positions 1 to 25 insert before that entry of the list as it stands now; 0, or 26 and
        // above, append.
        if (position >= 1 && position <= kPages)
            pages.insert(pages.begin() + (position - 1), text);
        else
            pages.push_back(text);
    }

    // Page n of the file shows "Page n"; this is the list before any insert.
    static std::vector<std::string> FilePages()
    {
        std::vector<std::string> pages;
        for (int n = 1; n <= kPages; ++n)
            pages.push_back("Page " + std::to_string(n));
        return pages;
    }

    // The saved file is sound and shows `pages` in order, the file's of
    // their size and the inserted ones of 300 x 400 points, `overlay` on the
    // page `overlaid` and on no other; every page and node hangs under the
    // node that lists it.
    void ExpectPages(const fs::path& pdf, const std::vector<std::string>& pages,
                     const std::string& overlay, int overlaid)
    {
        EXPECT_TRUE(QpdfCheck(pdf));
        // pdfinfo with -f 1 -l N prints one size line per page. The lines are collected in order
        // and compared with 612 x 792 letter for file pages and 300 x 400 for inserted ones.
        const std::string info =
            RunCommand("pdfinfo -f 1 -l " + std::to_string(pages.size()) + " " + Quote(pdf)).output;
        EXPECT_NE(info.find("Pages:           " + std::to_string(pages.size()) + "\n"),
                  std::string::npos)
            << info;
        std::string sizes, expected_sizes;
        const std::regex size("Page +\\d+ size: +([^\n]*)");
        for (auto it = std::sregex_iterator(info.begin(), info.end(), size);
             it != std::sregex_iterator(); ++it)
            sizes += (*it)[1].str() + "\n";
        for (const std::string& page : pages)
            expected_sizes +=
                page.starts_with("Page ") ? "612 x 792 pts (letter)\n" : "300 x 400 pts\n";
        EXPECT_EQ(sizes, expected_sizes);
        const qm_test_util::PageTreeWalk walk = qm_test_util::WalkPageTree(pdf);
        // An empty fault and a matching page count show that the page tree holds together.
        EXPECT_EQ(walk.fault, "");
        EXPECT_EQ(walk.pages.size(), pages.size());
        const std::string text = RunCommand("pdftotext " + Quote(pdf) + " -").output;
        // pdftotext ends each page with a form feed, so splitting on '\f' gives one entry per page
        // plus a trailing one; hence the >= check.
        std::vector<std::string> shown(1);
        for (char c : text) {
            if (c == '\f')
                shown.emplace_back();
            else
                shown.back() += c;
        }
        ASSERT_GE(shown.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            const int page = static_cast<int>(i) + 1;
            std::vector<std::string> lines;
            std::istringstream in(shown[i]);
            for (std::string line; std::getline(in, line);)
                if (!line.empty())
                    lines.push_back(line);
            std::vector<std::string> expected = {pages[i]};
            if (page == overlaid)
                expected.push_back(overlay);
            // Sorting both sides ignores the order in which the page text and the overlay come
            // out.
            std::sort(lines.begin(), lines.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(lines, expected) << "page " << page;
        }
    }
};

class InsertPositions : public InsertsPastTheFirstLeaf,
                        public ::testing::WithParamInterface<std::tuple<int, bool>> { };

// The page lands where it was asked, the others keep their order, and an
// overlay and the save afterwards work. Page 1 of the overlay is the file's
// first page on a file with a table (pages inserted into it are counted
// once saved), the copy's first page after a rewrite.
TEST_P(InsertPositions, ThePageLandsWhereItWasAsked)
{
    const auto [position, xref_stream] = GetParam();
    const fs::path pdf = TwentyFivePages(xref_stream);
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp inserted = Page("INSERTED");
        ASSERT_EQ(doc.ApplyStamp(&inserted, 0, position), 1);
        CPdfStamp over = Watermark("OVERLAY");
        ASSERT_EQ(doc.ApplyStamp(&over, 1, 1), 1);
        ASSERT_EQ(doc.Save(), 1);
    }
    std::vector<std::string> pages = FilePages();
    Insert(pages, position, "INSERTED");
    // Example: a classic file with an insert at 1 reads INSERTED, Page 1, and so on, so OVERLAY is
    // expected on page 2. Every other case keeps it on page 1, which is INSERTED itself for a
    // rewrite at position 1.
    ExpectPages(pdf, pages, "OVERLAY", !xref_stream && position == 1 ? 2 : 1);
}

// Positions 1, 25 and 26 test the ends (26 appends), the others sit on both sides of 10 and 20.
// Each runs on both file kinds, with names such as At26_xref_stream.
INSTANTIATE_TEST_SUITE_P(Files, InsertPositions,
                         ::testing::Combine(::testing::Values(1, 9, 10, 11, 20, 21, 25, 26),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return "At" + std::to_string(std::get<0>(info.param)) +
                                 (std::get<1>(info.param) ? "_xref_stream" : "_classic");
                         });

class InsertsInARow : public InsertsPastTheFirstLeaf,
                      public ::testing::WithParamInterface<InsertCase> { };

// Positions count the pages inserted before: each new page goes before the
// page that stands at its position then.
TEST_P(InsertsInARow, ThreeInsertsPastTenLandInOrder)
{
    const fs::path pdf = TwentyFivePages(GetParam().xref_stream);
    std::vector<std::string> pages = FilePages();
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        // Example: FIRST goes before Page 12. SECOND at 15 goes before Page 14, because FIRST now
        // takes a slot. THIRD at 25 goes before Page 23.
        for (const auto& [position, text] :
             {std::pair{12, "FIRST"}, std::pair{15, "SECOND"}, std::pair{25, "THIRD"}}) {
            CPdfStamp inserted = Page(text);
            ASSERT_EQ(doc.ApplyStamp(&inserted, 0, position), 1) << text;
            Insert(pages, position, text);
        }
        CPdfStamp over = Watermark("OVERLAY");
        // No insert is at 1, so page 1 is Page 1 for both file kinds.
        ASSERT_EQ(doc.ApplyStamp(&over, 1, 1), 1);
        ASSERT_EQ(doc.Save(), 1);
    }
    ExpectPages(pdf, pages, "OVERLAY", 1);
}

// An insert refused for its page size leaves nothing behind: another
// insert, an overlay and the save afterwards do what they would have done
// without it.
TEST_P(InsertsInARow, ARefusedInsertLeavesTheDocumentUsable)
{
    const fs::path pdf = TwentyFivePages(GetParam().xref_stream);
    std::vector<std::string> pages = FilePages();
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp narrow = Page("NARROW", 2);
        // A page 2 points wide is refused with -1, and the count stays at 25.
        EXPECT_EQ(doc.ApplyStamp(&narrow, 0, 12), -1);
        EXPECT_EQ(doc.GetPageCount(), kPages);
        CPdfStamp inserted = Page("INSERTED");
        ASSERT_EQ(doc.ApplyStamp(&inserted, 0, 20), 1);
        Insert(pages, 20, "INSERTED");
        CPdfStamp over = Watermark("OVERLAY");
        // The insert at 20 lies after page 12, so page 12 still shows Page 12 whether or not the
        // file was rewritten.
        ASSERT_EQ(doc.ApplyStamp(&over, 1, 12), 1);
        ASSERT_EQ(doc.Save(), 1);
    }
    EXPECT_TRUE(TempFiles(pdf).empty());
    ExpectPages(pdf, pages, "OVERLAY", 12);
}

INSTANTIATE_TEST_SUITE_P(Files, InsertsInARow,
                         ::testing::Values(InsertCase{"classic", false},
                                           InsertCase{"xref_stream", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a rewrite the count and the pages that can be stamped are those of
// the copy, pages inserted into it included.
TEST_F(RewriteTest, PagesInsertedIntoTheCopyAreCountedAndStamped)
{
    const fs::path pdf = XrefStreamPdf(3, "--encrypt u o 128 --use-aes=y --");
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), "o", "u", nullptr, 0), 1);
        EXPECT_EQ(doc.GetPageCount(), 3);
        CPdfStamp inserted = Watermark("INSERTED");
        ASSERT_EQ(doc.ApplyStamp(&inserted, 0, 2), 1);  // through a copy
        EXPECT_EQ(doc.GetPageCount(), 4);
        CPdfStamp appended = Watermark("APPENDED");
        ASSERT_EQ(doc.ApplyStamp(&appended, 0, 99), 1);
        EXPECT_EQ(doc.GetPageCount(), 5);
        CPdfStamp over = Watermark("OVER \\p/\\c");
        // \p and \c are filled in when the stamp is applied: page 4 of 5 gives OVER 4/5, and page
        // 5 gives OVER 5/5.
        EXPECT_EQ(doc.ApplyStamp(&over, 1, 4), 1);
        EXPECT_EQ(doc.ApplyStamp(&over, 1, 5), 1);
        // Page 6 does not exist yet, so this overlay returns 0 and changes nothing.
        EXPECT_EQ(doc.ApplyStamp(&over, 1, 6), 0);
        EXPECT_EQ(doc.GetPageCount(), 5);
        // An insert before a page that was itself inserted.
        CPdfStamp before_last = Watermark("BEFORELAST");
        // Inserting before page 5 (APPENDED) moves it to page 6, so its earlier OVER 5/5 is
        // checked on page 6.
        ASSERT_EQ(doc.ApplyStamp(&before_last, 0, 5), 1);
        EXPECT_EQ(doc.GetPageCount(), 6);
        EXPECT_TRUE(TempFiles(pdf).empty()) << "the copy has no name before the save";
        EXPECT_GE(UnnamedCopies(), 1u);
        EXPECT_EQ(doc.Save(), 1);
    }
    EXPECT_TRUE(TempFiles(pdf).empty());
    EXPECT_TRUE(QpdfCheck(pdf, "u"));
    ASSERT_EQ(Pages(pdf, "o"), 6);
    const char* expected[] = {"Page 1", "INSERTED", "Page 2", "Page 3", "BEFORELAST", "APPENDED"};
    for (int page = 1; page <= 6; ++page) {
        const std::string text = PageText(pdf, page, "o");
        EXPECT_NE(text.find(expected[page - 1]), std::string::npos) << page << ": " << text;
        const bool overlaid = page == 4 || page == 6;
        EXPECT_EQ(text.find("OVER") != std::string::npos, overlaid) << page << ": " << text;
    }
    EXPECT_NE(PageText(pdf, 4, "o").find("OVER 4/5"), std::string::npos);
    EXPECT_NE(PageText(pdf, 6, "o").find("OVER 5/5"), std::string::npos);
}

TEST_F(RewriteTest, AFullDiskLeavesTheFileAndNoCopy)
{
    const fs::path pdf = XrefStreamPdf(3);
    const std::string before = ReadBytes(pdf);
    // Half the file's size cannot hold the copy, so the selection's rewrite fails with -1, and
    // Save then returns 0 with nothing pending. Codes 10 to 13 name the step that went wrong.
    const int code = WithFileSizeLimit(before.size() / 2, [&] {
        CPdfDocument doc;
        if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) != 1)
            return 10;
        if (doc.SetOption(312, 0, 0, "\1\1\1", nullptr) != 1)
            return 11;
        CPdfStamp s = Watermark();
        if (doc.ApplyStamp(&s, 1, 0) != -1)
            return 12;
        return doc.Save() == 0 ? 0 : 13;
    });
    EXPECT_EQ(code, 0);
    // Neither the file nor the folder may change: no copy is left beside it.
    EXPECT_EQ(ReadBytes(pdf), before);
    EXPECT_TRUE(TempFiles(pdf).empty());
}

TEST_F(RewriteTest, AFolderThatTakesNoNewFileLeavesTheFile)
{
    const fs::path pdf = XrefStreamPdf(2);
    const std::string before = ReadBytes(pdf);
    // Read-only for everyone; root passes modes, so also immutable where the
    // file system allows it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    // chattr +i succeeds only where it is permitted; its result decides whether it has to be
    // undone.
    const bool immutable = RunCommand("chattr +i " + Quote(dir_)).status == 0;
    // While the folder can still be written, the refusal cannot be provoked, and the test is
    // skipped after cleanup.
    const bool writable = ::access(dir_.c_str(), W_OK) == 0 && !immutable;
    int result = 0;
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp s = Watermark();
        // The insert needs a copy of this stream-section file, and the folder must refuse to take
        // one.
        result = doc.ApplyStamp(&s, 0, 1);
        doc.Save();
    }
    // Flag and mode are restored before any expectation, so the folder is writable again whatever
    // the outcome.
    if (immutable)
        RunCommand("chattr -i " + Quote(dir_));
    ::chmod(dir_.c_str(), 0755);
    if (writable)
        GTEST_SKIP() << "the folder stays writable for this user";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadBytes(pdf), before);
    EXPECT_TRUE(TempFiles(pdf).empty());
}

TEST_F(RewriteTest, OverlaysNotSavedBeforeARewriteAreNotLost)
{
    const fs::path pdf = XrefStreamPdf(2);
    const std::string before = ReadBytes(pdf);
    CPdfDocument doc;
    ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
    CPdfStamp s = Watermark();
    // The overlay is still pending, not saved, when the selection is set.
    ASSERT_EQ(doc.ApplyStamp(&s, 1, 1), 1);
    ASSERT_EQ(doc.SetOption(312, 0, 0, "\1\1", nullptr), 1);
    // The copy would be made from the file without the overlay: refused.
    EXPECT_EQ(doc.ApplyStamp(&s, 1, 0), -1);
    EXPECT_TRUE(TempFiles(pdf).empty());
    // The refusal keeps the pending overlay: Save writes it, and page 1 shows the watermark.
    EXPECT_EQ(doc.Save(), 1);
    EXPECT_NE(PageText(pdf, 1).find("WATERMARK"), std::string::npos);
}

TEST_F(RewriteTest, DiscardAfterARewriteRemovesTheCopy)
{
    const fs::path pdf = XrefStreamPdf(2);
    const std::string before = ReadBytes(pdf);
    CPdfDocument doc;
    ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
    CPdfStamp s = Watermark();
    // Mode 0 with position 0 appends a page, which on this file opens an unnamed copy.
    ASSERT_EQ(doc.ApplyStamp(&s, 0, 0), 1);
    EXPECT_GE(UnnamedCopies(), 1u);
    // Discard closes the copy, so no unlinked file stays open and the original bytes are
    // unchanged.
    doc.Discard();
    EXPECT_EQ(UnnamedCopies(), 0u);
    EXPECT_TRUE(TempFiles(pdf).empty());
    EXPECT_EQ(ReadBytes(pdf), before);
}

// A process killed while the copy exists (or under a file-size limit while
// it is written) leaves no file beside the user's, which stays as it was.
TEST_F(RewriteTest, AKilledRewriteLeavesNothingBehind)
{
    const fs::path pdf = XrefStreamPdf(3);
    const std::string before = ReadBytes(pdf);
    // Sorted names in the folder, compared before and after each killed child.
    const auto folder = [this] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> made = folder();
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "insert" : "selection");
        // The work runs in a child that kills itself with SIGKILL, so no destructor, Discard or
        // Save runs while the copy exists.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CPdfDocument doc;
            if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) != 1)
                ::_exit(10);
            if (!insert && doc.SetOption(312, 0, 0, "\1\1\1", nullptr) != 1)
                ::_exit(11);
            CPdfStamp s = Watermark();
            // The selection overlays every selected page (mode 1, page 0), and the insert puts a
            // page before page 2 (mode 0).
            if (doc.ApplyStamp(&s, insert ? 0 : 1, insert ? 2 : 0) != 1)
                ::_exit(12);
            ::raise(SIGKILL);
            ::_exit(13);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
        // Only the files made before the fork remain, and the user's file keeps its bytes.
        EXPECT_EQ(folder(), made);
        EXPECT_EQ(ReadBytes(pdf), before);
    }
}

}  // namespace

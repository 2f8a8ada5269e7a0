// The reader document's pages, from its own walk of the page tree, against
// the reading library's own catalog (its page cache) on the same files:
// interpreter files, qpdf's rewrites of them, and page trees written by hand
// with inherited attributes, odd counts, loops and damage.

#include <memory>
#include <optional>
#include <sstream>
#include <tuple>

#include <poppler/Catalog.h>
#include <poppler/Object.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/goo/GooString.h>

#include "pdfw/reader/reader_doc.h"
#include "tests/pdfw/reader_fixture.h"

namespace {

using pdfw::ReaderDoc;
using namespace reader_test;

// A value as text, references kept, nested values to a few levels.
std::string valueText(const Object& o, int depth = 3)
{
    std::ostringstream out;
    switch (o.getType()) {
    case objInt:
    case objInt64:
    case objReal:
        // getNum gives a double for all three number kinds, so 90 and 90.0 print the same.
        out << o.getNum();
        break;
    case objName:
        out << '/' << o.getName();
        break;
    case objRef:
        out << o.getRefNum() << ' ' << o.getRefGen() << " R";
        break;
    case objString:
        out << '(' << o.getString()->toStr() << ')';
        break;
    case objArray:
        out << '[';
        for (int i = 0; depth > 0 && i < o.arrayGetLength(); ++i)
            out << valueText(o.arrayGetNF(i), depth - 1) << ' ';
        out << ']';
        break;
    case objDict:
        out << "<<";
        for (int i = 0; depth > 0 && i < o.dictGetLength(); ++i)
            out << '/' << o.dictGetKey(i) << ' ' << valueText(o.dictGetValNF(i), depth - 1) << ' ';
        out << ">>";
        break;
    default:
        out << o.getTypeName();
        break;
    }
    return out.str();
}

std::string boxText(double x1, double y1, double x2, double y2)
{
    std::ostringstream out;
    out << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2;
    return out.str();
}

// What one page reads as: reference, boxes, rotation, resources.
struct PageView {
    std::string text;
    bool operator==(const PageView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageView& v) { return out << v.text; }

// Pages as the reading library's catalog gives them.
std::vector<PageView> libraryPages(const fs::path& pdf, const std::string& password, int& count)
{
    // An empty password means none; a given password is passed as both passwords.
    std::optional<GooString> pw;
    if (!password.empty())
        pw = GooString(password);
    PDFDoc doc(std::make_unique<GooString>(pdf.string()), pw, pw);
    // -1 marks a file the library could not open; in that case no pages are returned.
    count = -1;
    std::vector<PageView> pages;
    if (!doc.isOk())
        return pages;
    Catalog* catalog = doc.getCatalog();
    count = catalog->getNumPages();
    for (int i = 1; i <= count; ++i) {
        const Ref* ref = catalog->getPageRef(i);
        Page* page = catalog->getPage(i);
        if (ref == nullptr || page == nullptr) {
            // A page the library cannot give holds its place as "none", matching what readerPages
            // writes for it.
            pages.push_back({"none"});
            continue;
        }
        const PDFRectangle* m = page->getMediaBox();
        const PDFRectangle* c = page->getCropBox();
        std::ostringstream out;
        out << ref->num << ' ' << ref->gen << " media " << boxText(m->x1, m->y1, m->x2, m->y2)
            << " crop " << boxText(c->x1, c->y1, c->x2, c->y2) << " cropped " << page->isCropped()
            << " rotate " << pdfw::rightAngleRotation(page->getRotate()) << " resources "
            << valueText(*page->getResourceDictObject());
        pages.push_back({out.str()});
    }
    return pages;
}

// Pages as the reader document gives them, asked for in page order or in
// the order given.
std::vector<PageView> readerPages(const ReaderDoc& doc, std::vector<int> order = {})
{
    if (order.empty()) {
        for (int i = 1; i <= doc.pageCount(); ++i)
            order.push_back(i);
    }
    // Results are stored by page number at i - 1, so order must name each of 1..pageCount once, as
    // both callers' orders do.
    std::vector<PageView> pages(order.size());
    for (const int i : order) {
        const pdfw::ReaderRef ref = doc.pageRef(i);
        const auto g = doc.pageGeometry(i);
        // A missing page must be missing in every accessor at once: invalid reference, no geometry
        // and a null page object.
        if (ref == pdfw::ReaderRef::invalid() || !g) {
            EXPECT_EQ(ref, pdfw::ReaderRef::invalid());
            EXPECT_FALSE(g.has_value());
            EXPECT_TRUE(doc.pageObject(i).isNull());
            pages[static_cast<std::size_t>(i - 1)] = {"none"};
            continue;
        }
        // The page's dictionary is the one its reference names, the walk's
        // copy and again after it was handed over.
        const pdfw::ReaderObject kept = doc.pageObject(i);
        // Asking a second time must give the same dictionary again.
        const pdfw::ReaderObject again = doc.pageObject(i);
        const pdfw::ReaderObject fetched = doc.fetch(ref.num, ref.gen);
        EXPECT_TRUE(fetched.isDict()) << i;
        EXPECT_EQ(valueText(kept.library()), valueText(fetched.library())) << i;
        EXPECT_EQ(valueText(again.library()), valueText(fetched.library())) << i;
        const auto& m = g->mediaBox;
        const auto& c = g->cropBox;
        std::ostringstream out;
        out << ref.num << ' ' << ref.gen << " media " << boxText(m.x1, m.y1, m.x2, m.y2) << " crop "
            << boxText(c.x1, c.y1, c.x2, c.y2) << " cropped " << g->hasCropBox << " rotate "
            << g->rotation << " resources " << valueText(doc.pageResources(i).library());
        pages[static_cast<std::size_t>(i - 1)] = {out.str()};
    }
    return pages;
}

// Checks the reader against the library's Catalog on the same file, in both normal and light open
// mode.
class ReaderPageTreeTest : public ReaderTest {
public:
    // Compares the reader's pages of `pdf` with the library's; the page
    // count read.
    int expectSamePages(const fs::path& pdf, const std::string& password = {})
    {
        SCOPED_TRACE(pdf.filename().string());
        const std::optional<std::string> pw =
            password.empty() ? std::nullopt : std::optional<std::string>(password);
        ReaderDoc doc(pdf.string(), pw, pw);
        EXPECT_TRUE(doc.isOk());
        int count = 0;
        const std::vector<PageView> expected = libraryPages(pdf, password, count);
        EXPECT_EQ(doc.pageCount(), count);
        EXPECT_EQ(readerPages(doc), expected);
        // The page-object table flags exactly the pages found.
        for (int n = 0; n < doc.numObjects(); ++n) {
            bool page = false;
            for (int i = 1; i <= doc.pageCount(); ++i)
                page = page || doc.pageRef(i).num == n;
            EXPECT_EQ(doc.isPageObject(n), page ? 1 : 0) << n;
        }
        // Light mode reads the same pages, without the table.
        ReaderDoc light(pdf.string(), pw, pw, ReaderDoc::kOpenLight);
        EXPECT_EQ(readerPages(light), expected);
        EXPECT_FALSE(doc.xrefReconstructed());
        return doc.pageCount();
    }

    fs::path handWritten(const std::string& name, const std::vector<std::string>& objects)
    {
        const fs::path pdf = path(name + ".pdf");
        // objects[k] becomes object k + 1 under a 1.4 header, as the "n 0 R" references in the
        // cases assume.
        write_file(pdf, classicPdf(objects, "%PDF-1.4\n", "", "\n"));
        return pdf;
    }
};

TEST_F(ReaderPageTreeTest, InterpreterAndQpdfFilesReadAsTheLibraryReadsThem)
{
    const fs::path classic = makePdf("classic.pdf", 23);
    EXPECT_EQ(expectSamePages(classic), 23);
    EXPECT_EQ(expectSamePages(qpdf(classic, "streams.pdf", "--object-streams=generate")), 23);
    EXPECT_EQ(expectSamePages(qpdf(classic, "linearized.pdf", "--linearize")), 23);
    // Adds /Rotate to pages 2, 5 and 7, so the rotation is read from the page itself.
    EXPECT_EQ(expectSamePages(qpdf(classic, "turned.pdf", "--rotate=+90:2,5 --rotate=180:7")), 23);
    const fs::path aes = qpdf(classic, "aes.pdf", "--encrypt user owner 128 --use-aes=y --");
    EXPECT_EQ(expectSamePages(aes, "owner"), 23);
    // The AES file must read the same with the owner and with the user password.
    EXPECT_EQ(expectSamePages(aes, "user"), 23);
    // Pages moved around by qpdf: another page order than object order.
    EXPECT_EQ(expectSamePages(qpdf(classic, "shuffled.pdf", "--pages . 23-1 --")), 23);
}

TEST_F(ReaderPageTreeTest, InheritedAttributesAreResolvedAsTheLibraryDoes)
{
    // Root 2 has nodes 3 (pages 5, 6) and 4 (pages 7, 8, 13). Boxes, resources and rotation are
    // inherited from the nearest node, and node 4's -90 replaces root's 90. The odd values come up
    // this way: corners in reverse order, a 45 and a 450 rotation, 90.0 as a real, an empty media
    // box, a three-number crop box, resources that are the number 5, and a media box and rotation
    // given by reference.
    const std::vector<std::string> nested{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 500 700] "
        "/Resources << /Font << /F1 10 0 R >> >> /Rotate 90 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /CropBox [-10 4 300 900] "
        "/Resources 11 0 R >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 13 0 R] /Count 3 /Rotate -90 "
        "/MediaBox [600 800 0 0] >>",
        "<< /Type /Page /Parent 3 0 R >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] /Rotate 450 "
        "/Resources << /XObject << >> >> >>",
        "<< /Type /Page /Parent 4 0 R /CropBox [50 50 100 100] /Rotate 45 /Resources 12 0 R >>",
        "<< /Type /Page /Parent 4 0 R /Rotate 90.0 /MediaBox [0 0 0 0] /CropBox [1 2 3] >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /ProcSet [/PDF] >>",
        "5",
        "<< /Type /Page /Parent 4 0 R /MediaBox 14 0 R /CropBox [700 900 800 1000] "
        "/Rotate 15 0 R /Resources 11 0 R /Contents 9 0 R >>",
        "[10 20 15 0 R 400.5]",
        "270",
    };
    EXPECT_EQ(expectSamePages(handWritten("nested", nested)), 5);
    EXPECT_EQ(expectSamePages(
                  qpdf(path("nested.pdf"), "nested-streams.pdf", "--object-streams=generate")),
              5);

    // No media box anywhere: the library's default page.
    EXPECT_EQ(expectSamePages(handWritten(
                  "no-box",
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /CropBox [-5 -5 5000 5000] >>"})),
              1);
}

// The third number is the page count both readers must report. Where it is larger than the pages
// that can be found, the pages left over read as "none".
TEST_F(ReaderPageTreeTest, OddAndDamagedTreesReadAsTheLibraryReadsThem)
{
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>";
    const auto root = [](const std::string& kids, const std::string& count) {
        return "<< /Type /Pages /Kids [" + kids + "] " + count + " >>";
    };
    struct Case {
        const char* name;
        std::vector<std::string> objects;
        int pages;
    };
    const std::vector<Case> cases{
        {"count-above-tree", {catalog, root("3 0 R 4 0 R", "/Count 4"), page, page}, 4},
        {"count-below-tree", {catalog, root("3 0 R 4 0 R", "/Count 1"), page, page}, 1},
        {"count-of-all-objects", {catalog, root("3 0 R 4 0 R", "/Count 5"), page, page}, 5},
        {"count-above-objects", {catalog, root("3 0 R 4 0 R", "/Count 6"), page, page}, 0},
        {"count-huge", {catalog, root("3 0 R 4 0 R", "/Count 1000000000"), page, page}, 0},
        {"count-fraction", {catalog, root("3 0 R 4 0 R", "/Count 1.9"), page, page}, 1},
        {"count-real", {catalog, root("3 0 R 4 0 R", "/Count 2.0"), page, page}, 2},
        {"count-negative", {catalog, root("3 0 R 4 0 R", "/Count -2"), page, page}, 0},
        {"count-missing", {catalog, root("3 0 R 4 0 R", ""), page, page}, 0},
        {"count-indirect", {catalog, root("3 0 R 4 0 R", "/Count 5 0 R"), page, page, "2"}, 2},
        {"root-is-a-page", {catalog, "<< /Type /Page /MediaBox [0 0 300 300] >>"}, 1},
        {"root-is-a-page-with-bad-contents",
         {catalog, "<< /Type /Page /MediaBox [0 0 300 300] /Contents 7 >>"},
         0},
        {"pages-direct",
         {"<< /Type /Catalog /Pages << /Type /Pages /Kids [2 0 R] /Count 1 >> >>", page},
         1},
        {"kid-not-a-reference",
         {catalog, root("3 0 R << /Type /Page >> 4 0 R", "/Count 3"), page, page},
         3},
        {"kid-not-a-dictionary",
         {catalog, root("3 0 R 5 0 R 40 0 R 4 0 R 3 1 R", "/Count 3"), page, page, "7"},
         3},
        {"kid-loops",
         {catalog, root("5 0 R 3 0 R", "/Count 3"), page, page,
          "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 5 0 R 4 0 R] /Count 1 >>"},
         3},
        {"kids-missing-in-node",
         {catalog, root("3 0 R 5 0 R 4 0 R", "/Count 3"), page, page,
          "<< /Type /Pages /Parent 2 0 R /Count 0 >>"},
         3},
        {"kids-not-an-array",
         {catalog, root("3 0 R 5 0 R 4 0 R", "/Count 3"), page, page,
          "<< /Type /Pages /Parent 2 0 R /Kids 7 /Count 0 >>"},
         3},
        {"kids-indirect",
         {catalog, "<< /Type /Pages /Kids 5 0 R /Count 2 >>", page, page, "[4 0 R 3 0 R]"},
         2},
        {"page-without-type",
         {catalog, root("3 0 R 4 0 R", "/Count 2"), "<< /MediaBox [0 0 10 10] >>",
          "<< /Type /Pages /MediaBox [0 0 20 20] >>"},
         2},
        {"page-with-kids",
         {catalog, root("3 0 R 4 0 R", "/Count 2"), "<< /Type /Page /Kids [] >>", page},
         2},
        {"page-with-bad-contents",
         {catalog, root("3 0 R 4 0 R 3 0 R", "/Count 3"), page,
          "<< /Type /Page /Parent 2 0 R /Contents (text) >>"},
         3},
        {"page-with-bad-annots",
         {catalog, root("3 0 R 4 0 R", "/Count 2"), page,
          "<< /Type /Page /Parent 2 0 R /Annots 5 >>"},
         2},
        {"same-page-twice", {catalog, root("3 0 R 4 0 R 3 0 R", "/Count 3"), page, page}, 3},
        {"page-resources-not-a-dict",
         {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ProcSet 4 0 R >> >>",
          "<< /Type /Page /Parent 2 0 R /Resources 4 0 R >>", "[/PDF]"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expectSamePages(handWritten(c.name, c.objects)), c.pages);
    }
}

TEST_F(ReaderPageTreeTest, DeepAndSelfRepeatingTreesEnd)
{
    // A chain of 300 nodes above one page reads as the library reads it.
    std::vector<std::string> chain{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 2; i < 302; ++i)
        chain.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] /Count 1 >>");
    chain.push_back("<< /Type /Page /MediaBox [0 0 100 100] >>");
    EXPECT_EQ(expectSamePages(handWritten("chain", chain)), 1);

    // Forty levels of nodes that each list the next one twice, and no page:
    // walked to the end without going through every path.
    std::vector<std::string> doubling{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 2; i < 42; ++i) {
        const std::string next = std::to_string(i + 1) + " 0 R ";
        // Each node lists the next one twice, giving 2^40 paths. The root's Count of 3 is taken as
        // the page count even though no page exists, so page 1 has no reference.
        doubling.push_back("<< /Type /Pages /Kids [" + next + next + "] /Count 3 >>");
    }
    doubling.push_back("<< /Type /Pages /Kids [] /Count 0 >>");
    const fs::path pdf = handWritten("doubling", doubling);
    ReaderDoc doc(pdf.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.pageRef(1), pdfw::ReaderRef::invalid());

    // A chain deeper than the walk follows ends without a page.
    std::vector<std::string> deep{"<< /Type /Catalog /Pages 2 0 R >>"};
    // Nodes 2..5001 put the page 5000 levels down, beyond what the walk follows. The root's Count
    // still gives one page, but that page has no reference.
    for (int i = 2; i < 5002; ++i)
        deep.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] /Count 1 >>");
    deep.push_back("<< /Type /Page /MediaBox [0 0 100 100] >>");
    ReaderDoc deepDoc(handWritten("deep", deep).string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(deepDoc.isOk());
    EXPECT_EQ(deepDoc.pageCount(), 1);
    EXPECT_EQ(deepDoc.pageRef(1), pdfw::ReaderRef::invalid());
}

// A tree of `kids` pages under one node: each page with its own box.
std::vector<std::string> pageRun(int first, int count)
{
    std::vector<std::string> pages;
    // Page first + i gets a media box width of 100 + first + i, so each page differs; for example
    // pageRun(6, 70) starts at 106. Rotations repeat 0, 90, 180, 270.
    for (int i = 0; i < count; ++i)
        pages.push_back("<< /Type /Page /MediaBox [0 0 " + std::to_string(100 + first + i) +
                        " 500] /Rotate " + std::to_string(90 * (i % 4)) + " >>");
    return pages;
}

// The references "first 0 R" up to "first + count - 1 0 R", each followed by a space; refs(6, 2)
// is "6 0 R 7 0 R ".
std::string refs(int first, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::to_string(first + i) + " 0 R ";
    return out;
}

TEST_F(ReaderPageTreeTest, PagesAskedForInAnyOrderReadAsTheLibraryReadsThem)
{
    // Root 2 over node 3 (70 pages, one a kid), node 4 (a page and a node of
    // one page) and node 5 (66 pages, its own resources); pages from 6 on.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 138 /MediaBox [0 0 612 792] >>",
        "<< /Type /Pages /Kids [" + refs(6, 70) + "] /Count 70 /CropBox [0 0 300 300] >>",
        "<< /Type /Pages /Kids [76 0 R 77 0 R] /Count 2 >>",
        "<< /Type /Pages /Kids [" + refs(79, 66) + "] /Count 66 /Resources << /Font << >> >> >>",
    };
    // Pages 6..75 under node 3; then page 76, node 77 over page 78 with Rotate 180, and pages
    // 79..144 under node 5: 70 + 2 + 66 = 138 pages.
    for (std::string& page : pageRun(6, 70))
        objects.push_back(page);
    objects.push_back("<< /Type /Page >>");
    objects.push_back("<< /Type /Pages /Kids [78 0 R] /Count 1 /Rotate 180 >>");
    objects.push_back("<< /Type /Page >>");
    for (std::string& page : pageRun(79, 66))
        objects.push_back(page);
    // The same pages under one node.
    std::vector<std::string> flat{"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [" + refs(3, 100) + "] /Count 100 >>"};
    // Pages 3..102, all under root 2.
    for (std::string& page : pageRun(3, 100))
        flat.push_back(page);

    for (const auto& [name, tree, count] :
         {std::tuple{"balanced", objects, 138}, std::tuple{"flat", flat, 100}}) {
        SCOPED_TRACE(name);
        const fs::path pdf = handWritten(name, tree);
        EXPECT_EQ(expectSamePages(pdf), count);
        int libraryCount = 0;
        const std::vector<PageView> expected = libraryPages(pdf, {}, libraryCount);
        // Backwards, and hopping over the whole file.
        std::vector<int> backwards, hopping;
        for (int i = count; i >= 1; --i)
            backwards.push_back(i);
        for (int i = 0; i < count; ++i)
            hopping.push_back(1 + (i * 37) % count);
        for (const std::vector<int>& order : {backwards, hopping}) {
            // Each order reads from a newly opened document, so no lookup made for one order is
            // seen by the other.
            ReaderDoc doc(pdf.string(), std::nullopt, std::nullopt);
            ASSERT_TRUE(doc.isOk());
            EXPECT_EQ(readerPages(doc, order), expected);
        }
    }
}

}  // namespace

// Whole new files: exact bytes of a one-page file, independent readers, and
// the shape of the page tree.
#include "pdfw/copy/copy_state.h"
#include "pdfw/core/doc_internal.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace {

using pdfw_test::read_file;
using pdfw_test::run;

// Writes a file of the given number of empty 594 by 792 pages and returns an empty string on
// success, or a short text naming the first step that failed, so callers can compare the result
// with "" in one assertion.
std::string write_pages(const std::string& path, int pages, int compatibility = 14)
{
    PdfwDoc* doc = pdfw_new_document(path.c_str(), compatibility);
    if (doc == nullptr)
        return "open failed";
    for (int i = 0; i < pages; ++i) {
        if (pdfw_begin_page(doc, 594, 792, 0) != 1)
            return "begin_page failed";
        if (pdfw_end_page(doc) != 1)
            return "end_page failed";
    }
    if (pdfw_close_and_delete(doc) != 1)
        return "close failed";
    return "";
}

// Objects of a file found through its cross-reference table:
// number -> text from "N 0 obj " up to "endobj ".
std::map<int, std::string> objects_by_xref(const std::string& bytes)
{
    // Walks the single cross-reference section the way a reader would, so objects are reached only
    // through their recorded offsets and never by scanning the body.
    std::map<int, std::string> objects;
    // The last "startxref" is the one that counts; the decimal offset starts right after its ten
    // characters, and stol stops at the CR that ends it.
    const size_t startxref = bytes.rfind("startxref\r");
    const long xref = std::stol(bytes.substr(startxref + 10));
    size_t p = static_cast<size_t>(xref);
    EXPECT_EQ(bytes.compare(p, 5, "xref\r"), 0);
    p += 5;
    const size_t eol = bytes.find('\r', p);
    // The section header is "0 N": skipping two characters drops the "0 " and reads N up to the
    // CR, so "0 8" gives a count of 8 that includes the free entry 0.
    const int count = std::stoi(bytes.substr(p + 2, eol - p - 2));
    p = eol + 1;
    // Entry 0 must be the head of the free list, and every entry is exactly 20 bytes ending in CR
    // CR, which is why entry n lies at p + 20 * n.
    EXPECT_EQ(bytes.substr(p, 20), std::string("0000000000 65535 f\r\r"));
    for (int n = 1; n < count; ++n) {
        const std::string entry = bytes.substr(p + 20 * static_cast<size_t>(n), 20);
        EXPECT_TRUE(std::regex_match(entry, std::regex("\\d{10} \\d{5} [nf]\r\r"))) << n;
        // Character 17 is the type letter, after ten offset digits, a space, five generation
        // digits and another space; free entries hold no object.
        if (entry[17] != 'n')
            continue;
        const size_t at = std::stoul(entry.substr(0, 10));
        const std::string header = std::to_string(n) + " 0 obj ";
        EXPECT_EQ(bytes.compare(at, header.size(), header), 0) << "object " << n;
        // The stored text runs through the trailing "endobj " (seven characters), so later
        // searches for keys stay inside one object.
        objects[n] = bytes.substr(at, bytes.find("endobj ", at) + 7 - at);
    }
    return objects;
}

// Checks every byte of a one-page file except the dates, and ties the cross-reference and trailer
// to the real positions in it.
TEST(OnePageFile, ExactBytes)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("one.pdf");
    ASSERT_EQ(write_pages(path, 1), "");
    const std::string bytes = read_file(path);

    // The header is 15 bytes: the nine-character version text, a percent sign, four binary marker
    // bytes and a CR.
    EXPECT_EQ(bytes.substr(0, 15), std::string("%PDF-1.4 %\xE2\xE3\xCF\xD3\r"));
    const size_t xref_at = bytes.find("\rxref\r");
    ASSERT_NE(xref_at, std::string::npos);
    // The creation and modification dates change from run to run, so each date of the form D, 14
    // digits, sign and hh'mm' is replaced before the body is compared.
    const std::string body = std::regex_replace(
        bytes.substr(15, xref_at - 15), std::regex("D:\\d{14}[+-]\\d\\d'\\d\\d'"), "D:DATE");
    // The length is given explicitly because the bytes contain zeros, at which a plain C-string
    // constructor would stop.
    const std::string empty_flate("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    // Object 1 is the page, numbered first but written last. The content stream is object 2, and
    // its length goes into object 3, written after it, whose value 8 is the size of the compressed
    // empty stream. The page's Parent number is followed by five spaces, the same fixed layout
    // that walk looks for.
    const std::string expected_body =
        "2 0 obj  <</Length 3 0 R /Filter /FlateDecode >>  stream\r\n" + empty_flate +
        "\rendstream endobj 3 0 obj 8 endobj "
        "5 0 obj  <</ProcSet[/PDF ] >> endobj "
        "6 0 obj  <</Producer (Quellmark PDF Writer v1) /CreationDate (D:DATE) /ModDate (D:DATE) "
        ">> endobj "
        "4 0 obj  <</Type /Pages /Count 1 /Kids[1 0 R ]>> endobj "
        "7 0 obj  <</Type /Catalog /Pages 4 0 R >> endobj "
        "1 0 obj  <</Parent 4     0 R /MediaBox[0 0 594.000000 792.000000] /Type /Page "
        "/Contents[2 0 R ] /Resources 5 0 R >> endobj ";
    EXPECT_EQ(body, expected_body);

    const std::map<int, std::string> objects = objects_by_xref(bytes);
    EXPECT_EQ(objects.size(), 7u);
    // Skips the CR, "xref\r" (5), "0 8\r" (4), the free entry (20) and seven object entries (7 *
    // 20) to land on "trailer".
    const std::string tail = bytes.substr(xref_at + 1 + 5 + 4 + 20 + 7 * 20);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(tail, m,
                                 std::regex("trailer\r <</Size 8 /Root 7 0 R /Info 6 0 R "
                                            "/ID\\[<([0-9A-F]{32})><([0-9A-F]{32})>\\] >> "
                                            "\rstartxref\r(\\d+)\r%%EOF\r\n")))
        << tail;
    // Both halves of the file ID must match in a newly written file.
    EXPECT_EQ(m[1].str(), m[2].str());
    // startxref must point at the x of "xref", one byte past the CR that find located.
    EXPECT_EQ(std::stoul(m[3].str()), xref_at + 1);
    EXPECT_EQ(bytes.substr(xref_at, 11), "\rxref\r0 8\r0");
}

TEST(OnePageFile, IndependentReadersAcceptIt)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("one.pdf");
    ASSERT_EQ(write_pages(path, 1), "");
    std::string out;
    // Each checker's exit status must be zero; the path is quoted in single quotes for the shell.
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    EXPECT_EQ(run("pdfinfo '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("Pages:           1"), std::string::npos) << out;
    EXPECT_NE(out.find("594 x 792 pts"), std::string::npos) << out;
    EXPECT_NE(out.find("Producer:        Quellmark PDF Writer v1"), std::string::npos) << out;
    EXPECT_EQ(run("mutool info '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("Pages: 1"), std::string::npos) << out;
}

// Compatibility values 10, 17 and 18 map to the matching version, while 9 and 20 fall back to 1.4.
TEST(Header, VersionByCompatibility)
{
    pdfw_test::ScratchDir dir;
    const struct {
        int compatibility;
        const char* header;
    } cases[] = {{17, "%PDF-1.7 "},
                 {9, "%PDF-1.4 "},
                 {20, "%PDF-1.4 "},
                 {10, "%PDF-1.0 "},
                 {18, "%PDF-1.8 "}};
    for (const auto& c : cases) {
        const std::string path = dir.file("h" + std::to_string(c.compatibility) + ".pdf");
        ASSERT_EQ(write_pages(path, 1, c.compatibility), "");
        // Only 14 bytes are compared, the header without its final CR.
        EXPECT_EQ(read_file(path).substr(0, 14), std::string(c.header) + "%\xE2\xE3\xCF\xD3");
    }
}

TEST(Header, RewrittenWhenTheVersionRose)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("rose.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    // The version is raised after the header has already gone out at open; the file must still
    // show 1.5 once it is closed.
    doc->compatibility = 15;  // as a font writer needing PDF 1.5 would
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    EXPECT_EQ(read_file(path).substr(0, 9), "%PDF-1.5 ");
}

// Checks a node of the page tree and returns the page numbers below it in order.
void walk(const std::map<int, std::string>& objects, int node, int parent, std::vector<int>& pages,
          std::vector<int>* kid_counts)
{
    // at() throws if a referenced node is missing from the cross-reference map.
    const std::string& text = objects.at(node);
    std::smatch m;
    // The trailing space tells a leaf apart from "/Type /Pages".
    if (text.find("/Type /Page ") != std::string::npos) {
        // A leaf's Parent reference is padded with five spaces, unlike the single space used in
        // inner nodes.
        static const std::regex kPageParent("/Parent (\\d+)     0 R ");
        ASSERT_TRUE(std::regex_search(text, m, kPageParent));
        EXPECT_EQ(std::stoi(m[1].str()), parent);
        pages.push_back(node);
        return;
    }
    ASSERT_TRUE(std::regex_search(text, m, std::regex("/Type /Pages /Count (\\d+) ")));
    const int count = std::stoi(m[1].str());
    // A negative parent marks the root, which must carry no Parent entry.
    if (parent < 0) {
        EXPECT_EQ(text.find("/Parent"), std::string::npos);
    } else {
        ASSERT_TRUE(std::regex_search(text, m, std::regex("/Parent (\\d+) 0 R ")));
        EXPECT_EQ(std::stoi(m[1].str()), parent);
    }
    const size_t kids_at = text.find("/Kids[");
    ASSERT_NE(kids_at, std::string::npos);
    // Takes the text between "/Kids[" (six characters) and the first closing bracket.
    std::string kids_text = text.substr(kids_at + 6, text.find(']', kids_at) - kids_at - 6);
    std::vector<int> kids;
    static const std::regex kRef("(\\d+) 0 R ");
    for (std::sregex_iterator it(kids_text.begin(), kids_text.end(), kRef), end; it != end; ++it)
        kids.push_back(std::stoi((*it)[1].str()));
    // No node may have more than ten kids.
    EXPECT_LE(kids.size(), 10u);
    const size_t before = pages.size();
    for (int kid : kids) {
        const size_t kid_before = pages.size();
        // Recursive calls pass nullptr, so kid_counts records only how many pages hang below each
        // kid of the root.
        walk(objects, kid, node, pages, nullptr);
        if (kid_counts != nullptr)
            kid_counts->push_back(static_cast<int>(pages.size() - kid_before));
    }
    // An inner node's Count must equal the number of pages actually found below it.
    EXPECT_EQ(static_cast<int>(pages.size() - before), count) << "node " << node;
}

struct TreeCase {
    int pages;
    std::vector<int> root_kids;  // pages below each kid of the root
};

// Lets gtest print a case as its page count instead of raw bytes.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.pages << " pages"; }

class PageTree : public ::testing::TestWithParam<TreeCase> { };

TEST_P(PageTree, ShapeCountsAndParents)
{
    const TreeCase& c = GetParam();
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("tree.pdf");
    ASSERT_EQ(write_pages(path, c.pages), "");
    const std::string bytes = read_file(path);
    const std::map<int, std::string> objects = objects_by_xref(bytes);
    // The catalog's number depends on the page count, so it is found by its type.
    int catalog = 0;
    for (const auto& [n, text] : objects)
        if (text.find("/Type /Catalog ") != std::string::npos)
            catalog = n;
    std::smatch m;
    const std::string& catalog_text = objects.at(catalog);
    ASSERT_TRUE(std::regex_search(catalog_text, m, std::regex("/Pages (\\d+) 0 R ")));
    std::vector<int> pages;
    std::vector<int> kid_counts;
    walk(objects, std::stoi(m[1].str()), -1, pages, &kid_counts);
    EXPECT_EQ(static_cast<int>(pages.size()), c.pages);
    // Pages are written in order, so their object numbers must rise in page order.
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    EXPECT_EQ(kid_counts, c.root_kids);

    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    EXPECT_EQ(run("pdfinfo '" + path + "'", &out), 0) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("Pages: +" + std::to_string(c.pages) + "\n")))
        << out;
}

// With ten kids per node, up to 10 pages hang straight from the root; 11 need two kids holding 10
// and 1, 101 need 100 and 1, and 1500 need 1000 and 500. The name function names each case by its
// page count.
INSTANTIATE_TEST_SUITE_P(Sizes, PageTree,
                         ::testing::Values(TreeCase{1, {1}}, TreeCase{10, std::vector<int>(10, 1)},
                                           TreeCase{11, {10, 1}},
                                           TreeCase{100, std::vector<int>(10, 10)},
                                           TreeCase{101, {100, 1}}, TreeCase{1500, {1000, 500}}),
                         [](const auto& info) { return std::to_string(info.param.pages); });

// A bad page box refuses the end of the page before anything is counted, so
// that ending the page again after fixing the box gives a sound tree.
TEST(PageEnd, BadBoxRefusedBeforeThePageIsCounted)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("box.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_NE(doc, nullptr);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(pdfw_begin_page(doc, 300, 300, 0), 1);
        if (i == 0) {
            // A crop box whose upper x equals its lower x has zero width.
            doc->crop_box = {10, 10, 10, 200};  // urx equals llx
            EXPECT_EQ(pdfw_end_page(doc), -1);
            EXPECT_EQ(doc->last_error_code, PDFW_ERR_ARGUMENT);
            // After the refusal the page is still open, so the same page can be ended once the box
            // is fixed.
            EXPECT_EQ(doc->current_state(), PDFW_STATE_PAGE);
            doc->crop_box = {10, 10, 200, 200};
        }
        ASSERT_EQ(pdfw_end_page(doc), 1);
    }
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string bytes = read_file(path);
    EXPECT_NE(bytes.find("/CropBox[10.000000 10.000000 200.000000 200.000000] "),
              std::string::npos);
    const std::map<int, std::string> objects = objects_by_xref(bytes);
    int catalog = 0;
    for (const auto& [n, text] : objects)
        if (text.find("/Type /Catalog ") != std::string::npos)
            catalog = n;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(objects.at(catalog), m, std::regex("/Pages (\\d+) 0 R ")));
    std::vector<int> pages;
    walk(objects, std::stoi(m[1].str()), -1, pages, nullptr);
    // Exactly ten pages means the refused end left no extra or partial page in the tree.
    EXPECT_EQ(pages.size(), 10u);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
}

// Stream data that begins with a line feed keeps it: the keyword's line end
// is CR LF, which a reader cannot merge with the data's first byte.
TEST(ContentStream, DataBeginningWithLineFeedIsReadBackWhole)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("lf.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_NE(doc, nullptr);
    // Level 0 writes the stream uncompressed, so its raw bytes can be checked directly.
    doc->compress_level = 0;
    ASSERT_EQ(pdfw_begin_page(doc, 300, 300, 0), 1);
    const std::string content = "\n0 0 m 100 100 l S\n";
    pdfw_out_puts(doc, content);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string bytes = read_file(path);
    EXPECT_NE(bytes.find("2 0 obj  <</Length 3 0 R >>  stream\r\n\n0 0 m"), std::string::npos);
    // The content is 19 bytes: two line feeds around the 17-character path "0 0 m 100 100 l S".
    EXPECT_NE(bytes.find("3 0 obj 19 endobj "), std::string::npos);
    std::string out;
    // Raw stream data must come back byte for byte, leading line feed included.
    ASSERT_EQ(run("qpdf --show-object=2 --raw-stream-data '" + path + "'", &out), 0) << out;
    EXPECT_EQ(out, content);
}

TEST(ContentStream, CompressionChangeInsideAPageStartsAnotherStream)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("two.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 300, 300, 0), 1);
    pdfw_out_puts(doc, "0 0 m 10 10 l S ");
    // Ends the first, compressed stream so the level can change before the next stream starts.
    pdfw_content_end(doc);
    doc->compress_level = 0;
    // Starting again inside the same page gives the page's second content stream.
    EXPECT_EQ(pdfw_content_begin(doc), 2);
    pdfw_out_puts(doc, "20 20 m 30 30 l S ");
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string bytes = read_file(path);
    // Object 3 holds the first stream's length, so the second stream becomes object 4 and its
    // length object 5.
    EXPECT_NE(bytes.find("/Contents[2 0 R 4 0 R ] "), std::string::npos);
    EXPECT_NE(bytes.find("4 0 obj  <</Length 5 0 R >>  stream\r\n20 20 m"), std::string::npos);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    // Decompressing object 2 must give back exactly the text written before the switch.
    ASSERT_EQ(run("qpdf --show-object=2 --filtered-stream-data '" + path + "'", &out), 0) << out;
    EXPECT_EQ(out, "0 0 m 10 10 l S ");
}

TEST(PageDictionary, DurationTransitionRotationAndProcSet)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("trans.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    // The duration and transition are set before the page begins, and both apply to that page.
    ASSERT_EQ(pdfw_set_duration(doc, 2.5), 1);
    doc->transition = 3;
    doc->page_rotation = 90;
    ASSERT_EQ(pdfw_begin_page(doc, 594, 792, 0), 1);
    // ProcSet flags are set while the page is open and written when it ends; this combination
    // gives /ImageC and /Text, as the expected text shows.
    doc->procset_flags = 8 | 2;
    ASSERT_EQ(pdfw_end_page(doc), 1);
    // Clearing the transition and setting duration 0 before the second page leaves it without /Dur
    // or /Trans, so each key appears once.
    doc->transition = 0;
    ASSERT_EQ(pdfw_set_duration(doc, 0), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 594, 792, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string bytes = read_file(path);
    EXPECT_NE(bytes.find("/Type /Page /Rotate 90 /Dur 2.500000 /Trans <</S/Box>> /Contents["),
              std::string::npos);
    EXPECT_NE(bytes.find("/ProcSet[/PDF /ImageC/Text] "), std::string::npos);
    EXPECT_EQ(pdfw_test::count_of(bytes, "/Dur "), 1u);
    EXPECT_EQ(pdfw_test::count_of(bytes, "/Trans"), 1u);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;

    EXPECT_EQ(run("pdfinfo -f 1 -l 2 '" + path + "'", &out), 0) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("Page +1 rot: +90\n"))) << out;
}

// The public call turns the page being written and those after it; only
// right angles are taken, and only while a document is open.
TEST(PageDictionary, RotationOfTheCurrentAndLaterPages)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("turned.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 594, 792, 0), 1);
    // Set while a page is open, the rotation applies to that page and to later ones.
    EXPECT_EQ(pdfw_set_page_rotation(doc, 270), 1);
    // Angles that are not right angles, negative angles and 360 are each refused with -1.
    for (int bad : {45, -90, 360})
        EXPECT_EQ(pdfw_set_page_rotation(doc, bad), -1) << bad;
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 594, 792, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    // Set between pages, the new angle first applies to the third page.
    EXPECT_EQ(pdfw_set_page_rotation(doc, 0), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 594, 792, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    // Closing without deleting keeps the handle, so the call after close can be tested; it returns
    // 0 once no document is open.
    ASSERT_EQ(pdfw_close(doc), 1);
    EXPECT_EQ(pdfw_set_page_rotation(doc, 90), 0);
    pdfw_delete(doc);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    EXPECT_EQ(run("pdfinfo -f 1 -l 3 '" + path + "'", &out), 0) << out;
    for (const char* line : {"Page +1 rot: +270\n", "Page +2 rot: +270\n", "Page +3 rot: +0\n"})
        EXPECT_TRUE(std::regex_search(out, std::regex(line))) << line << out;
    EXPECT_EQ(pdfw_test::count_of(read_file(path), "/Rotate 270 "), 2u);
}

using pdfw_test::sink_write;

// Offsets are 64-bit: a file past 4 GiB (simulated by the count of bytes
// already written) gets right cross-reference entries.
TEST(LargeFiles, OffsetsPastFourGibibytes)
{
    // Empties the in-memory sink that sink_write appends to.
    pdfw_test::sink() = {};
    PdfwDoc* doc = pdfw_new();
    // Opening with no file name leaves the output to the write callback set next.
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    doc->write_cb = sink_write;
    // Pretends five billion bytes were already written, so every offset in the file exceeds what
    // 32 bits can hold.
    doc->output.flushed = 5000000000;
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close(doc), 1);
    pdfw_delete(doc);
    const std::string& out = pdfw_test::sink().bytes;
    const size_t xref = out.find("xref\r");
    ASSERT_NE(xref, std::string::npos);
    const int64_t xref_offset = 5000000000 + static_cast<int64_t>(xref);
    EXPECT_NE(out.find("startxref\r" + std::to_string(xref_offset) + "\r"), std::string::npos);
    // Skips "xref\r" (5), "0 8\r" (4) and the free entry (20) to reach object 1's entry.
    const size_t first = xref + 5 + 4 + 20;
    EXPECT_EQ(out.substr(first, 20),
              std::to_string(5000000000 + out.find("1 0 obj ")) + " 00000 n\r\r");
}

TEST(LargeFiles, OffsetsBeyondTenDigitsAreRefused)
{
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    // The callback reports every byte as written and discards it.
    doc->write_cb = [](PdfwDoc*, const uint8_t*, size_t length) { return length; };
    // With 9999999990 bytes already written, the cross-reference offset needs more than the ten
    // digits an entry allows.
    doc->output.flushed = 9999999990;
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    // Close fails with a limit error and leaves the document in the error state; a second close
    // then returns 0.
    EXPECT_EQ(pdfw_close(doc), -1);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_LIMIT);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_ERROR);
    EXPECT_EQ(pdfw_close(doc), 0);
    pdfw_delete(doc);
}

TEST(Catalog, CopiedCatalogGetsThePagesEntry)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("copied.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 200, 200, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    // The replacement catalog needs a number of its own, and that number must also appear in the
    // trailer's Root.
    const int32_t id = pdfw_obj_alloc_id(doc);
    pdfw_copy_state(doc).catalog_text =
        std::to_string(id) + " 0 obj  <</Type /Catalog /PageLayout /OneColumn >> endobj ";
    // At close the copied catalog text is written in place of a generated catalog, with "/Pages 4
    // 0 R" inserted right after the opening brackets.
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string bytes = read_file(path);
    EXPECT_NE(
        bytes.find(std::to_string(id) +
                   " 0 obj  << /Pages 4 0 R /Type /Catalog /PageLayout /OneColumn >> endobj "),
        std::string::npos);
    EXPECT_NE(bytes.find("/Root " + std::to_string(id) + " 0 R "), std::string::npos);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    EXPECT_EQ(run("pdfinfo '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("Page size:       200 x 200 pts"), std::string::npos) << out;
}

TEST(Catalog, OptionsAndOpenAction)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("options.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pdfw_begin_page(doc, 200, 200, 0), 1);
        ASSERT_EQ(pdfw_end_page(doc), 1);
    }
    // The open page is past the last page, and page mode 4 and this viewer flag become /FullScreen
    // and FitWindow, as the expected text shows.
    doc->open_page = 5;
    doc->page_mode = 4;
    doc->viewer_prefs = 0x8000;
    // Parentheses in the base are escaped with backslashes inside the literal string.
    doc->uri_base = "http://x/(a)";
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string bytes = read_file(path);
    // Page 3 (open_page lowered to the page count) is object 10.
    EXPECT_NE(
        bytes.find(
            " <</Type /Catalog /OpenAction[10 0 R /Fit] /PageMode /FullScreen "
            "/ViewerPreferences <</FitWindow true >> /URI<</Base (http://x/\\(a\\))>> /Pages "),
        std::string::npos)
        << bytes;
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
}

}  // namespace

// Text-level update of existing files: appends on files made by the
// interpreter, by this writer and by qpdf, checked with qpdf, pdftotext and
// by bytes; hostile files end with a clear failure and stay unchanged.
#include "pdfw/core/doc_internal.h"
#include "pdfw/lex/content_scan.h"
#include "pdfw/pdfw_text_update.h"
#include "pdfw_test_util.h"
#include "reader_fixture.h"
#include "tests/page_tree_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pdfw_test;

// Writes a file through gs's pdfwrite device at compatibility level 1.4, one page per number, each
// showing "Original i" at 72,700. A nonzero exit status throws, which fails the calling test.
std::string make_gs_file(const ScratchDir& dir, int pages)
{
    const std::string out = dir.file("gs.pdf");
    std::string ps = "/Helvetica findfont 20 scalefont setfont ";
    for (int i = 1; i <= pages; ++i)
        ps += "72 700 moveto (Original " + std::to_string(i) + ") show showpage ";
    const int rc = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 "
                       "-sOutputFile=" +
                       quote(out) + " -c " + quote(ps));
    if (rc != 0)
        throw std::runtime_error("gs failed");
    return out;
}

// The same pages made by this library at 612 by 792, with a UTF-16BE title the appends must keep.
std::string make_writer_file(const ScratchDir& dir, int pages)
{
    const std::string out = dir.file("writer.pdf");
    PdfwDoc* doc = pdfw_new_document(out.c_str(), 14);
    // A UTF-16BE title must survive the appends byte for byte.
    const std::string title("\xFE\xFF\x00T\x00\xEF", 6);
    pdfw_set_info(doc, "Title", title.data(), title.size());
    const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
    for (int i = 1; i <= pages; ++i) {
        pdfw_begin_page(doc, 612, 792, 0);
        pdfw_setfont(doc, font, 20);
        pdfw_show_xy(doc, ("Original " + std::to_string(i)).c_str(), 72, 700);
        pdfw_end_page(doc);
    }
    // Any result other than 1 throws, so no test runs on a half-written file.
    if (pdfw_close_and_delete(doc) != 1)
        throw std::runtime_error("writer failed");
    return out;
}

std::string make_qpdf_file(const ScratchDir& dir, int pages)
{
    const std::string source = make_gs_file(dir, pages);
    const std::string out = dir.file("qpdf.pdf");
    // qpdf rewrites the gs file with object streams off and a line end before each endstream.
    if (run("qpdf --object-streams=disable --newline-before-endstream " + quote(source) + " " +
            quote(out)) != 0)
        throw std::runtime_error("qpdf failed");
    return out;
}

// Stamps "Stamp <round> on <page>" on each page of `pages` (0-based).
int stamp_pages(const std::string& file, int round, const std::vector<int>& pages)
{
    int result = 0;
    PdfwDoc* doc = pdfw_open_existing(file.c_str(), &result);
    if (doc == nullptr)
        return result;
    const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
    for (int n : pages) {
        // A refused page abandons the update: nothing is written.
        if (pdfw_begin_existing_page(doc, n) != 1) {
            // Deleting without a close writes nothing, so a refused page leaves the file as it
            // was.
            pdfw_delete(doc);
            return -10;
        }
        pdfw_setfont(doc, font, 14);
        // Each round draws 20 points higher (y = 100 + 20 × round), so the stamps of different
        // rounds do not overlap.
        pdfw_show_xy(doc,
                     ("Stamp " + std::to_string(round) + " on " + std::to_string(n + 1)).c_str(),
                     72, 100 + 20 * round);
        if (pdfw_end_existing_page(doc, n) != 1) {
            pdfw_delete(doc);
            return -11;
        }
    }
    return pdfw_close_and_delete(doc);
}

std::string trailer_value(const std::string& bytes, const std::string& key)
{
    // Looks only after the last "trailer", so it reads the newest section. It skips spaces and
    // returns the digits that follow: "/Prev 1234" gives "1234", a missing key gives "", and
    // "/Root 1 0 R" gives just "1".
    const size_t at = bytes.rfind("trailer");
    const size_t k = bytes.find(key, at);
    if (at == std::string::npos || k == std::string::npos)
        return {};
    size_t end = k + key.size();
    while (end < bytes.size() && bytes[end] == ' ')
        ++end;
    size_t stop = end;
    while (stop < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[stop])))
        ++stop;
    return bytes.substr(end, stop - end);
}

std::string page_text(const std::string& file, int page)
{
    // Pages are 1-based here, unlike stamp_pages. The trailing "-" sends the text to standard
    // output.
    CommandResult r = capture("pdftotext -f " + std::to_string(page) + " -l " +
                              std::to_string(page) + " " + quote(file) + " -");
    return r.output;
}

// The first /ID element of a file as qpdf reads it.
std::string first_id(const std::string& file)
{
    // "none" stands for a file without /ID, so tests that compare identifiers also check for it.
    const std::vector<std::string> ids = reader_test::qpdfIds(file);
    return ids.empty() ? "none" : ids[0];
}

// The highest object number the newest cross-reference section lists.
long highest_listed(const std::string& bytes)
{
    // Takes the last section written with CR line ends. Each subsection header "start count" lists
    // objects start to start + count - 1, so "0 1" gives 0 and "7 3" gives 9.
    const size_t from = bytes.rfind("\rxref\r");
    const size_t to = bytes.find("trailer", from);
    const std::string section = bytes.substr(from, to - from);
    // Entry lines never match, because after their first number comes a space, a generation and
    // "n" or "f", not a line end.
    static const std::regex header("\r([0-9]+) ([0-9]+)\r");
    long highest = 0;
    for (auto it = std::sregex_iterator(section.begin(), section.end(), header);
         it != std::sregex_iterator(); ++it)
        highest = std::max(highest, std::stol((*it)[1]) + std::stol((*it)[2]) - 1);
    return highest;
}

// A page tree whose root carries the box, the resources and a rotation,
// written by hand after `prefix`; the file ends without a line end.
std::string hand_made_tree(const std::string& prefix)
{
    // Object numbers follow the order of the add calls, 1 to 5. Each offset is taken before the
    // header is written and counts the prefix, so the table points at the headers even behind
    // junk.
    std::string pdf = prefix + "%PDF-1.4\n";
    std::vector<size_t> offsets;
    const auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    // The root holds MediaBox [10 20 622 812], a rotation of -90 and the font resources, so the
    // page must inherit all three.
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [10 20 622 812] /Rotate -90 "
        "/Resources << /Font << /F1 5 0 R >> >> >>");
    add("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    // 34 is the exact length of the content line between "stream\n" and "\nendstream".
    add("<< /Length 34 >>\nstream\nBT /F1 12 Tf 72 700 Td (Own) Tj ET\nendstream");
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const size_t xref = pdf.size();
    // A single subsection "0 6": the free head entry, then one 20-byte entry per object.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    // No line end follows %%EOF, so an update has to supply one before its own bytes.
    pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF";
    return pdf;
}

// hand_made_tree's file with an update appended: `objects` (the number
// the table lists, then the object's text with its header) and a trailer
// with `trailer` besides /Size 7, /Root and /Prev.
std::string hand_made_update(const std::vector<std::pair<int, std::string>>& objects,
                             const std::string& trailer)
{
    // The tree gets its line end here. /Prev points at the tree's "xref" keyword, one byte past
    // the newline that was found.
    std::string bytes = hand_made_tree("") + "\n";
    const size_t prev = bytes.rfind("\nxref") + 1;
    std::string table = "xref\n0 1\n0000000000 65535 f \n";
    for (const auto& [number, text] : objects) {
        char entry[48];
        // Each object becomes a one-entry subsection at the current end of the file. The listed
        // number and the number in the object's own header may therefore differ, as the refusal
        // tests need.
        std::snprintf(entry, sizeof entry, "%d 1\n%010zu 00000 n \n", number, bytes.size());
        table += entry;
        bytes += text;
    }
    const size_t xref = bytes.size();
    // /Size 7 covers the tree's five objects plus object 6.
    return bytes + table + "trailer\n<< /Size 7 /Root 1 0 R " + trailer + " /Prev " +
        std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// The open refuses `file`, which holds `bytes`, and leaves it as it was.
void expect_open_refused(const std::string& file, const std::string& bytes)
{
    // The open must return no document and a result other than 1, and the file's bytes must be
    // unchanged afterwards.
    int result = 0;
    PdfwDoc* doc = pdfw_open_existing(file.c_str(), &result);
    EXPECT_EQ(doc, nullptr);
    EXPECT_NE(result, 1);
    pdfw_delete(doc);
    EXPECT_EQ(read_file(file), bytes);
}

// name becomes the instance's suffix, and make builds a file with the given number of pages in a
// scratch directory.
struct Source {
    const char* name;
    std::string (*make)(const ScratchDir&, int);
};

class AppendRounds : public ::testing::TestWithParam<Source> { };

TEST_P(AppendRounds, ThreeAppendsKeepPrefixAndCheck)
{
    ScratchDir dir;
    const std::string file = GetParam().make(dir, 3);
    std::string before = read_file(file);
    // original is kept for the final prefix check, and first.pdf keeps a copy whose /ID is
    // compared at the end.
    const std::string original = before;
    write_file(dir.file("first.pdf"), original);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Round 2 stamps only the second page.
        const std::vector<int> pages = round == 2 ? std::vector<int>{1} : std::vector<int>{0, 1, 2};
        ASSERT_EQ(stamp_pages(file, round, pages), 1);
        const std::string after = read_file(file);
        // Every round must grow the file and keep all earlier bytes as a prefix.
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "earlier bytes changed";
        // /Prev must chain to the previous newest section, and /Murtel must hold the file length
        // before this round.
        EXPECT_EQ(trailer_value(after, "/Prev"), last_startxref(before));
        EXPECT_EQ(trailer_value(after, "/Murtel"), std::to_string(before.size()));
        EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
            << run_all("qpdf --check " + quote(file)).output;
        // The next round is compared against this round's bytes.
        before = after;
    }
    EXPECT_EQ(before.compare(0, original.size(), original), 0);
    for (int page = 1; page <= 3; ++page) {
        const std::string text = page_text(file, page);
        EXPECT_NE(text.find("Original " + std::to_string(page)), std::string::npos);
        EXPECT_NE(text.find("Stamp 1 on " + std::to_string(page)), std::string::npos) << text;
        // "Stamp 2" must appear on page 2 and on no other page.
        EXPECT_EQ(text.find("Stamp 2 on " + std::to_string(page)) != std::string::npos, page == 2)
            << text;
        EXPECT_NE(text.find("Stamp 3 on " + std::to_string(page)), std::string::npos);
    }
    // /Size is one more than the highest object listed, /ID keeps its first element.
    EXPECT_EQ(first_id(file), first_id(dir.file("first.pdf")));
    EXPECT_EQ(trailer_value(before, "/Size"), std::to_string(highest_listed(before) + 1));
    // The appends add no pages.
    EXPECT_EQ(capture("qpdf --show-npages " + quote(file)).output, "3\n");
}

// The last argument names each instance after Source::name.
INSTANTIATE_TEST_SUITE_P(Sources, AppendRounds,
                         ::testing::Values(Source{"interpreter", make_gs_file},
                                           Source{"writer", make_writer_file},
                                           Source{"qpdf", make_qpdf_file}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextUpdate, IdAndInformationSurviveByteForByte)
{
    ScratchDir dir;
    const std::string gs = make_gs_file(dir, 1);
    // The identifier is read before the stamp and compared after it. Ruling out "none" keeps the
    // comparison from passing on two missing identifiers.
    const std::string id_before = first_id(gs);
    ASSERT_EQ(stamp_pages(gs, 1, {0}), 1);
    EXPECT_EQ(first_id(gs), id_before);
    EXPECT_NE(id_before, "none");

    const std::string writer = make_writer_file(dir, 1);
    ASSERT_EQ(stamp_pages(writer, 1, {0}), 1);
    // The writer's UTF-16BE title, read by pdfinfo as UTF-8, must still be there after the stamp.
    const std::string info = run_all("pdfinfo -enc UTF-8 " + quote(writer)).output;
    EXPECT_NE(info.find(" T\xC3\xAF\n"), std::string::npos) << info;
}

TEST(TextUpdate, RefusedAndHostileFilesStayUnchanged)
{
    struct Case {
        const char* name;
        std::string (*mangle)(const std::string&);
        int expected;
    };
    // Replaces only the last match, and returns the string unchanged when there is none.
    const auto replace_last = [](std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.rfind(from);
        if (at != std::string::npos)
            s.replace(at, from.size(), to);
        return s;
    };
    // A static copy lets the captureless lambdas below, which convert to plain function pointers,
    // use the helper.
    static auto repl = replace_last;
    // Headers for PDF 1.7 and 2.0 open, while 1.8, 2.1 and 1.0 are refused with -3. In "huge
    // count" only "0 " is replaced, so the old count's digits follow: a "0 12" subsection would
    // read "0 99999999912". In "huge page count" the 12 bytes removed with "/Type /Pages" equal
    // the 12 the count gains, so every offset stays valid.
    const Case cases[] = {
        {"version 1.7", [](const std::string& s) { return repl(s, "%PDF-1.4", "%PDF-1.7"); }, 1},
        {"version 2.0", [](const std::string& s) { return repl(s, "%PDF-1.4", "%PDF-2.0"); }, 1},
        {"version 1.8", [](const std::string& s) { return repl(s, "%PDF-1.4", "%PDF-1.8"); }, -3},
        {"version 2.1", [](const std::string& s) { return repl(s, "%PDF-1.4", "%PDF-2.1"); }, -3},
        {"version 1.0", [](const std::string& s) { return repl(s, "%PDF-1.4", "%PDF-1.0"); }, -3},
        {"no startxref", [](const std::string& s) { return repl(s, "startxref", "startxrex"); },
         -1},
        {"prev loop",
         [](const std::string& s) {
             const std::string x = last_startxref(s);
             // A /Prev equal to the file's own startxref makes the chain point at itself.
             return repl(s, "/Size", "/Prev " + x + " /Size");
         },
         -1},
        {"prev past end",
         [](const std::string& s) { return repl(s, "/Size", "/Prev 99999999 /Size"); }, -1},
        {"no trailer", [](const std::string& s) { return repl(s, "trailer", "trailex"); }, -1},
        {"huge count",
         [](const std::string& s) { return repl(s, "xref\n0 ", "xref\n0 999999999"); }, -1},
        {"startxref to an object",
         [](const std::string& s) {
             const std::string x = last_startxref(s);
             // startxref now names the offset of the first object's header instead of a table.
             return repl(s, "startxref\n" + x, "startxref\n" + std::to_string(s.find("1 0 obj")));
         },
         -3},
        {"huge page count",
         [](const std::string& s) {
             // Same length: the node's /Type gives its bytes to the count.
             // The reading library shows no page, other readers the two.
             return repl(repl(s, "/Type /Pages", ""), "/Count 2", "/Count 2000000000000");
         },
         -1},
        {"kids cycle",
         [](const std::string& s) {
             // The page root lists itself among its kids.
             const std::regex kids("/Kids \\[([0-9]+) 0 R");
             std::smatch m;
             std::string out = s;
             if (std::regex_search(out, m, kids)) {
                 const size_t at = out.find("/Kids");
                 const std::string root = out.substr(0, at);
                 const size_t header = root.rfind(" 0 obj");
                 // The root's object number is read back from the "N 0 obj" header nearest before
                 // the first /Kids, starting at that line's start.
                 const size_t start = root.rfind('\n', header) + 1;
                 const std::string number = root.substr(start, header - start);
                 // The root's own reference is put at the head of its kids, so a walk of the tree
                 // meets the root again. The open still succeeds and counts two pages.
                 out.replace(at, 6, "/Kids[" + number + " 0 R ");
             }
             return out;
         },
         1},
    };
    ScratchDir dir;
    // Every case changes the same two-page gs file and writes it to the same path.
    const std::string source = read_file(make_gs_file(dir, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("hostile.pdf");
        const std::string bytes = c.mangle(source);
        write_file(file, bytes);
        ::chmod(file.c_str(), 0640);
        int result = 0;
        PdfwDoc* doc = pdfw_open_existing(file.c_str(), &result);
        if (doc != nullptr)
            result = pdfw_existing_page_count(doc) == 2 ? 1 : -20;
        pdfw_delete(doc);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(read_file(file), bytes);
        struct stat info { };
        ::stat(file.c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0640u);
    }
}

TEST(TextUpdate, ReadOnlyFileAndAbandonedUpdateLeaveTheFile)
{
    ScratchDir dir;
    const std::string file = make_gs_file(dir, 1);
    const std::string bytes = read_file(file);
    int result = 0;
    // A file the user may not write is refused, its permissions kept (root writes anyway).
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0444);
        // A 0444 file is refused for append with -1.
        EXPECT_EQ(pdfw_open_existing(file.c_str(), &result), nullptr);
        EXPECT_EQ(result, -1);
        struct stat info { };
        ::stat(file.c_str(), &info);
        EXPECT_EQ(info.st_mode & 0777, 0444u);
        ::chmod(file.c_str(), 0644);
    }

    // Pages edited, then the context deleted without a close: nothing appended.
    PdfwDoc* doc = pdfw_open_existing(file.c_str(), &result);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_begin_existing_page(doc, 0), 1);
    EXPECT_EQ(pdfw_end_existing_page(doc, 0), 1);
    // Page index 5 does not exist in a one-page file.
    EXPECT_EQ(pdfw_begin_existing_page(doc, 5), -1);
    // Deleting without a close drops the page edited above, so the file keeps every byte.
    pdfw_delete(doc);
    EXPECT_EQ(read_file(file), bytes);

    // A file that changed after the open is not appended to.
    doc = pdfw_open_existing(file.c_str(), &result);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_begin_existing_page(doc, 0), 1);
    ASSERT_EQ(pdfw_end_existing_page(doc, 0), 1);
    // The file grows by a comment line between the open and the close. The close returns -1 and
    // appends nothing.
    write_file(file, bytes + "% changed\n");
    EXPECT_EQ(pdfw_close_and_delete(doc), -1);
    EXPECT_EQ(read_file(file), bytes + "% changed\n");
}

// A page with more unpaired "Q" than the wrapper streams mend is refused,
// and refused again on a second try; the file stays as it was.
TEST(TextUpdate, HopelesslyUnbalancedPageIsRefused)
{
    ScratchDir dir;
    std::string content;
    // i runs from 0 to kPdfwMaxBalanceFix inclusive, so the content holds kPdfwMaxBalanceFix + 1
    // unpaired Q operators, one past the limit.
    for (int64_t i = 0; i <= kPdfwMaxBalanceFix; ++i)
        content += "Q ";
    const std::string file = dir.file("q.pdf");
    write_file(
        file,
        reader_test::classicPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
             "/Resources << >> >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "\nendstream"},
            "%PDF-1.4\n", "", "\n"));
    const std::string bytes = read_file(file);
    int result = 0;
    PdfwDoc* doc = pdfw_open_existing(file.c_str(), &result);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pdfw_begin_existing_page(doc, 0), -1);
    // A second try must be refused the same way, not helped by anything left over from the first.
    EXPECT_EQ(pdfw_begin_existing_page(doc, 0), -1);
    // The close after two refusals has nothing to write.
    pdfw_close_and_delete(doc);
    EXPECT_EQ(read_file(file), bytes);
}

TEST(TextUpdate, MissingLineEndIsAddedAndInheritedValuesKept)
{
    ScratchDir dir;
    const std::string pdf = hand_made_tree("");
    const std::string file = dir.file("tree.pdf");
    write_file(file, pdf);
    PdfwDoc* doc = pdfw_open_existing(file.c_str(), nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_begin_existing_page(doc, 0), 1);
    PdfwStampPage page{};
    // The page reports the inherited box and rotation: x0 10 and y0 20 from the box's corner,
    // width 622 - 10 = 612, height 812 - 20 = 792, and -90 given as 270.
    pdfw_stamp_get_page(doc, &page);
    EXPECT_EQ(page.x0, 10);
    EXPECT_EQ(page.y0, 20);
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);
    EXPECT_EQ(page.rotation, 270);
    const int font = pdfw_findfont(doc, "Courier", "host", 0);
    pdfw_setfont(doc, font, 12);
    pdfw_show_xy(doc, "Added", 100, 100);
    ASSERT_EQ(pdfw_end_existing_page(doc, 0), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string after = read_file(file);
    EXPECT_EQ(after.compare(0, pdf.size(), pdf), 0);
    // The original ended at %%EOF without a line end, so the first appended byte must be one.
    EXPECT_EQ(after[pdf.size()], '\n');
    EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
        << run_all("qpdf --check " + quote(file)).output;
    const std::string text = pdf_text(file);
    EXPECT_NE(text.find("Own"), std::string::npos) << text;
    EXPECT_NE(text.find("Added"), std::string::npos) << text;
    // pdfinfo must still show the inherited rotation of 270 after the update.
    EXPECT_TRUE(std::regex_search(run_all("pdfinfo -f 1 -l 1 " + quote(file)).output,
                                  std::regex("rot: +270")));
}

// Boxes whose numbers are given by reference, each resolved by readers: the
// page is stamped on the box they show, be it its own media box, its crop
// box or one its node passes down, and the box stays.
TEST(TextUpdate, BoxNumbersGivenByReference)
{
    struct Case {
        const char* name;
        std::string node;
        std::string page;
    };
    // Objects 6 to 9 are the bare numbers 10, 20, 310 and 520, and object 10 is the whole array of
    // references. Every case therefore resolves to [10 20 310 520]: 300 by 500 at 10,20.
    const std::string numbers = "[6 0 R 7 0 R 8 0 R 9 0 R]";
    // In the crop box case the node gives a 612 by 792 media box, so the crop box given by
    // reference decides the size readers show.
    const Case cases[] = {
        {"media box", "", "/MediaBox " + numbers},
        {"crop box", "/MediaBox [0 0 612 792]", "/CropBox " + numbers},
        {"inherited", "/MediaBox " + numbers, ""},
        {"the box too", "", "/MediaBox 10 0 R"},
    };
    ScratchDir dir;
    const std::string content = "BT /F1 12 Tf 72 200 Td (Own) Tj ET";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = reader_test::classicPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 " + c.node +
                 " /Resources << /Font << /F1 5 0 R >> >> >>",
             "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + c.page + " >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                 "\nendstream",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "10", "20", "310", "520",
             numbers},
            "%PDF-1.4\n", "", "\n");
        const std::string file = dir.file("numbers.pdf");
        write_file(file, bytes);
        PdfwDoc* doc = pdfw_open_existing(file.c_str(), nullptr);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(pdfw_begin_existing_page(doc, 0), 1);
        PdfwStampPage page{};
        pdfw_stamp_get_page(doc, &page);
        EXPECT_EQ(page.x0, 10);
        EXPECT_EQ(page.y0, 20);
        EXPECT_EQ(page.width, 300);
        EXPECT_EQ(page.height, 500);
        pdfw_setfont(doc, pdfw_findfont(doc, "Courier", "host", 0), 12);
        pdfw_show_xy(doc, "Added", 100, 100);
        ASSERT_EQ(pdfw_end_existing_page(doc, 0), 1);
        ASSERT_EQ(pdfw_close_and_delete(doc), 1);
        EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
            << run_all("qpdf --check " + quote(file)).output;
        // Readers must still show 300 by 500 after the update, so the box stays as written.
        EXPECT_TRUE(std::regex_search(run_all("pdfinfo " + quote(file)).output,
                                      std::regex("Page size: +300 x 500 pts")));
        const std::string text = pdf_text(file);
        EXPECT_NE(text.find("Own"), std::string::npos) << text;
        EXPECT_NE(text.find("Added"), std::string::npos) << text;
    }
}

TEST(TextUpdate, NewPagesUnderThePageTreeAndCatalogRewritten)
{
    ScratchDir dir;
    const std::string file = make_gs_file(dir, 3);
    const std::string before = read_file(file);
    // Opening with pdfw_new and then the page-append call is the mode that may add pages, unlike
    // pdfw_open_existing.
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(pdfw_raw_open_for_page_append(doc, file.c_str()), 1);
    const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
    ASSERT_EQ(pdfw_begin_existing_page(doc, 0), 1);
    pdfw_setfont(doc, font, 12);
    pdfw_show_xy(doc, "Edited", 72, 100);
    ASSERT_EQ(pdfw_end_existing_page(doc, 0), 1);
    // Eleven new pages follow the three originals, 14 in all, with the new ones at pages 4 to 14.
    for (int i = 1; i <= 11; ++i) {
        ASSERT_EQ(pdfw_begin_page(doc, 595, 842, 0), 1);
        pdfw_setfont(doc, font, 12);
        pdfw_show_xy(doc, ("New " + std::to_string(i)).c_str(), 72, 700);
        ASSERT_EQ(pdfw_end_page(doc), 1);
    }
    // These values must reach the rewritten root, which is checked below for /PageMode
    // /UseOutlines and /FitH.
    doc->page_mode = 2;
    doc->open_mode = 2;
    doc->open_page = 5;
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);

    const std::string after = read_file(file);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    // This mode writes no /Murtel key after the original bytes.
    EXPECT_EQ(after.find("/Murtel", before.size()), std::string::npos);
    EXPECT_EQ(trailer_value(after, "/Prev"), last_startxref(before));
    EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
        << run_all("qpdf --check " + quote(file)).output;
    EXPECT_EQ(capture("qpdf --show-npages " + quote(file)).output, "14\n");
    EXPECT_NE(page_text(file, 1).find("Edited"), std::string::npos);
    EXPECT_NE(page_text(file, 4).find("New 1"), std::string::npos);
    EXPECT_NE(page_text(file, 14).find("New 11"), std::string::npos);
    // qpdf shows object 1 as it stands after the append.
    const std::string root = capture("qpdf --show-object=1 " + quote(file)).output;
    EXPECT_NE(root.find("/PageMode /UseOutlines"), std::string::npos) << root;
    EXPECT_NE(root.find("/FitH"), std::string::npos) << root;

    // An append after it chains to it.
    ASSERT_EQ(stamp_pages(file, 2, {13}), 1);
    EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0);
    EXPECT_NE(page_text(file, 14).find("Stamp 2 on 14"), std::string::npos);
}

class PositionedPageAppend : public ::testing::TestWithParam<int> { };

// A page begun in this mode follows the file's own pages whatever position
// it is given: the file's pages keep theirs and every page hangs under the
// node that lists it.
TEST_P(PositionedPageAppend, TheNewPageFollowsTheFilesPages)
{
    ScratchDir dir;
    const std::string file = make_gs_file(dir, 3);
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(pdfw_raw_open_for_page_append(doc, file.c_str()), 1);
    // The parameter is the position given to pdfw_begin_page. Positions 0 to 4 all put the page
    // after the three originals.
    ASSERT_EQ(pdfw_begin_page(doc, 300, 400, GetParam()), 1);
    pdfw_setfont(doc, pdfw_findfont(doc, "Helvetica", "host", 0), 12);
    pdfw_show_xy(doc, "Added page", 72, 300);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);

    EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
        << run_all("qpdf --check " + quote(file)).output;
    // The walk must report nothing wrong and reach exactly four pages.
    const qm_test_util::PageTreeWalk walk = qm_test_util::WalkPageTree(file);
    EXPECT_EQ(walk.fault, "");
    EXPECT_EQ(walk.pages.size(), 4u);
    const std::string info = pdfinfo_pages(file);
    EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
    const std::string sizes = page_sizes(info);
    // own is the first page's size entry up to and including its ';'. The three originals repeat
    // it, and the new page adds "300 x 400 pts;".
    const std::string own = sizes.substr(0, sizes.find(';') + 1);
    EXPECT_EQ(sizes, own + own + own + "300 x 400 pts;") << info;
    // Pages must read in order, separated by form feeds, with the added page last.
    EXPECT_TRUE(std::regex_search(pdf_text(file),
                                  std::regex("^Original 1\\s+\\fOriginal 2\\s+"
                                             "\\fOriginal 3\\s+\\fAdded page\\s+\\f")))
        << pdf_text(file);
}

INSTANTIATE_TEST_SUITE_P(Positions, PositionedPageAppend, ::testing::Values(0, 1, 2, 3, 4),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

// An append edits the file's own pages and writes no page tree: a new page
// is refused before anything of it is written, and the context goes on.
TEST(TextUpdate, AppendRefusesNewPagesAndGoesOn)
{
    ScratchDir dir;
    const std::string file = make_gs_file(dir, 2);
    const std::string before = read_file(file);
    const std::string sizes = page_sizes(pdfinfo_pages(file));

    // Nothing but the refused page: the close has nothing to write.
    PdfwDoc* doc = pdfw_open_existing(file.c_str(), nullptr);
    ASSERT_NE(doc, nullptr);
    // This open refuses a new page with -1. With no page open the end returns 0, and the close,
    // having nothing to write, returns 0 too.
    EXPECT_EQ(pdfw_begin_page(doc, 300, 400, 0), -1);
    EXPECT_EQ(pdfw_end_page(doc), 0);
    EXPECT_EQ(pdfw_close(doc), 0);
    pdfw_delete(doc);
    EXPECT_EQ(read_file(file), before);

    // A refused page, then an edit of the file's second page.
    doc = pdfw_open_existing(file.c_str(), nullptr);
    ASSERT_NE(doc, nullptr);
    // The refused page at position 1 does not stop the context from editing the file's second
    // page.
    EXPECT_EQ(pdfw_begin_page(doc, 300, 400, 1), -1);
    ASSERT_EQ(pdfw_begin_existing_page(doc, 1), 1);
    pdfw_setfont(doc, pdfw_findfont(doc, "Helvetica", "host", 0), 12);
    pdfw_show_xy(doc, "Edited after a refused page", 72, 300);
    ASSERT_EQ(pdfw_end_existing_page(doc, 1), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);

    const std::string after = read_file(file);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
        << run_all("qpdf --check " + quote(file)).output;
    const std::string info = pdfinfo_pages(file);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    // The edit lands on page 2, and the page count and sizes stay as they were.
    EXPECT_EQ(page_sizes(info), sizes);
    EXPECT_TRUE(std::regex_search(
        pdf_text(file),
        std::regex("^Original 1\\s+\\fOriginal 2\\s+Edited after a refused page\\s+\\f$")))
        << pdf_text(file);
}

// open is one of the raw open calls, and adds_pages says whether that mode accepts new pages.
struct Opener {
    const char* name;
    int (*open)(PdfwDoc*, const char*);
    bool adds_pages;
};

class ExistingPageEnd : public ::testing::TestWithParam<Opener> { };

// A page of the file is ended by its own call only: pdfw_end_page refuses
// it and leaves it open, so that its edit still lands on it.
TEST_P(ExistingPageEnd, OnlyItsOwnEndEndsAPageOfTheFile)
{
    ScratchDir dir;
    const std::string file = make_gs_file(dir, 2);
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(GetParam().open(doc, file.c_str()), 1);
    const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
    ASSERT_EQ(pdfw_begin_existing_page(doc, 0), 1);
    pdfw_setfont(doc, font, 12);
    pdfw_show_xy(doc, "Edited page", 72, 300);
    // While a page of the file is open, pdfw_end_page returns -1 and leaves it open, so the text
    // shown before it still lands on page 1.
    EXPECT_EQ(pdfw_end_page(doc), -1);
    ASSERT_EQ(pdfw_end_existing_page(doc, 0), 1);
    // Only page-append mode goes on to add a page, once the file's page has been ended.
    if (GetParam().adds_pages) {
        ASSERT_EQ(pdfw_begin_page(doc, 300, 400, 0), 1);
        pdfw_setfont(doc, font, 12);
        pdfw_show_xy(doc, "New page", 72, 300);
        ASSERT_EQ(pdfw_end_page(doc), 1);
    }
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);

    EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
        << run_all("qpdf --check " + quote(file)).output;
    EXPECT_EQ(capture("qpdf --show-npages " + quote(file)).output,
              GetParam().adds_pages ? "3\n" : "2\n");
    const std::string added = GetParam().adds_pages ? "New page\\s+\\f" : "";
    // The edit must be on page 1, and in page-append mode a third page must follow the originals.
    EXPECT_TRUE(std::regex_search(
        pdf_text(file),
        std::regex("^Original 1\\s+Edited page\\s+\\fOriginal 2\\s+\\f" + added + "$")))
        << pdf_text(file);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExistingPageEnd,
                         ::testing::Values(Opener{"Append", pdfw_raw_open_for_append, false},
                                           Opener{"PageAppend", pdfw_raw_open_for_page_append,
                                                  true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextUpdate, EncryptedFiles)
{
    struct Case {
        const char* name;
        const char* options;
        int expected;
    };
    // qpdf encrypts with an empty user password and owner "o". RC4 with 40 and 128 bits is
    // stamped, AES-128 is refused with -1, and a file that needs a user password is refused as
    // well.
    const Case cases[] = {
        {"rc4-40", "--allow-weak-crypto --encrypt \"\" o 40 --", 1},
        {"rc4-128", "--allow-weak-crypto --encrypt \"\" o 128 --use-aes=n --", 1},
        {"aes-128", "--encrypt \"\" o 128 --use-aes=y --", -1},
        {"user password", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --", -1},
    };
    ScratchDir dir;
    const std::string source = make_writer_file(dir, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own file, so a refused one cannot affect the next.
        const std::string file = dir.file(std::string(c.name) + ".pdf");
        ASSERT_EQ(run("qpdf --object-streams=disable " + std::string(c.options) + " " +
                      quote(source) + " " + quote(file)),
                  0);
        const std::string before = read_file(file);
        // Both pages are stamped, so the update has to encrypt two new contents with the file's
        // key.
        const int result = stamp_pages(file, 1, {0, 1});
        EXPECT_EQ(result, c.expected);
        const std::string after = read_file(file);
        // A refused file must keep every byte.
        if (c.expected != 1) {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null 2>&1"), 0)
            << run_all("qpdf --check " + quote(file)).output;
        EXPECT_NE(page_text(file, 2).find("Stamp 1 on 2"), std::string::npos);
        // The UTF-16BE title is read through the file's key and written again.
        const std::string info = run_all("pdfinfo -enc UTF-8 " + quote(file)).output;
        EXPECT_NE(info.find(" T\xC3\xAF\n"), std::string::npos) << info;
    }
}

// The interpreter's own output (%PDF-1.7 by default) is stamped at text
// level, and a cross-reference section larger than 10 MiB (a file listing
// 600,000 objects, most of them free) is read whole.
TEST(TextUpdate, CurrentFilesAndLargeSectionsAreStamped)
{
    ScratchDir dir;
    const std::string gs = dir.file("gs17.pdf");
    ASSERT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + quote(gs) +
                  " -c " +
                  quote("/Helvetica findfont 20 scalefont setfont "
                        "72 700 moveto (Original 1) show showpage")),
              0);
    // Without -dCompatibilityLevel, gs writes a 1.7 header, which the text-level update must
    // accept.
    ASSERT_EQ(read_file(gs).substr(0, 8), "%PDF-1.7");

    const std::string large = dir.file("large.pdf");
    const std::string content = "BT /F1 20 Tf 72 700 Td (Original 1) Tj ET";
    std::string bytes = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(bytes.size());
        bytes += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // 600000 entries of 20 bytes each make 12,000,000 bytes, above 10 MiB = 10,485,760.
    const size_t count = 600000;
    const size_t xref = bytes.size();
    bytes += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < count; ++n) {
        char line[24];
        // Entries 1 to 5 point at the objects, and every later entry is free with generation 1.
        if (n <= offsets.size())
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n - 1]);
        else
            std::snprintf(line, sizeof line, "0000000000 00001 f \n");
        bytes += line;
    }
    bytes += "trailer\n<< /Size " + std::to_string(count) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    // The section alone, from "xref" to the end, must be larger than 10 MiB.
    ASSERT_GT(bytes.size() - xref, size_t{10} << 20);
    write_file(large, bytes);

    // Both files go through the same one-page stamp and the same checks.
    for (const std::string& file : {gs, large}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(stamp_pages(file, 1, {0}), 1);
        EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null"), 0);
        const std::string text = page_text(file, 1);
        EXPECT_NE(text.find("Original 1"), std::string::npos) << text;
        EXPECT_NE(text.find("Stamp 1 on 1"), std::string::npos) << text;
    }
}

// A file as `mutool clean` writes it, whose free entry 0 says generation
// 65536: readers take the table as it stands, and so does the update.
TEST(TextUpdate, FreeEntryOfGenerationBeyondUsedOnesIsTaken)
{
    ScratchDir dir;
    const std::string cleaned = dir.file("clean.pdf");
    ASSERT_EQ(run("mutool clean " + quote(make_gs_file(dir, 2)) + " " + quote(cleaned)), 0);
    // Confirms that mutool really wrote generation 65536, so the test cannot pass on a file that
    // lacks it.
    ASSERT_NE(read_file(cleaned).find("\n0000000000 65536 f"), std::string::npos);
    // Page index 1, the second page, is stamped. qpdf must accept the result and still count two
    // pages.
    ASSERT_EQ(stamp_pages(cleaned, 1, {1}), 1);
    const auto check = run_all("qpdf --check " + quote(cleaned));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(capture("qpdf --show-npages " + quote(cleaned)).output, "2\n");
    EXPECT_NE(page_text(cleaned, 1).find("Original 1"), std::string::npos);
    const std::string second = page_text(cleaned, 2);
    EXPECT_NE(second.find("Original 2"), std::string::npos) << second;
    EXPECT_NE(second.find("Stamp 1 on 2"), std::string::npos) << second;
}

// A section keyword not written as readers take it ("traIler", "XREF")
// makes them rebuild the table: the file is refused and left as it was.
TEST(TextUpdate, SectionKeywordsAreTakenAsWritten)
{
    ScratchDir dir;
    const std::string file = dir.file("keyword.pdf");
    const std::string sound = hand_made_tree("");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\ntrailer", "\ntraIler"},
                                   std::pair<std::string, std::string>{"\nxref", "\nXREF"}}) {
        SCOPED_TRACE(to);
        std::string bytes = sound;
        // The last occurrence is changed, which lies in the file's only section.
        const size_t at = bytes.rfind(from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, from.size(), to);
        write_file(file, bytes);
        expect_open_refused(file, bytes);
    }
}

// An update whose table points object 6, the catalog's metadata, at a
// header of the page's number: readers that read the metadata rebuild the
// table and take that stream for the page. The file is refused and left as
// it was, though no page names the object.
TEST(TextUpdate, EntryPointingAtAnotherObjectsHeaderIsRefused)
{
    ScratchDir dir;
    const std::string file = dir.file("metadata.pdf");
    // The update rewrites object 1 with /Metadata 6 0 R and lists object 6 at text whose header
    // says 3 0 obj, the page's number.
    const std::string bytes = hand_made_update(
        {{1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>\nendobj\n"},
         {6,
          "3 0 obj\n<< /Type /Metadata /Subtype /XML /Length 4 >>\nstream\nxxxx\nendstream\n"
          "endobj\n"}},
        "");
    write_file(file, bytes);
    const std::string shown = run_all("pdfinfo " + quote(file)).output;
    // pdfinfo's 0 x 0 page size confirms readers took the metadata stream for page object 3.
    ASSERT_TRUE(std::regex_search(shown, std::regex("Page size: +0 x 0 pts"))) << shown;
    expect_open_refused(file, bytes);
}

// A content stream whose dictionary readers read otherwise: its /Length
// runs past its "endstream" (readers read on into the next object and end
// the page's content inside a dictionary, which would take in the stamp's
// streams), or a key ends where the dictionary seems to end (readers take
// the ">>" for the key's value and find no stream). The page is refused and
// the file left as it was; the same file with its dictionary sound takes
// the stamp.
TEST(TextUpdate, ContentReadersReadOtherwiseIsRefused)
{
    ScratchDir dir;
    const std::string file = dir.file("content.pdf");
    const std::string sound = hand_made_tree("");
    // Each replacement is 16 bytes like "<< /Length 34 >>", so every offset in the table stays
    // right. A /Length of 66 runs the stream past its endstream.
    for (const auto& [dictionary, shown] :
         {std::pair<std::string, std::string>{"<< /Length 66 >>", "Missing 'endstream'"},
          std::pair<std::string, std::string>{"<< /Length\xB2"
                                              "34 >>",
                                              "Weird page contents"}}) {
        SCOPED_TRACE(dictionary);
        std::string bytes = sound;
        // The second literal is split after \xB2 because a hex escape would otherwise take in the
        // following digits 3 and 4.
        bytes.replace(bytes.find("<< /Length 34 >>"), 16, dictionary);
        write_file(file, bytes);
        // pdftotext's message confirms that readers really read the dictionary differently before
        // the update is tried.
        ASSERT_NE(run_all("pdftotext " + quote(file) + " -").output.find(shown), std::string::npos);
        EXPECT_NE(stamp_pages(file, 1, {0}), 1);
        EXPECT_EQ(read_file(file), bytes);
    }
    // The sound file at the same path takes the stamp, so the refusals came from the dictionaries
    // alone.
    write_file(file, sound);
    ASSERT_EQ(stamp_pages(file, 1, {0}), 1);
    EXPECT_NE(page_text(file, 1).find("Stamp 1 on 1"), std::string::npos);
}

// Hexadecimal strings of the information object holding other bytes than
// digits, which readers take for the digit 0: the entries keep the values
// readers showed.
TEST(TextUpdate, InformationInHexStringsAsReadersReadThem)
{
    ScratchDir dir;
    const std::string file = dir.file("hex.pdf");
    // "D:2020..." with the second "2" made a control byte: readers show 2000.
    const std::string bytes = hand_made_update({{6,
                                                 "6 0 obj\n<< /Author <4\x1c"
                                                 "41> /Subject <4g41> /Keywords <41 4\x1c>"
                                                 " /CreationDate <443a32303\x1c"
                                                 "3030313031313230303030305a> >>\nendobj\n"}},
                                               "/Info 6 0 R");
    // The split literals stop each \x1c escape from taking in the hex digits that follow it.
    write_file(file, bytes);
    // Keeps only the four entry lines pdfinfo prints with ISO dates, so the lists before and after
    // compare directly.
    const auto shown = [&file] {
        std::string lines;
        std::istringstream info(run_all("pdfinfo -isodates " + quote(file)).output);
        for (std::string line; std::getline(info, line);)
            for (const char* key : {"Author:", "Subject:", "Keywords:", "CreationDate:"})
                if (line.rfind(key, 0) == 0)
                    lines += line + '\n';
        return lines;
    };
    const std::string before = shown();
    ASSERT_NE(before.find("2000-01-01T12:00:00"), std::string::npos) << before;
    ASSERT_EQ(stamp_pages(file, 1, {0}), 1);
    // The stamp must leave those four values as readers showed them.
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(run("qpdf --check " + quote(file) + " >/dev/null"), 0);
    EXPECT_NE(page_text(file, 1).find("Stamp 1 on 1"), std::string::npos);
}

TEST(TextUpdate, HeaderWithinTheFirstSixteenBytes)
{
    ScratchDir dir;
    const std::string file = dir.file("junk.pdf");
    // "%PDF-1.4" is eight bytes long. After eight junk bytes it ends at byte 16 and the file
    // opens. After nine it ends at byte 17 and is refused with -3.
    for (const auto& [prefix, expected] : {std::pair<std::string, int>{"JUNKJUNK", 1},
                                           std::pair<std::string, int>{"JUNKJUNKJ", -3}}) {
        SCOPED_TRACE(prefix);
        const std::string bytes = hand_made_tree(prefix);
        write_file(file, bytes);
        int result = 0;
        PdfwDoc* doc = pdfw_open_existing(file.c_str(), &result);
        // Either way the open leaves the file's bytes untouched.
        EXPECT_EQ(result, expected);
        pdfw_delete(doc);
        EXPECT_EQ(read_file(file), bytes);
    }
}

}  // namespace

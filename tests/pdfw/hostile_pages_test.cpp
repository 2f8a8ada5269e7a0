// Hostile files against the three ways a file's pages are written again:
// the overlay through the reader, the text-level update and page copying.
// Each either keeps what the file shows or refuses and leaves it as it was.
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"
#include "pdfw/pdfw_text_update.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace reader_test;

// A stamp on page 1 and a new title; true when every step reported success.
struct Writer {
    const char* name;
    std::function<bool(const fs::path& pdf)> stamp;
};

bool overlay_through_reader(const fs::path& pdf)
{
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    if (doc == nullptr)
        return false;
    pdfw_set_info(doc, "Title", "Stamped", 7);
    bool ok = pdfw_update_begin_page(doc, 1) == 1;
    if (ok) {
        const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
        pdfw_setfont(doc, font, 12);
        pdfw_show_xy(doc, "Stamp", 72, 72);
        ok = pdfw_update_end_page(doc, 1) == 1;
    }
    return pdfw_update_close(doc, nullptr) == PDFW_UPDATE_OK && ok;
}

bool stamp_at_text_level(const fs::path& pdf)
{
    int result = 0;
    PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &result);
    if (doc == nullptr)
        return false;
    pdfw_set_info(doc, "Title", "Stamped", 7);
    bool ok = pdfw_begin_existing_page(doc, 0) == 1;
    if (ok) {
        const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
        pdfw_setfont(doc, font, 12);
        pdfw_show_xy(doc, "Stamp", 72, 72);
        ok = pdfw_end_existing_page(doc, 0) == 1;
    }
    return pdfw_close_and_delete(doc) == 1 && ok;
}

// Copies every page into a new file beside `pdf` ("copy.pdf"); with `whole`
// everything the copy options name too, then the catalog and the
// information, as a copy of the file does.
bool copy_into(const fs::path& pdf, bool whole)
{
    pdfw::ReaderDoc* reader =
        pdfw_reader_open(pdf.c_str(), nullptr, nullptr, PDFW_READER_NORMAL, nullptr, nullptr);
    if (reader == nullptr)
        return false;
    const fs::path out = pdf.parent_path() / "copy.pdf";
    PdfwDoc* doc = pdfw_new_document(out.c_str(), 14);
    bool ok = doc != nullptr;
    if (ok) {
        pdfw_copy_set_source(doc, pdfw_copy_register_source(doc, pdf.c_str(), 0));
        if (whole)
            pdfw_copy_set_flags(doc, ~0u, 1);
        for (int i = 1; ok && i <= pdfw_reader_page_count(reader); ++i)
            ok = pdfw_copy_page(doc, reader, i) == 1;
        if (whole) {
            ok = pdfw_copy_catalog(doc, reader) == 1 && ok;
            ok = pdfw_copy_info(doc, reader) == 1 && ok;
        }
        ok = pdfw_close(doc) == 1 && ok;
        pdfw_delete(doc);
    }
    pdfw_reader_close(reader);
    return ok;
}

bool copy_pages(const fs::path& pdf) { return copy_into(pdf, false); }

const Writer kWriters[] = {
    {"Reader", overlay_through_reader},
    {"TextLevel", stamp_at_text_level},
    {"Copy", copy_pages},
};

// The file written: the updated file itself, or the copy.
fs::path result_of(const Writer& w, const fs::path& pdf)
{
    return std::string(w.name) == "Copy" ? pdf.parent_path() / "copy.pdf" : pdf;
}

// One page showing "Original" through a font of its own; `contents` is its
// /Contents value (object 4 is the content stream).
std::string one_page(const std::string& contents = "4 0 R")
{
    const std::string content = "BT /F1 24 Tf 72 700 Td (Original) Tj ET";
    return classicPdf(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents +
                " /Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        },
        "%PDF-1.4\n", "", "\n");
}

// Marks the classic table's entry of object `num` free (the object stays).
std::string with_free_entry(std::string pdf, int num)
{
    const size_t table = pdf.rfind("\nxref\n") + 1;
    size_t line = pdf.find('\n', pdf.find('\n', table) + 1) + 1;  // entry 0
    line += static_cast<size_t>(num) * 20;
    pdf[line + 17] = 'f';
    return pdf;
}

// Three pages, "PageA" to "PageC", under a root whose /Count says `count`.
// The objects of three_pages, object 1 first.
std::vector<std::string> three_page_objects(int count)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count " + std::to_string(count) +
            " /MediaBox [0 0 612 792] /Resources << /Font << /F1 9 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
    };
    for (const char* name : {"PageA", "PageB", "PageC"}) {
        const std::string content = "BT /F1 24 Tf 72 700 Td (" + std::string(name) + ") Tj ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return objects;
}

std::string three_pages(int count)
{
    return classicPdf(three_page_objects(count), "%PDF-1.4\n", "", "\n");
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Pages as qpdf counts them (the leaves of the tree, whatever /Count says).
int pages_of(const fs::path& pdf)
{
    const std::string pages = run("qpdf --show-pages " + quote(pdf)).output;
    const std::regex page("^page [0-9]+:", std::regex::multiline);
    return static_cast<int>(std::distance(std::sregex_iterator(pages.begin(), pages.end(), page),
                                          std::sregex_iterator()));
}

class HostileUpdate : public ReaderTest, public ::testing::WithParamInterface<Writer> {
protected:
    // Runs the writer over `bytes`: it either reports success, and the
    // result shows `shown` (and checks clean when the file did), or fails and
    // leaves the file as it was (the update through the reader may still
    // write what did not fail, but not the page).
    bool expect_kept_or_refused(const std::string& bytes, const std::string& shown,
                                bool must_refuse)
    {
        const fs::path pdf = path("in.pdf");
        write_file(pdf, bytes);
        fs::remove(pdf.parent_path() / "copy.pdf");
        const bool ok = GetParam().stamp(pdf);
        if (must_refuse) {
            EXPECT_FALSE(ok);
        }
        if (!ok) {
            // Refused whole, or the page left as it was (an update of the
            // other objects may have been written).
            const std::string after = read_file(pdf);
            EXPECT_EQ(after.compare(0, bytes.size(), bytes), 0);
            if (after != bytes) {
                EXPECT_EQ(std::string(GetParam().name), "Reader");
                EXPECT_EQ(after.find(" 3 0 obj", bytes.size()), std::string::npos);
            }
            return false;
        }
        // The result checks clean when the file did.
        const fs::path out = result_of(GetParam(), pdf);
        const fs::path input = path("input.pdf");
        write_file(input, bytes);
        const auto check = run("qpdf --check " + quote(out) + " 2>&1");
        if (run("qpdf --check " + quote(input) + " 2>&1").status == 0) {
            EXPECT_EQ(check.status, 0) << check.output;
        }
        EXPECT_NE(pdfw_test::pdf_text(out).find(shown), std::string::npos)
            << pdfw_test::pdf_text(out);
        return true;
    }

    // Peak memory in kilobytes of the writer run over `bytes` in a child.
    long peak_kilobytes(const std::string& bytes)
    {
        const fs::path pdf = path("in.pdf");
        write_file(pdf, bytes);
        const pid_t child = ::fork();
        if (child == 0) {
            struct rusage before { };
            ::getrusage(RUSAGE_SELF, &before);
            GetParam().stamp(pdf);
            struct rusage after { };
            ::getrusage(RUSAGE_SELF, &after);
            // The growth over what the child started with, in megabytes.
            ::_exit(
                static_cast<int>(std::min<long>((after.ru_maxrss - before.ru_maxrss) / 1024, 255)));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        return WIFEXITED(status) ? WEXITSTATUS(status) * 1024L : -1;
    }
};

// The content stream's entry is marked free though the object is in the
// file (readers find it and show the page's text): the page is never
// written again without it.
TEST_P(HostileUpdate, ContentStreamListedFreeIsNotDropped)
{
    // A copy finds the object as readers do; an update must refuse.
    const bool update = std::string(GetParam().name) != "Copy";
    const std::string pdf = with_free_entry(one_page(), 4);
    write_file(path("check.pdf"), pdf);
    ASSERT_NE(pdfw_test::pdf_text(path("check.pdf")).find("Original"), std::string::npos);
    expect_kept_or_refused(pdf, "Original", update);
    // The same in an array of streams.
    expect_kept_or_refused(with_free_entry(one_page("[4 0 R]"), 4), "Original", update);
}

// /Contents naming object 0 or an object the file does not have: nothing
// that is not a stream is wrapped with the new streams.
TEST_P(HostileUpdate, ContentsNamingNoStream)
{
    const bool text_level = std::string(GetParam().name) == "TextLevel";
    for (const std::string contents : {"0 0 R", "9 0 R", "[0 0 R]", "[9 0 R 4 0 R]"}) {
        SCOPED_TRACE(contents);
        expect_kept_or_refused(one_page(contents), "", text_level);
    }
    // An array left open takes in the page's other entries (readers give up
    // on the page): none of them is written as content.
    expect_kept_or_refused(one_page("[4 0 R"), "", true);
}

// The root's /Count says one page, its kids hold three (readers show
// three): no update leaves a file with fewer.
TEST_P(HostileUpdate, PageCountBelowTheKids)
{
    const fs::path pdf = path("in.pdf");
    write_file(pdf, three_pages(1));
    ASSERT_EQ(pages_of(pdf), 3);
    // Readers that go by the count show one page, those that walk the kids
    // three: every writer refuses.
    expect_kept_or_refused(three_pages(1), "PageA", true);
    EXPECT_EQ(pages_of(pdf), 3);
    if (std::string(GetParam().name) == "Reader") {
        EXPECT_FALSE(GetParam().stamp(pdf)) << "the update would write a tree of one page";
    }
}

// Kids naming the catalog, or something the walk cannot follow: the
// update through the reader would write the catalog twice, or a page tree
// without the pages it could not reach.
TEST_P(HostileUpdate, PageTreeNamingTheCatalogOrNoObject)
{
    const bool reader = std::string(GetParam().name) == "Reader";
    for (const std::string kids : {"[1 0 R 3 0 R 4 0 R]", "[3 0 R 4 0 R Z 0 R]"}) {
        SCOPED_TRACE(kids);
        const std::string bytes = replaced(three_pages(3), "[3 0 R 4 0 R 5 0 R]", kids);
        const fs::path pdf = path("in.pdf");
        write_file(pdf, bytes);
        const int pages = pages_of(pdf);
        expect_kept_or_refused(bytes, "PageB", reader);
        EXPECT_GE(pages_of(pdf), pages);
    }
}

// Page trees the reading library and qpdf read differently, so which pages
// the file has is not settled, and neither the update through the reader
// nor page copying writes its pages again: a /Kids array holding a string
// after its three pages (the library stops there, qpdf makes a fourth page
// of it), and a catalog whose /Pages names the first page of a tree, its
// /Parent the tree's root (the library shows that page alone, qpdf the
// three pages of the tree).
TEST_P(HostileUpdate, PageTreesReadersReadDifferently)
{
    std::string kids = "/Kids [3 0 R 4 0 R 5 0 R (x)]";
    kids.resize(std::string("/Type /Pages /Kids [3 0 R 4 0 R 5 0 R]").size(), ' ');  // offsets kept
    const struct {
        const char* name;
        std::string from, to;
        int qpdf_pages;
    } cases[] = {
        {"kid that is no reference", "/Type /Pages /Kids [3 0 R 4 0 R 5 0 R]", kids, 4},
        {"root that is a page of a tree", "/Pages 2 0 R", "/Pages 3 0 R", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = replaced(three_pages(3), c.from, c.to);
        const fs::path pdf = path("in.pdf");
        write_file(pdf, bytes);
        ASSERT_EQ(pages_of(pdf), c.qpdf_pages);
        expect_kept_or_refused(bytes, "PageA", std::string(GetParam().name) != "TextLevel");
        EXPECT_EQ(pages_of(pdf), c.qpdf_pages);
    }
}

// The table and the objects disagree in ways readers settle differently:
// a trailer naming /Root twice (the second a page), and the page listed
// with generation 7 while its header and the references say 0. Neither
// update writes over what it cannot tell.
TEST_P(HostileUpdate, TableAndObjectsDisagree)
{
    const bool update = std::string(GetParam().name) != "Copy";
    const std::string pdf = one_page();
    const std::string twice = replaced(pdf, "/Root 1 0 R", "/Root 1 0 R /Root 3 0 R");
    std::string generation = pdf;
    const size_t table = generation.rfind("\nxref\n") + 1;
    const size_t entry = generation.find('\n', generation.find('\n', table) + 1) + 1 + 3 * 20;
    generation.replace(entry + 11, 5, "00007");
    for (const auto& bytes : {twice, generation}) {
        expect_kept_or_refused(bytes, "Original", update);
    }
}

// A /Size (or a subsection) claiming millions of objects in a file of a
// few hundred bytes is refused before any table is made that large.
TEST_P(HostileUpdate, SizeBeyondTheFileCostsNoMemory)
{
    const std::string pdf = one_page();
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"classic /Size", replaced(pdf, "/Size 6 ", "/Size 8388607 ")},
        {"subsection", replaced(pdf, "\n0 6\n", "\n8388000 6\n")},
        // More entries than the file holds: the table is still sized by the claim.
        {"subsection count", replaced(pdf, "\n0 6\n", "\n0 8388000\n")},
        // A damaged table, rebuilt from the objects found in the file.
        {"rebuilt",
         replaced(replaced(pdf, "startxref\n", "startxref\n9"), "\n5 0 obj", "\n8000000 0 obj")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_kept_or_refused(c.bytes, "Original", true);
        EXPECT_LT(peak_kilobytes(c.bytes), 64 * 1024);
    }
    // The same in a cross-reference stream.
    const fs::path plain = path("plain.pdf");
    const fs::path streams = path("streams.pdf");
    write_file(plain, pdf);
    ASSERT_EQ(run("qpdf --object-streams=generate " + quote(plain) + " " + quote(streams)).status,
              0);
    const std::string big =
        std::regex_replace(read_file(streams), std::regex("/Size [0-9]+"), "/Size 16777216");
    ASSERT_NE(big.find("/Size 16777216"), std::string::npos);
    expect_kept_or_refused(big, "Original", true);
    EXPECT_LT(peak_kilobytes(big), 64 * 1024);
}

// One byte before "%PDF-" and offsets counted from the header, as readers
// count them: the update's offsets are counted the same way.
TEST_P(HostileUpdate, OneByteBeforeTheHeader)
{
    if (std::string(GetParam().name) == "Copy")
        GTEST_SKIP() << "a copy is a new file";
    ASSERT_TRUE(expect_kept_or_refused("\n" + one_page(), "Original", false));
    EXPECT_NE(pdfw_test::pdf_text(path("in.pdf")).find("Stamp"), std::string::npos);
}

// An encrypted file (RC4) whose first subsection starts at 1 instead of 0:
// every entry names the object after the one at its offset. No update is
// written over objects whose numbers the table does not prove.
TEST_P(HostileUpdate, EncryptedFileWithShiftedSubsection)
{
    if (std::string(GetParam().name) == "Copy")
        GTEST_SKIP() << "a copy is a new file";
    const fs::path plain = path("plain.pdf");
    const fs::path encrypted = path("encrypted.pdf");
    write_file(plain, replaced(one_page(), "/Root 1 0 R", "/Root 1 0 R /Info 5 0 R"));
    ASSERT_EQ(run("qpdf --allow-weak-crypto --object-streams=disable --encrypt '' owner 128 "
                  "--use-aes=n -- " +
                  quote(plain) + " " + quote(encrypted))
                  .status,
              0);
    const std::string shifted = replaced(read_file(encrypted), "xref\n0 ", "xref\n1 ");
    expect_kept_or_refused(shifted, "Original", true);
}

// A page whose Flate content stream does not decode (bytes cut or joined
// at the wrong place) is not written again, nor copied, as if it were whole.
TEST_P(HostileUpdate, ContentStreamThatDoesNotDecode)
{
    const std::string content = "BT /F1 24 Tf 72 700 Td (Original) Tj ET";
    std::string packed(compressBound(content.size()), '\0');
    uLongf length = packed.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                       reinterpret_cast<const Bytef*>(content.data()), content.size()),
              Z_OK);
    packed.resize(length);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        std::string data = packed;
        if (damaged)
            data[2] = '\xff';  // an invalid block type
        const std::string bytes = classicPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources "
             "<< /Font << /F1 5 0 R >> >> >>",
             "<< /Length " + std::to_string(data.size()) + " /Filter /FlateDecode >>\nstream\n" +
                 data + "\nendstream",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
            "%PDF-1.4\n", "", "\n");
        EXPECT_EQ(expect_kept_or_refused(bytes, damaged ? "" : "Original", damaged), !damaged);
    }
}

// A linearized file of three pages whose second page is damaged in place
// (lengths kept): readers reach the pages through the linearization data
// and show the third page, but after an appended section they walk the page
// tree and give up at the damaged page. No writer leaves the third page's
// text lost: a page whose dictionary does not read, whose /Contents or
// /Annots is of a kind readers fail the page on.
TEST_P(HostileUpdate, LinearizedFileWithADamagedPage)
{
    const fs::path plain = path("plain.pdf");
    const fs::path linear = path("linear.pdf");
    write_file(plain, three_pages(3));
    ASSERT_EQ(run("qpdf --linearize " + quote(plain) + " " + quote(linear)).status, 0);
    const std::string bytes = read_file(linear);
    std::smatch m;
    const std::string pages = run("qpdf --show-pages " + quote(linear)).output;
    ASSERT_TRUE(std::regex_search(pages, m, std::regex("page 2: ([0-9]+) 0 R")));
    const size_t page = bytes.find("\n" + m[1].str() + " 0 obj");
    ASSERT_NE(page, std::string::npos);
    const size_t end = bytes.find("endobj", page);
    const std::string own = bytes.substr(page, end - page);
    ASSERT_TRUE(std::regex_search(own, m, std::regex("/Contents ([0-9]+) 0 R")));
    const std::string contents = m[0].str();
    const std::string number = m[1].str();
    ASSERT_TRUE(std::regex_search(own, m, std::regex("/Parent [0-9]+ 0 R")));
    const std::string parent = m[0].str();
    std::string annots = "/Annots 1";
    annots.resize(parent.size(), ' ');
    const struct {
        const char* name;
        std::string from, to;
    } cases[] = {
        {"dictionary cut by a bracket", contents, "/Contents " + number + "]0 R"},
        {"contents an integer", contents, "/Contents " + number + "    "},
        {"annotations an integer", parent, annots},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = own;
        const size_t at = damaged.find(c.from);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(c.from.size(), c.to.size());
        damaged.replace(at, c.from.size(), c.to);
        const std::string input = bytes.substr(0, page) + damaged + bytes.substr(end);
        write_file(path("check.pdf"), input);
        ASSERT_NE(pdfw_test::pdf_text(path("check.pdf")).find("PageC"), std::string::npos);
        const bool text_level = std::string(GetParam().name) == "TextLevel";
        expect_kept_or_refused(input, "PageC", text_level);
        EXPECT_EQ(pages_of(path("in.pdf")), 3);
    }
}

// Cross-reference entries readers do not take: numbers no entry holds (a
// generation of 15 digits, in a used entry or in the free entry of object
// 0), an object in use at an offset outside the file, or an entry of an
// object the update reads (the page's font, media box or the length of its
// content) pointing at no header with its number and generation. Readers
// drop the table and rebuild it from a scan of the file, which may not find
// what an update appends: the text-level update refuses such a table, and so
// does the update through the reader when what it writes names such an
// object (the page's font).
TEST_P(HostileUpdate, EntriesReadersReject)
{
    const std::string one = one_page();
    const std::string box = inheritingPages("/MediaBox 9 0 R", {"[0 0 842 595]"});
    // The page's content stream takes its /Length from object 9.
    std::vector<std::string> objects = inheritingPageObjects("");
    std::smatch m;
    std::regex_search(objects[3], m, std::regex("/Length ([0-9]+)"));
    objects.push_back(m[1]);
    objects[3].replace(static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)),
                       "/Length 9 0 R");
    const std::string length = classicPdf(objects, "%PDF-1.4\n", "/Info 6 0 R", "\n");
    const auto offset = [](size_t at) {
        const std::string digits = std::to_string(at);
        return std::string(10 - digits.size(), '0') + digits;
    };
    const struct {
        const char* name;
        std::string pdf;
        int num;
        size_t at;  // in the entry
        std::string to;
        bool named;  // the update through the reader names the object
    } cases[] = {
        {"generation of a used entry", one, 5, 11, "429496729600000", true},
        {"generation of entry 0", one, 0, 11, "429496729600000", false},
        {"generation 1 of a used entry", one, 5, 11, "00001", true},
        {"offset beyond the file", one, 5, 0, "0000099999", true},
        {"offset 0", one, 5, 0, "0000000000", false},
        {"offset within the header", box, 9, 0, offset(box.find("\n9 0 obj") + 5), false},
        {"offset of another object", box, 9, 0, offset(box.find("\n8 0 obj") + 1), false},
        {"generation the header does not say", box, 9, 11, "00001", false},
        {"generation the header of a length does not say", length, 9, 11, "00001", false},
    };
    const std::string writer = GetParam().name;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.pdf;
        const size_t table = bytes.rfind("\nxref\n") + 1;
        const size_t first = bytes.find('\n', bytes.find('\n', table) + 1) + 1;
        bytes.replace(first + static_cast<size_t>(c.num) * 20 + c.at, c.at == 0 ? 10 : 5, c.to);
        expect_kept_or_refused(bytes, "Original",
                               writer == "TextLevel" || (writer == "Reader" && c.named));
    }
}

// Files readers show only after a repair (a rebuilt table, a trailer read
// past where it seems to end): the update through the reader refuses them
// and leaves them as they were, since readers would not read its result as
// they read the file; a copy shows what readers show.
TEST_P(HostileUpdate, FilesReadersRepair)
{
    const std::string writer = GetParam().name;
    for (const RepairedFile& c : filesReadersRepair()) {
        SCOPED_TRACE(c.name);
        write_file(path("check.pdf"), c.bytes);
        ASSERT_NE(pdfw_test::pdf_text(path("check.pdf")).find(c.shown), std::string::npos);
        const bool written = expect_kept_or_refused(c.bytes, c.shown, writer == "Reader");
        if (writer == "Reader") {
            EXPECT_EQ(read_file(path("in.pdf")), c.bytes);
        }
        if (writer == "Copy") {
            EXPECT_TRUE(written);
        }
    }
}

// A page's inheritable entries that readers pass over (null, naming
// nothing, of another kind) count as absent: the page keeps the text, size
// and rotation the page tree gives it, and no key is written twice.
TEST_P(HostileUpdate, InheritableEntriesReadersPassOver)
{
    for (const PassedOverEntries& c : passedOverEntries()) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = path("in.pdf");
        write_file(pdf, inheritingPages(c.entries, c.more));
        expectInheritedPageOne(pdf, false);
        ASSERT_TRUE(GetParam().stamp(pdf));
        const fs::path out = result_of(GetParam(), pdf);
        expectInheritedPageOne(out);
        if (std::string(GetParam().name) != "Copy") {
            EXPECT_NE(run("pdftotext -f 1 -l 1 " + quote(out) + " -").output.find("Stamp"),
                      std::string::npos);
        }
    }
}

// The same entries in a node between the root and the page: the page
// takes the root's values.
TEST_P(HostileUpdate, InheritableEntriesANodePassesOver)
{
    for (const std::string node : {"/Resources 10 0 R /MediaBox null /Rotate 180.0",
                                   "/Resources [10 0 R] /MediaBox 10 0 R /Rotate 10 0 R"}) {
        SCOPED_TRACE(node);
        std::vector<std::string> objects = inheritingPageObjects("");
        objects[1] = replaced(objects[1], "[3 0 R 7 0 R]", "[9 0 R 7 0 R]");
        objects[2] = replaced(objects[2], "/Parent 2 0 R", "/Parent 9 0 R");
        objects.push_back("<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 " + node + " >>");
        objects.push_back("null");
        const fs::path pdf = path("in.pdf");
        write_file(pdf, classicPdf(objects, "%PDF-1.4\n", "/Info 6 0 R", "\n"));
        expectInheritedPageOne(pdf, false);
        ASSERT_TRUE(GetParam().stamp(pdf));
        expectInheritedPageOne(result_of(GetParam(), pdf));
    }
}

// Boxes and a rotation the page inherits are written on it as the node
// gives them: readers resolve them there as they did through the tree.
TEST_P(HostileUpdate, InheritedGeometryKeepsWhatReadersShow)
{
    for (const InheritedGeometry& c : inheritedGeometry()) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = path("in.pdf");
        write_file(pdf, classicPdf(inheritedGeometryObjects(c), "%PDF-1.4\n", "/Info 6 0 R", "\n"));
        expectInheritedPageOne(pdf, false, c.size, c.rotate);
        ASSERT_TRUE(GetParam().stamp(pdf));
        expectInheritedPageOne(result_of(GetParam(), pdf), true, c.size, c.rotate);
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, HostileUpdate, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

// A kid naming the catalog as the second page: the update through the
// reader never writes the catalog as a page (that page is refused when it
// is asked for), while the first page, a sound one, is stamped.
TEST_F(ReaderTest, CatalogNamedAsAPageIsNeverWrittenAsOne)
{
    const std::string bytes =
        replaced(three_pages(3), "[3 0 R 4 0 R 5 0 R]", "[3 0 R 1 0 R 4 0 R]");
    const fs::path pdf = path("in.pdf");
    write_file(pdf, bytes);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(pdfw_update_begin_page(doc, 2), 1);
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
    pdfw_setfont(doc, font, 12);
    pdfw_show_xy(doc, "Stamp", 72, 72);
    EXPECT_EQ(pdfw_update_end_page(doc, 1), 1);
    EXPECT_EQ(pdfw_update_close(doc, nullptr), PDFW_UPDATE_OK);
    const std::string after = read_file(pdf);
    EXPECT_EQ(after.compare(0, bytes.size(), bytes), 0);
    const std::string catalog = run("qpdf --show-object=1 " + quote(pdf) + " 2>&1").output;
    EXPECT_NE(catalog.find("/Catalog"), std::string::npos) << catalog;
    EXPECT_EQ(catalog.find("/Contents"), std::string::npos) << catalog;
    EXPECT_NE(pdfw_test::pdf_text(pdf).find("Stamp"), std::string::npos);
}

// A catalog holding a byte that is no token where a value stands: written
// again for the new metadata it would lose that entry (its /Pages, say), so
// the close fails and the file is left as it was.
TEST_F(ReaderTest, CatalogWithAnUnreadableValueIsNotWrittenAgain)
{
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'/></rdf:RDF></x:xmpmeta>"
        "<?xpacket end='w'?>";
    for (const std::string& catalog :
         {std::string("<< /Type /Catalog /Pages 2 0 R /PageMode \xEC /Metadata 10 0 R >>"),
          std::string("<< /Type /Catalog /Pages 2 0 R /Metadata 10 0 R >>")}) {
        SCOPED_TRACE(catalog);
        std::vector<std::string> objects = three_page_objects(3);
        objects[0] = catalog;
        objects.push_back("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                          " >>\nstream\n" + xmp + "\nendstream");
        const std::string bytes = classicPdf(objects, "%PDF-1.4\n", "", "\n");
        const fs::path pdf = path("in.pdf");
        write_file(pdf, bytes);
        int result = 0;
        PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
        ASSERT_NE(doc, nullptr);
        pdfw_set_info(doc, "Title", "Stamped", 7);
        PdfwXmpInfo xmp_info{};
        xmp_info.title = {"Stamped", 7};
        ASSERT_EQ(pdfw_update_set_xmp_info(doc, &xmp_info), 1);
        const bool sound = catalog.find('\xEC') == std::string::npos;
        EXPECT_EQ(pdfw_update_close(doc, nullptr) == PDFW_UPDATE_OK, sound);
        if (sound) {
            const std::string shown = run("qpdf --show-object=1 " + quote(pdf) + " 2>&1").output;
            EXPECT_NE(shown.find("/Pages 2 0 R"), std::string::npos) << shown;
            EXPECT_NE(shown.find("/Metadata 11 0 R"), std::string::npos) << shown;
        } else {
            EXPECT_EQ(read_file(pdf), bytes);
        }
    }
}

// Damaged files that readers still show, copied page by page: the copy
// shows what they show and checks clean, or it is refused.
class HostileCopy : public ReaderTest {
protected:
    // Checks that readers show `shown` in `bytes` (the fault is one a reader
    // gets past), then copies every page: false when the copy was refused.
    bool copied(const std::string& bytes, const std::string& shown)
    {
        const fs::path pdf = path("in.pdf");
        write_file(pdf, bytes);
        EXPECT_NE(pdfw_test::pdf_text(pdf).find(shown), std::string::npos) << "not a fault";
        const fs::path out = path("copy.pdf");
        fs::remove(out);
        if (!copy_pages(pdf))
            return false;
        const auto check = run("qpdf --check " + quote(out) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(pdfw_test::pdf_text(out).find(shown), std::string::npos)
            << pdfw_test::pdf_text(out);
        return true;
    }
};

// One page showing "Original" in font /F1 (`font`, named by `font_ref`),
// with the content stream's dictionary entries `filter` and `data` as its
// bytes.
std::string page_with(const std::string& font_ref, const std::string& font,
                      const std::string& filter = "",
                      const std::string& data = "BT /F1 24 Tf 72 700 Td (Original) Tj ET")
{
    return classicPdf(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 " +
                font_ref + " >> >> >>",
            "<< /Length " + std::to_string(data.size()) + filter + " >>\nstream\n" + data +
                "\nendstream",
            font,
        },
        "%PDF-1.4\n", "", "\n");
}

constexpr const char* kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A file whose table readers rebuild (its /Info names no object) and whose
// Flate content stream ends in a byte readers skip as a blank before
// "endstream": the copy holds the stream's bytes as its /Length gives them,
// not as a rebuilt table measures them.
TEST_F(HostileCopy, StreamsOfARebuiltFileKeepTheirLength)
{
    // Flate data whose last byte is a blank.
    std::string data;
    for (int n = 0; data.empty() ||
         std::string_view("\t\n\f\r", 5).find(data.back()) == std::string_view::npos;
         ++n) {
        const std::string content =
            "BT /F1 24 Tf 72 700 Td (Original) Tj ET % " + std::to_string(n);
        data.assign(compressBound(content.size()), '\0');
        uLongf length = data.size();
        ASSERT_EQ(compress(reinterpret_cast<Bytef*>(data.data()), &length,
                           reinterpret_cast<const Bytef*>(content.data()), content.size()),
                  Z_OK);
        data.resize(length);
        ASSERT_LT(n, 100000);
    }
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(static_cast<int>(eol.size()));
        std::string bytes = replaced(page_with("5 0 R", kFont, " /Filter /FlateDecode", data),
                                     "/Root 1 0 R", "/Root 1 0 R /Info 9 0 R");
        bytes = replaced(bytes, data + "\nendstream", data + eol + "endstream");
        ASSERT_TRUE(copied(bytes, "Original"));
        const std::string copy = read_file(path("copy.pdf"));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(copy, m, std::regex("/Length ([0-9]+) >> stream\r\n")));
        EXPECT_EQ(
            copy.substr(static_cast<size_t>(m.position(0) + m.length(0)), std::stoul(m[1].str())),
            data);
    }
}

// A content stream of a file whose table readers rebuild, whose "endstream"
// stands at its /Length but after another byte than a blank: readers that
// rebuild the table read the stream on to the next line that begins with
// "endstream" and show the page other than its /Length gives it, so the
// copy is refused. After a blank the copy holds the stream as readers do.
TEST_F(HostileCopy, StreamEndingWhereRebuiltTablesDoNot)
{
    const std::string later = "<< /Length 3 >>\nstream\nBT /F1 24 Tf 72 600 Td (Later) Tj ET\n"
                              "endstream";
    for (const auto& [before, shown, kept] :
         {std::tuple<std::string, std::string, bool>{"\xf4", "Later", false},
          {"\n", "Original", true}}) {
        SCOPED_TRACE(shown);
        const std::string data = "BT /F1 24 Tf 72 700 Td (Original) Tj ET" + before;
        std::string bytes = replaced(
            page_with("5 0 R", std::string(kFont) + "\nendobj\n6 0 obj\n" + later, "", data),
            "/Root 1 0 R", "/Root 1 0 R /Info 9 0 R");
        bytes = replaced(bytes, data + "\nendstream", data + "endstream");
        EXPECT_EQ(copied(bytes, shown), kept);
    }
}

// A linearized file with object streams and one more classic section that
// writes page 1 again with an entry naming no object: the copy looks for it
// as readers do, in a table rebuilt as theirs is, and still copies the fonts
// held in object streams, which a rebuilt table does not list.
TEST_F(HostileCopy, LinearizedFileWithObjectStreamsAndAClassicSection)
{
    write_file(path("in.ps"),
               "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
               "1 1 2 { 72 700 moveto (Page ) show 3 string cvs show\n"
               "72 650 moveto (brown foxes jump) show showpage } for\n");
    ASSERT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" +
                  quote(path("gs.pdf")) + " " + quote(path("in.ps")))
                  .status,
              0);
    ASSERT_EQ(run("qpdf --object-streams=generate --linearize " + quote(path("gs.pdf")) + " " +
                  quote(path("linear.pdf")))
                  .status,
              0);
    const std::string linear = read_file(path("linear.pdf"));
    std::smatch m;
    const std::string pages = run("qpdf --show-pages " + quote(path("linear.pdf"))).output;
    ASSERT_TRUE(std::regex_search(pages, m, std::regex("page 1: ([0-9]+) 0 R")));
    const std::string page = m[1].str();
    std::string dict = run("qpdf --show-object=" + page + " " + quote(path("linear.pdf"))).output;
    while (!dict.empty() && std::isspace(static_cast<unsigned char>(dict.back())))
        dict.pop_back();
    ASSERT_TRUE(dict.ends_with(">>"));
    ASSERT_TRUE(std::regex_search(linear, m, std::regex("/Size ([0-9]+)")));
    const int size = std::stoi(m[1].str());
    const std::string missing = std::to_string(size + 5) + " 0 R";
    ASSERT_TRUE(std::regex_search(linear, m, std::regex("/Root ([0-9]+) 0 R")));
    const std::string root = m[1].str();
    std::string prev;
    const std::regex startxref("startxref\\s+([0-9]+)");
    for (auto it = std::sregex_iterator(linear.begin(), linear.end(), startxref);
         it != std::sregex_iterator(); ++it)
        prev = (*it)[1];
    // The file with a section writing page 1 as `page_dict`, and `trailer`.
    const auto appended = [&](const std::string& page_dict, const std::string& trailer) {
        std::string bytes = linear;
        const size_t offset = bytes.size();
        bytes += page + " 0 obj\n" + page_dict + "\nendobj\n";
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        const size_t xref = bytes.size();
        return bytes + "xref\n0 1\n0000000000 65535 f \n" + page + " 1\n" + entry +
            "trailer\n<< /Size " + std::to_string(size) + " /Root " + root + " 0 R /Prev " + prev +
            " " + trailer + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    };
    EXPECT_TRUE(copied(appended(dict.substr(0, dict.size() - 2) + " /Extra " + missing + " >>", ""),
                       "brown foxes jump"));
    EXPECT_NE(pdfw_test::pdf_text(path("copy.pdf")).find("Page 2"), std::string::npos);
}

// A key given twice (readers take the last), and a page that also holds a
// node's /Kids: the copy writes each key once and no /Kids on a page.
TEST_F(HostileCopy, PageWithAKeyTwiceOrKids)
{
    const std::string page = "/MediaBox [0 0 612 792] /Contents 4 0 R "
                             "/Resources << /Font << /F1 5 0 R >> >>";
    const std::string content = "BT /F1 24 Tf 72 700 Td (Original) Tj ET";
    const std::string stream =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    const std::vector<std::vector<std::string>> files = {
        // The root of the tree, /Type /Pages then /Type /Page and no /Count:
        // readers take it for the one page.
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Type /Page " + page + " >>", "<< /Type /Pages >>", stream,
         kFont},
        // A page with two /Type entries and two media boxes.
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Pages /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] " + page + " >>", stream,
         kFont},
    };
    for (const auto& objects : files) {
        SCOPED_TRACE(objects[1] + objects[2]);
        EXPECT_TRUE(copied(classicPdf(objects, "%PDF-1.4\n", "", "\n"), "Original"));
        const std::string copy = read_file(path("copy.pdf"));
        EXPECT_EQ(copy.find("/Pages /Kids"), std::string::npos);
        EXPECT_EQ(copy.find("/Type /Pages /Type"), std::string::npos);
    }
}

// A page whose /Parent is lost or names another object: readers take what
// it inherits from the node whose /Kids list it, and so does the copy.
TEST_F(HostileCopy, PageInheritsFromTheNodeThatListsIt)
{
    for (const std::string parent : {"/Parent 9 0 R", "/Paren  2 0 R", "/Parent 4 0 R"}) {
        SCOPED_TRACE(parent);
        const std::string bytes =
            replaced(three_pages(3), "/Parent 2 0 R /Contents 7 0 R", parent + " /Contents 7 0 R");
        EXPECT_TRUE(copied(bytes, "PageB"));
    }
}

// The node the pages inherit from, listed in the table at another
// generation than its header and references give: readers rebuild the
// table to find it, and the copy takes what the pages inherit from it as
// they do.
TEST_F(HostileCopy, NodeListedAtAnotherGeneration)
{
    std::string bytes = inheritingPages("");
    const size_t table = bytes.rfind("\nxref\n") + 1;
    const size_t entry = bytes.find('\n', bytes.find('\n', table) + 1) + 1 + 2 * 20;
    ASSERT_EQ(bytes.compare(entry + 10, 7, " 00000 "), 0);
    bytes.replace(entry + 11, 5, "00001");
    ASSERT_TRUE(copied(bytes, "Original"));
    expectInheritedPageOne(path("copy.pdf"));
}

// A page's resources naming a page-tree node or a page (a font that is the
// root node, the page itself, or a dictionary whose later /Type says page):
// written as null it would take the font from the page, so the copy is
// refused.
TEST_F(HostileCopy, ResourcesNamingAPageTreeNode)
{
    const std::string page_font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                  "/Type /Page /Contents 4 0 R >>";
    for (const auto& [ref, font] : {std::pair<std::string, std::string>{"2 0 R", kFont},
                                    {"3 0 R", kFont},
                                    {"5 0 R", page_font}}) {
        SCOPED_TRACE(ref + font);
        EXPECT_FALSE(copied(page_with(ref, font), ""));
    }
    EXPECT_TRUE(copied(page_with("5 0 R", kFont), "Original"));
}

// An object whose header names the number of the information dictionary
// or of the catalog, named from the catalog or from a page: reading it
// makes the library rebuild its table, in which that number is the other
// object. Readers read both dictionaries when they open the file, and the
// copy of the file keeps the information and catalog entries they show;
// also from an /Info naming an object of an object stream at another
// generation, which readers take.
TEST_F(HostileCopy, InformationAndCatalogAsReadersOpenThem)
{
    const std::string content = "BT /F1 24 Tf 72 700 Td (Original) Tj ET";
    // Object 7, named by `catalog` or `page`, with the header `header`.
    const auto file = [&](const std::string& catalog, const std::string& page,
                          const std::string& header) {
        const std::string bytes = classicPdf(
            {
                "<< /Type /Catalog /Pages 2 0 R /PageMode /UseOutlines " + catalog + ">>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                "/Resources << /Font << /F1 5 0 R >> >> " +
                    page + ">>",
                "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream",
                kFont,
                "<< /Title (Seed) /Author (Hand) /Producer (Press) >>",
                "<< /Extra 1 >>",
            },
            "%PDF-1.4\n", "/Info 6 0 R", "\n");
        return replaced(bytes, "7 0 obj", header);
    };
    write_file(path("plain.pdf"), file("", "", "7 0 obj"));
    ASSERT_EQ(run("qpdf --object-streams=generate " + quote(path("plain.pdf")) + " " +
                  quote(path("packed.pdf")))
                  .status,
              0);
    const std::string packed = std::regex_replace(read_file(path("packed.pdf")),
                                                  std::regex("/Info ([0-9]+) 0 R"), "/Info $1 1 R");
    // The standard entries as pdfinfo shows them.
    const auto information = [](const fs::path& pdf) {
        const std::string info = run("pdfinfo " + quote(pdf)).output;
        std::string lines;
        const std::regex entry("^(Title|Author|Producer):.*$", std::regex::multiline);
        for (auto it = std::sregex_iterator(info.begin(), info.end(), entry);
             it != std::sregex_iterator(); ++it)
            lines += it->str() + "\n";
        return lines;
    };
    const std::string shown = "Title:           Seed\nAuthor:          Hand\n"
                              "Producer:        Press\n";
    for (const auto& [name, bytes] : {
             std::pair<std::string, std::string>{"metadata with the information's number",
                                                 file("/Metadata 7 0 R ", "", "6 0 obj")},
             {"page entry with the information's number", file("", "/PieceInfo 7 0 R ", "6 0 obj")},
             {"page entry with the catalog's number", file("", "/PieceInfo 7 0 R ", "1 0 obj")},
             {"information in an object stream at generation 1", packed},
         }) {
        SCOPED_TRACE(name);
        const fs::path pdf = path("in.pdf");
        write_file(pdf, bytes);
        ASSERT_EQ(information(pdf), shown);
        ASSERT_TRUE(copy_into(pdf, true));
        const fs::path out = path("copy.pdf");
        const auto check = run("qpdf --check " + quote(out) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(pdfw_test::pdf_text(out).find("Original"), std::string::npos);
        EXPECT_EQ(information(out), shown);
        const std::string copy = read_file(out);
        for (const char* entry : {"/Type /Catalog", "/PageMode /UseOutlines"})
            EXPECT_NE(copy.find(entry), std::string::npos) << copy;
    }
}

// A content stream whose filter readers do not know (a name cut short): no
// reader shows it and no checker decodes its copy, so the copy is refused;
// known filters, abbreviated too, are copied.
TEST_F(HostileCopy, ContentWithAnUnknownFilter)
{
    for (const std::string filter : {" /Filter /FlateDecod", " /Filter [/AHx /Bogus]"}) {
        SCOPED_TRACE(filter);
        EXPECT_FALSE(copied(page_with("5 0 R", kFont, filter), ""));
    }
    std::string hex;
    for (const char c : std::string("BT /F1 24 Tf 72 700 Td (Original) Tj ET")) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        hex += pair;
    }
    EXPECT_TRUE(copied(page_with("5 0 R", kFont, " /Filter /AHx", hex + ">"), "Original"));
}

// A linearized file whose page tree lists its last two pages the other way
// round, while its linearization data, which readers follow, keeps their
// order: the copy would show other pages than readers, so it is refused.
TEST_F(HostileCopy, LinearizationNamingOtherPagesThanTheTree)
{
    const fs::path plain = path("plain.pdf");
    const fs::path linearized = path("linearized.pdf");
    write_file(plain, three_pages(3));
    ASSERT_EQ(run("qpdf --linearize " + quote(plain) + " " + quote(linearized)).status, 0);
    std::string bytes = read_file(linearized);
    std::smatch kids;
    ASSERT_TRUE(std::regex_search(
        bytes, kids, std::regex("/Kids \\[ ([0-9]+ 0 R) ([0-9]+ 0 R) ([0-9]+ 0 R) \\]")));
    bytes.replace(static_cast<size_t>(kids.position(2)),
                  static_cast<size_t>(kids.length(2) + 1 + kids.length(3)),
                  kids[3].str() + " " + kids[2].str());
    write_file(path("in.pdf"), bytes);
    ASSERT_TRUE(std::regex_search(run("pdfinfo " + quote(path("in.pdf"))).output,
                                  std::regex("Optimized: +yes")));
    ASSERT_NE(run("pdftotext -f 2 -l 2 " + quote(path("in.pdf")) + " -").output.find("PageB"),
              std::string::npos);
    EXPECT_FALSE(copied(bytes, "PageB"));
    // The same file before the damage is copied whole.
    EXPECT_TRUE(copied(read_file(linearized), "PageB"));
}

// An encrypted file whose /U is 33 bytes long (the reading library opens it
// with its password, qpdf refuses it): its encryption is not carried over,
// rather than into a copy with such a /U. The same file with its /U whole
// is carried over.
TEST_F(HostileCopy, EncryptionWithAKeyEntryOfAnotherLength)
{
    const fs::path plain = path("plain.pdf");
    const fs::path encrypted = path("encrypted.pdf");
    write_file(plain, one_page());
    ASSERT_EQ(run("qpdf --encrypt u o 128 --use-aes=y -- " + quote(plain) + " " + quote(encrypted))
                  .status,
              0);
    const std::string whole = read_file(encrypted);
    // The /U string two hexadecimal digits longer, the lengths kept.
    std::string longer = replaced(whole, " /AuthEvent /DocOpen", std::string(18, ' '));
    std::smatch user;
    ASSERT_TRUE(std::regex_search(longer, user, std::regex("/U <[0-9a-f]{64}")));
    longer.insert(static_cast<size_t>(user.position(0) + user.length(0)), "00");
    // A /Length of no whole number of bytes, which the AES filter's own
    // length overrides: the copy is carried over with the key readers use.
    ASSERT_NE(whole.find("/Length 128 "), std::string::npos);
    const std::string odd_length = replaced(whole, "/Length 128 ", "/Length 122 ");
    for (const auto& [bytes, carried] :
         {std::pair{whole, 1}, std::pair{longer, -1}, std::pair{odd_length, 1}}) {
        SCOPED_TRACE(carried);
        write_file(path("in.pdf"), bytes);
        ASSERT_NE(run("pdftotext -upw u " + quote(path("in.pdf")) + " -").output.find("Original"),
                  std::string::npos);
        pdfw::ReaderDoc* reader = pdfw_reader_open(path("in.pdf").c_str(), nullptr, "u",
                                                   PDFW_READER_NORMAL, nullptr, nullptr);
        ASSERT_NE(reader, nullptr);
        fs::remove(path("copy.pdf"));
        PdfwDoc* doc = pdfw_new_document(path("copy.pdf").c_str(), 14);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(pdfw_copy_encryption(doc, reader), carried);
        if (carried == 1) {
            pdfw_copy_set_source(doc, pdfw_copy_register_source(doc, path("in.pdf").c_str(), 0));
            EXPECT_EQ(pdfw_copy_page(doc, reader, 1), 1);
            EXPECT_EQ(pdfw_close(doc), 1);
            EXPECT_NE(
                run("pdftotext -upw u " + quote(path("copy.pdf")) + " -").output.find("Original"),
                std::string::npos);
        }
        pdfw_delete(doc);
        pdfw_reader_close(reader);
    }
}

// Page trees written in forms the text-level walk reads as the lexer does:
// keys spelled with "#xx" escapes, comments and names between an object's
// header and its dictionary, object headers and stray values among the
// kids. The pages it collects (-1: the open refuses).
TEST_F(ReaderTest, TextLevelWalkReadsTreesAsTheLexerDoes)
{
    struct Case {
        const char* name;
        size_t object;  // index of the object changed: 1 the root, 3 the second page
        std::string from, to;
        int pages;
    };
    const Case cases[] = {
        {"plain", 1, "", "", 3},
        {"escaped kids", 1, "/Kids", "/Ki#64s", 3},
        {"escaped contents", 3, "/Contents", "/C#6fntents", 3},
        {"escape spelling no key", 1, "/Kids", "/Kid#73x", -1},
        {"comment after the header", 3, "<<", "% note\n<<", 3},
        {"name after the header", 3, "<<", "/X <<", -1},
        {"header among the kids", 1, "3 0 R 4", "3 0 R 1 0 obj 4", 3},
        {"integer among the kids", 1, "3 0 R 4", "3 0 R 12 4", -1},
        {"comment among the kids", 1, "3 0 R 4 0 R", "3 0 R %c\n 4 0 %c\n R", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = three_page_objects(3);
        if (!c.from.empty())
            objects[c.object] = replaced(objects[c.object], c.from, c.to);
        const std::string bytes = classicPdf(objects, "%PDF-1.4\n", "", "\n");
        const fs::path pdf = path("walk.pdf");
        write_file(pdf, bytes);
        int result = 0;
        PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &result);
        EXPECT_EQ(doc != nullptr ? pdfw_existing_page_count(doc) : -1, c.pages);
        pdfw_delete(doc);
        EXPECT_EQ(read_file(pdf), bytes);
    }
}

// A cross-reference section larger than the first block the text-level
// open reads of it (5,000 entries): read whole all the same.
TEST_F(ReaderTest, TextLevelReadsALargeSectionWhole)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length 39 >>\nstream\nBT /F1 24 Tf 72 700 Td (Original) Tj ET\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    objects.resize(5000, "null");
    const fs::path pdf = path("large.pdf");
    write_file(pdf, classicPdf(objects, "%PDF-1.4\n", "", "\n"));
    ASSERT_TRUE(stamp_at_text_level(pdf));
    const auto check = run("qpdf --check " + quote(pdf) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(pdfw_test::pdf_text(pdf).find("Stamp"), std::string::npos);
    EXPECT_NE(pdfw_test::pdf_text(pdf).find("Original"), std::string::npos);
}

// A linearized file whose page tree gives other pages than its
// linearization (a kid naming a content stream, two kids swapped, a kid or
// the page root naming another generation than the object's): readers
// show the pages the linearization gives until an appended section makes
// it stale, then those of the tree. Both updates refuse such a file and
// leave it as it was.
TEST_F(ReaderTest, UpdatesRefuseALinearizedTreeThatDisagreesWithItsHints)
{
    const fs::path plain = path("plain.pdf");
    const fs::path linear = path("linear.pdf");
    write_file(plain, three_pages(3));
    ASSERT_EQ(run("qpdf --linearize " + quote(plain) + " " + quote(linear)).status, 0);
    const std::string bytes = read_file(linear);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        bytes, m, std::regex("/Kids \\[ ([0-9]+) 0 R ([0-9]+) 0 R ([0-9]+) 0 R \\]")));
    const std::string kids = m[0].str();
    const std::string first = m[1].str(), second = m[2].str(), third = m[3].str();
    const std::string pages = run("qpdf --show-pages " + quote(linear)).output;
    ASSERT_TRUE(std::regex_search(
        pages, m, std::regex("page 3: [0-9]+ 0 R\\n  content:\\n    ([0-9]+) 0 R")));
    const std::string content = m[1].str();
    ASSERT_TRUE(std::regex_search(bytes, m, std::regex("([0-9]+) 0 obj\\s*<< /Linearized")));
    const int linearization = std::stoi(m[1].str());
    const auto with_kids = [&](const std::string& a, const std::string& b, const std::string& c) {
        return replaced(bytes, kids, "/Kids [ " + a + " 0 R " + b + " 0 R " + c + " 0 R ]");
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"kid naming a content stream", with_kids(first, second, content)},
        {"kid naming the linearization dictionary",
         with_kids(std::to_string(linearization), second, third)},
        {"kids swapped", with_kids(first, third, second)},
        // Readers take a reference to another generation as null.
        {"kid naming another generation",
         replaced(bytes, kids, "/Kids [ " + first + " 0 R " + second + " 1 R " + third + " 0 R ]")},
        {"page root naming another generation",
         std::regex_replace(bytes, std::regex("/Pages ([0-9]+) 0 R"), "/Pages $1 1 R",
                            std::regex_constants::format_first_only)},
    };
    const auto text_of = [&](const fs::path& pdf, int page) {
        return run("pdftotext -q -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                   quote(pdf) + " -")
            .output;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), bytes.size());
        const fs::path pdf = path("in.pdf");
        write_file(pdf, c.bytes);
        const char* names[] = {"PageA", "PageB", "PageC"};
        for (int page = 1; page <= 3; ++page)
            ASSERT_NE(text_of(pdf, page).find(names[page - 1]), std::string::npos) << page;
        EXPECT_FALSE(stamp_at_text_level(pdf));
        EXPECT_EQ(read_file(pdf), c.bytes);
        EXPECT_FALSE(overlay_through_reader(pdf));
        EXPECT_EQ(read_file(pdf), c.bytes);
    }
}

}  // namespace

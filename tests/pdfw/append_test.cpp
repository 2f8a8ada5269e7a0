// What both in-place updates share: the commit leaves a file it cannot
// finish byte for byte as it was, even when a file-size limit stops the
// write (the process is not killed by SIGXFSZ), and an /Info that names the
// catalog gets a new information object instead of being written over it.
#include "pdfw/append/append.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_text_update.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace reader_test;

// An update of `pdf` that sets the title and draws on the first page; the
// result of the close (1 or PDFW_UPDATE_OK written, anything else failed).
struct Engine {
    const char* name;
    std::function<bool(const fs::path& pdf, const std::string& title)> update;
};

bool update_through_reader(const fs::path& pdf, const std::string& title)
{
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    if (doc == nullptr)
        return false;
    pdfw_set_info(doc, "Title", title.data(), title.size());
    return pdfw_update_close(doc, nullptr) == PDFW_UPDATE_OK;
}

bool update_at_text_level(const fs::path& pdf, const std::string& title)
{
    int result = 0;
    PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &result);
    if (doc == nullptr)
        return false;
    pdfw_set_info(doc, "Title", title.data(), title.size());
    if (pdfw_begin_existing_page(doc, 0) == 1) {
        const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
        pdfw_setfont(doc, font, 12);
        pdfw_show_xy(doc, "Stamped", 72, 72);
        pdfw_end_existing_page(doc, 0);
    }
    return pdfw_close_and_delete(doc) == 1;
}

const Engine kEngines[] = {
    {"Reader", update_through_reader},
    {"TextLevel", update_at_text_level},
};

class AppendTest : public ReaderTest, public ::testing::WithParamInterface<Engine> { };

// One page with "Original" on it; the trailer's /Info names object `info`.
std::string one_page_pdf(const std::string& info_entry)
{
    const std::string content = "BT /F1 24 Tf 72 700 Td (Original) Tj ET";
    return classicPdf(
        {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
            "/Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Producer (hand) >>",
        },
        "%PDF-1.4\n", info_entry, "\n");
}

// A limit one block above the file's size stops the append part-way: the
// process lives on (SIGXFSZ is not left to end it), the close fails and the
// file is as it was.
TEST_P(AppendTest, FileSizeLimitLeavesTheFileAsItWas)
{
    const fs::path pdf = path("in.pdf");
    write_file(pdf, one_page_pdf("/Info 6 0 R"));
    const std::string before = read_file(pdf);
    const std::string title(4000, 'T');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit { };
        limit.rlim_cur = limit.rlim_max = before.size() + 512;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(GetParam().update(pdf, title) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the close reported success";
    EXPECT_EQ(read_file(pdf), before);
    // Without the limit the same update goes through.
    EXPECT_TRUE(GetParam().update(pdf, title));
    EXPECT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
}

// The trailer's /Info names the catalog: the update writes a new
// information object, and the catalog with its page tree stays.
TEST_P(AppendTest, InfoNamingTheCatalogKeepsThePages)
{
    const fs::path pdf = path("in.pdf");
    write_file(pdf, one_page_pdf("/Info 1 0 R"));
    const std::string before = read_file(pdf);
    ASSERT_TRUE(GetParam().update(pdf, "New title"));
    const std::string after = read_file(pdf);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    const auto check = run("qpdf --check " + quote(pdf) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    const auto info = run("pdfinfo " + quote(pdf));
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +1\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Title: +New title\n"))) << info.output;
    EXPECT_NE(pdfw_test::pdf_text(pdf).find("Original"), std::string::npos);
    EXPECT_NE(qpdfTrailerRef(pdf, "Info"), 1);
    EXPECT_EQ(qpdfTrailerRef(pdf, "Root"), 1);
}

// The trailer's /Info names its object with another generation than the
// table lists: the update writes a new information object (the update
// through the reader refuses such a file, untouched).
TEST_P(AppendTest, InfoOfAnotherGenerationGetsANewObject)
{
    const fs::path pdf = path("in.pdf");
    write_file(pdf, one_page_pdf("/Info 6 3 R"));
    const std::string before = read_file(pdf);
    if (!GetParam().update(pdf, "New title")) {
        EXPECT_EQ(std::string(GetParam().name), "Reader");
        EXPECT_EQ(read_file(pdf), before);
        return;
    }
    const auto check = run("qpdf --check " + quote(pdf) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    const auto info = run("pdfinfo " + quote(pdf));
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Title: +New title\n"))) << info.output;
    EXPECT_NE(qpdfTrailerRef(pdf, "Info"), 6);
}

INSTANTIATE_TEST_SUITE_P(Engines, AppendTest, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// The commit refuses a file whose last section is not where its trailer
// said when it was read, and writes nothing into it.
TEST(AppendCommit, RefusesAFileNotAsItWasRead)
{
    pdfw_test::ScratchDir dir;
    const fs::path pdf = dir.path() / "in.pdf";
    write_file(pdf, one_page_pdf(""));
    const std::string bytes = read_file(pdf);
    const int64_t xref = std::stoll(pdfw_test::last_startxref(bytes));
    const int fd = ::open(pdf.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct Case {
        int64_t prev;
        int64_t length;
        bool written;
    };
    const Case cases[] = {
        {xref, static_cast<int64_t>(bytes.size()), true},
        {xref + 1, static_cast<int64_t>(bytes.size()), false},  // not at "xref"
        {xref, static_cast<int64_t>(bytes.size()) - 1, false},  // the length changed
        {xref, static_cast<int64_t>(bytes.size()) + 1, false},
    };
    for (const Case& c : cases) {
        PdfwDoc* doc = pdfw_new_document(nullptr, 14);
        ASSERT_NE(doc, nullptr);
        PdfwAppendTarget target;
        target.fd = fd;
        target.length = c.length;
        target.prev_offset = c.prev;
        pdfw_out_puts(doc, "% appended\n");
        bool written = true;
        try {
            pdfw_append_commit(doc, target, 1);
        } catch (const PdfwError&) {
            written = false;
        }
        pdfw_delete(doc);
        EXPECT_EQ(written, c.written) << c.prev << " " << c.length;
        const std::string now = read_file(pdf);
        EXPECT_EQ(now.size() > bytes.size(), c.written);
        EXPECT_EQ(now.compare(0, bytes.size(), bytes), 0);
        write_file(pdf, bytes);
    }
    ::close(fd);
}

// An object the update writes again must stand, with its own number, at
// the offset the file's table lists for it: an entry naming another object
// (a damaged subsection) leaves the file as it was.
TEST(AppendCommit, RefusesToWriteOverAnObjectNotWhereListed)
{
    pdfw_test::ScratchDir dir;
    const fs::path pdf = dir.path() / "in.pdf";
    write_file(pdf, one_page_pdf(""));
    const std::string bytes = read_file(pdf);
    const int64_t xref = std::stoll(pdfw_test::last_startxref(bytes));
    const auto offset_of = [&bytes](int n) {
        return static_cast<int64_t>(bytes.find("\n" + std::to_string(n) + " 0 obj") + 1);
    };
    const int fd = ::open(pdf.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const struct {
        int64_t listed;  // the offset the table gives object 3
        bool written;
    } cases[] = {{offset_of(3), true}, {offset_of(2), false}, {offset_of(4), false}};
    for (const auto& c : cases) {
        PdfwDoc* doc = pdfw_new_document(nullptr, 14);
        ASSERT_NE(doc, nullptr);
        PdfwAppendTarget target;
        target.fd = fd;
        target.length = static_cast<int64_t>(bytes.size());
        target.prev_offset = xref;
        bool written = true;
        try {
            pdfw_input_object_set(doc, 3, c.listed, 0, 0);
            pdfw_input_object_set(doc, 3, pdfw_out_tell(doc), 0, 1);
            pdfw_out_puts(doc, "3 0 obj << >> endobj\n");
            pdfw_append_commit(doc, target, 1);
        } catch (const PdfwError&) {
            written = false;
        }
        pdfw_delete(doc);
        EXPECT_EQ(written, c.written) << c.listed;
        const std::string now = read_file(pdf);
        EXPECT_EQ(now.size() > bytes.size(), c.written);
        EXPECT_EQ(now.compare(0, bytes.size(), bytes), 0);
        write_file(pdf, bytes);
    }
    ::close(fd);
}

}  // namespace

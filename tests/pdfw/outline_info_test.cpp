// Bookmarks and document information.
#include "pdfw/core/doc_internal.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

using pdfw_test::read_file;
using pdfw_test::run;

// Object text "N 0 obj ... endobj " of a file written by the writer.
std::string object_text(const std::string& bytes, int number)
{
    const std::string header = std::to_string(number) + " 0 obj ";
    size_t at = 0;
    while ((at = bytes.find(header, at)) != std::string::npos) {
        // A match counts only at the start of the file or after a space or line break, so "13 0
        // obj" is not taken for object 3.
        if (at == 0 || bytes[at - 1] == ' ' || bytes[at - 1] == '\r' || bytes[at - 1] == '\n')
            break;
        at += header.size();
    }
    if (at == std::string::npos)
        return "";
    // The search for "endobj " starts at the match, so the result runs through that object's own
    // endobj and its trailing space, 7 bytes.
    return bytes.substr(at, bytes.find("endobj ", at) + 7 - at);
}

// A document written to a file in a scratch folder.
class FileDoc : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.file("doc.pdf");
        doc = pdfw_new_document(path.c_str(), 14);
        ASSERT_NE(doc, nullptr);
    }
    // Ends the open page and the document; the file's bytes.
    std::string end_page_and_file()
    {
        // The page must end before the document closes. pdfw_close_and_delete frees doc, so it
        // must not be used after this.
        EXPECT_EQ(pdfw_end_page(doc), 1);
        EXPECT_EQ(pdfw_close_and_delete(doc), 1);
        return read_file(path);
    }
    pdfw_test::ScratchDir dir;
    std::string path;
    PdfwDoc* doc = nullptr;
};

class Bookmarks : public FileDoc {
protected:
    void SetUp() override
    {
        FileDoc::SetUp();
        // Each bookmark test has a page open, which the destinations refer to as object 1.
        ASSERT_EQ(pdfw_begin_page(doc, 594, 792, 0), 1);
    }
    std::string finish() { return end_page_and_file(); }
};

TEST_F(Bookmarks, OneTopLevelItem)
{
    // The arguments are title, parent index (0 for top level) and an open flag. The return is the
    // new bookmark's index, counting from 1.
    EXPECT_EQ(pdfw_add_bookmark(doc, "Intro", 0, 1), 1);
    // Entry 0 of outlines is the root, and entry i is the bookmark that was returned as i.
    const int32_t root = doc->outlines[0].object_id;
    const int32_t item = doc->outlines[1].object_id;
    const std::string bytes = finish();
    EXPECT_EQ(object_text(bytes, root),
              std::to_string(root) + " 0 obj  <</Count 1 /First " + std::to_string(item) +
                  " 0 R /Last " + std::to_string(item) + " 0 R >> endobj ");
    EXPECT_EQ(object_text(bytes, item),
              std::to_string(item) + " 0 obj  <</Parent " + std::to_string(root) +
                  " 0 R  /Dest[1 0 R /XYZ null null 0] /Title(Intro) >> endobj ");
    EXPECT_NE(bytes.find("/PageMode /UseOutlines /Pages "), std::string::npos);
    EXPECT_NE(bytes.find("/Outlines " + std::to_string(root) + " 0 R >> endobj "),
              std::string::npos);
    std::string out;
    // run returns the exit status and captures the output. qpdf exits with 0 only if the check
    // passes.
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    ASSERT_EQ(run("qpdf --json --json-key=outlines '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("\"title\": \"Intro\""), std::string::npos) << out;
    // The destination resolves to the first page.
    EXPECT_NE(out.find("\"destpageposfrom1\": 1"), std::string::npos) << out;
}

TEST_F(Bookmarks, CountsFollowOpenAndClosedItems)
{
    ASSERT_EQ(pdfw_add_bookmark(doc, "A", 0, 1), 1);
    // B is a closed child of A. B1 and B2 are children of B, C is top level, C1 is under C, and D
    // is under C1.
    ASSERT_EQ(pdfw_add_bookmark(doc, "B", 1, 0), 2);
    ASSERT_EQ(pdfw_add_bookmark(doc, "B1", 2, 1), 3);
    ASSERT_EQ(pdfw_add_bookmark(doc, "B2", 2, 1), 4);
    ASSERT_EQ(pdfw_add_bookmark(doc, "C", 0, 1), 5);
    ASSERT_EQ(pdfw_add_bookmark(doc, "C1", 5, 1), 6);
    ASSERT_EQ(pdfw_add_bookmark(doc, "D", 6, 1), 7);
    std::vector<int32_t> ids;
    for (int i = 0; i <= 7; ++i)
        ids.push_back(doc->outlines[static_cast<size_t>(i)].object_id);
    const std::string bytes = finish();
    const struct {
        int index;
        const char* count;  // null: no /Count
    } cases[] = {{1, "/Count 1  "}, {2, "/Count -2  "}, {3, nullptr}, {4, nullptr},
                 {5, "/Count 2  "}, {6, "/Count 1  "},  {7, nullptr}};
    for (const auto& c : cases) {
        const std::string text = object_text(bytes, ids[static_cast<size_t>(c.index)]);
        if (c.count == nullptr)
            EXPECT_EQ(text.find("/Count"), std::string::npos) << text;
        else
            EXPECT_NE(text.find(c.count), std::string::npos) << text;
    }
    // The root's count is 2, its two top-level items A and C, not every visible item.
    EXPECT_NE(object_text(bytes, ids[0]).find("/Count 2 "), std::string::npos);
    // Siblings are linked both ways.
    EXPECT_NE(object_text(bytes, ids[4]).find("/Prev " + std::to_string(ids[3]) + " 0 R  "),
              std::string::npos);
    EXPECT_NE(object_text(bytes, ids[3]).find("/Next " + std::to_string(ids[4]) + " 0 R  "),
              std::string::npos);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    ASSERT_EQ(run("qpdf --json --json-key=outlines '" + path + "'", &out), 0) << out;
    for (const char* title : {"A", "B", "B1", "B2", "C", "C1", "D"})
        EXPECT_NE(out.find("\"title\": \"" + std::string(title) + "\""), std::string::npos)
            << title;
}

TEST_F(Bookmarks, DestinationKindsAndUtf16Titles)
{
    // The UTF-16 title ends at the two zero bytes rather than at the first zero, and is written
    // without them.
    const char title[] = "\xFE\xFF\x00\x41\x00\x42\x00\x00";
    for (int kind = 0; kind <= 4; ++kind) {
        // bookmark_dest is read as each bookmark is added, so kinds 0 to 4 give the five
        // destination forms listed below, in that order.
        doc->bookmark_dest = kind;
        ASSERT_EQ(pdfw_add_bookmark(doc, kind == 0 ? title : "t", 0, 1), kind + 1);
    }
    const std::string bytes = finish();
    for (const char* dest :
         {"/Dest[1 0 R /XYZ null null 0] ", "/Dest[1 0 R /Fit] ", "/Dest[1 0 R /FitH 2000] ",
          "/Dest[1 0 R /FitV 0] ", "/Dest[1 0 R /FitB]  "})
        EXPECT_NE(bytes.find(dest), std::string::npos) << dest;
    EXPECT_NE(bytes.find(std::string("/Title(\xFE\xFF\x00\x41\x00\x42) ", 14)), std::string::npos);
    std::string out;
    ASSERT_EQ(run("qpdf --json --json-key=outlines '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("\"title\": \"AB\""), std::string::npos) << out;
}

TEST_F(Bookmarks, BadTitleOrParentIsRefused)
{
    // An empty or null title, a parent index not yet issued (1 when none exist) or a negative
    // parent each return -1. None of them adds an entry.
    EXPECT_EQ(pdfw_add_bookmark(doc, "", 0, 1), -1);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_ARGUMENT);
    EXPECT_EQ(pdfw_add_bookmark(doc, nullptr, 0, 1), -1);
    EXPECT_EQ(pdfw_add_bookmark(doc, "x", 1, 1), -1);
    EXPECT_EQ(pdfw_add_bookmark(doc, "x", -1, 1), -1);
    EXPECT_EQ(doc->outline_count, 0);
    EXPECT_EQ(pdfw_add_bookmark(doc, "x", 0, 1), 1);
    const std::string bytes = finish();
    // Only the one accepted bookmark reaches the file.
    EXPECT_EQ(pdfw_test::count_of(bytes, "/Title"), 1u);
}

TEST(Bookmarks256, TableGrowsPastItsFirstCapacity)
{
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    // Parent i / 2 builds a binary tree of 600 bookmarks, each parent already added before its
    // children.
    for (int i = 1; i <= 600; ++i)
        ASSERT_EQ(pdfw_add_bookmark(doc, "n", i > 1 ? i / 2 : 0, 1), i);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    // pdfw_close keeps doc alive, so its buffer, written in memory because no path was given, can
    // still be read before pdfw_delete.
    ASSERT_EQ(pdfw_close(doc), 1);
    pdfw_test::ScratchDir dir;
    pdfw_test::write_file(dir.file("many.pdf"), pdfw_test::buffer_bytes(doc));
    pdfw_delete(doc);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + dir.file("many.pdf") + "'", &out), 0) << out;
}

// ---------------------------------------------------------------------------

class Info : public FileDoc {
protected:
    void set(const char* key, const std::string& value)
    {
        // The value is passed as bytes and a length, so UTF-16 values with zero bytes pass intact.
        ASSERT_EQ(pdfw_set_info(doc, key, value.data(), value.size()), 1) << key;
    }
    std::string finish()
    {
        EXPECT_EQ(pdfw_begin_page(doc, 594, 792, 0), 1);
        return end_page_and_file();
    }
};

TEST_F(Info, ValuesShowInReaders)
{
    set("Title", "My (title)");
    set("Author", "Ann");
    set("Subject", "Sub");
    set("Keywords", "k1 k2");
    set("Creator", "Maker");
    set("Producer", "Prod");
    set("Author", std::string("\xFE\xFF\x00\x41\x6C\x34", 6));  // "A" and U+6C34
    const std::string bytes = finish();
    EXPECT_NE(bytes.find(
                  "/Title (My \\(title\\)) /Author <feff00416c34> /Subject (Sub) /Keywords (k1 k2) "
                  "/Creator (Maker) /Producer (Prod) /CreationDate (D:"),
              std::string::npos);
    std::string out;
    // pdfinfo decodes the UTF-16 author and prints U+6C34 as its UTF-8 bytes E6 B0 B4.
    ASSERT_EQ(run("pdfinfo -enc UTF-8 '" + path + "'", &out), 0) << out;
    for (const char* line : {"Title:           My (title)\n", "Author:          A\xE6\xB0\xB4\n",
                             "Subject:         Sub\n", "Keywords:        k1 k2\n",
                             "Creator:         Maker\n", "Producer:        Prod\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    ASSERT_EQ(run("qpdf --json '" + path + "'", &out), 0) << out;
    // qpdf marks a decoded text string with a u: prefix.
    EXPECT_NE(out.find("\"/Title\": \"u:My (title)\""), std::string::npos) << out;
}

TEST_F(Info, RemovingAndRefusingValues)
{
    set("Title", "gone");
    // A null value with length 0 removes the entry, so no /Title is written.
    ASSERT_EQ(pdfw_set_info(doc, "Title", nullptr, 0), 1);
    // An unknown key is refused with an argument error, and so is a null key.
    EXPECT_EQ(pdfw_set_info(doc, "Colour", "x", 1), -1);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_ARGUMENT);
    EXPECT_EQ(pdfw_set_info(doc, nullptr, "x", 1), -1);
    const std::string bytes = finish();
    EXPECT_EQ(bytes.find("/Title"), std::string::npos);
    PdfwDoc* idle = pdfw_new();
    // On a document with no open output, the call returns 0 rather than -1.
    EXPECT_EQ(pdfw_set_info(idle, "Title", "x", 1), 0);
    pdfw_delete(idle);
}

// A stored date comes from elsewhere: it is escaped, so it cannot add keys.
TEST_F(Info, StoredCreationDateIsEscaped)
{
    set("CreationDate", "D:20200101000000Z) /Evil (x");
    const std::string bytes = finish();
    EXPECT_NE(bytes.find("/CreationDate (D:20200101000000Z\\) /Evil \\(x) "), std::string::npos);
    std::string out;
    EXPECT_EQ(run("qpdf --check '" + path + "'", &out), 0) << out;
    ASSERT_EQ(run("qpdf --json '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("\"/CreationDate\": \"u:D:20200101000000Z) /Evil (x\""), std::string::npos)
        << out;
    EXPECT_EQ(out.find("\"/Evil\""), std::string::npos) << out;
}

TEST_F(Info, DatesNowWhenAsked)
{
    set("CreationDate", "D:19990101000000Z");
    doc->info_dates_now = true;
    const std::string bytes = finish();
    EXPECT_EQ(bytes.find("D:1999"), std::string::npos);
    // The stored 1999 date is replaced, and two date entries carry the current time.
    EXPECT_EQ(pdfw_test::count_of(bytes, "Date (D:20"), 2u);
}

// Dates carry the real offset of local time from universal time.
class TimeZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        // TZ is saved so TearDown can restore or unset it. tzset makes the C library reread the
        // zone after each change.
        if (had_tz_)
            saved_ = tz;
    }
    void TearDown() override
    {
        if (had_tz_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void use(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool had_tz_ = false;
    std::string saved_;
};

TEST_F(TimeZone, DateTextCarriesTheLocalOffset)
{
    const struct {
        const char* tz;
        const char* expected;
    } cases[] = {{"UTC0", "D:19700102000000+00'00'"},
                 {"IST-5:30", "D:19700102053000+05'30'"},
                 {"PST8", "D:19700101160000-08'00'"},
                 {"CST-8", "D:19700102080000+08'00'"}};
    for (const auto& c : cases) {
        use(c.tz);
        // 86400 seconds is one day after the epoch, 1970-01-02 00:00 UTC. IST-5:30 lies east of
        // UTC and gives 05:30 with +05'30'. PST8 lies west and gives 16:00 the day before with
        // -08'00'.
        EXPECT_EQ(pdfw_info_date_text(86400), c.expected) << c.tz;
    }
}

TEST_F(TimeZone, FileDatesReadBackAsTheSameInstant)
{
    // CST-8 puts local time eight hours ahead of UTC, so the dates must carry +08'00'.
    use("CST-8");
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("tz.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    const std::string bytes = read_file(path);
    std::smatch m;
    // The capture holds the 14 local date and time digits.
    ASSERT_TRUE(
        std::regex_search(bytes, m, std::regex("/CreationDate \\(D:(\\d{14})\\+08'00'\\) ")));
    std::string out;
    // The reader takes the offset from the file, whatever its own zone.
    ASSERT_EQ(run("TZ=UTC0 pdfinfo -isodates '" + path + "'", &out), 0) << out;
    const std::string l = m[1].str();
    // The captured digits are rebuilt in the ISO form that pdfinfo -isodates prints, keeping the
    // +08 offset, so a match shows the instant survived the reader's own UTC zone.
    const std::string iso = l.substr(0, 4) + "-" + l.substr(4, 2) + "-" + l.substr(6, 2) + "T" +
        l.substr(8, 2) + ":" + l.substr(10, 2) + ":" + l.substr(12, 2) + "+08";
    EXPECT_NE(out.find("CreationDate:    " + iso + "\n"), std::string::npos) << iso << "\n" << out;
}

}  // namespace

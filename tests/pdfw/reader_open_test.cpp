// Opening a file through the reader document: error codes, progress codes,
// header position and the lifetime of the library's configuration.

#include <poppler/GlobalParams.h>

#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_progress.h"
#include "tests/pdfw/reader_fixture.h"

namespace {

using pdfw::ReaderDoc;
using namespace reader_test;

// Adds nothing to the fixture; the tests use its makePdf, path, qpdf and file helpers through this
// type.
class ReaderOpenTest : public ReaderTest { };

// One damaged or unreadable input, labelled for SCOPED_TRACE, with the error code the document
// must report for it.
struct DamageCase {
    const char* name;
    int expectedError;
    // Makes the damaged file from a good one (given), returns its path.
    fs::path (*make)(ReaderOpenTest& t, const fs::path& good);
};

// Every case must fail the same way: not ok, no pages, no xref, no page-object flags. Progress
// stops at 3, except for the bad catalog, which gets further and stops at 5.
TEST_F(ReaderOpenTest, DamagedAndUnreadableFilesGiveTheirErrorCodes)
{
    const fs::path good = makePdf("good.pdf", 2);
    const DamageCase cases[] = {
        {"missing file", ReaderDoc::kErrorOpenFile,
         [](ReaderOpenTest& t, const fs::path&) { return t.path("nothing-here.pdf"); }},
        {"folder", ReaderDoc::kErrorOpenFile,
         [](ReaderOpenTest& t, const fs::path&) {
             // The path exists but names a directory, so it fails the same way a missing file does
             // and is not reported as damaged.
             fs::create_directory(t.path("folder.pdf"));
             return t.path("folder.pdf");
         }},
        {"empty file", ReaderDoc::kErrorDamaged,
         [](ReaderOpenTest& t, const fs::path&) {
             // An empty file opens but holds no readable structure, so it counts as damaged.
             write_file(t.path("empty.pdf"), "");
             return t.path("empty.pdf");
         }},
        {"garbage", ReaderDoc::kErrorDamaged,
         [](ReaderOpenTest& t, const fs::path&) {
             std::string junk;
             // 4000 bytes from (i * 7919 + 13) % 251, each in 0..250; for example i = 0 gives 13
             // and i = 1 gives 7932 % 251 = 151. The same bytes are written on every run.
             for (int i = 0; i < 4000; ++i)
                 junk += static_cast<char>((i * 7919 + 13) % 251);
             write_file(t.path("garbage.pdf"), junk);
             return t.path("garbage.pdf");
         }},
        {"truncated before the trailer", ReaderDoc::kErrorDamaged,
         [](ReaderOpenTest& t, const fs::path& good) {
             const std::string bytes = read_file(good);
             // Drops the last 300 bytes of the good file; this relies on the file being longer
             // than 300 bytes.
             write_file(t.path("cut.pdf"), bytes.substr(0, bytes.size() - 300));
             return t.path("cut.pdf");
         }},
        {"catalog that is no dictionary", ReaderDoc::kErrorBadCatalog,
         [](ReaderOpenTest& t, const fs::path& good) {
             // Uncompressed file; the catalog becomes an array and no other
             // catalog remains for a repair to find.
             const fs::path qdf = t.qpdf(good, "qdf.pdf", "--qdf --object-streams=disable");
             std::string text = read_file(qdf);
             // Finds the catalog's "<<" before the /Type entry and its ">>" after it; the + 2
             // takes the closing ">>" into the replaced range.
             const auto at = text.find("/Type /Catalog");
             const auto begin = text.rfind("<<", at);
             const auto end = text.find(">>", at) + 2;
             text.replace(begin, end - begin, "[ 1 2 3 ]");
             write_file(t.path("edited.pdf"), text);
             // The edit changes the length of the file, so qpdf's fix-qdf rewrites the offsets,
             // and the file fails at its catalog and not at its xref.
             run("fix-qdf " + quote(t.path("edited.pdf")) + " > " + quote(t.path("nocatalog.pdf")));
             return t.path("nocatalog.pdf");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.make(*this, good);
        // Starts at 0, so the value read afterwards is the last progress code the open stored.
        std::int32_t progress = 0;
        ReaderDoc doc(file.string(), std::nullopt, std::nullopt, ReaderDoc::kOpenNormal, &progress);
        EXPECT_FALSE(doc.isOk());
        EXPECT_EQ(doc.errorCode(), c.expectedError);
        EXPECT_EQ(doc.pageCount(), 0);
        EXPECT_EQ(doc.xref(), nullptr);
        EXPECT_TRUE(doc.pageObjectFlags().empty());
        EXPECT_EQ(progress, c.expectedError == ReaderDoc::kErrorBadCatalog ? 5 : 3);
    }
}

TEST_F(ReaderOpenTest, ReadOnlyFileCannotBeOpenedForUpdate)
{
    const fs::path file = makePdf("ro.pdf", 1);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // If the file is still writable (for example when running as root), the permission check
    // cannot be tested.
    if (::access(file.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that ignore file permissions";
    // The constructor without a mode argument must fail on a file it cannot write, with the same
    // code as a missing file.
    ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
    EXPECT_FALSE(doc.isOk());
    EXPECT_EQ(doc.errorCode(), ReaderDoc::kErrorOpenFile);
}

// Another spelling of the name is never opened in its place: on this system
// it would be another file, and the update would be appended to it.
TEST_F(ReaderOpenTest, OnlyTheNamedFileIsOpened)
{
    makePdf("lower.pdf", 1);
    const std::string lower = read_file(path("lower.pdf"));
    makePdf("UPPER.PDF", 1);
    // Case-changed spellings of both files must fail to open; afterwards lower.pdf must still be
    // byte for byte as it was.
    for (const char* name : {"LOWER.PDF", "Lower.pdf", "upper.pdf"}) {
        SCOPED_TRACE(name);
        ReaderDoc doc(path(name).string(), std::nullopt, std::nullopt);
        EXPECT_EQ(doc.errorCode(), ReaderDoc::kErrorOpenFile);
    }
    EXPECT_EQ(read_file(path("lower.pdf")), lower);
}

// stepAfter(i) is true on at most eight pages. Every case matches floor(k * pages / 8) for k =
// 1..8, with repeats and page 0 left out: for 20 pages k = 1 gives 2 and k = 3 gives 7; for 3
// pages the eight values collapse to 1, 2, 3.
TEST(ReaderPageProgress, StepsFallOnTheRightPages)
{
    const struct {
        int pages;
        std::vector<int> stepPages;
    } cases[] = {
        {20, {2, 5, 7, 10, 12, 15, 17, 20}},
        {3, {1, 2, 3}},
        {8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {9, {1, 2, 3, 4, 5, 6, 7, 9}},
        {1000, {125, 250, 375, 500, 625, 750, 875, 1000}},
        {0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        pdfw::PageProgress progress(c.pages);
        std::vector<int> got;
        for (int i = 1; i <= c.pages; ++i)
            if (progress.stepAfter(i))
                got.push_back(i);
        EXPECT_EQ(got, c.stepPages);
    }
}

// Each last code is 7 plus the number of page steps: 20 pages take eight steps (15), 3 pages three
// (10), 1 page one (8). Light mode stops at 7, with no page steps.
TEST_F(ReaderOpenTest, ProgressCodesEndByThePageCount)
{
    const struct {
        int pages;
        int mode;
        int last;
    } cases[] = {
        {20, ReaderDoc::kOpenNormal, 15},
        {3, ReaderDoc::kOpenNormal, 10},
        {1, ReaderDoc::kOpenNormal, 8},
        {20, ReaderDoc::kOpenLight, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, mode " + std::to_string(c.mode));
        const fs::path file = makePdf("p" + std::to_string(c.pages) + ".pdf", c.pages);
        std::int32_t progress = -1;
        ReaderDoc doc(file.string(), std::nullopt, std::nullopt, c.mode, &progress);
        ASSERT_TRUE(doc.isOk());
        EXPECT_EQ(doc.pageCount(), c.pages);
        EXPECT_EQ(progress, c.last);
    }
}

// With no progress pointer the open must still succeed. setProgress attaches one later, and
// storeProgress writes through it.
TEST_F(ReaderOpenTest, NoProgressPointerIsFine)
{
    const fs::path file = makePdf("p.pdf", 3);
    ReaderDoc doc(file.string(), std::nullopt, std::nullopt, ReaderDoc::kOpenNormal, nullptr);
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(doc.progress(), nullptr);
    std::int32_t later = 0;
    doc.setProgress(&later);
    doc.storeProgress(17);
    EXPECT_EQ(later, 17);
}

TEST_F(ReaderOpenTest, WrongPasswordStopsAfterTheCrossReferenceData)
{
    const fs::path plain = makePdf("plain.pdf", 1);
    // Encrypted with user and owner passwords, neither of which is "nope".
    const fs::path locked = qpdf(plain, "locked.pdf", "--encrypt user owner 128 --");
    std::int32_t progress = 0;
    ReaderDoc doc(locked.string(), std::nullopt, std::string("nope"), ReaderDoc::kOpenNormal,
                  &progress);
    EXPECT_FALSE(doc.isOk());
    EXPECT_EQ(doc.errorCode(), ReaderDoc::kErrorEncrypted);
    // The wrong password stops at code 5, the same point the bad-catalog case reaches.
    EXPECT_EQ(progress, 5);
}

TEST_F(ReaderOpenTest, HeaderAfterLeadingBytesMovesTheOffsets)
{
    const fs::path good = makePdf("good.pdf", 2);
    // 18 bytes including the newline, so headerOffset must be 18.
    const std::string junk = "leading junk line\n";
    write_file(path("junk.pdf"), junk + read_file(good));
    ReaderDoc doc(path("junk.pdf").string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(doc.headerOffset(), static_cast<std::int64_t>(junk.size()));
    EXPECT_DOUBLE_EQ(doc.pdfVersion(), 1.7);
    EXPECT_EQ(doc.pageCount(), 2);
    // The offsets are read correctly once the header offset is added, so no rebuilding of the xref
    // is reported.
    EXPECT_FALSE(doc.xrefReconstructed());
    // Entry offsets count from the header: at header offset + entry offset
    // stands the object's own header.
    const std::string bytes = read_file(path("junk.pdf"));
    int checked = 0;
    // Starts at 1, skipping object 0, which has no object header to check.
    for (int n = 1; n < doc.numObjects(); ++n) {
        const auto entry = doc.xrefEntry(n);
        ASSERT_TRUE(entry.has_value());
        // Only uncompressed entries have a byte offset into the file.
        if (entry->kind != pdfw::XrefEntryKind::Uncompressed)
            continue;
        const std::string head =
            std::to_string(n) + " " + std::to_string(entry->generation) + " obj";
        EXPECT_EQ(bytes.compare(static_cast<std::size_t>(doc.headerOffset() + entry->offset),
                                head.size(), head),
                  0)
            << "object " << n;
        ++checked;
    }
    // More than three objects must actually have been checked, so the loop cannot pass without
    // testing anything.
    EXPECT_GT(checked, 3);
    // The startxref value is kept as written, relative to the header too.
    EXPECT_EQ(bytes.compare(static_cast<std::size_t>(doc.headerOffset() + doc.lastXrefOffset()), 4,
                            "xref"),
              0);
}

// With the "%PDF-" marker gone the file still opens. Version and header offset are 0, and offsets
// count from the start of the file.
TEST_F(ReaderOpenTest, MissingHeaderIsNoFailure)
{
    std::string bytes = read_file(makePdf("good.pdf", 2));
    ASSERT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
    bytes.replace(0, 5, "%XYZ-");
    write_file(path("noheader.pdf"), bytes);
    ReaderDoc doc(path("noheader.pdf").string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(doc.pdfVersion(), 0);
    EXPECT_EQ(doc.headerOffset(), 0);
    EXPECT_EQ(doc.pageCount(), 2);
}

// holders() counts the documents that share the library's globalParams. The first document creates
// it with Latin1 text encoding, and it is freed only when the count drops back to 0.
TEST_F(ReaderOpenTest, ConfigurationLivesWhileADocumentDoes)
{
    const fs::path file = makePdf("g.pdf", 1);
    ASSERT_EQ(pdfw::ReaderGlobals::holders(), 0);
    ASSERT_EQ(globalParams, nullptr);
    {
        auto first = std::make_unique<ReaderDoc>(file.string(), std::nullopt, std::nullopt);
        ReaderDoc second(file.string(), std::nullopt, std::nullopt);
        EXPECT_EQ(pdfw::ReaderGlobals::holders(), 2);
        ASSERT_NE(globalParams, nullptr);
        EXPECT_EQ(globalParams->getTextEncodingName(), "Latin1");
        first.reset();
        EXPECT_EQ(pdfw::ReaderGlobals::holders(), 1);
        EXPECT_NE(globalParams, nullptr);
        EXPECT_EQ(second.pageCount(), 1);
    }
    EXPECT_EQ(pdfw::ReaderGlobals::holders(), 0);
    EXPECT_EQ(globalParams, nullptr);
    {
        // A document that failed to open still holds the configuration until it is destroyed.
        ReaderDoc failed(path("missing.pdf").string(), std::nullopt, std::nullopt);
        EXPECT_EQ(pdfw::ReaderGlobals::holders(), 1);
    }
    EXPECT_EQ(globalParams, nullptr);
}

// setTempFileName only records the name: fileName is unchanged, the destructor leaves the original
// bytes alone, and no file of the temporary name appears.
TEST_F(ReaderOpenTest, TempFileNameIsKeptAndNothingIsRenamed)
{
    const fs::path file = makePdf("t.pdf", 1);
    const std::string before = read_file(file);
    {
        ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        EXPECT_FALSE(doc.tempFileName().has_value());
        doc.setTempFileName(path("tABCDE.pdf").string());
        EXPECT_EQ(doc.tempFileName(), path("tABCDE.pdf").string());
        EXPECT_EQ(doc.fileName(), file.string());
    }
    EXPECT_EQ(read_file(file), before);
    EXPECT_FALSE(fs::exists(path("tABCDE.pdf")));
}

}  // namespace

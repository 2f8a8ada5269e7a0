// Cross-reference entries, trailer, page-object table and pages of a reader
// document, checked against what qpdf reports about the same files.

#include <map>

#include <poppler/Catalog.h>
#include <poppler/PDFDoc.h>
#include <poppler/XRef.h>

#include "pdfw/reader/reader_doc.h"
#include "tests/pdfw/reader_fixture.h"

namespace {

using pdfw::ReaderDoc;
using pdfw::XrefEntryKind;
using namespace reader_test;

// Fixture built on ReaderTest that makes one generated PDF and derives copies from it in several
// cross-reference layouts using qpdf.
class ReaderXrefTest : public ReaderTest {
public:
    // The three layouts: the interpreter's classic table, object streams
    // with a cross-reference stream, and the latter updated by a classic
    // section.
    struct Layouts {
        // Each path is a separate file; every one except classic is produced from classic by qpdf.
        fs::path classic, streams, streamsUpdated, classicUpdated, linearized;
    };
    // The classic file must exist first because every other layout is a qpdf rewrite of it. The
    // two updated variants are written by qpdf and then have appendClassicUpdate applied with an
    // empty second argument.
    Layouts makeLayouts(int pages)
    {
        Layouts l;
        l.classic = makePdf("classic.pdf", pages);
        l.streams = qpdf(l.classic, "streams.pdf", "--object-streams=generate");
        l.streamsUpdated = qpdf(l.classic, "streams-updated.pdf", "--object-streams=generate");
        appendClassicUpdate(l.streamsUpdated, "");
        l.classicUpdated = qpdf(l.classic, "classic-updated.pdf", "--object-streams=disable");
        appendClassicUpdate(l.classicUpdated, "");
        l.linearized = qpdf(l.classic, "linearized.pdf", "--linearize");
        return l;
    }
};

// For uncompressed entries, offset is the byte offset and generation is the generation. For
// compressed entries, qpdfXref stores the object stream number in offset and the index inside that
// stream in generation.
struct QpdfEntry {
    XrefEntryKind kind;
    std::int64_t offset;
    int generation;
};

// Entries as "qpdf --show-xref" lists them (objects in use only).
std::map<int, QpdfEntry> qpdfXref(const fs::path& pdf)
{
    // Keyed by object number. qpdf lists only objects in use, so any number missing from the map
    // is treated as free by the tests.
    std::map<int, QpdfEntry> entries;
    const std::string text = run("qpdf --show-xref " + quote(pdf)).output;
    // Example: "12/0: uncompressed; offset = 1534" becomes entries[12] = {Uncompressed, 1534, 0}.
    const std::regex plain(R"((\d+)/(\d+): uncompressed; offset = (\d+))");
    // Example: "7/0: compressed; stream = 3, index = 2" becomes entries[7] = {Compressed, 3, 2}.
    // The generation from the text is dropped.
    const std::regex packed(R"((\d+)/(\d+): compressed; stream = (\d+), index = (\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), plain);
         it != std::sregex_iterator(); ++it)
        entries[std::stoi((*it)[1])] = {XrefEntryKind::Uncompressed, std::stoll((*it)[3]),
                                        std::stoi((*it)[2])};
    // The compressed pass runs second, so it overwrites any uncompressed match for the same object
    // number.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), packed);
         it != std::sregex_iterator(); ++it)
        entries[std::stoi((*it)[1])] = {XrefEntryKind::Compressed, std::stoll((*it)[3]),
                                        std::stoi((*it)[4])};
    return entries;
}

// Page object numbers as "qpdf --show-pages" lists them.
std::vector<int> qpdfPages(const fs::path& pdf)
{
    std::vector<int> pages;
    const std::string text = run("qpdf --show-pages " + quote(pdf)).output;
    // Captures only the object number of each "page N: num gen R" line, so "page 1: 3 0 R" gives
    // 3. The vector keeps qpdf's page order.
    const std::regex page(R"(page \d+: (\d+) \d+ R)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), page);
         it != std::sregex_iterator(); ++it)
        pages.push_back(std::stoi((*it)[1]));
    return pages;
}

TEST_F(ReaderXrefTest, EntriesAndSectionKindMatchTheFile)
{
    const Layouts l = makeLayouts(4);
    // lastIsStream is 1 only for the pure object-stream file. Files that receive a classic update
    // end in a classic section, so they expect 0.
    const struct {
        const char* name;
        fs::path file;
        int lastIsStream;
        bool hasCompressed;
    } cases[] = {
        {"classic", l.classic, 0, false},
        {"object streams", l.streams, 1, true},
        {"object streams, classic update", l.streamsUpdated, 0, true},
        {"classic, classic update", l.classicUpdated, 0, false},
        {"linearized", l.linearized, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderDoc doc(c.file.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        EXPECT_EQ(doc.isLastSectionStream(), c.lastIsStream);
        EXPECT_FALSE(doc.xrefReconstructed());
        // The expected value is the number after the last startxref keyword in the raw file bytes.
        EXPECT_EQ(doc.lastXrefOffset(), std::stoll(pdfw_test::last_startxref(read_file(c.file))));

        const auto expected = qpdfXref(c.file);
        ASSERT_FALSE(expected.empty());
        // The object count must be the highest in-use number plus one. If qpdf's largest key is
        // 14, numObjects() must be 15. The map's ordering makes rbegin() that largest key.
        EXPECT_EQ(doc.numObjects(), expected.rbegin()->first + 1);
        bool sawCompressed = false;
        // Every number from 0 up must have an entry. Those qpdf does not list, including object 0,
        // must read as Free.
        for (int n = 0; n < doc.numObjects(); ++n) {
            const auto entry = doc.xrefEntry(n);
            ASSERT_TRUE(entry.has_value()) << n;
            const auto it = expected.find(n);
            if (it == expected.end()) {
                EXPECT_EQ(entry->kind, XrefEntryKind::Free) << n;
                continue;
            }
            EXPECT_EQ(entry->kind, it->second.kind) << n;
            // For compressed entries this compares object stream numbers rather than byte offsets,
            // matching how QpdfEntry is filled.
            EXPECT_EQ(entry->offset, it->second.offset) << n;
            EXPECT_EQ(entry->generation, it->second.generation) << n;
            sawCompressed |= entry->kind == XrefEntryKind::Compressed;
        }
        EXPECT_EQ(sawCompressed, c.hasCompressed);
        // Numbers below 0 or at numObjects() or above yield no entry instead of failing.
        EXPECT_FALSE(doc.xrefEntry(-1).has_value());
        EXPECT_FALSE(doc.xrefEntry(doc.numObjects()).has_value());
    }
}

TEST_F(ReaderXrefTest, PageObjectTableHoldsExactlyThePages)
{
    const Layouts l = makeLayouts(12);
    // classicUpdated is not among the files checked here.
    for (const fs::path& file : {l.classic, l.streams, l.streamsUpdated, l.linearized}) {
        SCOPED_TRACE(file.filename().string());
        ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        const std::vector<int> pages = qpdfPages(file);
        ASSERT_EQ(pages.size(), 12u);
        ASSERT_EQ(doc.pageCount(), 12);
        // The flag table has one slot per object number plus one more.
        ASSERT_EQ(doc.pageObjectFlags().size(), static_cast<std::size_t>(doc.numObjects()) + 1);
        for (int i = 1; i <= 12; ++i)
            EXPECT_EQ(doc.pageRef(i).num, pages[static_cast<std::size_t>(i - 1)]);
        // The loop runs two past each end so that out-of-range numbers are probed too. Those must
        // read 0, as must every object that is not a page.
        for (int n = -2; n <= doc.numObjects() + 2; ++n) {
            const bool isPage = std::find(pages.begin(), pages.end(), n) != pages.end();
            EXPECT_EQ(doc.isPageObject(n), isPage ? 1 : 0) << n;
        }
        // The catalog and the page-tree root are no pages.
        EXPECT_EQ(doc.isPageObject(doc.trailer().root.num), 0);
        // dictLookupNF keeps /Pages as an unresolved reference, so its object number can be
        // checked against the flag table.
        const Object pagesRef = doc.fetch(doc.trailer().root.num, doc.trailer().root.gen)
                                    .library()
                                    .dictLookupNF("Pages")
                                    .copy();
        ASSERT_TRUE(pagesRef.isRef());
        EXPECT_EQ(doc.isPageObject(pagesRef.getRefNum()), 0);
        // Pages are numbered from 1, so both 0 and pageCount()+1 give the invalid reference.
        EXPECT_EQ(doc.pageRef(0), pdfw::ReaderRef::invalid());
        EXPECT_EQ(doc.pageRef(13), pdfw::ReaderRef::invalid());
        EXPECT_TRUE(doc.pageObject(13).isNull());
    }
}

// In kOpenLight mode no page-object table is built. isPageObject therefore reports 0 even for real
// pages, while page lookup still works.
TEST_F(ReaderXrefTest, LightModeHasNoPageTable)
{
    const fs::path file = makePdf("light.pdf", 3);
    ReaderDoc doc(file.string(), std::nullopt, std::nullopt, ReaderDoc::kOpenLight);
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(doc.openMode(), ReaderDoc::kOpenLight);
    EXPECT_TRUE(doc.pageObjectFlags().empty());
    const std::vector<int> pages = qpdfPages(file);
    for (int n : pages)
        EXPECT_EQ(doc.isPageObject(n), 0);
    // Everything else reads as usual.
    EXPECT_EQ(doc.pageCount(), 3);
    // pageRef is 1-based and the qpdf vector is 0-based, so page 2 corresponds to pages[1].
    EXPECT_EQ(doc.pageRef(2).num, pages[1]);
}

TEST_F(ReaderXrefTest, TrailerReferencesAndIdsAreThoseOfTheFile)
{
    const Layouts l = makeLayouts(2);
    // The classic file is copied so that the update is appended to ids.pdf only.
    write_file(path("ids.pdf"), read_file(l.classic));
    // A first /ID of 18 bytes and a second of 2: copied as they stand.
    appendClassicUpdate(path("ids.pdf"),
                        "/Info " + std::to_string(qpdfTrailerRef(l.classic, "Info")) +
                            " 0 R /ID [<00112233445566778899aabbccddeeff0011> <0102>]");
    // /Info stays an indirect reference in all three files, and in ids.pdf it points at the same
    // object as in classic. That is why the Title check holds for every file.
    for (const fs::path& file : {l.classic, l.streams, path("ids.pdf")}) {
        SCOPED_TRACE(file.filename().string());
        ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        const auto& t = doc.trailer();
        EXPECT_EQ(t.root.num, qpdfTrailerRef(file, "Root"));
        EXPECT_EQ(t.info.num, qpdfTrailerRef(file, "Info"));
        EXPECT_FALSE(t.infoIsDirect);
        EXPECT_EQ(t.encrypt, pdfw::ReaderRef::invalid());
        EXPECT_TRUE(t.hasId);
        // The /ID strings are compared byte for byte with what qpdf reports.
        EXPECT_EQ(t.ids, qpdfIds(file));
        EXPECT_TRUE(doc.trailerDict().isDict());
        const Object info = doc.fetch(t.info.num, t.info.gen).library().copy();
        ASSERT_TRUE(info.isDict());
        const Object title = info.dictLookup("Title");
        ASSERT_TRUE(title.isString());
        EXPECT_EQ(title.getString()->toStr(), "Hello Key");
    }
    // ids.pdf is opened again to check that the two /ID strings keep their unequal lengths. The
    // second string is the raw bytes 0x01 0x02, not the hex text.
    ReaderDoc doc(path("ids.pdf").string(), std::nullopt, std::nullopt);
    ASSERT_EQ(doc.trailer().ids.size(), 2u);
    EXPECT_EQ(doc.trailer().ids[0].size(), 18u);
    EXPECT_EQ(doc.trailer().ids[1], std::string("\x01\x02", 2));
}

TEST_F(ReaderXrefTest, FetchGivesNullForWhatIsNotThere)
{
    const fs::path file = makePdf("f.pdf", 1);
    ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    const pdfw::ReaderRef root = doc.trailer().root;
    EXPECT_TRUE(doc.fetch(root.num, root.gen).isDict());
    // An object fetched with a generation other than the one in its entry reads as null.
    EXPECT_TRUE(doc.fetch(root.num, root.gen + 1).isNull());
    // Object 0 with generation 65535 is a free-list entry, so it reads as null.
    EXPECT_TRUE(doc.fetch(0, 65535).isNull());
    EXPECT_TRUE(doc.fetch(-1, 0).isNull());
    EXPECT_TRUE(doc.fetch(doc.numObjects(), 0).isNull());
    // Numbers far beyond the table read as null just like numObjects() itself.
    EXPECT_TRUE(doc.fetch(1 << 30, 0).isNull());
    // None of these made the library rebuild its table.
    EXPECT_FALSE(doc.xrefReconstructed());
    // The count must still match qpdf after these probes, which shows the failed fetches did not
    // grow or rebuild the table.
    EXPECT_EQ(doc.numObjects(), qpdfXref(file).rbegin()->first + 1);
    // The reader's count must agree with poppler's own XRef.
    EXPECT_EQ(doc.library()->getXRef()->getNumObjects(), doc.numObjects());
}

TEST_F(ReaderXrefTest, PageBoxesAndRotationAreResolved)
{
    // Page 2 gets a crop box; page 3 is turned by qpdf afterwards.
    write_file(path("boxes.ps"),
               "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
               "/Helvetica findfont 24 scalefont setfont\n"
               "72 700 moveto (One) show showpage\n"
               "[ /CropBox [10 20 300 400] /PAGE pdfmark 72 700 moveto (Two) show showpage\n"
               "72 700 moveto (Three) show showpage\n");
    // Ghostscript turns the PostScript into a PDF. The pdfmark gives the second page its own
    // /CropBox.
    ASSERT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" +
                  quote(path("boxes0.pdf")) + " " + quote(path("boxes.ps")))
                  .status,
              0);
    // qpdf adds 90 degrees of rotation to page 3 only.
    const fs::path file = qpdf(path("boxes0.pdf"), "boxes.pdf", "--rotate=+90:3");
    ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    ASSERT_EQ(doc.pageCount(), 3);
    // pdfinfo -box prints MediaBox, CropBox and rot lines for each page, and these serve as the
    // expected values.
    const std::string info = run("pdfinfo -box -f 1 -l 3 " + quote(file)).output;
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const auto g = doc.pageGeometry(n);
        ASSERT_TRUE(g.has_value());
        std::smatch m;
        // Each group captures one signed decimal after whitespace. Four of them in a row read one
        // box.
        const std::string num = R"(\s+([-0-9.]+))";
        // This matches lines such as "Page    1 MediaBox:" followed by the four numbers.
        ASSERT_TRUE(std::regex_search(
            info, m,
            std::regex("Page\\s+" + std::to_string(n) + " MediaBox:" + num + num + num + num)));
        EXPECT_DOUBLE_EQ(g->mediaBox.x1, std::stod(m[1]));
        EXPECT_DOUBLE_EQ(g->mediaBox.y1, std::stod(m[2]));
        EXPECT_DOUBLE_EQ(g->mediaBox.x2, std::stod(m[3]));
        EXPECT_DOUBLE_EQ(g->mediaBox.y2, std::stod(m[4]));
        ASSERT_TRUE(std::regex_search(
            info, m,
            std::regex("Page\\s+" + std::to_string(n) + " CropBox:" + num + num + num + num)));
        // Only the crop box's x1 and y2 are compared with pdfinfo.
        EXPECT_DOUBLE_EQ(g->cropBox.x1, std::stod(m[1]));
        EXPECT_DOUBLE_EQ(g->cropBox.y2, std::stod(m[4]));
        ASSERT_TRUE(std::regex_search(
            info, m, std::regex("Page\\s+" + std::to_string(n) + R"( rot:\s+(\d+))")));
        EXPECT_EQ(g->rotation, std::stoi(m[1]));
    }
    // Page 1 has no crop box of its own, yet its cropBox matched pdfinfo above. Page 2 keeps the
    // x1 of 10 given in the pdfmark.
    EXPECT_FALSE(doc.pageGeometry(1)->hasCropBox);
    EXPECT_TRUE(doc.pageGeometry(2)->hasCropBox);
    EXPECT_EQ(doc.pageGeometry(2)->cropBox.x1, 10);
    EXPECT_EQ(doc.pageGeometry(3)->rotation, 90);
    // Page numbers outside 1 to 3 give no geometry.
    EXPECT_FALSE(doc.pageGeometry(0).has_value());
    EXPECT_FALSE(doc.pageGeometry(4).has_value());
}

TEST_F(ReaderXrefTest, PageWithAnotherGeneration)
{
    // QDF output with object streams disabled keeps every object as plain text in the file. This
    // lets setGenerationOne edit the generation of the second page's object directly.
    const fs::path qdf = qpdf(makePdf("in.pdf", 2), "qdf.pdf", "--qdf --object-streams=disable");
    const int num = qpdfPages(qdf).at(1);
    std::string text = read_file(qdf);
    ASSERT_NO_FATAL_FAILURE(setGenerationOne(text, num));
    write_file(path("gen1.pdf"), text);
    // Redirecting stderr puts qpdf's complaints into output, which is printed if the check fails.
    const auto check = run("qpdf --check " + quote(path("gen1.pdf")) + " 2>&1");
    ASSERT_EQ(check.status, 0) << check.output;

    ReaderDoc doc(path("gen1.pdf").string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    EXPECT_EQ(doc.pageRef(2).num, num);
    // The page reference must carry generation 1 from the edited entry, not 0.
    EXPECT_EQ(doc.pageRef(2).gen, 1);
    EXPECT_EQ(doc.isPageObject(num), 1);
    ASSERT_TRUE(doc.xrefEntry(num).has_value());
    EXPECT_EQ(doc.xrefEntry(num)->generation, 1);
    EXPECT_TRUE(doc.fetch(num, 1).isDict());
    // Fetching the page with generation 0 now reads as null because the entry holds generation 1.
    EXPECT_TRUE(doc.fetch(num, 0).isNull());
    EXPECT_FALSE(doc.xrefReconstructed());
}

// A reconstructed table is flagged: its sections are not the file's own.
TEST_F(ReaderXrefTest, RepairedTableIsFlagged)
{
    const fs::path good = makePdf("good.pdf", 2);
    std::string bytes = read_file(good);
    // Everything from the last startxref to the end is replaced, so only the offset after it
    // changes.
    const auto at = bytes.rfind("startxref");
    bytes.replace(at, std::string::npos, "startxref\n999999\n%%EOF\n");
    write_file(path("bad-startxref.pdf"), bytes);
    ReaderDoc doc(path("bad-startxref.pdf").string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    EXPECT_TRUE(doc.xrefReconstructed());
    // A rebuilt table reports -1 for the last cross-reference offset instead of the number written
    // in the file.
    EXPECT_EQ(doc.lastXrefOffset(), -1);
    // Page access still works after the rebuild.
    EXPECT_EQ(doc.pageCount(), 2);
}

}  // namespace

// Incremental updates through the reader, checked with qpdf, pdfinfo and
// pdftotext on files made by the interpreter and qpdf at test time.

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poppler/Catalog.h>
#include <poppler/Page.h>

#include "pdfw/pdfw_file.h"
#include "pdfw/update/update_objects.h"
#include "pdfw/core/doc_internal.h"
#include "pdfw/update/object_text.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/update/reader_update.h"
#include "pdfw/pdfw.h"
#include "tests/pdfw/reader_fixture.h"
#include "pdfw/lex/scan.h"

namespace {

using pdfw::ReaderDoc;
using namespace reader_test;
using pdfw_test::count_of;
using pdfw_test::last_startxref;
using pdfw_test::page_sizes;
using pdfw_test::pdf_text;
using pdfw_test::pdfinfo_pages;

// Finds a "Key: value" line in pdfinfo-style output, at the start of the text or after a newline,
// and returns the rest of that line after the colon and any spaces; "Title:     Round 1" gives
// "Round 1". Returns "" when there is no such line. The key is used as regular-expression text.
std::string infoLine(const std::string& info, const std::string& key)
{
    std::smatch m;
    if (std::regex_search(info, m, std::regex("(^|\n)" + key + ": *([^\n]*)")))
        return m[2];
    return {};
}

// `open` is the result code from pdfw_update_open_file, `close` is what pdfw_update_close
// returned; each stays 0 when its step is not reached.
struct UpdateResult {
    int open = 0;
    int close = 0;
};

// Opens the file for update, sets the title, lets `edit` work, closes.
template <class Edit>
UpdateResult updateFile(const fs::path& pdf, const std::string& title, const std::string& password,
                        Edit&& edit)
{
    UpdateResult r;
    // An empty password is passed as null, so unencrypted files can be opened with "".
    PdfwDoc* doc = pdfw_update_open_file(
        pdf.c_str(), nullptr, password.empty() ? nullptr : password.c_str(), nullptr, &r.open);
    // When opening fails, only `open` carries the reason and `close` stays 0.
    if (doc == nullptr)
        return r;
    // An empty title sets nothing, so an edit that also does nothing leaves the update with no
    // change.
    if (!title.empty())
        pdfw_set_info(doc, "Title", title.data(), title.size());
    // The edit runs after the title is set and before closing, so it sees the title already in
    // place.
    edit(doc);
    r.close = pdfw_update_close(doc, nullptr);
    return r;
}

UpdateResult updateTitle(const fs::path& pdf, const std::string& title,
                         const std::string& password = {})
{
    return updateFile(pdf, title, password, [](PdfwDoc*) {});
}

class ReaderUpdateTest : public ReaderTest {
public:
    // Checks one update of `pdf` whose bytes before were `before`.
    void checkUpdated(const fs::path& pdf, const std::string& before, const std::string& password,
                      const std::string& title, const std::string& text, const std::string& sizes,
                      const std::vector<std::string>& ids)
    {
        // `before` must be an exact prefix of the new file: an incremental update only appends.
        const std::string after = read_file(pdf);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "original bytes changed";
        const std::string pw = password.empty() ? "" : " --password=" + password;
        // qpdf must accept the whole updated file, with the password when there is one.
        const auto check = run("qpdf --check" + pw + " " + quote(pdf) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        std::smatch m;
        // The new trailer's /Prev must be the previous file's last startxref value, which chains
        // the new section to the old ones.
        const std::string trailer = qpdfTrailer(pdf, password);
        ASSERT_TRUE(std::regex_search(trailer, m, std::regex(R"(/Prev (\d+))"))) << trailer;
        EXPECT_EQ(m[1].str(), last_startxref(before));
        // The file identifiers must stay as they were before the update.
        EXPECT_EQ(qpdfIds(pdf, password), ids);
        // Page text, title and page sizes are checked as the PDF tools see them after the update.
        EXPECT_EQ(pdf_text(pdf, password), text);
        const std::string info = pdfinfo_pages(pdf, password);
        EXPECT_EQ(infoLine(info, "Title"), title);
        EXPECT_EQ(page_sizes(info), sizes);
    }

    // Three updates in a row, each checked.
    void threeUpdates(const fs::path& pdf, const std::string& password, bool streamForm)
    {
        // The reference text, page sizes and identifiers are taken once, before the first round,
        // so the third round is still compared with the original.
        const std::string text = pdf_text(pdf, password);
        const std::string sizes = page_sizes(pdfinfo_pages(pdf, password));
        const auto ids = qpdfIds(pdf, password);
        ASSERT_FALSE(text.empty());
        for (int round = 1; round <= 3; ++round) {
            // Each round's `before` is the file as the previous round left it.
            const std::string before = read_file(pdf);
            const std::string title = "Round " + std::to_string(round);
            const UpdateResult r = updateTitle(pdf, title, password);
            ASSERT_EQ(r.open, 1) << "round " << round;
            ASSERT_EQ(r.close, 1) << "round " << round;
            checkUpdated(pdf, before, password, title, text, sizes, ids);
            const std::string added = read_file(pdf).substr(before.size());
            // The appended section is a cross-reference stream exactly when the file already uses
            // one; otherwise it is a classic table written with CR line ends.
            EXPECT_EQ(added.find("/Type /XRef") != std::string::npos, streamForm)
                << added.substr(0, 400);
            EXPECT_EQ(added.find("\rxref\r") != std::string::npos, !streamForm);
        }
    }
};

TEST_F(ReaderUpdateTest, ClassicFileThreeUpdates)
{
    threeUpdates(makePdf("classic.pdf", 2), "", false);
}

TEST_F(ReaderUpdateTest, ObjectStreamsThreeUpdatesAsStreams)
{
    // Object streams make qpdf write a cross-reference stream, so the updates must be written as
    // streams too.
    const fs::path streams = qpdf(makePdf("in.pdf", 3), "streams.pdf", "--object-streams=generate");
    threeUpdates(streams, "", true);
}

TEST_F(ReaderUpdateTest, InterpreterObjectStreams)
{
    const fs::path ps = path("in.ps");
    write_file(ps, pagesPostScript(2));
    const fs::path pdf = path("gs-streams.pdf");
    // The interpreter is asked to write both a cross-reference stream and object streams.
    const auto r = run(
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dWriteXRefStm=true -dWriteObjStms=true "
        "-sOutputFile=" +
        quote(pdf) + " " + quote(ps));
    // Interpreters that refuse or ignore these options skip the test instead of failing it.
    if (r.status != 0 || read_file(pdf).find("/XRef") == std::string::npos)
        GTEST_SKIP() << "this interpreter writes no cross-reference streams";
    threeUpdates(pdf, "", true);
}

// One encryption setting for qpdf; `streams` says whether the encrypted file ends with a
// cross-reference stream.
struct CryptCase {
    const char* name;
    const char* args;
    bool streams;  // the file ends with a cross-reference stream
};

class ReaderUpdateCryptTest : public ReaderUpdateTest,
                              public ::testing::WithParamInterface<CryptCase> { };

TEST_P(ReaderUpdateCryptTest, EncryptedFileOpensWithItsPasswords)
{
    const fs::path pdf = qpdf(makePdf("in.pdf", 2), "enc.pdf", GetParam().args);
    // The Producer is captured before any update, to check that it survives three rewrites of the
    // Info dictionary.
    const std::string producer = infoLine(pdfinfo_pages(pdf, "user"), "Producer");
    ASSERT_FALSE(producer.empty());
    threeUpdates(pdf, "user", GetParam().streams);
    // Strings of the file's own Info dictionary are encrypted again for it.
    EXPECT_EQ(infoLine(pdfinfo_pages(pdf, "user"), "Producer"), producer);
    // The owner password must still open the file after the updates.
    const auto owner = run("qpdf --check --password=owner " + quote(pdf) + " 2>&1");
    EXPECT_EQ(owner.status, 0) << owner.output;
    EXPECT_EQ(infoLine(pdfinfo_pages(pdf, "user"), "Title"), "Round 3");
}

// What an overlay does, in short: a new font and content stream, and page 1
// written again with them. New streams and strings are encrypted the way
// the file expects.
void stampFirstPage(PdfwDoc* doc)
{
    // The reader belongs to the update document and reads the file as it was before the update.
    ReaderDoc& reader = *pdfw_update_reader(doc);
    const int32_t font = pdfw_obj_begin(doc, 0);
    pdfw_out_puts(doc, " << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj ");
    const int64_t base = doc->object_base;
    pdfw_content_begin(doc);
    // The id of the content stream is read after pdfw_content_begin has allocated it.
    const int32_t stream = doc->stream_ids[0];
    pdfw_out_puts(doc, "BT /FStamp 30 Tf 72 500 Td (Stamped) Tj ET");
    pdfw_content_end(doc);

    const pdfw::ReaderRef ref = reader.pageRef(1);
    const Object page = reader.fetch(ref.num, ref.gen).library().copy();
    ASSERT_TRUE(page.isDict());
    // The page object is named as the one being written before object_to_text writes any of its
    // values.
    pdfw_update_set_crypt_object(doc, ref.num, ref.gen);
    // The dictionary is rebuilt key by key in the page's stored order, with values taken
    // unresolved so references are copied as references.
    std::string text = pdfw_update_object_header(doc, ref.num) + "<< ";
    for (int i = 0; i < page.dictGetLength(); ++i) {
        const std::string key = page.dictGetKey(i);
        pdfw_update_put_name(text, key);
        // The old contents are written first and the new stream last, so the stamp is drawn after,
        // and on top of, the existing page content.
        if (key == "Contents") {
            text += "[ ";
            pdfw_update_object_to_text(&reader, doc, pdfw::ReaderValue::of(page.dictGetValNF(i)),
                                       text);
            text += std::to_string(stream + base) + " 0 R ] ";
        } else if (key == "Resources") {
            // Resources and the font dictionary are resolved with dictGetVal, so an indirect one
            // is written inline into the new page object.
            const Object resources = page.dictGetVal(i);
            text += "<< ";
            for (int k = 0; k < resources.dictGetLength(); ++k) {
                const std::string rkey = resources.dictGetKey(k);
                pdfw_update_put_name(text, rkey);
                if (rkey != "Font") {
                    pdfw_update_object_to_text(
                        &reader, doc, pdfw::ReaderValue::of(resources.dictGetValNF(k)), text);
                    continue;
                }
                const Object fonts = resources.dictGetVal(k);
                text += "<< ";
                for (int f = 0; f < fonts.dictGetLength(); ++f) {
                    pdfw_update_put_name(text, fonts.dictGetKey(f));
                    pdfw_update_object_to_text(&reader, doc,
                                               pdfw::ReaderValue::of(fonts.dictGetValNF(f)), text);
                }
                text += "/FStamp " + std::to_string(font + base) + " 0 R >> ";
            }
            text += ">> ";
        } else {
            pdfw_update_object_to_text(&reader, doc, pdfw::ReaderValue::of(page.dictGetValNF(i)),
                                       text);
        }
    }
    text += ">> endobj ";
    // The rewritten page replaces the old object under the same number in the appended section.
    pdfw_append_rewrite_object(doc, ref.num, text);
    doc->update->pages_changed = true;
}

TEST_P(ReaderUpdateCryptTest, NewStreamsAreEncryptedForTheFile)
{
    const fs::path pdf = qpdf(makePdf("in.pdf", 2), "enc.pdf", GetParam().args);
    const std::string text = pdf_text(pdf, "user");
    const std::string sizes = page_sizes(pdfinfo_pages(pdf, "user"));
    const auto ids = qpdfIds(pdf, "user");
    const std::string before = read_file(pdf);
    // updateFile also sets the title, so the Info dictionary is rewritten alongside the page.
    const UpdateResult r = updateFile(pdf, "Stamped file", "user", stampFirstPage);
    ASSERT_EQ(r.close, 1);
    const std::string after = pdf_text(pdf, "user");
    // Both the stamp and the untouched second page must be readable through the user password.
    EXPECT_NE(after.find("Stamped"), std::string::npos) << after;
    EXPECT_NE(after.find("Page 2"), std::string::npos) << after;
    const std::string added = read_file(pdf).substr(before.size());
    // "Stamped" appears in the new content stream; it must not appear in the appended bytes, so
    // the stream has to have been encrypted.
    EXPECT_EQ(added.find("Stamped"), std::string::npos) << "strings and streams left in the clear";
    const auto check = run("qpdf --check --password=user " + quote(pdf) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(qpdfIds(pdf, "user"), ids);
    EXPECT_EQ(page_sizes(pdfinfo_pages(pdf, "user")), sizes);
}

// RC4 with 40 and 128 bits and AES with 128 bits on classic tables, then AES with object streams,
// which ends in a cross-reference stream.
INSTANTIATE_TEST_SUITE_P(
    Ciphers, ReaderUpdateCryptTest,
    ::testing::Values(
        CryptCase{"Rc4Bits40", "--object-streams=disable --encrypt user owner 40 --", false},
        CryptCase{"Rc4Bits128", "--object-streams=disable --encrypt user owner 128 --use-aes=n --",
                  false},
        CryptCase{"Aes128", "--object-streams=disable --encrypt user owner 128 --use-aes=y --",
                  false},
        CryptCase{"Aes128Streams",
                  "--object-streams=generate --encrypt user owner 128 --use-aes=y --", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A small classic file written by hand: one page showing "Hand made", an
// Info dictionary with a custom key, and the trailer entries given.
std::string handMadePdf(const std::string& trailerExtra)
{
    // The Info dictionary holds a title, a custom key with escaped parentheses, and an Author as a
    // hex string starting with the UTF-16BE byte order mark.
    const std::string content = "BT /F1 24 Tf 20 200 Td (Hand made) Tj ET";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title (Old title) /Company (ACME \\(Europe\\)) /Author <FEFF00C4> >>",
    };
    // An empty tail means the file ends right after %%EOF with no line end.
    return classicPdf(objects, "%PDF-1.4\n", "/Info 6 0 R " + trailerExtra,
                      "");  // no line end after %%EOF
}

TEST_F(ReaderUpdateTest, FileIdCopiedByteForByteOrLeftOut)
{
    struct Case {
        const char* name;
        std::string trailer;
        std::vector<std::string> ids;
    };
    // a32 holds 32 bytes with the high bit set and b7 holds seven control bytes, so both
    // identifiers must be copied byte for byte rather than as text.
    std::string a32;
    for (int i = 0; i < 32; ++i)
        a32 += static_cast<char>(0x80 + i);
    const std::string b7 = "\x01\x02\x03\x04\x05\x06\x07";
    // Without /ID in the trailer the update must write none; with one, both strings must come back
    // unchanged.
    const Case cases[] = {
        {"none", "", {}},
        {"long", "/ID [<" + hexEncode(a32) + "><" + hexEncode(b7) + ">]", {a32, b7}},
    };
    for (const Case& c : cases) {
        const fs::path pdf = path(std::string(c.name) + ".pdf");
        write_file(pdf, handMadePdf(c.trailer));
        const std::string before = read_file(pdf);
        const UpdateResult r = updateTitle(pdf, "New");
        ASSERT_EQ(r.close, 1) << c.name;
        checkUpdated(pdf, before, "", "New", pdf_text(pdf), page_sizes(pdfinfo_pages(pdf)), c.ids);
        const std::string added = read_file(pdf).substr(before.size());
        EXPECT_EQ(added.find("/ID") != std::string::npos, !c.ids.empty()) << c.name;
        // The file ended without a line end: the update starts a line.
        EXPECT_EQ(added.front(), '\n');
        EXPECT_NE(pdf_text(pdf).find("Hand made"), std::string::npos);
    }
}

TEST_F(ReaderUpdateTest, InformationStartsFromTheFilesOwn)
{
    const fs::path pdf = path("hand.pdf");
    write_file(pdf, handMadePdf(""));
    // The title mixes two-byte and three-byte UTF-8 sequences.
    const std::string title = "Gr\xC3\xBC\xC3\x9F"
                              "e \xE2\x98\x83";  // UTF-8
    const UpdateResult r =
        updateFile(pdf, title, "", [](PdfwDoc* doc) { pdfw_set_info(doc, "Subject", "Plain", 5); });
    ASSERT_EQ(r.close, 1);
    const std::string info = pdfinfo_pages(pdf);
    EXPECT_EQ(infoLine(info, "Title"), title);
    EXPECT_EQ(infoLine(info, "Subject"), "Plain");
    // The Author, stored as UTF-16BE with a byte order mark, must still read as the single
    // character "Ä".
    EXPECT_EQ(infoLine(info, "Author"), "\xC3\x84");  // kept from the file's UTF-16BE bytes
    const std::string custom = run("pdfinfo -custom " + quote(pdf)).output;
    // The custom key must keep its text, with its escaped parentheses read back as plain
    // parentheses.
    EXPECT_NE(custom.find("ACME (Europe)"), std::string::npos) << custom;
    // The Info object keeps its number: the update rewrites object 6.
    EXPECT_EQ(qpdfTrailerRef(pdf, "Info"), 6);
}

TEST_F(ReaderUpdateTest, NothingChangedWritesNothing)
{
    const fs::path pdf = makePdf("in.pdf", 1);
    const std::string before = read_file(pdf);
    // An empty title means nothing is set, so close returns 0 and writes nothing.
    const UpdateResult r = updateTitle(pdf, "");
    EXPECT_EQ(r.open, 1);
    EXPECT_EQ(r.close, 0);
    EXPECT_EQ(read_file(pdf), before);
    // Abandoning an update leaves the file as it was, whatever was set.
    int result = 0;
    // A second open on the same unchanged file, this time with a value set but never committed.
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    pdfw_set_info(doc, "Title", "x", 1);
    // The new-file close does not finish an update.
    EXPECT_EQ(pdfw_close(doc), 0);
    pdfw_delete(doc);
    EXPECT_EQ(read_file(pdf), before);
}

// Objects in object streams have no file offset: they are fetched through
// the reader, and a rewritten font dictionary keeps every page's text.
TEST_F(ReaderUpdateTest, FontDictionaryInAnObjectStream)
{
    const fs::path pdf = qpdf(makePdf("in.pdf", 3), "streams.pdf", "--object-streams=generate");
    const std::string text = pdf_text(pdf);
    const std::string before = read_file(pdf);
    const auto ids = qpdfIds(pdf);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    ReaderDoc* reader = pdfw_update_reader(doc);
    // The page is fetched through the reader and copied so that its resources can be looked at.
    const Object pageObj =
        reader->fetch(reader->pageRef(1).num, reader->pageRef(1).gen).library().copy();
    const Object resources = pageObj.dictLookup("Resources");
    ASSERT_TRUE(resources.isDict());
    // dictLookupNF keeps the reference, so the font dictionary's own object number is known.
    const Object& fontRef = resources.dictLookupNF("Font");
    ASSERT_TRUE(fontRef.isRef()) << "the interpreter's font dictionary is expected to be indirect";
    const int fontNum = fontRef.getRefNum();
    // The font dictionary must be stored in an object stream, which is the case under test.
    ASSERT_EQ(reader->xrefEntry(fontNum)->kind, pdfw::XrefEntryKind::Compressed);
    // The object has not been recorded by the update state before it is read.
    EXPECT_EQ(pdfw_append_state(doc).recorded.count(fontNum), 0u);

    // What a resource merge reads through the scanner: the object's text.
    const PdfwScanHooks* hooks = pdfw_append_scan_hooks(doc);
    std::string fontText;
    // The raw fetch must produce the object's text with a "N 0 obj " head and its references
    // written out, even though the object has no offset of its own in the file.
    ASSERT_EQ(pdfw_raw_fetch_object(hooks, fontNum, fontText), 1);
    EXPECT_EQ(fontText.rfind(std::to_string(fontNum) + " 0 obj ", 0), 0u) << fontText;
    EXPECT_NE(fontText.find(" 0 R "), std::string::npos) << fontText;
    // Rewriting through the hook with the same text marks the object as changed.
    ASSERT_EQ(hooks->rewrite_object(hooks->user, fontNum, fontText), 1);
    // Later reads see the new version.
    EXPECT_EQ(pdfw_append_object_text(doc, fontNum), std::optional<std::string>(fontText + " "));
    EXPECT_EQ(pdfw_update_close(doc, reader), 1);

    // No title is set in this test, so the title expected is the one the file already had.
    checkUpdated(pdf, before, "", "Hello Key", text, page_sizes(pdfinfo_pages(pdf)), ids);
    const std::string xref = run("qpdf --show-xref " + quote(pdf)).output;
    // The rewritten font dictionary is written as an ordinary object in the update, so its entry
    // is now uncompressed.
    EXPECT_NE(xref.find(std::to_string(fontNum) + "/0: uncompressed"), std::string::npos) << xref;
    EXPECT_NE(run("pdffonts " + quote(pdf)).output.find("Helvetica"), std::string::npos);
}

// Rewritten objects keep their generation in header, entry and key.
TEST_F(ReaderUpdateTest, GenerationNumbersAreKept)
{
    const fs::path qdf = qpdf(makePdf("in.pdf", 2), "qdf.pdf", "--qdf --object-streams=disable");
    ReaderDoc probe(qdf.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(probe.isOk());
    // The second page's object number is taken from a probe reader before the file is edited.
    const int num = probe.pageRef(2).num;
    std::string text = read_file(qdf);
    // The fixture rewrites that object to generation 1 throughout the file.
    ASSERT_NO_FATAL_FAILURE(setGenerationOne(text, num));
    const fs::path pdf = path("gen1.pdf");
    write_file(pdf, text);
    const std::string pageText = pdf_text(pdf);
    const std::string sizes = page_sizes(pdfinfo_pages(pdf));
    const auto ids = qpdfIds(pdf);
    const std::string before = read_file(pdf);
    const UpdateResult r = updateFile(pdf, "T", "", [num](PdfwDoc* doc) {
        // The object text returned for the page must carry generation 1 in its head.
        std::optional<std::string> page = pdfw_append_object_text(doc, num);
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->rfind(std::to_string(num) + " 1 obj ", 0), 0u);
        pdfw_append_rewrite_object(doc, num, *page);
    });
    ASSERT_EQ(r.close, 1);
    checkUpdated(pdf, before, "", "T", pageText, sizes, ids);
    // The entry written for the page must keep generation 1.
    EXPECT_NE(
        run("qpdf --show-xref " + quote(pdf)).output.find(std::to_string(num) + "/1: uncompressed"),
        std::string::npos);
}

// A new page tree written at close: the catalog is written again with
// /Pages pointing to it, and listed in a subsection of its own.
TEST_F(ReaderUpdateTest, CatalogPointsToANewPageTree)
{
    const fs::path pdf = makePdf("in.pdf", 2);
    const std::string text = pdf_text(pdf);
    const auto ids = qpdfIds(pdf);
    const std::string before = read_file(pdf);
    // The catalog's object number is taken from the trailer's /Root before any update.
    const int oldRoot = qpdfTrailerRef(pdf, "Root");
    int64_t newRoot = 0;
    const UpdateResult r = updateFile(pdf, "T", "", [&](PdfwDoc* doc) {
        // The page tree is marked changed so that the page tree writer is used at close.
        doc->update->pages_changed = true;
        pdfw_update_set_page_tree_writer(doc, [&](PdfwDoc* d, ReaderDoc& reader) {
            // The old tree's root again under a new number, its pages'
            // /Parent rewritten to it.
            const int32_t id = pdfw_obj_begin(d, 0);
            // The writer returns the id of the new root, and newRoot is that id plus the object
            // base, the number that pages will refer to.
            newRoot = id + int64_t{d->object_base};
            // The catalog is fetched at generation 0.
            const Object catalogDict = reader.fetch(oldRoot, 0).library().copy();
            const Ref old = catalogDict.dictLookupNF("Pages").getRef();
            std::string node = *pdfw_append_object_text(d, old.num);
            // The head up to and including "obj " is cut off, leaving the old root's body to be
            // written under the new number.
            node = node.substr(node.find("obj ") + 4);
            pdfw_out_puts(d, node);
            for (int i = 1; i <= reader.pageCount(); ++i) {
                const int n = reader.pageRef(i).num;
                std::string page = *pdfw_append_object_text(d, n);
                // Each page's "/Parent <old> 0 R" is replaced by the new root's number; the
                // replacement assumes that exact text is present in the page.
                const std::string from = "/Parent " + std::to_string(old.num) + " 0 R";
                page.replace(page.find(from), from.size(),
                             "/Parent " + std::to_string(newRoot) + " 0 R");
                pdfw_append_rewrite_object(d, n, page);
            }
            return id;
        });
    });
    ASSERT_EQ(r.close, 1);
    checkUpdated(pdf, before, "", "T", text, page_sizes(pdfinfo_pages(pdf)), ids);
    const std::string catalog =
        run("qpdf --show-object=" + std::to_string(oldRoot) + " " + quote(pdf)).output;
    // The catalog, still under its old number, must now point /Pages at the new root.
    EXPECT_NE(catalog.find("/Pages " + std::to_string(newRoot) + " 0 R"), std::string::npos)
        << catalog;
    const std::string added = read_file(pdf).substr(before.size());
    // The catalog is listed in a one-entry subsection of its own, whose header is "<root> 1"
    // between CR line ends.
    EXPECT_NE(added.find("\r" + std::to_string(oldRoot) + " 1\r"), std::string::npos);
}

// Ids allocated but never written are listed as free entries.
TEST_F(ReaderUpdateTest, UnwrittenIdsBecomeFreeEntries)
{
    const fs::path pdf = makePdf("in.pdf", 1);
    const std::string before = read_file(pdf);
    const std::string text = pdf_text(pdf);
    const auto ids = qpdfIds(pdf);
    int32_t unused = 0, base = 0;
    const UpdateResult r = updateFile(pdf, "T", "", [&](PdfwDoc* doc) {
        // The id is allocated but nothing is ever written for it.
        unused = pdfw_obj_alloc_id(doc);
        base = doc->object_base;
    });
    ASSERT_EQ(r.close, 1);
    checkUpdated(pdf, before, "", "T", text, page_sizes(pdfinfo_pages(pdf)), ids);
    const std::string added = read_file(pdf).substr(before.size());
    // Its number appears in a one-entry subsection whose entry is free, with offset and generation
    // all zeros.
    EXPECT_NE(added.find(std::to_string(base + unused) + " 1\r0000000000 00000 f\r\r"),
              std::string::npos)
        << added;
}

struct RefusedCase {
    const char* name;
    // A null qpdfArgs means the file's cross-reference data is damaged by hand instead of being
    // made by qpdf.
    const char* qpdfArgs;  // null: damaged cross-reference data
};

class ReaderUpdateRefusedTest : public ReaderUpdateTest,
                                public ::testing::WithParamInterface<RefusedCase> { };

// Files that cannot be updated in place are refused and left untouched.
TEST_P(ReaderUpdateRefusedTest, RefusedWithUnsupported)
{
    const fs::path source = makePdf("in.pdf", 1);
    fs::path pdf;
    if (GetParam().qpdfArgs != nullptr) {
        pdf = qpdf(source, "refused.pdf", GetParam().qpdfArgs);
    } else {
        std::string bytes = read_file(source);
        const auto at = bytes.rfind("startxref");
        // Everything from the last startxref on is replaced, pointing it at a fixed small offset
        // instead of the table.
        bytes.replace(at, std::string::npos, "startxref\n17\n%%EOF\n");
        pdf = path("refused.pdf");
        write_file(pdf, bytes);
    }
    const std::string before = read_file(pdf);
    int result = 0;
    // The password "user" is passed for every case, including the unencrypted damaged file.
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, "user", nullptr, &result);
    EXPECT_EQ(doc, nullptr);
    // Refusal is reported as UNSUPPORTED rather than as a password problem or a failure.
    EXPECT_EQ(result, PDFW_UPDATE_UNSUPPORTED);
    pdfw_delete(doc);
    // The refused file must be left byte for byte as it was.
    EXPECT_EQ(read_file(pdf), before);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReaderUpdateRefusedTest,
    ::testing::Values(RefusedCase{"Aes256", "--encrypt user owner 256 --"},
                      RefusedCase{"MetadataInTheClear",
                                  "--encrypt user owner 128 --use-aes=y --cleartext-metadata --"},
                      RefusedCase{"DamagedXref", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderUpdateTest, WrongPasswordIsReported)
{
    const fs::path pdf = qpdf(makePdf("in.pdf", 1), "enc.pdf", "--encrypt user owner 128 --");
    int result = 0;
    // A wrong password is reported with its own code, distinct from the refusals above.
    EXPECT_EQ(pdfw_update_open_file(pdf.c_str(), nullptr, "wrong", nullptr, &result), nullptr);
    EXPECT_EQ(result, PDFW_UPDATE_PASSWORD);
}

// Offsets count from the header when bytes stand before it.
TEST_F(ReaderUpdateTest, BytesBeforeTheHeader)
{
    const fs::path pdf = path("junk.pdf");
    // The 10 bytes of prefix shift every object in the file, and the updated offsets have to
    // account for them.
    write_file(pdf, "JUNK JUNK\n" + read_file(makePdf("in.pdf", 2)));
    const std::string text = pdf_text(pdf);
    ASSERT_FALSE(text.empty());
    // Two rounds, so the second update also builds on one that was written with the prefix in
    // place.
    for (int round = 0; round < 2; ++round) {
        const std::string before = read_file(pdf);
        ASSERT_EQ(updateTitle(pdf, "Junk " + std::to_string(round)).close, 1);
        EXPECT_EQ(read_file(pdf).compare(0, before.size(), before), 0);
        EXPECT_EQ(pdf_text(pdf), text);
        EXPECT_EQ(infoLine(pdfinfo_pages(pdf), "Title"), "Junk " + std::to_string(round));
        // A fresh reader must find the offsets consistent without rebuilding the cross-reference
        // table.
        ReaderDoc reader(pdf.string(), std::nullopt, std::nullopt);
        EXPECT_TRUE(reader.isOk());
        EXPECT_FALSE(reader.xrefReconstructed());
    }
}

TEST_F(ReaderUpdateTest, LinearizedFile)
{
    const fs::path pdf = qpdf(makePdf("in.pdf", 3), "lin.pdf", "--linearize");
    // The linearized file keeps classic tables, so the updates are written in classic form.
    threeUpdates(pdf, "", false);
}

// A reader whose file grew since it was read is not used again.
TEST_F(ReaderUpdateTest, ReaderIsNotReusedAfterAnUpdate)
{
    const fs::path pdf = makePdf("in.pdf", 1);
    ReaderDoc reader(pdf.string(), std::nullopt, std::nullopt);
    int result = 0;
    // The update is opened on an existing reader rather than on a path.
    PdfwDoc* doc = pdfw_update_open(&reader, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    pdfw_set_info(doc, "Title", "A", 1);
    // Closing with the reader passed in updates the file that reader was opened on.
    ASSERT_EQ(pdfw_update_close(doc, &reader), 1);
    const std::string after = read_file(pdf);
    // The same reader must be refused for a second update now that the file has grown, and
    // refusing must not touch the file.
    EXPECT_EQ(pdfw_update_open(&reader, nullptr, &result), nullptr);
    EXPECT_EQ(result, PDFW_UPDATE_UNSUPPORTED);
    EXPECT_EQ(read_file(pdf), after);
}

// Progress codes while the update is seeded.
TEST_F(ReaderUpdateTest, ProgressCodes)
{
    const fs::path pdf = makePdf("in.pdf", 4);
    int32_t progress = 0;
    ReaderDoc reader(pdf.string(), std::nullopt, std::nullopt);
    int result = 0;
    // The progress value is written while the update is being opened.
    PdfwDoc* doc = pdfw_update_open(&reader, &progress, &result);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(progress, 20);
    // Nothing was set, so close reports 0.
    EXPECT_EQ(pdfw_update_close(doc, nullptr), 0);
}

// A write that fails half-way leaves the file byte-identical.
TEST_F(ReaderUpdateTest, FailedWriteCutsTheFileBack)
{
    const fs::path pdf = makePdf("in.pdf", 1);
    const std::string before = read_file(pdf);
    const UpdateResult r = updateFile(pdf, "T", "", [](PdfwDoc* doc) {
        // The hook writes only the first half of each block and then reports failure, leaving a
        // partly written update in the file.
        pdfw_update_set_write_hook(doc, [](int fd, int64_t at, std::span<const uint8_t> bytes) {
            pdfw_write_all(fd, bytes.first(bytes.size() / 2), at);
            return false;
        });
    });
    // The close must report failure and leave the file as it was before the partial write.
    EXPECT_EQ(r.close, PDFW_UPDATE_FAILED);
    EXPECT_EQ(read_file(pdf), before);
}

// The same when the file system refuses to grow the file (file size limit).
TEST_F(ReaderUpdateTest, FullDiskLeavesTheFileAsItWas)
{
    const fs::path pdf = makePdf("in.pdf", 1);
    const std::string before = read_file(pdf);
    // The size limit is set in a child process so that it does not affect the test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ is ignored so that a write past the limit fails with an error instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit { };
        // The limit allows 40 bytes of growth, and the long title ensures the update cannot fit in
        // that room.
        limit.rlim_cur = limit.rlim_max = before.size() + 40;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const UpdateResult r =
            updateTitle(pdf, "A title that does not fit into forty bytes of room at all");
        ::_exit(r.open == 1 && r.close == PDFW_UPDATE_FAILED ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child must exit normally, with status 0, and the file must still be byte for byte as
    // before.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(pdf), before);
}

// Another update after a classic update: the chain of sections grows.
TEST_F(ReaderUpdateTest, PrevChainAcrossUpdates)
{
    const fs::path pdf = makePdf("in.pdf", 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(updateTitle(pdf, "T" + std::to_string(i)).close, 1);
    const auto xref = run("qpdf --show-xref " + quote(pdf) + " 2>&1");
    EXPECT_EQ(xref.status, 0) << xref.output;
    // The original startxref plus one for each of the three updates gives four.
    EXPECT_EQ(count_of(read_file(pdf), "startxref"), 4u);
}

}  // namespace

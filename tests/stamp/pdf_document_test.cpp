/*
 * Exercises CPdfDocument from Create or Open through SetInfo, SetOption and ApplyStamp to Save or
 * Discard, checking each result code and then the written file with qpdf and pdfinfo. A document
 * is used once: Create or Open moves state() to 1, Save or Discard returns it to 0, and a failed
 * Open leaves it at 0 so the same object can try again. The opened files here get an appended
 * update whose first bytes are the original file, and encrypted files keep their handler. Options
 * that set encryption are accepted only on a created document, before any page is applied. The
 * last tests count live documents and the holders of the reader's global configuration.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "pdfw/reader/reader_globals.h"

#include <poppler/GlobalParams.h>
#include "stamp/pdf_document.h"
#include "stamp_files.h"

namespace {

using namespace stamp_test;

class DocumentTest : public FilesTest { };

// A Times-Roman text element at anchor -9. In the new-file test its text \p comes out as the page
// number, so page 2 shows "2".
StampTextElement Text(const char* text)
{
    StampTextElement e;
    e.font_name = "Times-Roman";
    e.text = text;
    e.x = e.y = -9;
    return e;
}

TEST_F(DocumentTest, NewFileWithStampedPages)
{
    const fs::path out = Path("new.pdf");
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Create(out.c_str(), 14), 1);
        // state() is 1 while a created document waits for Save, and 0 once it has been saved.
        EXPECT_EQ(doc.state(), 1);
        // A second Create, or an Open, on a document already in use returns 0, and the first
        // document goes on to save normally.
        EXPECT_EQ(doc.Create(out.c_str(), 14), 0);
        EXPECT_EQ(doc.Open(out.c_str(), nullptr, nullptr, nullptr, 0), 0);
        EXPECT_EQ(doc.SetInfo("T", "A", "S", "K", "C", "P"), 1);
        // Mode -1 with page -1 appends each stamp as a new page; the two rounds make the two pages
        // pdfinfo counts.
        for (int i = 0; i < 2; ++i) {
            // The default page configuration gives the 594 x 792 size checked below.
            CPdfStamp s(StampPageConfig{});
            const StampTextElement e = Text("Hello \\p");
            ASSERT_EQ(s.AddTextElement(e), 1);
            EXPECT_EQ(doc.ApplyStamp(&s, -1, -1), 1);
        }
        EXPECT_EQ(doc.Save(), 1);
        EXPECT_EQ(doc.state(), 0);
    }
    EXPECT_TRUE(QpdfCheck(out));
    const std::string info = PdfInfo(out);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           T"), std::string::npos) << info;
    EXPECT_NE(info.find("594 x 792"), std::string::npos) << info;
    EXPECT_NE(FindWord(Words(out, 2), "2"), nullptr);
}

TEST_F(DocumentTest, RefusesBadArgumentsAndMissingFiles)
{
    CPdfDocument doc;
    // Null and empty paths give 0, while a missing file gives -1, so argument errors and open
    // failures are told apart.
    EXPECT_EQ(doc.Create(nullptr, 14), 0);
    EXPECT_EQ(doc.Create("", 14), 0);
    EXPECT_EQ(doc.Open("", nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(doc.Open(Path("missing.pdf").c_str(), nullptr, nullptr, nullptr, 0), -1);
    EXPECT_EQ(doc.state(), 0);
    EXPECT_EQ(doc.GetPageCount(), 0);
    EXPECT_EQ(doc.GetPage(1), nullptr);
    EXPECT_EQ(doc.SetInfo("T", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // With nothing created or opened, Save still reports 1 and ApplyStamp reports 0.
    EXPECT_EQ(doc.Save(), 1);
    CPdfStamp s;
    EXPECT_EQ(doc.ApplyStamp(&s, 1, 1), 0);
}

TEST_F(DocumentTest, OpenAndSaveWithoutChangesLeavesTheFile)
{
    const fs::path pdf = MakePdf("a.pdf", 3);
    const std::string before = ReadBytes(pdf);
    CPdfDocument doc;
    std::int32_t progress = 0;
    // progress is a counter owned by the caller, which the document updates; Save brings it to 99
    // even when nothing is written.
    ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, &progress, 0), 1);
    EXPECT_EQ(doc.GetPageCount(), 3);
    EXPECT_EQ(doc.GetSecurityType(), 0);
    // A Save result of 0 means no change was pending, and the file's bytes stay exactly as they
    // were read.
    EXPECT_EQ(doc.Save(), 0);
    EXPECT_EQ(progress, 99);
    EXPECT_EQ(ReadBytes(pdf), before);
}

TEST_F(DocumentTest, InformationGoesIntoTheUpdateAsTextStrings)
{
    const fs::path pdf = MakePdf("a.pdf", 1);
    const std::string before = ReadBytes(pdf);
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        // CJK and accented text must come back unchanged through pdfinfo. The empty fifth argument
        // is an entry that pdfinfo is not asked about here.
        EXPECT_EQ(doc.SetInfo("标题 Title", "作者", "Subject é", "Keys", "", "Producer"), 1);
        EXPECT_EQ(doc.Save(), 1);
    }
    const std::string after = ReadBytes(pdf);
    // The original bytes are a prefix of the result, so Save appended an update rather than
    // rewriting the file.
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_TRUE(QpdfCheck(pdf));
    const std::string info = PdfInfo(pdf);
    EXPECT_NE(info.find("Title:           标题 Title"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          作者"), std::string::npos) << info;
    EXPECT_NE(info.find("Subject:         Subject é"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        Keys"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer:        Producer"), std::string::npos) << info;
}

TEST_F(DocumentTest, NullInformationKeepsTheEntryAndEmptyClearsIt)
{
    const fs::path pdf = MakePdf("a.pdf", 1);
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        EXPECT_EQ(doc.SetInfo("Kept", "Gone", nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(doc.Save(), 1);
    }
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        // nullptr keeps what the file already holds and "" removes it. After the second save, the
        // first save's title remains and its author is gone.
        EXPECT_EQ(doc.SetInfo(nullptr, "", nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(doc.Save(), 1);
    }
    const std::string info = PdfInfo(pdf);
    EXPECT_NE(info.find("Title:           Kept"), std::string::npos) << info;
    EXPECT_EQ(info.find("Gone"), std::string::npos) << info;
}

// The qpdf arguments that encrypt the plain file, and the GetSecurityType value expected for them:
// 1 for RC4 40-bit, 2 for RC4 128-bit, 3 for AES 128-bit.
struct EncryptionCase {
    const char* name;
    const char* qpdf_args;
    int security_type;
};

class EncryptedOpen : public DocumentTest, public ::testing::WithParamInterface<EncryptionCase> { };

TEST_P(EncryptedOpen, NeedsAPasswordThenOpensWithEither)
{
    const fs::path plain = MakePdf("plain.pdf", 2);
    const fs::path pdf = Qpdf(plain, "enc.pdf", GetParam().qpdf_args);
    CPdfDocument doc;
    // Without a password Open returns -2 and the document stays unused, so the same object can
    // retry with the owner password.
    EXPECT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), -2);
    EXPECT_EQ(doc.state(), 0);
    ASSERT_EQ(doc.Open(pdf.c_str(), "o", nullptr, nullptr, 0), 1);
    EXPECT_EQ(doc.GetSecurityType(), GetParam().security_type);
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.SetInfo("Secret title", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(doc.Save(), 1);
    // After the update the file still needs a password: qpdf checks it with the user password, and
    // pdfinfo reads the new title with the owner password.
    EXPECT_TRUE(QpdfCheck(pdf, "u"));
    EXPECT_NE(PdfInfo(pdf, "o").find("Secret title"), std::string::npos);
    CPdfDocument user;
    // A second document opens the saved file with only the user password and reports the same
    // encryption kind.
    EXPECT_EQ(user.Open(pdf.c_str(), nullptr, "u", nullptr, 0), 1);
    EXPECT_EQ(user.GetSecurityType(), GetParam().security_type);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EncryptedOpen,
    ::testing::Values(EncryptionCase{"rc4_40", "--encrypt u o 40 --", 1},
                      EncryptionCase{"rc4_128", "--encrypt u o 128 --use-aes=n --", 2},
                      EncryptionCase{"aes_128", "--encrypt u o 128 --use-aes=y --", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, EncryptionTheUpdateCannotReproduceIsRefusedAndTheFileLeft)
{
    const fs::path plain = MakePdf("plain.pdf", 1);
    const fs::path pdf = Qpdf(plain, "aes256.pdf", "--encrypt u o 256 --");
    const std::string before = ReadBytes(pdf);
    {
        CPdfDocument doc;
        // -3 marks a 256-bit AES file whose encryption the update cannot write again. Even with
        // both passwords the document stays unused, SetInfo is refused and the file is untouched.
        EXPECT_EQ(doc.Open(pdf.c_str(), "o", "u", nullptr, 0), -3);
        EXPECT_EQ(doc.state(), 0);
        EXPECT_EQ(doc.SetInfo("T", nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    EXPECT_EQ(ReadBytes(pdf), before);
}

// pages_extra goes into the page tree node and page_extra into the page itself, so inherited
// entries can be tested. width and height are the expected shown size in whole points.
struct GeometryCase {
    const char* name;
    const char* pages_extra;
    const char* page_extra;
    int rotation;
    int width;
    int height;
};

class PageGeometry : public DocumentTest, public ::testing::WithParamInterface<GeometryCase> { };

TEST_P(PageGeometry, GetPageDescribesThePageAsShown)
{
    const GeometryCase& c = GetParam();
    const fs::path pdf = HandPdf("g.pdf", c.pages_extra, c.page_extra);
    CPdfDocument doc;
    ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
    // GetPage returns the document itself, which then describes page n through its page accessors.
    // It also sets source_document and source_page for later imports.
    ASSERT_EQ(doc.GetPage(1), &doc);
    // Rotation is normalised to 0-270: -90 reads as 270 and 450 as 90, and a /Rotate on the parent
    // node applies to the page.
    EXPECT_EQ(doc.page_rotation(), c.rotation);
    // Width and height swap for 90 and 270. A crop box gives the size: 400 - 100 = 300 wide and
    // 450.6 - 50 = 400.6 high, rounded to 401.
    EXPECT_EQ(doc.page_width(), c.width);
    EXPECT_EQ(doc.page_height(), c.height);
    EXPECT_EQ(doc.PageConfig().size_type, 0);
    EXPECT_EQ(doc.PageWidth(-1), c.width);
    EXPECT_EQ(doc.source_document, &doc);
    EXPECT_EQ(doc.source_page, 1);
    // Page numbers outside 1..count give nullptr.
    EXPECT_EQ(doc.GetPage(0), nullptr);
    EXPECT_EQ(doc.GetPage(2), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageGeometry,
    ::testing::Values(GeometryCase{"plain", "", "", 0, 612, 792},
                      GeometryCase{"rotate_90", "", "/Rotate 90", 90, 792, 612},
                      GeometryCase{"rotate_180", "", "/Rotate 180", 180, 612, 792},
                      GeometryCase{"rotate_minus_90", "", "/Rotate -90", 270, 792, 612},
                      GeometryCase{"rotate_450", "", "/Rotate 450", 90, 792, 612},
                      GeometryCase{"inherited_rotate", "/Rotate 270", "", 270, 792, 612},
                      GeometryCase{"crop_box_origin", "", "/CropBox [100 50 400 450.6]", 0, 300,
                                   401},
                      GeometryCase{"inherited_media_box", "/MediaBox [0 0 300 200]",
                                   "/MediaBox [0 0 300 200]", 0, 300, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, EncryptionOptionsOnlyBeforeAnythingIsWritten)
{
    const fs::path out = Path("e.pdf");
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Create(out.c_str(), 14), 1);
        // An unknown option number returns 0.
        EXPECT_EQ(doc.SetOption(999, 0, 0, nullptr, nullptr), 0);
        // Option 313 with value 40 and permission value 1: qpdf then reports R = 2, low-resolution
        // printing allowed and extraction refused.
        EXPECT_EQ(doc.SetOption(313, 40, 1, "o", "u"), 1);
        CPdfStamp s;
        ASSERT_EQ(doc.ApplyStamp(&s, -1, -1), 1);
        // Once a page has been applied, option 313 is refused, because encryption has to be
        // settled before any output exists.
        EXPECT_EQ(doc.SetOption(313, 0, 0, nullptr, nullptr), 0);
        EXPECT_EQ(doc.Save(), 1);
    }
    EXPECT_TRUE(QpdfCheck(out, "u"));
    const auto shown = RunCommand("qpdf --password=o --show-encryption " + Quote(out)).output;
    EXPECT_NE(shown.find("R = 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("extract for any purpose: not allowed"), std::string::npos) << shown;

    // AES-128 with every permission; the owner password is cut to 32 bytes.
    const fs::path aes = Path("aes.pdf");
    // 40 characters, of which only the first 32 open the saved file as owner.
    const std::string owner = "0123456789abcdefghijklmnopqrstuvWXYZWXYZ";
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Create(aes.c_str(), 14), 1);
        // Value 3 with permission value 7 gives AES-128, which qpdf reports as AESv2 with
        // modification allowed.
        EXPECT_EQ(doc.SetOption(313, 3, 7, owner.c_str(), "u"), 1);
        CPdfStamp s;
        ASSERT_EQ(doc.ApplyStamp(&s, -1, -1), 1);
        EXPECT_EQ(doc.Save(), 1);
    }
    const auto aes_shown =
        RunCommand("qpdf --password=" + owner.substr(0, 32) + " --show-encryption " + Quote(aes));
    EXPECT_NE(aes_shown.output.find("stream encryption method: AESv2"), std::string::npos)
        << aes_shown.output;
    EXPECT_NE(aes_shown.output.find("Supplied password is owner password"), std::string::npos)
        << aes_shown.output;
    EXPECT_NE(aes_shown.output.find("modify anything: allowed"), std::string::npos)
        << aes_shown.output;

    const fs::path pdf = MakePdf("a.pdf", 1);
    CPdfDocument opened;
    ASSERT_EQ(opened.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
    // An opened file keeps its own encryption, so option 313 returns 0 there.
    EXPECT_EQ(opened.SetOption(313, 3, 7, "o", "u"), 0);
}

// The header of what Save writes: a new file says the version asked for,
// raised to 1.6 for AES-128; an update keeps the file's own header.
struct HeaderCase {
    const char* name;
    const char* how;  // "create", "copy" (encryption carried over) or "update"
    // The level passed to Create. As the expected headers show, 13, 14, 15 and 17 mean 1.3, 1.4,
    // 1.5 and 1.7.
    int compatibility;
    std::intptr_t encryption;   // option 313's value (create)
    const char* source_header;  // the 8 first bytes of the source (copy, update)
    const char* header;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderVersion : public DocumentTest, public ::testing::WithParamInterface<HeaderCase> { };

TEST_P(HeaderVersion, AesFilesSayAtLeastOneSix)
{
    const HeaderCase& c = GetParam();
    const std::string how = c.how;
    const fs::path out = Path("out.pdf");
    if (how == "create") {
        CPdfDocument doc;
        ASSERT_EQ(doc.Create(out.c_str(), c.compatibility), 1);
        // The cases keep the requested header for values 40 and 16. Value 3, which is AES, raises
        // a header below 1.6 to 1.6 and keeps 1.7.
        ASSERT_EQ(doc.SetOption(313, c.encryption, 0, "o", "u"), 1);
        CPdfStamp s;
        ASSERT_EQ(doc.ApplyStamp(&s, -1, -1), 1);
        ASSERT_EQ(doc.Save(), 1);
    } else {
        // An AES file whose header is set by hand, as older writers left them.
        const fs::path aes =
            Qpdf(MakePdf("plain.pdf", 1), "aes.pdf", "--encrypt u o 128 --use-aes=y --");
        std::string bytes = ReadBytes(aes);
        ASSERT_EQ(bytes.compare(0, 7, "%PDF-1."), 0);
        // Both headers are 8 bytes long, so the replacement leaves every object offset where it
        // was and the file stays readable.
        bytes.replace(0, 8, c.source_header);
        // For an update the edited file is the output itself; for a copy it is a separate source
        // file.
        const fs::path src = how == "update" ? out : Path("src.pdf");
        WriteBytes(src, bytes);
        CPdfDocument from;
        ASSERT_EQ(from.Open(src.c_str(), "o", nullptr, nullptr, 0), 1);
        if (how == "update") {
            ASSERT_EQ(from.SetInfo("Title", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
            ASSERT_EQ(from.Save(), 1);
            // An update must leave the whole source, hand-set header included, as the first bytes
            // of the result.
            EXPECT_EQ(ReadBytes(out).substr(0, bytes.size()), bytes);
        } else {
            CPdfDocument to;
            ASSERT_EQ(to.Create(out.c_str(), c.compatibility), 1);
            // Option 177 takes the opened document's address and carries its AES encryption into
            // the new file before its page is imported.
            ASSERT_EQ(
                to.SetOption(177, reinterpret_cast<std::intptr_t>(&from), 0, nullptr, nullptr), 1);
            ASSERT_EQ(to.ApplyStamp(from.GetPage(1), -1, -1), 1);
            ASSERT_EQ(to.Save(), 1);
        }
    }
    const std::string header = c.header;
    EXPECT_EQ(ReadBytes(out).substr(0, header.size()), header);
    EXPECT_TRUE(QpdfCheck(out, "u"));
    const std::string info = PdfInfo(out, "o");
    // pdfinfo must agree with the header: header.substr(5) turns "%PDF-1.6" into "1.6".
    EXPECT_NE(info.find("PDF version:     " + header.substr(5) + "\n"), std::string::npos) << info;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HeaderVersion,
    ::testing::Values(HeaderCase{"rc4_40_keeps_1_4", "create", 14, 40, "", "%PDF-1.4"},
                      HeaderCase{"rc4_128_keeps_1_3", "create", 13, 16, "", "%PDF-1.3"},
                      HeaderCase{"rc4_128_keeps_1_5", "create", 15, 16, "", "%PDF-1.5"},
                      HeaderCase{"aes_from_1_4", "create", 14, 3, "", "%PDF-1.6"},
                      HeaderCase{"aes_keeps_1_7", "create", 17, 3, "", "%PDF-1.7"},
                      HeaderCase{"aes_carried_into_a_copy", "copy", 14, 0, "%PDF-1.4", "%PDF-1.6"},
                      HeaderCase{"aes_update_keeps_1_4", "update", 0, 0, "%PDF-1.4", "%PDF-1.4"},
                      HeaderCase{"aes_update_keeps_1_6", "update", 0, 0, "%PDF-1.6", "%PDF-1.6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentTest, AFailedSaveIsReportedAndTheFileCutBack)
{
    const fs::path pdf = MakePdf("a.pdf", 1);
    const std::string before = ReadBytes(pdf);
    // File writes are capped at 20 bytes above the original size, and the lambda's code comes
    // back. 10 and 11 mark the step that went wrong; 0 means Save reported -1.
    const int code = WithFileSizeLimit(before.size() + 20, [&] {
        CPdfDocument doc;
        if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) != 1)
            return 10;
        doc.SetInfo("A title long enough to need more than twenty bytes", nullptr, nullptr, nullptr,
                    nullptr, nullptr);
        return doc.Save() == -1 ? 0 : 11;
    });
    EXPECT_EQ(code, 0);
    // The failed append must be cut off again, so the file is back to its original bytes.
    EXPECT_EQ(ReadBytes(pdf), before);
}

TEST_F(DocumentTest, DiscardLeavesTheOpenedFile)
{
    const fs::path pdf = MakePdf("a.pdf", 1);
    const std::string before = ReadBytes(pdf);
    CPdfDocument doc;
    ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
    doc.SetInfo("T", nullptr, nullptr, nullptr, nullptr, nullptr);
    // Discard drops the pending title without writing, so the file keeps its bytes and the
    // document returns to state 0.
    doc.Discard();
    EXPECT_EQ(doc.state(), 0);
    EXPECT_EQ(ReadBytes(pdf), before);
}

TEST(DocumentCount, TheLastDocumentReleasesTheReaderConfiguration)
{
    // LiveCount is compared with its value on entry rather than with zero.
    const int before = CPdfDocument::LiveCount();
    ASSERT_EQ(pdfw::ReaderGlobals::holders(), 0);
    // Each live document holds the reader configuration once, and destroying the last one brings
    // the holder count back to 0. The second round shows that set-up works again after that
    // release.
    for (int round = 0; round < 2; ++round) {
        {
            CPdfDocument a;
            CPdfDocument b;
            EXPECT_EQ(CPdfDocument::LiveCount(), before + 2);
            EXPECT_EQ(pdfw::ReaderGlobals::holders(), 2);
        }
        EXPECT_EQ(CPdfDocument::LiveCount(), before);
        EXPECT_EQ(pdfw::ReaderGlobals::holders(), 0);
    }
}

// A scope kept over a batch holds the configuration: the documents inside
// it use one set-up, and the scope's end releases it as the last document's
// end does without one.
TEST(DocumentCount, LibraryScopeKeepsOneSetUpForABatch)
{
    ASSERT_EQ(pdfw::ReaderGlobals::holders(), 0);
    {
        // The scope adds a holder of its own, so each document inside it raises the count to 2 and
        // its end lowers it back to 1.
        const CPdfLibraryScope scope;
        EXPECT_EQ(pdfw::ReaderGlobals::holders(), 1);
        const GlobalParams* first = nullptr;
        for (int file = 0; file < 3; ++file) {
            CPdfDocument doc;
            EXPECT_EQ(pdfw::ReaderGlobals::holders(), 2);
            // globalParams is poppler's process-wide configuration. The same pointer for all three
            // files shows it was set up only once inside the scope.
            if (file == 0)
                first = globalParams.get();
            EXPECT_NE(globalParams.get(), nullptr);
            EXPECT_EQ(globalParams.get(), first) << "file " << file;
        }
        EXPECT_EQ(pdfw::ReaderGlobals::holders(), 1);
    }
    EXPECT_EQ(pdfw::ReaderGlobals::holders(), 0);
    // When the scope ends, releasing the last holder resets globalParams to null.
    EXPECT_EQ(globalParams, nullptr);
}

}  // namespace

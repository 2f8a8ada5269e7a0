// Pages of opened files copied into new documents: text, rendering, shared
// objects, annotations and catalog entries by the copy options, inherited
// attributes, carried-over encryption.
#include <gtest/gtest.h>

#include "stamp/pdf_document.h"
#include "stamp_files.h"

namespace {

using namespace stamp_test;

// Fixture helpers that shell out to pdftotext, pdftoppm and qpdf, so each check judges the output
// the way an outside reader sees it, not through the library under test.
class ImportTest : public FilesTest {
public:
    // Pulls the text of a single page by passing the same number to -f and -l. The trailing "-"
    // sends the text to stdout, which RunCommand returns. An empty password adds no -opw flag, so
    // unencrypted files need no argument.
    std::string PageText(const fs::path& pdf, int page, const std::string& password = {})
    {
        const std::string pw = password.empty() ? "" : " -opw " + password;
        const std::string p = std::to_string(page);
        return RunCommand("pdftotext" + pw + " -f " + p + " -l " + p + " " + Quote(pdf) + " -")
            .output;
    }
    // Renders one page at 36 dpi into one PPM and returns its bytes, so two renders can be
    // compared byte for byte. With -singlefile, pdftoppm only appends the extension to the output
    // root, which is why the bytes are read from render.ppm.
    std::string Render(const fs::path& pdf, int page, const std::string& password = {})
    {
        const std::string pw = password.empty() ? "" : " -opw " + password;
        const std::string p = std::to_string(page);
        const fs::path out = Path("render");
        RunCommand("pdftoppm -r 36 -singlefile" + pw + " -f " + p + " -l " + p + " " + Quote(pdf) +
                   " " + Quote(out));
        // Every call overwrites the same file, so each result has to be kept as a string before
        // the next Render call.
        return ReadBytes(Path("render.ppm"));
    }
    // Copies the pages of `src` (opened with `password` as owner password)
    // into `out` with the options given.
    int CopyAll(const fs::path& src, const fs::path& out, const char* password,
                const std::vector<int>& options = {})
    {
        // Each failing stage returns its own code, -10 to -13, so an ASSERT_EQ against 1 shows
        // which step broke. On success the result is what Save returns.
        CPdfDocument from;
        if (from.Open(src.c_str(), password, nullptr, nullptr, 0) != 1)
            return -10;
        CPdfDocument to;
        if (to.Create(out.c_str(), 14) != 1)
            return -11;
        // Options are applied before any page is written. The encryption test below shows option
        // 177 is refused once a page has gone out, so this order matters.
        for (int option : options)
            if (to.SetOption(option, 1, 0, nullptr, nullptr) != 1)
                return -12;
        // Source pages are numbered from 1. Every page goes through ApplyStamp with -1, -1, the
        // same arguments every test in this file uses to import a page.
        for (int i = 1; i <= from.GetPageCount(); ++i)
            if (to.ApplyStamp(from.GetPage(i), -1, -1) != 1)
                return -13;
        return to.Save();
    }
    // A file holding what qpdf makes of `raw` (cross-reference table fixed).
    fs::path Fixed(const std::string& name, const std::string& raw)
    {
        // The raw text carries no valid cross-reference offsets, so it is never opened directly.
        // Disabling object streams keeps every object written on its own in the rewritten file.
        WriteBytes(Path(name + ".raw"), raw);
        return Qpdf(Path(name + ".raw"), name, "--object-streams=disable");
    }
};

// One source variant: qpdf_args rewrites the generated file, and password opens the result.
struct SourceCase {
    const char* name;
    const char* qpdf_args;  // null: the interpreter's file as it is
    // Owner password, used both for Open and for the poppler tools via -opw. It is null for the
    // unencrypted variants.
    const char* password;
};

class ImportSources : public ImportTest, public ::testing::WithParamInterface<SourceCase> { };

TEST_P(ImportSources, CopiedPagesReadAndRenderLikeTheSource)
{
    const fs::path made = MakePdf("made.pdf", 3);
    const fs::path src = GetParam().qpdf_args ? Qpdf(made, "src.pdf", GetParam().qpdf_args) : made;
    const fs::path out = Path("out.pdf");
    // A null password becomes an empty string, which PageText and Render treat as "no password".
    const std::string pw = GetParam().password ? GetParam().password : "";
    ASSERT_EQ(CopyAll(src, out, GetParam().password), 1);
    EXPECT_TRUE(QpdfCheck(out));
    EXPECT_NE(PdfInfo(out).find("Pages:           3"), std::string::npos);
    for (int page = 1; page <= 3; ++page) {
        // The output is read with no password, so equal text here also means an encrypted source
        // yields a copy readable without one when no encryption option is set.
        EXPECT_EQ(PageText(out, page), PageText(src, page, pw)) << page;
        EXPECT_NE(PageText(out, page).find("Page " + std::to_string(page)), std::string::npos);
        EXPECT_TRUE(Render(out, page) == Render(src, page, pw)) << page;
    }
    // The font the three pages share is written once, as in the source.
    const std::string plain = Content(made);
    // The counts come from the generated file rather than src, since in the object_streams variant
    // the font dictionaries sit inside compressed object streams and a text search would miss
    // them.
    EXPECT_EQ(CountOf(Content(out), "/Type /Font"), CountOf(plain, "/Type /Font"));
    EXPECT_EQ(CountOf(Content(out), "/Type /FontDescriptor"),
              CountOf(plain, "/Type /FontDescriptor"));
}

// Test names come from the name field. The encrypted cases all use user password u and owner
// password o, and the copy opens them with o.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportSources,
    ::testing::Values(SourceCase{"interpreter", nullptr, nullptr},
                      SourceCase{"object_streams", "--object-streams=generate", nullptr},
                      SourceCase{"rc4", "--encrypt u o 128 --use-aes=n --", "o"},
                      SourceCase{"rc4_40", "--encrypt u o 40 --", "o"},
                      SourceCase{"aes", "--encrypt u o 128 --use-aes=y --", "o"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportTest, APageCopiedTwiceGivesTwoPagesAndSharedObjectsOnce)
{
    const fs::path src = MakePdf("src.pdf", 3);
    const fs::path out = Path("out.pdf");
    {
        CPdfDocument from;
        ASSERT_EQ(from.Open(src.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfDocument to;
        ASSERT_EQ(to.Create(out.c_str(), 14), 1);
        EXPECT_EQ(to.ApplyStamp(from.GetPage(2), -1, -1), 1);
        // Right after one import the target reports the source's three pages, not one, so
        // GetPageCount on the target cannot serve as a running count of imported pages.
        EXPECT_EQ(to.GetPageCount(), 3);  // the source's page count
        EXPECT_EQ(to.ApplyStamp(from.GetPage(2), -1, -1), 1);
        EXPECT_EQ(to.ApplyStamp(from.GetPage(3), -1, -1), 1);
        EXPECT_EQ(to.Save(), 1);
    }
    EXPECT_TRUE(QpdfCheck(out));
    EXPECT_NE(PdfInfo(out).find("Pages:           3"), std::string::npos);
    EXPECT_NE(PageText(out, 1).find("Page 2"), std::string::npos);
    EXPECT_NE(PageText(out, 2).find("Page 2"), std::string::npos);
    EXPECT_NE(PageText(out, 3).find("Page 3"), std::string::npos);
    const std::string qdf = Content(out);
    // Both line endings are counted because the character after "/Type /Page" may be either. The
    // delimiter also keeps "/Type /Pages" from matching.
    EXPECT_EQ(CountOf(qdf, "/Type /Page\n") + CountOf(qdf, "/Type /Page\r"), 3u);
    // Importing page 2 twice must not write its font a second time.
    EXPECT_EQ(CountOf(qdf, "/Type /Font"), CountOf(Content(src), "/Type /Font"));
}

TEST_F(ImportTest, ImportPageNeedsASourceAndANewDocument)
{
    const fs::path src = MakePdf("src.pdf", 1);
    CPdfDocument from;
    ASSERT_EQ(from.Open(src.c_str(), nullptr, nullptr, nullptr, 0), 1);
    CPdfDocument to;
    CPdfStamp plain;
    // The target has no output file yet, so the import is refused.
    EXPECT_EQ(to.ImportPage(from.GetPage(1)), 0);  // nothing created yet
    ASSERT_EQ(to.Create(Path("out.pdf").c_str(), 14), 1);
    // A default-constructed CPdfStamp is not a page of an opened file and is rejected, just as
    // null is.
    EXPECT_EQ(to.ImportPage(&plain), 0);
    EXPECT_EQ(to.ImportPage(nullptr), 0);
    // The refusals above leave the target usable, and a proper import still succeeds.
    EXPECT_EQ(to.ImportPage(from.GetPage(1)), 1);
    EXPECT_EQ(to.Save(), 1);
}

// A page inheriting its resources, size and rotation from the page tree.
TEST_F(ImportTest, InheritedAttributesAreWrittenIntoTheCopiedPage)
{
    const std::string content = "BT /F1 12 Tf 72 72 Td (Inherited) Tj ET";
    // Page 3 has no MediaBox, CropBox, Rotate or Resources of its own. All four sit only on the
    // Pages node 2, so the copy must fill them in from the tree. The stream /Length is computed
    // from the content so the stream stays well formed.
    const fs::path src =
        Fixed("src.pdf",
              "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
              "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 /MediaBox [0 0 300 400] "
              "/CropBox [10 10 290 390] /Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
              "3 0 obj << /Type /Page /Parent 2 0 R /Contents 4 0 R >> endobj\n"
              "4 0 obj << /Length " +
                  std::to_string(content.size()) + " >> stream\n" + content +
                  "\nendstream endobj\n5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                  ">> endobj\n"
                  "trailer << /Root 1 0 R /Size 6 >>\n%%EOF\n");
    const fs::path out = Path("out.pdf");
    ASSERT_EQ(CopyAll(src, out, nullptr), 1);
    EXPECT_TRUE(QpdfCheck(out));
    std::string info = RunCommand("pdfinfo -box " + Quote(out)).output;
    // Runs of spaces are collapsed so the expected strings need not match pdfinfo's column
    // padding.
    info = std::regex_replace(info, std::regex(" +"), " ");
    EXPECT_NE(info.find("Page rot: 90"), std::string::npos) << info;
    EXPECT_NE(info.find("MediaBox: 0.00 0.00 300.00 400.00"), std::string::npos) << info;
    EXPECT_NE(info.find("CropBox: 10.00 10.00 290.00 390.00"), std::string::npos) << info;
    EXPECT_NE(PageText(out, 1).find("Inherited"), std::string::npos);
}

// Page 1 holds a link to page 2, a Widget of the form and a text note; the
// catalog has outlines, a form, metadata and a page mode; the information
// entries besides the strings, values by reference and a name.
std::string AnnotatedSource()
{
    // Page 11 reuses content stream 4, so both pages show "Annotated". Objects 13 and 14 follow
    // the trailer, and /Size counts 15 slots. This text is only used through Fixed, which rewrites
    // it.
    const std::string content = "BT /F1 12 Tf 72 72 Td (Annotated) Tj ET";
    // Smallest XMP packet, enough to give the catalog a /Metadata stream.
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
    return "%PDF-1.5\n1 0 obj << /Type /Catalog /Pages 2 0 R /PageMode /UseOutlines /Outlines 8 0 "
           "R "
           "/AcroForm << /Fields [7 0 R] >> /Metadata 10 0 R /ViewerPreferences << /FitWindow true "
           ">> >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R 11 0 R] /Count 2 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R 7 0 R 12 0 R] >> endobj\n"
           "4 0 obj << /Length " +
        std::to_string(content.size()) + " >> stream\n" + content +
        "\nendstream endobj\n5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
        "endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 0] "
        "/Dest [11 0 R /Fit] >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 500 200 520] /P 3 0 "
        "R >> endobj\n"
        "8 0 obj << /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >> endobj\n"
        "9 0 obj << /Title (Second page) /Parent 8 0 R /Dest [11 0 R /Fit] >> endobj\n"
        "10 0 obj << /Type /Metadata /Subtype /XML /Length " +
        std::to_string(xmp.size()) + " >> stream\n" + xmp +
        "\nendstream endobj\n"
        "11 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
        "12 0 obj << /Type /Annot /Subtype /Text /Rect [300 300 320 320] /Contents (note) >> "
        "endobj\n"
        "trailer << /Root 1 0 R /Size 15 /Info 13 0 R >>\n"
        "13 0 obj << /Title (Source title) /Author (Source author) /Company (ACME) "
        "/Reviewer 14 0 R /Cover 11 0 R /Trapped /True >> endobj\n"
        "14 0 obj (Someone else) endobj\n%%EOF\n";
}

// Expected count of each annotation subtype in the output after only page 1 is copied.
struct AnnotCase {
    const char* name;
    std::vector<int> options;
    size_t links, widgets, notes;
};

class AnnotationOptions : public ImportTest, public ::testing::WithParamInterface<AnnotCase> { };

TEST_P(AnnotationOptions, AnnotationsAreCopiedAsTheOptionsSay)
{
    const fs::path src = Fixed("src.pdf", AnnotatedSource());
    const fs::path out = Path("out.pdf");
    {
        CPdfDocument from;
        ASSERT_EQ(from.Open(src.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfDocument to;
        ASSERT_EQ(to.Create(out.c_str(), 14), 1);
        for (int option : GetParam().options)
            ASSERT_EQ(to.SetOption(option, 1, 0, nullptr, nullptr), 1);
        ASSERT_EQ(to.ApplyStamp(from.GetPage(1), -1, -1), 1);
        ASSERT_EQ(to.Save(), 1);
    }
    EXPECT_TRUE(QpdfCheck(out));
    const std::string qdf = Content(out);
    // The link's /Dest names page 11, which is never copied. The check after this shows the link
    // does not drag that page along.
    EXPECT_EQ(CountOf(qdf, "/Subtype /Link"), GetParam().links);
    EXPECT_EQ(CountOf(qdf, "/Subtype /Widget"), GetParam().widgets);
    EXPECT_EQ(CountOf(qdf, "/Subtype /Text"), GetParam().notes);
    // Page 2 is not pulled in through the link's destination.
    EXPECT_NE(PdfInfo(out).find("Pages:           1"), std::string::npos);
    // With no options the page has no /Annots entry at all, not even an empty array.
    if (GetParam().options.empty()) {
        EXPECT_EQ(CountOf(qdf, "/Annots"), 0u);
    }
}

// Per these cases, 307 alone keeps the link and the text note but drops the widget, 303 alone
// keeps only the widget, and both together keep all three.
INSTANTIATE_TEST_SUITE_P(Flags, AnnotationOptions,
                         ::testing::Values(AnnotCase{"none", {}, 0, 0, 0},
                                           AnnotCase{"others", {307}, 1, 0, 1},
                                           AnnotCase{"widgets", {303}, 0, 1, 0},
                                           AnnotCase{"both", {303, 307}, 1, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportTest, CatalogEntriesAndInformationFollowTheOptions)
{
    const fs::path src = Fixed("src.pdf", AnnotatedSource());
    struct Case {
        std::vector<int> options;
        bool outlines, form, metadata, prefs;
    };
    // The first case passes no options and expects none of the four catalog entries. The second
    // passes five options and expects all four. Which option governs which entry is not separated
    // here.
    const Case cases[] = {{{}, false, false, false, false},
                          {{301, 303, 304, 305, 307}, true, true, true, true}};
    for (const Case& c : cases) {
        // The same output path is reused in each pass. The inner scope destroys both documents
        // before the file is inspected.
        const fs::path out = Path("out.pdf");
        {
            CPdfDocument from;
            ASSERT_EQ(from.Open(src.c_str(), nullptr, nullptr, nullptr, 0), 1);
            CPdfDocument to;
            ASSERT_EQ(to.Create(out.c_str(), 14), 1);
            for (int option : c.options)
                ASSERT_EQ(to.SetOption(option, 1, 0, nullptr, nullptr), 1);
            // The title is set before the source's information is copied. The checks below expect
            // "Own title" to survive while the source's author still comes through.
            ASSERT_EQ(to.SetInfo("Own title", nullptr, nullptr, nullptr, nullptr, nullptr), 1);
            ASSERT_EQ(to.ApplyStamp(from.GetPage(1), -1, -1), 1);
            ASSERT_EQ(to.ApplyStamp(from.GetPage(2), -1, -1), 1);
            // This is called after both pages are applied. The checks below expect /Cover and the
            // outline item to point at the copied second page.
            EXPECT_EQ(to.CopyCatalogAndInfo(&from), 1);
            // A null source returns 0, and the entries from the previous call are still found
            // afterwards.
            EXPECT_EQ(to.CopyCatalogAndInfo(nullptr), 0);
            ASSERT_EQ(to.Save(), 1);
        }
        EXPECT_TRUE(QpdfCheck(out));
        const std::string qdf = Content(out);
        const std::string info = PdfInfo(out);
        EXPECT_NE(info.find("Own title"), std::string::npos);
        EXPECT_NE(info.find("Source author"), std::string::npos);
        // Every other entry of the source's information goes along.
        const std::string custom = RunCommand("pdfinfo -custom " + Quote(out)).output;
        EXPECT_NE(custom.find("Company:         ACME\n"), std::string::npos) << custom;
        // Reviewer is an indirect string object in the source, so the copy must resolve the
        // reference rather than drop it.
        EXPECT_NE(custom.find("Reviewer:        Someone else\n"), std::string::npos) << custom;
        const auto object = [&out](const std::string& which) {
            return RunCommand("qpdf --show-object=" + which + " " + Quote(out)).output;
        };
        std::smatch m;
        const std::string trailer = object("trailer");
        // Reads the information dictionary's object number from the trailer, then shows that
        // object.
        ASSERT_TRUE(std::regex_search(trailer, m, std::regex(R"(/Info (\d+) 0 R)")));
        const std::string copied = object(m[1]);
        // /Trapped is a name, not a string, so it is checked in the raw object rather than through
        // pdfinfo.
        EXPECT_NE(copied.find("/Trapped /True"), std::string::npos) << copied;
        // The copied second page.
        ASSERT_TRUE(std::regex_search(copied, m, std::regex(R"(/Cover (\d+) 0 R)"))) << copied;
        EXPECT_NE(object(m[1]).find("/Type /Page"), std::string::npos);
        // PageMode is expected even in the no-options case, so it is copied whatever the options.
        EXPECT_NE(qdf.find("/PageMode /UseOutlines"), std::string::npos);
        EXPECT_EQ(qdf.find("/Outlines") != std::string::npos, c.outlines);
        EXPECT_EQ(qdf.find("/AcroForm") != std::string::npos, c.form);
        EXPECT_EQ(qdf.find("/Metadata") != std::string::npos, c.metadata);
        EXPECT_EQ(qdf.find("/FitWindow") != std::string::npos, c.prefs);
        if (c.outlines) {
            // The outline item points at the copied second page.
            const std::string outline =
                RunCommand("qpdf --json --json-key=outlines " + Quote(out)).output;
            // qpdf's outline JSON reports destpageposfrom1, the 1-based position of the target
            // page. A value of 2 is the copied page 11.
            EXPECT_NE(outline.find("\"destpageposfrom1\": 2"), std::string::npos) << outline;
        }
    }
}

TEST_F(ImportTest, EncryptionIsCarriedOverWithTheIdentifier)
{
    const fs::path made = MakePdf("made.pdf", 2);
    // 40-bit RC4, 128-bit RC4 and 128-bit AES, all with user password u and owner password o.
    for (const char* args : {"--encrypt u o 40 --", "--encrypt u o 128 --use-aes=n --",
                             "--encrypt u o 128 --use-aes=y --"}) {
        const fs::path src = Qpdf(made, "src.pdf", args);
        const fs::path out = Path("out.pdf");
        {
            CPdfDocument from;
            ASSERT_EQ(from.Open(src.c_str(), "o", nullptr, nullptr, 0), 1);
            CPdfDocument to;
            ASSERT_EQ(to.Create(out.c_str(), 14), 1);
            // Option 177 takes the opened source document's address as its value, cast to an
            // integer.
            EXPECT_EQ(
                to.SetOption(177, reinterpret_cast<std::intptr_t>(&from), 0, nullptr, nullptr), 1);
            for (int i = 1; i <= 2; ++i)
                ASSERT_EQ(to.ApplyStamp(from.GetPage(i), -1, -1), 1);
            // Too late once a page is written.
            EXPECT_EQ(
                to.SetOption(177, reinterpret_cast<std::intptr_t>(&from), 1, nullptr, nullptr), 0);
            ASSERT_EQ(to.Save(), 1);
        }
        // Both passwords open the copy and no password fails, so the source's encryption, with
        // both passwords, went over to the output.
        EXPECT_TRUE(QpdfCheck(out, "u")) << args;
        EXPECT_TRUE(QpdfCheck(out, "o")) << args;
        EXPECT_FALSE(QpdfCheck(out)) << args;
        EXPECT_NE(PageText(out, 2, "o").find("Page 2"), std::string::npos) << args;
        // Returns the trailer text from /ID up to but not including the closing bracket, or an
        // empty string when there is no /ID.
        const auto trailer_id = [](const fs::path& pdf) {
            const std::string t =
                RunCommand("qpdf --password=o --show-object=trailer " + Quote(pdf)).output;
            const size_t at = t.find("/ID");
            return at == std::string::npos ? std::string() : t.substr(at, t.find(']', at) - at);
        };
        // Guards the comparison below, since two empty strings would also compare equal.
        EXPECT_FALSE(trailer_id(src).empty());
        EXPECT_EQ(trailer_id(out), trailer_id(src)) << args;
    }
}

TEST_F(ImportTest, AnUnencryptedSourceCarriesNothing)
{
    const fs::path src = MakePdf("src.pdf", 1);
    const fs::path out = Path("out.pdf");
    {
        CPdfDocument from;
        ASSERT_EQ(from.Open(src.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfDocument to;
        ASSERT_EQ(to.Create(out.c_str(), 14), 1);
        EXPECT_EQ(to.SetOption(177, reinterpret_cast<std::intptr_t>(&from), 0, nullptr, nullptr),
                  1);
        // The target itself was created, not opened, and is refused as an encryption source.
        EXPECT_EQ(to.SetOption(177, reinterpret_cast<std::intptr_t>(&to), 0, nullptr, nullptr),
                  0);  // not opened
        ASSERT_EQ(to.ApplyStamp(from.GetPage(1), -1, -1), 1);
        ASSERT_EQ(to.Save(), 1);
    }
    EXPECT_TRUE(QpdfCheck(out));
    // qpdf --show-encryption prints an "R = " revision line only for encrypted files, so its
    // absence means the copy is unencrypted.
    EXPECT_EQ(RunCommand("qpdf --show-encryption " + Quote(out)).output.find("R = "),
              std::string::npos);
}

}  // namespace

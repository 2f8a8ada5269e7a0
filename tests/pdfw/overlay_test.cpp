// Overlays of existing pages in updates through the reader, checked with
// qpdf, pdfinfo, pdftotext and pdftoppm on files made by the interpreter,
// by qpdf and by hand at test time.

#include <functional>
#include <map>

#include <poppler/Catalog.h>
#include <poppler/Object.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>

#include "pdfw/core/doc_internal.h"
#include "pdfw/lex/content_scan.h"
#include "pdfw/update/file_pages.h"
#include "pdfw/update/overlay.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/update/reader_update.h"
#include "pdfw/pdfw.h"
#include "tests/page_tree_walk.h"
#include "tests/pdfw/reader_fixture.h"

namespace {

using pdfw::ReaderDoc;
using namespace reader_test;
using pdfw_test::count_of;
using pdfw_test::last_startxref;
using pdfw_test::page_geometry;
using pdfw_test::pdf_text;

std::string pw(const std::string& password, const char* option)
{
    return password.empty() ? "" : std::string(" ") + option + password;
}

// A PDF file written from object bodies (object i + 1 is objects[i]) with a
// correct classic cross-reference table; the catalog is object 1.
std::string handMadePdf(const std::vector<std::string>& objects)
{
    return classicPdf(objects, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n",
                      "/ID [<00112233445566778899aabbccddeeff><00112233445566778899aabbccddeeff>]",
                      "\n");
}

std::string streamObject(const std::string& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// What an overlay draws on a page: nothing, or a text at a position.
struct Drawing {
    std::string text;  // empty: nothing drawn
    float x = 72, y = 72;
};

struct OverlayRun {
    int open = 0;
    int close = 0;
    std::vector<int> begins, ends;
};

// One update overlaying `pages` (every page when empty) with `draw`, each
// page `times` times.
OverlayRun overlayFile(const fs::path& pdf, const std::string& password, const Drawing& draw,
                       std::vector<int> pages = {}, int times = 1)
{
    OverlayRun r;
    PdfwDoc* doc = pdfw_update_open_file(
        pdf.c_str(), nullptr, password.empty() ? nullptr : password.c_str(), nullptr, &r.open);
    if (doc == nullptr)
        return r;
    if (pages.empty()) {
        for (int i = 1; i <= pdfw_update_reader(doc)->pageCount(); ++i)
            pages.push_back(i);
    }
    std::map<int, int> drawn;
    for (int n : pages) {
        for (int k = 0; k < times; ++k) {
            r.begins.push_back(pdfw_update_begin_page(doc, n));
            if (!draw.text.empty()) {
                const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
                pdfw_setfont(doc, font, 12);
                const std::string text = draw.text + (times > 1 ? std::to_string(k + 1) : "");
                // Each drawing at its own height, so that none hides another.
                pdfw_show_xy(doc, text.c_str(), draw.x,
                             draw.y + 15.0f * static_cast<float>(drawn[n]++));
            }
            r.ends.push_back(pdfw_update_end_page(doc, n));
        }
    }
    r.close = pdfw_update_close(doc, nullptr);
    return r;
}

// Decoded content of page n, as the reading library reads the file now.
std::string pageContent(const fs::path& pdf, int n, const std::string& password = {})
{
    ReaderDoc reader(pdf.string(), std::nullopt,
                     password.empty() ? std::nullopt : std::optional<std::string>(password));
    if (!reader.isOk())
        return {};
    Page* page = reader.library()->getCatalog()->getPage(n);
    if (page == nullptr)
        return {};
    Object contents = page->getContents();
    std::string out;
    const auto add = [&out](Object& s) {
        if (!s.isStream())
            return;
        std::string data;
        s.getStream()->fillString(data);
        out += data + "\n";
    };
    if (contents.isArray()) {
        for (int i = 0; i < contents.arrayGetLength(); ++i) {
            Object s = contents.arrayGet(i);
            add(s);
        }
    } else {
        add(contents);
    }
    return out;
}

PdfwContentBalance balanceOf(const std::string& content)
{
    PdfwContentScanner scanner;
    scanner.feed(content);
    return scanner.finish().balance;
}

class OverlayTest : public ReaderTest {
public:
    // One update of every page with `draw`, then every check against the
    // file as it was: unchanged prefix, qpdf --check, /Prev, /ID, page
    // sizes and rotations, the text.
    void overlayAndCheck(const fs::path& pdf, const std::string& password, const Drawing& draw,
                         const std::string& expectedText)
    {
        const std::string before = read_file(pdf);
        const std::string geometry = page_geometry(pdf, password);
        const std::string ids =
            run("qpdf" + pw(password, "--password=") + " --show-object=trailer " + quote(pdf))
                .output;
        const OverlayRun r = overlayFile(pdf, password, draw);
        ASSERT_EQ(r.open, 1);
        ASSERT_EQ(r.close, 1);
        for (int b : r.begins)
            ASSERT_EQ(b, 1);
        for (int e : r.ends)
            ASSERT_EQ(e, 1);
        const std::string after = read_file(pdf);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "original bytes changed";
        const auto check =
            run("qpdf --check" + pw(password, "--password=") + " " + quote(pdf) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        const std::string trailer =
            run("qpdf" + pw(password, "--password=") + " --show-object=trailer " + quote(pdf))
                .output;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(trailer, m, std::regex(R"(/Prev (\d+))"))) << trailer;
        EXPECT_EQ(m[1].str(), last_startxref(before));
        std::smatch idBefore, idAfter;
        const std::regex id(R"(/ID \[[^\]]*\])");
        ASSERT_TRUE(std::regex_search(ids, idBefore, id));
        ASSERT_TRUE(std::regex_search(trailer, idAfter, id));
        EXPECT_EQ(idBefore[0].str(), idAfter[0].str());
        EXPECT_EQ(page_geometry(pdf, password), geometry);
        const std::string text = pdf_text(pdf, password);
        EXPECT_NE(text.find(expectedText), std::string::npos) << text.substr(0, 300);
    }

    // The text of the stamped file: each page's original text with the
    // stamp texts of `rounds` updates.
    void threeRounds(const fs::path& pdf, const std::string& password)
    {
        const std::string original = pdf_text(pdf, password);
        ASSERT_FALSE(original.empty());
        for (int round = 1; round <= 3; ++round) {
            const std::string stamp = "Stamp" + std::to_string(round);
            overlayAndCheck(pdf, password, Drawing{stamp, 72.0f + 100.0f * round, 40}, stamp);
            if (HasFatalFailure())
                return;
            const std::string text = pdf_text(pdf, password);
            for (int k = 1; k <= round; ++k)
                EXPECT_EQ(count_of(text, "Stamp" + std::to_string(k)), count_of(original, "\f"))
                    << "round " << round;
            EXPECT_NE(text.find("Page 2"), std::string::npos);
        }
    }
};

// --- Inputs made by the interpreter and by qpdf ------------------------------

struct InputCase {
    const char* name;
    const char* qpdfArgs;  // null: the interpreter's file as it is
    const char* password;  // user password of an encrypted file
    bool interpreterStreams = false;
};

class OverlayInputTest : public OverlayTest, public ::testing::WithParamInterface<InputCase> { };

TEST_P(OverlayInputTest, ThreeUpdatesKeepTheFileSound)
{
    const InputCase& c = GetParam();
    fs::path pdf;
    if (c.interpreterStreams) {
        const fs::path ps = path("in.ps");
        write_file(ps, pagesPostScript(3));
        pdf = path("in.pdf");
        const auto r = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dWriteXRefStm=true "
                           "-dWriteObjStms=true -sOutputFile=" +
                           quote(pdf) + " " + quote(ps));
        if (r.status != 0 || read_file(pdf).find("/XRef") == std::string::npos)
            GTEST_SKIP() << "this interpreter writes no cross-reference streams";
    } else {
        pdf = makePdf("in.pdf", 3);
        if (c.qpdfArgs != nullptr)
            pdf = qpdf(pdf, "out.pdf", c.qpdfArgs);
    }
    threeRounds(pdf, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OverlayInputTest,
    ::testing::Values(InputCase{"Classic", nullptr, ""},
                      InputCase{"InterpreterStreams", nullptr, "", true},
                      InputCase{"ObjectStreams", "--object-streams=generate", ""},
                      InputCase{"Rc4v40", "--encrypt user owner 40 --", "user"},
                      InputCase{"Rc4v128", "--encrypt user owner 128 --use-aes=n --", "user"},
                      InputCase{"Aes128", "--encrypt user owner 128 --use-aes=y --", "user"},
                      InputCase{"Aes128ObjectStreams",
                                "--object-streams=generate --encrypt user owner 128 --use-aes=y --",
                                "user"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverlayTest, Aes256IsRefusedAndTheFileUntouched)
{
    const fs::path pdf = qpdf(makePdf("in.pdf", 2), "aes256.pdf", "--encrypt user owner 256 --");
    const std::string before = read_file(pdf);
    const OverlayRun r = overlayFile(pdf, "user", Drawing{"Stamp"});
    EXPECT_EQ(r.open, PDFW_UPDATE_UNSUPPORTED);
    EXPECT_EQ(read_file(pdf), before);
}

TEST_F(OverlayTest, ManyPages)
{
    for (int pages : {1, 25, 150}) {
        SCOPED_TRACE(pages);
        const fs::path pdf = makePdf("p" + std::to_string(pages) + ".pdf", pages);
        overlayAndCheck(pdf, "", Drawing{"Watermark"}, "Watermark");
        const std::string text = pdf_text(pdf);
        EXPECT_EQ(count_of(text, "Watermark"), static_cast<std::size_t>(pages));
        EXPECT_NE(text.find("Page " + std::to_string(pages)), std::string::npos);
    }
}

// An overlay with nothing drawn changes nothing that shows.
TEST_F(OverlayTest, EmptyOverlayRendersIdentically)
{
    const fs::path pdf = makePdf("in.pdf", 2);
    const auto render = [&](const std::string& prefix) {
        pdfw_test::pdftoppm("-r 40", pdf, path(prefix));
        return read_file(path(prefix + "-1.ppm")) + read_file(path(prefix + "-2.ppm"));
    };
    const std::string before = render("before");
    ASSERT_FALSE(before.empty());
    overlayAndCheck(pdf, "", Drawing{}, "Page 2");
    EXPECT_EQ(render("after"), before);
}

// --- Pages that inherit from the page tree -------------------------------------

// Two pages under an intermediate node that gives /Rotate, /MediaBox,
// /CropBox and /Resources (a shared indirect dictionary with an indirect
// /Font); the second page has its own /MediaBox and /Rotate 450.
std::string inheritingPdf()
{
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 2 /Rotate 90 /MediaBox [0 0 400 300] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Resources 6 0 R "
        "/CropBox [10 20 390 290] >>",
        "<< /Type /Page /Parent 3 0 R /Contents 8 0 R >>",
        "<< /Type /Page /Parent 3 0 R /Contents 9 0 R /MediaBox [0 0 500 700] /Rotate 450 >>",
        "<< /Font 7 0 R /ProcSet [/PDF /Text] >>",
        "<< /F1 10 0 R >>",
        streamObject("BT /F1 14 Tf 40 100 Td (Inherited one) Tj ET"),
        streamObject("BT /F1 14 Tf 40 100 Td (Inherited two) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
    });
}

TEST_F(OverlayTest, InheritedAttributesAreKept)
{
    const fs::path pdf = path("inherit.pdf");
    write_file(pdf, inheritingPdf());
    ASSERT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
    const std::string geometry = page_geometry(pdf);
    ASSERT_TRUE(std::regex_search(geometry, std::regex("Page +1 rot: +90"))) << geometry;
    overlayAndCheck(pdf, "", Drawing{"First"}, "Inherited one");
    overlayAndCheck(pdf, "", Drawing{"Second"}, "Inherited two");
    const std::string text = pdf_text(pdf);
    EXPECT_EQ(count_of(text, "First"), 2u) << text;
    EXPECT_EQ(count_of(text, "Second"), 2u) << text;
    EXPECT_EQ(page_geometry(pdf), geometry);
    // The shared resource objects were not written again.
    const std::string added = read_file(pdf).substr(inheritingPdf().size());
    EXPECT_EQ(added.find("\r6 0 obj"), std::string::npos);
    EXPECT_EQ(added.find("\r7 0 obj"), std::string::npos);
    EXPECT_EQ(added.find(" 6 0 obj"), std::string::npos);
    EXPECT_EQ(added.find(" 7 0 obj"), std::string::npos);
}

// The stamping page as the stamping layer reads it.
std::array<int32_t, 4> stamp_box(PdfwDoc* doc)
{
    PdfwStampPage page{};
    pdfw_stamp_get_page(doc, &page);
    return {page.x0, page.y0, page.width, page.height};
}

int32_t stamp_rotation(PdfwDoc* doc)
{
    PdfwStampPage page{};
    pdfw_stamp_get_page(doc, &page);
    return page.rotation;
}

TEST_F(OverlayTest, StampBoxAndRotationFollowThePage)
{
    const fs::path pdf = path("inherit.pdf");
    write_file(pdf, inheritingPdf());
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    EXPECT_EQ(stamp_box(doc), (std::array<int32_t, 4>{10, 20, 380, 270}));
    EXPECT_DOUBLE_EQ(doc->page_width, 380);
    EXPECT_DOUBLE_EQ(doc->page_height, 270);
    EXPECT_EQ(stamp_rotation(doc), 90);
    EXPECT_EQ(pdfw_update_end_page(doc, 2), -1) << "end of another page than the begin";
    ASSERT_EQ(pdfw_update_end_page(doc, 1), 1);
    ASSERT_EQ(pdfw_update_begin_page(doc, 2), 1);
    EXPECT_EQ(stamp_box(doc), (std::array<int32_t, 4>{10, 20, 380, 270}));
    EXPECT_EQ(stamp_rotation(doc), 90) << "450 is 90";
    ASSERT_EQ(pdfw_update_end_page(doc, 2), 1);
    EXPECT_EQ(pdfw_update_begin_page(doc, 3), -1);
    EXPECT_EQ(pdfw_update_begin_page(doc, 0), -1);
    EXPECT_EQ(pdfw_update_end_page(doc, 1), 0) << "no overlay open";
    EXPECT_EQ(pdfw_update_close(doc, nullptr), 1);
}

TEST_F(OverlayTest, NegativeRotationIsNormalised)
{
    const fs::path pdf = path("rot.pdf");
    write_file(pdf,
               handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate -90 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"}));
    const std::string geometry = page_geometry(pdf);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    EXPECT_EQ(stamp_rotation(doc), 270);
    ASSERT_EQ(pdfw_update_end_page(doc, 1), 1);
    ASSERT_EQ(pdfw_update_close(doc, nullptr), 1);
    EXPECT_EQ(page_geometry(pdf), geometry);
    EXPECT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
}

TEST_F(OverlayTest, PageOverlaidTwiceInOneUpdateKeepsBoth)
{
    const fs::path pdf = makePdf("in.pdf", 2);
    const OverlayRun r = overlayFile(pdf, "", Drawing{"Twice"}, {2, 1, 2}, 2);
    ASSERT_EQ(r.close, 1);
    EXPECT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
    const std::string text = pdf_text(pdf);
    EXPECT_EQ(count_of(text, "Twice1"), 3u) << text;
    EXPECT_EQ(count_of(text, "Twice2"), 3u) << text;
    EXPECT_EQ(balanceOf(pageContent(pdf, 2)).open_saves, 0);
    EXPECT_EQ(balanceOf(pageContent(pdf, 2)).stray_restores, 0);
}

// --- Pages whose content leaves its graphics state unbalanced ------------------

struct BalanceCase {
    const char* name;
    const char* content;  // the page's own content
};

class OverlayBalanceTest : public OverlayTest,
                           public ::testing::WithParamInterface<BalanceCase> { };

TEST_P(OverlayBalanceTest, StampIsDrawnInDefaultCoordinates)
{
    const fs::path pdf = path("unbalanced.pdf");
    write_file(pdf,
               handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
                            "/Resources << /Font << /F1 5 0 R >> >> >>",
                            streamObject(GetParam().content),
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
    ASSERT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
    overlayAndCheck(pdf, "", Drawing{"Mark", 100, 100}, "Mark");
    const PdfwContentBalance b = balanceOf(pageContent(pdf, 1));
    EXPECT_EQ(b.open_saves, 0);
    EXPECT_EQ(b.stray_restores, 0);
    // The stamp's word stands where it was drawn (x 100, y 800 - 100 from the top).
    const std::string bbox = run("pdftotext -bbox " + quote(pdf) + " -").output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        bbox, m, std::regex(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>Mark<)re")))
        << bbox;
    EXPECT_NEAR(std::stod(m[1]), 100, 1);
    EXPECT_NEAR(std::stod(m[2]), 700 - 12, 4);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, OverlayBalanceTest,
    ::testing::Values(
        BalanceCase{"ExtraSave", "q 2 0 0 2 150 150 cm BT /F1 12 Tf 10 10 Td (Own) Tj ET"},
        BalanceCase{"TwoExtraSaves",
                    "q 1 0 0 1 50 50 cm q 3 0 0 3 0 0 cm BT /F1 12 Tf (Own) Tj ET"},
        BalanceCase{"ExtraRestore", "Q 2 0 0 2 150 150 cm BT /F1 12 Tf 10 10 Td (Own) Tj ET"},
        BalanceCase{"RestoreThenSave", "Q Q q 2 0 0 2 150 150 cm BT /F1 12 Tf (Own) Tj ET"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScanCase {
    const char* content;
    int64_t stray;
    int64_t open;
};

TEST(ContentBalanceScanner, CountsOnlyOperators)
{
    const ScanCase cases[] = {
        {"q Q", 0, 0},
        {"q q Q", 0, 1},
        {"Q q", 1, 1},
        {"q\nQ\rQ", 1, 0},
        {"(q) Tj (a\\) q) Tj (nested (q) ) Tj", 0, 0},
        {"/q /Q q", 0, 1},
        {"% q q q\nQ", 1, 0},
        {"<71> Tj << /Q 1 >> q", 0, 1},
        {"qq QQ q", 0, 1},
        {"BI /W 1 /H 1 ID \x01Q q\x02 EI Q", 1, 0},
        {"q[1 2]Q", 0, 0},
        {"q", 0, 1},
    };
    for (const ScanCase& c : cases) {
        const PdfwContentBalance b = balanceOf(c.content);
        EXPECT_EQ(b.stray_restores, c.stray) << c.content;
        EXPECT_EQ(b.open_saves, c.open) << c.content;
        // Fed byte by byte, the result is the same.
        PdfwContentScanner scanner;
        for (char ch : std::string(c.content))
            scanner.feed(std::string_view(&ch, 1));
        const PdfwContentBalance piecewise = scanner.finish().balance;
        EXPECT_EQ(piecewise.stray_restores, c.stray) << c.content;
        EXPECT_EQ(piecewise.open_saves, c.open) << c.content;
    }
}

struct StopCase {
    std::vector<std::string> streams;  // the content, stream by stream
    PdfwContentStop stop;
};

// The scan of `streams` in turn, fed whole or byte by byte.
PdfwContentScan scanOf(const std::vector<std::string>& streams, bool bytewise)
{
    PdfwContentScanner scanner;
    for (const std::string& s : streams) {
        if (bytewise) {
            for (const char ch : s)
                scanner.feed(std::string_view(&ch, 1));
        } else {
            scanner.feed(s);
        }
        scanner.end_stream();
    }
    return scanner.finish();
}

PdfwContentStop stopOf(const std::vector<std::string>& streams, bool bytewise)
{
    return scanOf(streams, bytewise).stop;
}

// Where readers stop drawing content part-way, as poppler does; content
// that gives each operator its operands is read to its end.
TEST(ContentScanner, StopsWhereReadersStop)
{
    using enum PdfwContentStop;
    using namespace std::string_literals;
    const std::string deep(kPdfwContentMaxNesting + 1, '[');
    const StopCase cases[] = {
        // Sound content.
        {{"q 1 0 0 1 0 0 cm BT /F1 12 Tf 72 700 Td (Hello) Tj ET Q"}, none},
        {{"BT [(a) -5 (b\\)) 3 <41 42>] TJ (x (nested) \\\\) ' 1 2 (y) \" ET"}, none},
        {{"/P << /MCID 0 /A [1 (x]) <41>] /B << /C /D >> >> BDC /Tag /Props DP EMC"}, none},
        {{"BI /W 2 /H 1 /BPC 8 /CS /G ID \x00(\x01 EI 0 0 m"s}, none},
        {{"% a comment ( [ <<\n.5 -3. +1 0 re f 1.5.5 1-2 m 1 0 0 1 0 0cm"}, none},
        {{"/N#20a gs /#41 cs true false null 4 0 0 m /a /b l"}, none},
        {{"0 0 1 sc 1 scn /P0 scn SC SCN sc 1 2 3 4 5 6 7 8 m foo 1 2 l"}, none},
        {{"1 2 % c\n", "m 0 0 1 rg"}, none},
        // Too few operands for an operator of fixed count.
        {{"1 m"}, too_few_operands},
        {{"[1 2] d"}, too_few_operands},
        {{"1 d0"}, too_few_operands},
        {{"F1 24 Tf"}, too_few_operands},
        {{"/F1 24 Tf BT (a) Tj ET 1 2e3 m"}, too_few_operands},
        {{"1 ] l"}, too_few_operands},
        {{"1 " + std::string(128, 'x') + "m"}, too_few_operands},
        {{"BMC"}, too_few_operands},
        // Content that reads the rest into a value.
        {{"BT (never closed) Tj (open"}, open_string},
        {{"<41 42"}, open_string},
        {{"[1 2 (]) 3 m"}, open_array},
        {{"<< /A 1"}, open_dictionary},
        {{"<< /A >>"}, open_dictionary},
        {{"/P << /MCID [ >> BDC"}, open_dictionary},
        {{"BI /W 1 /H 1"}, open_image},
        {{"BI /W 1 /H 1 /D ) ID x EI"}, damaged_image},
        {{"1 ID 2 m"}, damaged_image},
        {{deep}, too_deep},
        // Stream ends: they end tokens and inline image data, not strings,
        // comments, arrays or dictionaries.
        {{"1", "2 m"}, none},
        {{"1", "m"}, too_few_operands},
        {{"(ab", "c) 1 2 m"}, none},
        {{"[1", "2] 1 2 m"}, none},
        {{"<4", "1> 1 m"}, none},
        {{"% c", "1 m"}, none},
        {{"BI /W 1 /H 1 /BPC 8 /CS /G ID \x80", "1 m"}, too_few_operands},
        {{"BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI]1 m"}, too_few_operands},
        {{"1 2 m", "(x"}, open_string},
    };
    for (const StopCase& c : cases) {
        std::string shown;
        for (const std::string& s : c.streams)
            shown += "[" + s.substr(0, 60) + "]";
        EXPECT_EQ(stopOf(c.streams, false), c.stop) << shown;
        EXPECT_EQ(stopOf(c.streams, true), c.stop) << shown << " fed byte by byte";
    }
}

// --- Marked content and inline images as readers read them ---------------------

// What is left open, outermost first: "q2 m1" for two "q" levels and then
// one marked-content sequence.
std::string orderOf(const PdfwContentBalance& b)
{
    std::string shown;
    for (const PdfwOpenRun& run : b.open_order)
        shown += (shown.empty() ? "" : " ") + std::string(run.marked ? "m" : "q") +
            std::to_string(run.count);
    return shown;
}

PdfwContentBalance balanceOf(const std::vector<std::string>& streams, bool bytewise)
{
    const PdfwContentScan scan = scanOf(streams, bytewise);
    EXPECT_EQ(scan.stop, PdfwContentStop::none);
    return scan.balance;
}

struct MarkedCase {
    std::string content;
    int64_t open_saves;
    int64_t open_marked;
    const char* order;
};

// Marked content as Poppler keeps it: a sequence opened by "BMC" with a
// name or "BDC" with a name and a name or dictionary (of the operands it
// keeps, the first 33), closed by "EMC", which is passed over when none is
// open; "q" levels apart from it. What is left open is told in order.
TEST(ContentBalanceScanner, MarkedContentAsReadersKeepIt)
{
    std::string numbers;
    for (int i = 0; i < 31; ++i)
        numbers += "1 ";
    const MarkedCase cases[] = {
        {"q /OC /L1 BDC 0 0 1 rg", 1, 1, "q1 m1"},
        {"/Span BMC q 0 0 1 rg", 1, 1, "m1 q1"},
        {"/P << /MCID 0 >> BDC EMC", 0, 0, ""},
        {"EMC EMC /A BMC", 0, 1, "m1"},
        {"/A BMC EMC EMC q", 1, 0, "q1"},
        {"/A /P BDC", 0, 1, "m1"},
        {"/A << /MCID 1 /B [1 2] >> BDC", 0, 1, "m1"},
        {"1 /A /P BDC", 0, 1, "m1"},
        {"1 BMC", 0, 0, ""},
        {"/A 5 BDC", 0, 0, ""},
        {"/A [1] BDC", 0, 0, ""},
        {"(x) /A BDC", 0, 0, ""},
        {"q /A BMC Q", 0, 1, "m1"},
        {"/A BMC q EMC", 1, 0, "q1"},
        {"q q /A BMC /B BMC q", 3, 2, "q2 m2 q1"},
        {"/A BMC q /B BMC Q", 0, 2, "m2"},
        {"q /A BMC q /B BMC Q", 1, 2, "q1 m2"},
        {"/A BMC q /B BMC Q EMC EMC", 0, 0, ""},
        {"(BMC) Tj /X BMC % EMC\n", 0, 1, "m1"},
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID \001EMC EI /A BMC", 0, 1, "m1"},
        {numbers + "/A /B 1 1 BDC", 0, 1, "m1"},
        {"/A /B " + numbers + "BDC", 0, 0, ""},
    };
    for (const MarkedCase& c : cases) {
        for (const bool bytewise : {false, true}) {
            const PdfwContentBalance b = balanceOf({c.content}, bytewise);
            EXPECT_EQ(b.open_saves, c.open_saves) << c.content;
            EXPECT_EQ(b.open_marked, c.open_marked) << c.content;
            EXPECT_EQ(b.stray_restores, 0) << c.content;
            EXPECT_EQ(orderOf(b), c.order) << c.content;
            EXPECT_TRUE(pdfw_content_balance_mendable(b)) << c.content;
        }
    }
    // Sequences go on into the next stream, as "q" levels do.
    const PdfwContentBalance b = balanceOf({"q /A BMC", "q", "EMC /B BMC"}, false);
    EXPECT_EQ(orderOf(b), "q2 m1");
}

// The order of what is open is kept for a bounded number of runs; once
// lost, a page that leaves both kinds open cannot be mended, but the order
// is known again once everything has closed.
TEST(ContentBalanceScanner, OpenOrderLostAndFoundAgain)
{
    const auto times = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const size_t pairs = kPdfwContentMaxOpenRuns / 2 + 4;
    const std::string open = times("q /A BMC ", pairs);
    PdfwContentBalance b = balanceOf({open + times("EMC Q ", 10)}, false);
    EXPECT_EQ(b.open_saves, static_cast<int64_t>(pairs) - 10);
    EXPECT_EQ(b.open_marked, static_cast<int64_t>(pairs) - 10);
    EXPECT_FALSE(pdfw_content_balance_mendable(b));
    b = balanceOf({open + times("EMC Q ", pairs) + "q /A BMC"}, false);
    EXPECT_EQ(orderOf(b), "q1 m1");
    EXPECT_TRUE(pdfw_content_balance_mendable(b));
    // One kind alone needs no order.
    b = balanceOf({open + times("EMC ", pairs) + times("Q ", 10)}, false);
    EXPECT_EQ(orderOf(b), "q" + std::to_string(pairs - 10));
    EXPECT_TRUE(pdfw_content_balance_mendable(b));
    // More than the overlays mend.
    b = balanceOf({times("/A BMC ", kPdfwMaxBalanceFix + 1)}, false);
    EXPECT_FALSE(pdfw_content_balance_mendable(b));
}

using namespace std::string_literals;

struct ImageCase {
    const char* name;
    std::vector<std::string> streams;
    int64_t open_saves;      // after the content, a "q" before its image
    bool as_poppler = true;  // else the end is guessed (Poppler may differ)
    // The page's /ColorSpace resources (none when empty) and objects 5 and
    // on; the scan then looks names up in them.
    std::string color_spaces = {};
    std::vector<std::string> objects = {};
};

// An image of `width` by 1 in colour space `space` whose `bytes` of data
// hold " EI " and `op` after `lead` bytes, then "EI Q".
std::string namedImage(const std::string& space, int width, int bytes, const std::string& op = "Q",
                       int lead = 1)
{
    return "q BI /W " + std::to_string(width) + " /H 1 /BPC 8 /CS " + space + " ID " +
        std::string(static_cast<size_t>(lead), 'a') + " EI " + op + " " +
        std::string(static_cast<size_t>(bytes - lead - 6), 'b') + "EI Q";
}

const std::string kTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>";
const std::string kIcc = "<< /N 3 /Length 4 >>\nstream\nxxxx\nendstream";

// Inline images, each after a "q" and most with "Q" after "EI": Poppler
// passes over the byte after "ID", takes the data its dictionary calls for
// through its first filter (none when it rejects the dictionary or knows
// no filter of it), then everything through the first "EI"; the data ends
// with its stream. A "Q" it takes for data leaves the "q" open.
const ImageCase kImageCases[] = {
    {"ASCIIHex", {"q BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00ff00ff>EI Q"}, 0},
    {"ASCIIHex beyond its bytes", {"q BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 00 45 49 >EI Q"}, 0},
    {"ASCIIHex odd", {"q BI /W 8 /H 1 /CS /G /BPC 8 /F /AHx ID 0>EI Q"}, 0},
    {"ASCIIHex then Q", {"q BI /W 4 /H 1 /CS /G /BPC 8 /F /AHx ID 00>Q EI"}, 1},
    {"ASCII85 holding EI", {"q BI /W 4 /H 1 /CS /G /BPC 8 /F /A85 ID EIEIE~>EI Q"}, 0},
    {"ASCII85 zeros", {"q BI /W 4 /H 1 /CS /G /BPC 8 /F /A85 ID z~>EI Q"}, 0},
    {"ASCII85 short", {"q BI /W 8 /H 1 /CS /G /BPC 8 /F /A85 ID z~EI Q"}, 0},
    {"ASCII85 beyond its bytes", {"q BI /W 1 /H 1 /CS /G /BPC 8 /F /A85 ID !!!!!EIEIE~>EI Q"}, 0},
    {"ASCII85 then Q", {"q BI /W 4 /H 1 /CS /G /BPC 8 /F /A85 ID Q!!!!Q~>Q EI"}, 1},
    {"ASCII85 and Flate", {"q BI /W 2 /H 1 /CS /G /BPC 8 /F [/A85 /Fl] ID 4EI~>EI Q"}, 0},
    {"RunLength", {"q BI /W 3 /H 1 /CS /G /BPC 8 /F /RL ID \002EI \200EI Q"}, 0},
    {"RunLength beyond its bytes",
     {"q BI /W 1 /H 1 /CS /G /BPC 8 /F /RL ID \004abcde\003EI Q\200EI Q"},
     0},
    {"RunLength then Q", {"q BI /W 3 /H 1 /CS /G /BPC 8 /F /RL ID \002QQQ\200Q EI"}, 1},
    {"Flate",
     {"q BI /W 2 /H 1 /CS /G /BPC 8 /F /Fl ID x\234c\370\017\000\001\001\001\000EI Q"s},
     0},
    {"Flate beyond its bytes",
     {"q BI /W 2 /H 1 /CS /G /BPC 8 /F /Fl ID "
      "x\234c\370\357\352\251\020\310\200D\002\000:_\005\373EI Q"s},
     0},
    {"Flate then Q",
     {"q BI /W 2 /H 1 /CS /G /BPC 8 /F /Fl ID x\234c\370\017\000\001\001\001\000Q EI"s},
     1},
    {"Flate header wrong", {"q BI /W 2 /H 1 /CS /G /BPC 8 /F /Fl ID xyEI Q"}, 0},
    {"Crypt and ASCIIHex", {"q BI /W 2 /H 1 /CS /G /BPC 8 /F [/Crypt /AHx] ID 00ff00ff>EI Q"}, 0},
    {"bytes", {"q BI /W 2 /H 1 /CS /G /BPC 8 ID \000\377EI Q"s}, 0},
    {"bytes holding EI and Q", {"q BI /W 4 /H 1 /CS /G /BPC 8 ID  EI Q EI"}, 1},
    {"RGB bytes", {"q BI /W 1 /H 1 /CS /RGB /BPC 8 ID Q\000QEI Q"s}, 0},
    {"indexed bytes", {"q BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <ff000000ff00>] ID \000\001EI Q"s}, 0},
    {"mask bytes", {"q BI /IM true /W 8 /H 2 ID \377\000EI Q"s}, 0},
    {"mask then Q", {"q BI /IM true /W 9 /H 1 ID Q EI"}, 1},
    {"real width", {"q BI /W 2.9 /H 1 /CS /G /BPC 8 ID \000\000EI Q"s}, 0},
    {"key given twice", {"q BI /W 9 /W 2 /H 1 /CS /G /BPC 8 ID \000\000EI Q"s}, 0},
    {"escaped key", {"q BI /W#69dth 2 /H 1 /CS /G /BPC 8 ID EIEI Q"}, 0},
    {"decode array", {"q BI /W 1 /H 1 /CS /RGB /BPC 8 /D [0 1 0 1 0 1] ID EIxEI Q"}, 0},
    {"no bits rejected", {"q BI /W 1 /H 1 /CS /G ID xEI Q"}, 0},
    {"no colour space rejected", {"q BI /W 1 /H 1 /BPC 8 ID xEI Q"}, 0},
    {"rejected then Q", {"q BI /W 1 /H 1 /CS /G ID Q EI"}, 1},
    {"real bits rejected", {"q BI /W 2 /H 1 /CS /G /BPC 8.0 ID xEI \000\000EI Q"s}, 0},
    {"short decode rejected", {"q BI /W 1 /H 1 /CS /RGB /BPC 8 /D [0 1] ID xEI Q"}, 0},
    {"mask of 2 bits rejected", {"q BI /IM true /BPC 2 /W 8 /H 1 ID xEI Q"}, 0},
    {"width 0 rejected", {"q BI /W 0 /H 1 /CS /G /BPC 8 ID xEI Q"}, 0},
    {"width an operator rejected", {"q BI /W foo /H 1 /CS /G /BPC 8 ID xEI Q"}, 0},
    {"unknown filter", {"q BI /W 1 /H 1 /CS /G /BPC 8 /F /Foo ID \000EI Q"s}, 0},
    {"filter no name", {"q BI /W 1 /H 1 /CS /G /BPC 8 /F [1] ID \000EI Q"s}, 0},
    {"filter a number", {"q BI /W 1 /H 1 /CS /G /BPC 8 /F 1 ID \000EI Q"s}, 0},
    {"ID ending a stream", {"q BI /W 1 /H 1 /CS /G /BPC 8 ID", " QEI Q"}, 0},
    {"ID ending a stream, then Q", {"q BI /W 1 /H 1 /CS /G /BPC 8 ID", " Q EI"}, 1},
    {"data ending with its stream", {"q BI /W 9 /H 1 /CS /G /BPC 8 ID abc", "Q"}, 0},
    // Guessed: a blank, "EI" and a blank or a delimiter.
    {"DCT", {"q BI /W 1 /H 1 /CS /G /BPC 8 /F /DCT ID \377\330 EI Q"}, 0, false},
    {"DCT then Q", {"q BI /W 1 /H 1 /CS /G /BPC 8 /F /DCT ID \377\330EI Q EI Q"}, 0, false},
    {"colour space of the resources", {"q BI /W 1 /H 1 /CS /R1 /BPC 8 ID \377 EI Q"}, 0, false},
    // Colour spaces named in the page's resources, looked up there.
    {"named RGB", {namedImage("/Cs1", 4, 12)}, 0, true, "<< /Cs1 /DeviceRGB >>"},
    {"named RGB holding q", {namedImage("/Cs1", 4, 12, "q")}, 0, true, "<< /Cs1 /RGB >>"},
    {"named CalRGB",
     {namedImage("/Cs1", 4, 12, "q")},
     0,
     true,
     "<< /Cs1 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>"},
    {"named by reference, ICCBased",
     {namedImage("/Cs1", 4, 12)},
     0,
     true,
     "<< /Cs1 5 0 R >>",
     {"[/ICCBased 6 0 R]", kIcc}},
    {"named Indexed",
     {namedImage("/Cs1", 8, 8, "q")},
     0,
     true,
     "<< /Cs1 [/Indexed /DeviceRGB 1 <ff000000ff00>] >>"},
    {"named Separation",
     {namedImage("/Cs1", 8, 8)},
     0,
     true,
     "<< /Cs1 [/Separation /Spot /DeviceCMYK " + kTint + "] >>"},
    {"named DeviceN",
     {namedImage("/Cs1", 4, 8)},
     0,
     true,
     "<< /Cs1 [/DeviceN [/A /B] /DeviceCMYK " + kTint + "] >>"},
    {"resources by reference",
     {namedImage("/Cs1", 2, 8)},
     0,
     true,
     "5 0 R",
     {"<< /Cs1 /DeviceCMYK >>"}},
    {"device name the resources give",
     {namedImage("/RGB", 8, 8)},
     0,
     true,
     "<< /RGB /DeviceGray >>"},
    {"default gray", {namedImage("/G", 4, 12, "Q", 6)}, 0, true, "<< /DefaultGray /DeviceRGB >>"},
    {"name the resources lack rejected",
     {"q BI /W 1 /H 1 /CS /Cs9 /BPC 8 ID xEI Q"},
     0,
     true,
     "<< /Cs1 /DeviceRGB >>"},
    {"named Indexed of a bad base rejected",
     {"q BI /W 1 /H 1 /CS /Cs1 /BPC 8 ID xEI Q"},
     0,
     true,
     "<< /Cs1 [/Indexed /Foo 1 <ff000000ff00>] >>"},
    {"named ICCBased without N rejected",
     {"q BI /W 1 /H 1 /CS /Cs1 /BPC 8 ID xEI Q"},
     0,
     true,
     "<< /Cs1 [/ICCBased 5 0 R] >>",
     {"<< /Length 4 >>\nstream\nxxxx\nendstream"}},
    {"named pattern rejected",
     {"q BI /W 1 /H 1 /CS /Cs1 /BPC 8 ID xEI Q"},
     0,
     true,
     "<< /Cs1 /Pattern >>"},
    {"named Separation of a sampled function",
     {namedImage("/Cs1", 8, 8, "q")},
     0,
     true,
     "<< /Cs1 [/Separation /Spot /DeviceGray 5 0 R] >>",
     {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Length 2 "
      ">>\nstream\n\000\377\nendstream"s}},
    {"named DeviceN of a calculator function",
     {namedImage("/Cs1", 4, 8)},
     0,
     true,
     "<< /Cs1 [/DeviceN [/A /B] /DeviceCMYK 5 0 R] >>",
     {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 20 "
      ">>\nstream\n{ pop pop 0 0 0 0 }\nendstream"}},
    {"named Separation of a calculator function of two inputs rejected",
     {"q BI /W 1 /H 1 /CS /Cs1 /BPC 8 ID xEI Q"},
     0,
     true,
     "<< /Cs1 [/Separation /Spot /DeviceGray 5 0 R] >>",
     {"<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length 13 "
      ">>\nstream\n{ pop pop 0 }\nendstream"}},
};

TEST(ContentScanner, InlineImageDataEndsWhereReadersEndIt)
{
    for (const ImageCase& c : kImageCases) {
        // Named colour spaces are looked up in the file's resources below.
        if (!c.color_spaces.empty())
            continue;
        for (const bool bytewise : {false, true}) {
            const PdfwContentBalance b = balanceOf(c.streams, bytewise);
            EXPECT_EQ(b.open_saves, c.open_saves) << c.name << (bytewise ? ", byte by byte" : "");
            EXPECT_EQ(b.stray_restores, 0) << c.name;
        }
    }
}

// Poppler reads each case as the scan does: it goes on drawing after a "Q"
// in a stream of its own only when the case left its "q" open. The update's
// scan of the page, its colour spaces looked up in the page's resources,
// finds that too.
TEST_F(OverlayTest, InlineImagesAsPopplerReadsThem)
{
    const fs::path pdf = path("images.pdf");
    for (const ImageCase& c : kImageCases) {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
        objects.insert(objects.end(), c.objects.begin(), c.objects.end());
        std::string contents;
        std::vector<std::string> streams = c.streams;
        streams.push_back("Q BT /F1 12 Tf 10 10 Td (After) Tj ET");
        for (const std::string& data : streams) {
            contents += std::to_string(objects.size() + 1) + " 0 R ";
            objects.push_back(streamObject(data));
        }
        objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents [" + contents +
            "] /Resources << /Font << /F1 4 0 R >> " +
            (c.color_spaces.empty() ? "" : "/ColorSpace " + c.color_spaces + " ") + ">> >>";
        write_file(pdf, handMadePdf(objects));
        if (!c.color_spaces.empty()) {
            int result = 0;
            PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
            ASSERT_NE(doc, nullptr) << c.name;
            PdfwContentScan scan;
            pdfw_overlay_page(doc, 1, scan);
            EXPECT_EQ(scan.stop, PdfwContentStop::none) << c.name;
            // The "Q" of the stream after closes the "q" left open, or is stray.
            EXPECT_EQ(scan.balance.open_saves, 0) << c.name;
            EXPECT_EQ(scan.balance.stray_restores, 1 - c.open_saves) << c.name;
            pdfw_update_close(doc, nullptr);
        }
        if (!c.as_poppler)
            continue;
        ReaderDoc reader(pdf.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(reader.isOk()) << c.name;
        TextOutputDev text(nullptr, false, 0, false, false);
        ASSERT_TRUE(text.isOk());
        reader.library()->displayPage(&text, 1, 72, 72, 0, true, false, false);
        const std::unique_ptr<GooString> shown(text.getText(0, 0, 1000, 1000));
        const bool drawn = shown->toStr().find("After") != std::string::npos;
        EXPECT_EQ(drawn, c.open_saves == 1) << c.name;
    }
}

// --- Page ids and misuse --------------------------------------------------------

// In an update, the file's page whose number is the highest object number
// minus one has page id -1; it must not be taken for a missing id.
TEST_F(OverlayTest, PageIdMinusOneIsARealPage)
{
    const fs::path pdf = path("ids.pdf");
    write_file(
        pdf,
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
                     streamObject("0 0 1 rg 10 10 50 50 re f"),
                     "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>", "<< /Unused true >>"}));
    std::string bytes = read_file(pdf);
    // The page is object 4, object_base 5: id -1.
    bytes.replace(bytes.find("/Kids [3 0 R]"), 13, "/Kids [4 0 R]");
    write_file(pdf, bytes);
    ASSERT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    // The open counts the pages; their ids are listed when first needed.
    EXPECT_EQ(doc->page_count, 1);
    pdfw_update_list_file_pages(doc);
    ASSERT_EQ(doc->page_ids[1], -1);
    EXPECT_NE(doc->page_ids[2], -1) << "slots without a page hold the no-id value";
    EXPECT_EQ(doc->page_ids[2], kPdfwNoPageId);
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    ASSERT_EQ(pdfw_update_end_page(doc, 1), 1);
    ASSERT_EQ(pdfw_update_close(doc, nullptr), 1);
    EXPECT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
}

TEST_F(OverlayTest, ParentLoopEndsTheSearch)
{
    // The intermediate node names itself as its parent; the page's own
    // attributes are complete, the inherited search must still end.
    const fs::path pdf = path("loop.pdf");
    write_file(pdf,
               handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Pages /Parent 3 0 R /Kids [4 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 300] >>"}));
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    if (doc == nullptr)
        GTEST_SKIP() << "the reading library refuses this tree";
    const int begin = pdfw_update_begin_page(doc, 1);
    if (begin == 1) {
        EXPECT_EQ(pdfw_update_end_page(doc, 1), 1);
    }
    pdfw_update_close(doc, nullptr);
}

TEST_F(OverlayTest, OverlayNeedsAnUpdateContext)
{
    PdfwDoc* doc = pdfw_new();
    EXPECT_EQ(pdfw_update_begin_page(doc, 1), 0) << "not in document state";
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    EXPECT_EQ(pdfw_update_begin_page(doc, 1), -1) << "a new file has no pages to overlay";
    EXPECT_EQ(pdfw_update_begin_page(nullptr, 1), -1);
    pdfw_delete(doc);
}

}  // namespace

// --- Pages created in an update ---------------------------------------------------

namespace {

struct InsertCase {
    const char* name;
    int filePages;
    int position;  // 0 appends
    bool inheriting;
};

class OverlayInsertTest : public OverlayTest, public ::testing::WithParamInterface<InsertCase> { };

TEST_P(OverlayInsertTest, NewPageJoinsANewTree)
{
    const InsertCase& c = GetParam();
    fs::path pdf;
    if (c.inheriting) {
        pdf = path("inherit.pdf");
        write_file(pdf, inheritingPdf());
    } else {
        pdf = makePdf("in.pdf", c.filePages);
    }
    const std::string before = read_file(pdf);
    const std::string geometry = page_geometry(pdf);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    ASSERT_EQ(pdfw_update_end_page(doc, 1), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 300, 200, c.position), 1);
    const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
    pdfw_setfont(doc, font, 12);
    pdfw_show_xy(doc, "Inserted", 20, 20);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_update_close(doc, nullptr), 1);

    const std::string after = read_file(pdf);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    const auto check = run("qpdf --check " + quote(pdf) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    const std::string info = run("pdfinfo " + quote(pdf)).output;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +" + std::to_string(c.filePages + 1))))
        << info;
    // The file's pages show as before, wherever the new page went.
    const std::string& expected = geometry;
    const std::string now = page_geometry(pdf);
    ASSERT_TRUE(std::regex_search(now, std::regex(R"(size: +300 x 200 pts)"))) << now;
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Inserted"), std::string::npos);
    if (!c.inheriting) {
        EXPECT_NE(text.find("Page " + std::to_string(c.filePages)), std::string::npos);
    }
    // Page geometry lines without their page numbers, the new page's removed.
    const auto strip = [](const std::string& g, bool dropNew) {
        std::string out;
        std::string line;
        std::vector<std::string> lines;
        for (std::istringstream all(g); std::getline(all, line);)
            lines.push_back(std::regex_replace(
                std::regex_replace(line, std::regex(R"(Page +\d+ )"), ""), std::regex(" +"), " "));
        for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
            if (dropNew && lines[i] == "size: 300 x 200 pts")
                continue;
            out += lines[i] + "|" + lines[i + 1] + "\n";
        }
        return out;
    };
    EXPECT_EQ(strip(now, true), strip(expected, false));
}

INSTANTIATE_TEST_SUITE_P(Inserts, OverlayInsertTest,
                         ::testing::Values(InsertCase{"Appended", 12, 0, false},
                                           InsertCase{"First", 12, 1, false},
                                           InsertCase{"OnePage", 1, 0, false},
                                           InsertCase{"Inheriting", 2, 0, true},
                                           InsertCase{"InheritingFirst", 2, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A link made to the page after the file's own, before a page is inserted
// among them, leads to the page appended after them; every page lands where
// it was asked.
TEST_F(OverlayTest, LinkToAPageToComeKeepsItsPageOverAnInsert)
{
    const fs::path pdf = makePdf("in.pdf", 3);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    ASSERT_EQ(pdfw_add_locallink(doc, 100, 100, 200, 150, 4, nullptr), 1);
    ASSERT_EQ(pdfw_update_end_page(doc, 1), 1);
    const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
    for (const auto& [position, text] : {std::pair{2, "Inserted"}, std::pair{0, "Appended"}}) {
        ASSERT_EQ(pdfw_begin_page(doc, 300, 200, position), 1);
        pdfw_setfont(doc, font, 12);
        pdfw_show_xy(doc, text, 20, 20);
        ASSERT_EQ(pdfw_end_page(doc), 1);
    }
    ASSERT_EQ(pdfw_update_close(doc, nullptr), 1);

    const auto check = run("qpdf --check " + quote(pdf) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    const qm_test_util::PageTreeWalk walk = qm_test_util::WalkPageTree(pdf);
    EXPECT_EQ(walk.fault, "");
    ASSERT_EQ(walk.pages.size(), 5u);
    EXPECT_TRUE(std::regex_search(
        pdf_text(pdf),
        std::regex(R"(^Page 1\s+\fInserted\s+\fPage 2\s+\fPage 3\s+\fAppended\s+\f)")))
        << pdf_text(pdf);
    const std::string objects = run("qpdf --json=2 --json-key=qpdf " + quote(pdf)).output;
    std::smatch dest;
    ASSERT_TRUE(std::regex_search(objects, dest, std::regex(R"re("/Dest": \[\s*"(\d+) 0 R")re")));
    EXPECT_EQ(std::stoi(dest[1]), walk.pages[4]);
}

}  // namespace

namespace {

// A page with more unpaired "Q" than the overlay mends is refused, and
// refused again on a second try; the file stays as it was.
TEST_F(OverlayTest, HopelesslyUnbalancedPageIsRefused)
{
    std::string content;
    for (int64_t i = 0; i <= kPdfwMaxBalanceFix; ++i)
        content += "Q ";
    const fs::path pdf = path("q.pdf");
    write_file(
        pdf,
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R >>",
                     streamObject(content)}));
    const std::string before = read_file(pdf);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pdfw_update_begin_page(doc, 1), -1);
    EXPECT_EQ(pdfw_update_begin_page(doc, 1), -1);
    EXPECT_EQ(pdfw_update_close(doc, nullptr), 0);
    EXPECT_EQ(read_file(pdf), before);
}

}  // namespace

// --- Links drawn on an overlaid page ---------------------------------------------

TEST_F(OverlayTest, NewLinksJoinThePagesOwnAnnotations)
{
    // The page's /Annots is an indirect array holding one link already.
    const fs::path pdf = path("links.pdf");
    write_file(
        pdf,
        handMadePdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots 5 0 R >>",
            streamObject("0 0 1 rg 10 10 50 50 re f"),
            "[6 0 R]",
            "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Border [0 0 0]"
            " /A << /S /URI /URI (http://old.example/) >> >>",
        }));
    const std::string before = read_file(pdf);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    ASSERT_EQ(pdfw_add_weblink(doc, 100, 100, 200, 150, "http://new.example/(a)"), 1);
    ASSERT_EQ(pdfw_update_end_page(doc, 1), 1);
    ASSERT_EQ(pdfw_update_close(doc, nullptr), 1);

    const std::string after = read_file(pdf);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_EQ(run("qpdf --check " + quote(pdf)).status, 0);
    // Both links are on the page, the new one with its rectangle and target.
    const std::string all = run("qpdf --qdf --object-streams=disable " + quote(pdf) + " -").output;
    EXPECT_EQ(count_of(all, "/Subtype /Link"), 2u) << all;
    EXPECT_NE(all.find("http://old.example/"), std::string::npos);
    EXPECT_NE(all.find("(http://new.example/\\(a\\))"), std::string::npos) << "target not escaped";
    const std::regex rect(R"(/Rect \[\s*100\s+100\s+200\s+150\s*\])");
    EXPECT_TRUE(std::regex_search(all, rect)) << all;
}

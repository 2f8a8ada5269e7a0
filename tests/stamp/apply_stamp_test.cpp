// Stamps applied to the pages of opened files: the overlay as the
// application uses it, checked with the independent tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>

#include "stamp/anchor.h"
#include "stamp/pdf_document.h"
#include "stamp_files.h"

namespace {

using namespace stamp_test;

// Every element the tests add starts here: Times-Roman, one value for both x and y, and the given
// rotation; callers then change size, colour, offsets or links. Giving x and y the same value
// matters, because the anchor table shows that two different negative codes, such as -3 and -5,
// are kept as plain coordinates rather than placed as an anchor.
StampTextElement Watermark(const char* text, int anchor, int rotation = 0)
{
    StampTextElement e;
    e.font_name = "Times-Roman";
    e.text = text;
    e.x = e.y = anchor;
    e.rotation = rotation;
    e.max_width = e.max_height = 0;
    e.alignment = 1;
    e.reserved_b = -1;
    return e;
}

// "WATERMARK" in Times-Roman at 16 points: 104.88 points wide, box 104 x 18.
constexpr double kMarkWidth = 6555.0 / 1000.0 * 16.0;

// Shared fixture: Stamp runs the whole open, set info, stamp every page and save cycle, then
// checks the saved file with qpdf and pdfinfo. The parameterised suites below derive from it so
// that every case goes through that same cycle and those same checks.
class ApplyStampTest : public FilesTest {
public:
    // Opens `pdf`, writes the six strings, stamps every page with `elements`
    // and saves; the original bytes must stay a prefix.
    void Stamp(const fs::path& pdf, const std::vector<StampTextElement>& elements,
               const char* owner = nullptr, const char* user = nullptr)
    {
        // Read before the document is opened, so that after saving the file can be checked to be
        // these bytes plus an appended update.
        const std::string before = ReadBytes(pdf);
        {
            // Scoped to this block so that the document is gone before the saved file is read back
            // below.
            CPdfDocument doc;
            // Open returns 1 on success. The owner and user passwords are passed through
            // unchanged, and both are null for a file that is not encrypted.
            ASSERT_EQ(doc.Open(pdf.c_str(), owner, user, nullptr, 0), 1);
            // Two of the six strings mix Chinese and ASCII, so the pdfinfo check at the end also
            // covers info strings that are not ASCII.
            ASSERT_EQ(doc.SetInfo("标题 Title", "作者 Author", "Subject", "Keywords", "Creator",
                                  "Producer"),
                      1);
            // Pages are numbered from 1 to count. PagesOutsideTheFileAreRefused shows that 0, -1
            // and count + 1 are refused with 0.
            const int count = doc.GetPageCount();
            ASSERT_GT(count, 0);
            for (int n = 1; n <= count; ++n) {
                // Each page gets a new stamp, built from a default StampPageConfig and holding all
                // the given elements.
                CPdfStamp s(StampPageConfig{});
                for (const auto& e : elements)
                    ASSERT_EQ(s.AddTextElement(e), 1);
                ASSERT_EQ(doc.ApplyStamp(&s, 1, n), 1) << "page " << n;
            }
            // Save is called while the document is still open, and must return 1 even when every
            // stamp is empty.
            ASSERT_EQ(doc.Save(), 1);
        }
        const std::string after = ReadBytes(pdf);
        // The file must grow and keep its old bytes as a prefix, which means the changes were
        // appended as an update rather than the file being rewritten.
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the original bytes changed";
        // Encrypted files are checked with their user password "u".
        const std::string password = user != nullptr || owner != nullptr ? "u" : "";
        // Every encrypted case in these tests uses user password "u", so "u" is the right check
        // password even when only the owner password "o" was used to open the file.
        EXPECT_TRUE(QpdfCheck(pdf, password));
        // -enc UTF-8 makes pdfinfo print the Chinese strings as written. -upw is added only for
        // encrypted files.
        const std::string info =
            RunCommand("pdfinfo -enc UTF-8" + (password.empty() ? "" : " -upw " + password) + " " +
                       Quote(pdf))
                .output;
        for (const char* want :
             {"标题 Title", "作者 Author", "Subject", "Keywords", "Creator", "Producer"})
            EXPECT_NE(info.find(want), std::string::npos) << want << "\n" << info;
    }
};

// Each of the nine codes, upright and turned 90 degrees, is stamped on a new two-page file. The
// position that pdftotext reports is then compared with the box that stamp_place_box works out for
// the same page and the same 104 x 18 box.
TEST_F(ApplyStampTest, NineAnchorsOnInterpreterOutput)
{
    const StampPageGeometry page{{0, 0, 612, 792}, 0};
    for (int rotation : {0, 90}) {
        for (int code = -1; code >= -9; --code) {
            SCOPED_TRACE(std::to_string(code) + " turned " + std::to_string(rotation));
            const fs::path pdf =
                MakePdf("a" + std::to_string(-code) + "_" + std::to_string(rotation) + ".pdf", 2);
            Stamp(pdf, {Watermark("WATERMARK", code, rotation)});
            const StampPlacement at = stamp_place_box(page, 104, 18, code, code, 0, 0, rotation);
            for (int n = 1; n <= 2; ++n) {
                const auto words = Words(pdf, n);
                const Word* w = FindWord(words, "WATERMARK");
                ASSERT_NE(w, nullptr);
                EXPECT_NE(FindWord(words, "Page"), nullptr) << "the page's own text is kept";
                // Word coordinates grow downward from the top of the page, while the placement
                // uses PDF coordinates that grow upward; hence the 792 - flips.
                if (rotation == 0) {
                    EXPECT_NEAR(w->x_min, at.llx, 0.5);
                    EXPECT_NEAR(w->x_max, at.llx + kMarkWidth, 0.5);
                    // The baseline lies 16 - 2 = 14 points below the box's top edge ury. For code
                    // -1, y is 1, so ury = 792 - 1 = 791, the baseline in PDF terms is 777, and
                    // from the top it is 15. The word's box must then straddle 15.
                    const double baseline = 792.0 - (at.ury - 16 + 2);
                    EXPECT_LT(w->y_min, baseline);
                    EXPECT_GT(w->y_max, baseline);
                } else {
                    // Turned about the centre of its box: upright along y, inside it.
                    EXPECT_NEAR(w->y_max - w->y_min, kMarkWidth, 1.0);
                    // pdf_cy is the box centre in PDF terms. The turned word's vertical middle
                    // must match it, once flipped into top-down terms.
                    EXPECT_NEAR((w->y_min + w->y_max) / 2, 792 - at.pdf_cy, 1.5);
                    // Sideways, only containment within the box edges is checked, with 1.5 points
                    // of slack, since the turned glyph height does not fill the box width.
                    EXPECT_GE(w->x_min, at.llx - 1.5);
                    EXPECT_LE(w->x_max, at.urx + 1.5);
                }
            }
        }
    }
}

TEST_F(ApplyStampTest, OffsetsAndElementRotation)
{
    const fs::path pdf = MakePdf("a.pdf", 1);
    StampTextElement moved = Watermark("MOVED", -9);
    moved.offset_x = 10;
    moved.offset_y = 5;
    StampTextElement turned = Watermark("TURNED", -1, 90);
    Stamp(pdf, {moved, turned});
    const auto words = Words(pdf, 1);
    const Word* m = FindWord(words, "MOVED");
    ASSERT_NE(m, nullptr);
    // MOVED: 3.5 em at 16 points is 56 points wide... measured from the box.
    const double width = m->x_max - m->x_min;
    // The centre anchor puts the box at (612 - width) / 2, truncated, and then offset_x moves it
    // right by 10. For a measured width of 56.9: (612 - 56) / 2 = 278, and 278 + 10 = 288.
    EXPECT_NEAR(m->x_min, (612 - static_cast<int>(width)) / 2 + 10, 1.0);
    const Word* t = FindWord(words, "TURNED");
    ASSERT_NE(t, nullptr);
    // A word turned by 90 degrees has a word box that is taller than it is wide.
    EXPECT_GT(t->y_max - t->y_min, t->x_max - t->x_min) << "turned text runs upwards";
    // The baseline sits size - 2 points inside the turned box's edge.
    EXPECT_LT(t->x_min, 8);
    EXPECT_LT(t->y_min, 4);
}

// A 40-point red diagonal is rendered, and the bounding box of its red pixels is checked for size,
// centre and direction.
TEST_F(ApplyStampTest, FortyFiveDegreesRendersAlongTheDiagonal)
{
    const fs::path pdf = MakePdf("a.pdf", 1);
    StampTextElement e = Watermark("WATERMARKWATERMARK", -9, 45);
    e.font_size = 40;
    e.color = 0x0000FF;  // red
    Stamp(pdf, {e});
    const Raster r = Render(pdf, 1);
    // The raster is as many pixels wide as the page is points wide, so pixel positions below are
    // compared with point values. 306 and 396 are half of 612 and 792.
    ASSERT_EQ(r.width, 612);
    int min_x = r.width, max_x = -1, min_y = r.height, max_y = -1;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            if (!r.Red(x, y))
                continue;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
            min_y = std::min(min_y, y);
            max_y = std::max(max_y, y);
        }
    }
    ASSERT_GE(max_x, 0) << "no red pixels";
    // About as high as wide, centred on the page, rising to the right.
    EXPECT_NEAR((min_x + max_x) / 2.0, 306, 15);
    EXPECT_NEAR((min_y + max_y) / 2.0, 396, 15);
    // Text at 45 degrees covers about as much height as width, so the two extents may differ by at
    // most 30 pixels.
    EXPECT_NEAR(max_x - min_x, max_y - min_y, 30);
    EXPECT_GT(max_x - min_x, 200);
    // Raster rows grow downward, so rows from the middle to max_y, with columns left of the
    // middle, form the lower-left quarter of the red area. Text that rises to the right starts in
    // that quarter.
    int left_low = 0;
    for (int y = (min_y + max_y) / 2; y <= max_y; ++y)
        for (int x = min_x; x < (min_x + max_x) / 2; ++x)
            left_low += r.Red(x, y) ? 1 : 0;
    EXPECT_GT(left_low, 50) << "the text starts at the lower left";
}

TEST_F(ApplyStampTest, BackgroundHidesUnderAnOpaquePage)
{
    for (int background : {0, 1}) {
        SCOPED_TRACE(background);
        // One file is written per background value, so the two runs do not touch each other's
        // file.
        const fs::path pdf = MakePdf("w" + std::to_string(background) + ".pdf", 1, 612, 792, true);
        StampTextElement e = Watermark("WATERMARK", -9);
        e.font_size = 60;
        e.color = 0x0000FF;
        e.background = background;
        Stamp(pdf, {e});
        const Raster r = Render(pdf, 1);
        int red = 0;
        // Rows 300 to 499 take in the middle of the page, where the centred 60-point watermark is
        // drawn. With background 1 none of it may show through; with 0 it must cover more than 500
        // pixels.
        for (int y = 300; y < 500; ++y)
            for (int x = 0; x < r.width; ++x)
                red += r.Red(x, y) ? 1 : 0;
        if (background)
            EXPECT_EQ(red, 0);
        else
            EXPECT_GT(red, 500);
        // pdftotext still finds the hidden text: it is drawn, only covered.
        EXPECT_NE(FindWord(Words(pdf, 1), "WATERMARK"), nullptr);
    }
}

// qpdf_args turn the plain file into the case's input. owner and user are the passwords given to
// Open, and null means that password is not given.
struct FileCase {
    const char* name;
    const char* qpdf_args;
    const char* owner;
    const char* user;
};

// Deriving from both gives the Stamp helper together with GetParam.
class StampedFiles : public ApplyStampTest, public ::testing::WithParamInterface<FileCase> { };

TEST_P(StampedFiles, EveryPageCarriesTheWatermark)
{
    const FileCase& c = GetParam();
    const fs::path plain = MakePdf("plain.pdf", 3);
    const fs::path pdf = Qpdf(plain, "f.pdf", c.qpdf_args);
    // The text holds backslash sequences. The SharingCase comment notes that "\p" differs on every
    // page.
    Stamp(pdf, {Watermark("WATERMARK \\p/\\c", -9)}, c.owner, c.user);
    const std::string password = c.user != nullptr || c.owner != nullptr ? "u" : "";
    for (int n = 1; n <= 3; ++n) {
        const auto words = Words(pdf, n, password);
        // The page's own n/3 text must survive next to the added watermark.
        EXPECT_NE(FindWord(words, std::to_string(n) + "/3"), nullptr) << "page " << n;
        EXPECT_NE(FindWord(words, "WATERMARK"), nullptr) << "page " << n;
    }
}

// The cases are: a classic cross-reference table, object streams, RC4 and AES at 128 bits opened
// with either the owner or the user password, and 40-bit RC4 with both. In each, qpdf's --encrypt
// sets the user password u and the owner password o.
INSTANTIATE_TEST_SUITE_P(
    Files, StampedFiles,
    ::testing::Values(
        FileCase{"ClassicTable", "--object-streams=disable", nullptr, nullptr},
        FileCase{"ObjectStreams", "--object-streams=generate", nullptr, nullptr},
        FileCase{"Rc4OwnerPassword", "--encrypt u o 128 --use-aes=n --", "o", nullptr},
        FileCase{"Rc4UserPassword", "--encrypt u o 128 --use-aes=n --", nullptr, "u"},
        FileCase{"AesOwnerPassword", "--encrypt u o 128 --use-aes=y --", "o", nullptr},
        FileCase{"AesUserPassword", "--encrypt u o 128 --use-aes=y --", nullptr, "u"},
        FileCase{"Rc4FortyBits", "--encrypt u o 40 --", "o", "u"}),
    [](const auto& info) { return std::string(info.param.name); });

// pages_extra goes into the page tree node, so the page inherits it, and page_extra goes into the
// page itself. shown_width and shown_height give the page's size as a viewer shows it.
struct RotationCase {
    const char* name;
    const char* pages_extra;
    const char* page_extra;
    int shown_width;
    int shown_height;
};

class RotatedPages : public ApplyStampTest, public ::testing::WithParamInterface<RotationCase> { };

// The top-left anchor names the top-left corner of the page as shown, and
// the text stands upright there, whatever the page's rotation and box.
TEST_P(RotatedPages, AnchorsFollowThePageAsShown)
{
    const RotationCase& c = GetParam();
    const fs::path pdf = HandPdf("r.pdf", c.pages_extra, c.page_extra);
    Stamp(pdf, {Watermark("TOPLEFT", -1), Watermark("BOTTOMRIGHT", -5), Watermark("CENTRE", -9)});
    const std::string info = PdfInfo(pdf);
    // pdfinfo's output must mention the shown width, which checks that the hand-made rotation or
    // crop box took effect.
    EXPECT_NE(info.find(std::to_string(c.shown_width)), std::string::npos) << info;
    const auto words = Words(pdf, 1);
    const Word* tl = FindWord(words, "TOPLEFT");
    const Word* br = FindWord(words, "BOTTOMRIGHT");
    const Word* centre = FindWord(words, "CENTRE");
    ASSERT_NE(tl, nullptr);
    ASSERT_NE(br, nullptr);
    ASSERT_NE(centre, nullptr);
    for (const Word* w : {tl, br, centre})
        EXPECT_GT(w->x_max - w->x_min, w->y_max - w->y_min) << w->text << " stands upright";
    EXPECT_LT(tl->x_min, 8);
    EXPECT_LT(tl->y_min, 8);
    // Code -5 sets the box one point off the shown right and bottom edges. The slack allows for
    // glyph side bearings and the descent below the baseline.
    EXPECT_NEAR(br->x_max, c.shown_width - 1, 2.5);
    EXPECT_GT(br->y_max, c.shown_height - 8);
    EXPECT_LE(br->y_max, c.shown_height + 0.5);
    EXPECT_NEAR((centre->x_min + centre->x_max) / 2, c.shown_width / 2.0, 1.5);
    EXPECT_NEAR((centre->y_min + centre->y_max) / 2, c.shown_height / 2.0, 6);
}

// -90 must behave like 270. The crop box [100 50 400 450] shows 300 x 400 with its origin away
// from zero, and turning it by 90 degrees swaps that to 400 x 300.
INSTANTIATE_TEST_SUITE_P(
    Pages, RotatedPages,
    ::testing::Values(RotationCase{"Upright", "", "", 612, 792},
                      RotationCase{"Own90", "", "/Rotate 90", 792, 612},
                      RotationCase{"Own180", "", "/Rotate 180", 612, 792},
                      RotationCase{"Own270", "", "/Rotate 270", 792, 612},
                      RotationCase{"OwnMinus90", "", "/Rotate -90", 792, 612},
                      RotationCase{"Inherited90", "/Rotate 90", "", 792, 612},
                      RotationCase{"Inherited270", "/Rotate 270", "", 792, 612},
                      RotationCase{"CropBoxWithOrigin", "", "/CropBox [100 50 400 450]", 300, 400},
                      RotationCase{"CropBoxRotated", "", "/CropBox [100 50 400 450] /Rotate 90",
                                   400, 300}),
    [](const auto& info) { return std::string(info.param.name); });

// qpdf joins a portrait page with a landscape 842 x 595 page. The bottom-right anchor must follow
// the size of each page on its own.
TEST_F(ApplyStampTest, MixedPageSizes)
{
    const fs::path a = MakePdf("a.pdf", 1, 612, 792);
    const fs::path b = MakePdf("b.pdf", 1, 842, 595);
    const fs::path pdf = Path("mixed.pdf");
    RunCommand("qpdf --empty --pages " + Quote(a) + " " + Quote(b) + " -- " + Quote(pdf));
    Stamp(pdf, {Watermark("CORNER", -5)});
    for (const auto& [n, width, height] : {std::tuple{1, 612, 792}, std::tuple{2, 842, 595}}) {
        const auto words = Words(pdf, n);
        const Word* w = FindWord(words, "CORNER");
        ASSERT_NE(w, nullptr) << n;
        EXPECT_NEAR(w->x_max, width - 1, 2.5) << n;
        EXPECT_GT(w->y_max, height - 8) << n;
    }
}

// An empty element list still makes Save write both page objects again in an appended update.
TEST_F(ApplyStampTest, WithoutElementsEveryPageIsStillOverlaid)
{
    const fs::path pdf = MakePdf("a.pdf", 2);
    const std::string before = ReadBytes(pdf);
    Stamp(pdf, {});
    const std::string after = ReadBytes(pdf);
    // Only the appended update is searched, so page objects in the original bytes are not counted.
    const std::string update = after.substr(before.size());
    // Both page objects are written again, with the new streams around their
    // own content.
    std::size_t pages = 0;
    // Page dictionaries may be written with or without a space after /Type, so both spellings are
    // scanned. Each scan skips /Pages by comparing the 11- or 12-character prefix.
    for (std::size_t at = update.find("/Type/Page"); at != std::string::npos;
         at = update.find("/Type/Page", at + 1))
        pages += update.compare(at, 11, "/Type/Pages") == 0 ? 0 : 1;
    for (std::size_t at = update.find("/Type /Page"); at != std::string::npos;
         at = update.find("/Type /Page", at + 1))
        pages += update.compare(at, 12, "/Type /Pages") == 0 ? 0 : 1;
    EXPECT_EQ(pages, 2u) << update.substr(0, 2000);
    // The update ends with %%EOF followed by CR LF.
    EXPECT_EQ(after.substr(after.size() - 7), "%%EOF\r\n");
}

// Page numbers 3, 0 and -1 are all outside a two-page file, so each ApplyStamp returns 0. Save
// then returns 0 and the file stays byte for byte the same.
TEST_F(ApplyStampTest, PagesOutsideTheFileAreRefused)
{
    const fs::path pdf = MakePdf("a.pdf", 2);
    const std::string before = ReadBytes(pdf);
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp s;
        EXPECT_EQ(doc.ApplyStamp(&s, 1, 3), 0);
        EXPECT_EQ(doc.ApplyStamp(&s, 1, 0), 0);
        EXPECT_EQ(doc.ApplyStamp(&s, 1, -1), 0);
        EXPECT_EQ(doc.Save(), 0);
    }
    EXPECT_EQ(ReadBytes(pdf), before);
}

// Four link kinds are added, one per element, on a page that already has a URI link. The page's
// link and the four new ones make 5 Link annotations.
TEST_F(ApplyStampTest, LinksOfEveryKindOnExistingPages)
{
    const fs::path pdf =
        HandPdf("l.pdf", "",
                "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] "
                "/A << /S /URI /URI (http://old.example/) >> >>]");
    const std::string before = ReadBytes(pdf);
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0), 1);
        CPdfStamp s;
        StampTextElement e = Watermark("Web", -1);
        e.link_kind = 1;
        e.link_target = "http://example.org/a b";
        ASSERT_EQ(s.AddTextElement(e), 1);
        e = Watermark("Here", -3);
        e.link_kind = 2;
        e.link_page = 9;  // kept within the file's one page
        ASSERT_EQ(s.AddTextElement(e), 1);
        e = Watermark("Run", -7);
        e.link_kind = 3;
        e.link_target = "bin\\run.sh";
        ASSERT_EQ(s.AddTextElement(e), 1);
        e = Watermark("Other", -5);
        e.link_kind = 4;
        e.link_target = "other (2).pdf";
        e.link_page = 3;
        ASSERT_EQ(s.AddTextElement(e), 1);
        ASSERT_EQ(doc.ApplyStamp(&s, 1, 1), 1);
        ASSERT_EQ(doc.Save(), 1);
    }
    const std::string after = ReadBytes(pdf);
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    ASSERT_TRUE(QpdfCheck(pdf));
    const std::string text = Content(pdf);
    EXPECT_NE(text.find("/URI (http://old.example/)"), std::string::npos)
        << "the page's own link stays";
    // The space in the target appears as %20 in the written URI.
    EXPECT_NE(text.find("/URI (http://example.org/a%20b)"), std::string::npos);
    // The backslash in the file target is written as a forward slash.
    EXPECT_NE(text.find("/F (bin/run.sh)"), std::string::npos);
    // The parentheses in the file name are escaped inside the PDF string.
    EXPECT_NE(text.find("/F (other \\(2\\).pdf)"), std::string::npos);
    EXPECT_EQ(CountOf(text, "/Subtype /Link"), 5u);
    std::smatch m;
    // The page link's /Dest must point at page 1's object, as qpdf --show-pages reports it for the
    // file QdfPath names.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(/Dest \[\s*(\d+) 0 R)")));
    const std::string pages = RunCommand("qpdf --show-pages " + Quote(QdfPath())).output;
    EXPECT_NE(pages.find("page 1: " + std::string(m[1]) + " 0 R"), std::string::npos) << pages;
}

}  // namespace

// Every content stream of each of the three pages must decode to something, and each page must
// have at least four streams.
TEST_F(ApplyStampTest, NoPageGetsAnEmptyContentStream)
{
    const fs::path pdf = MakePdf("a.pdf", 3);
    Stamp(pdf, {Watermark("WATERMARK", -9, 45), Watermark("BEHIND", -1, 0)});
    const std::string json = RunCommand("qpdf --json --json-key=pages " + Quote(pdf)).output;
    // The first regex captures the body of each page's "contents" array in qpdf's JSON, and the
    // second pulls out each object number in that body.
    const std::regex contents(R"re("contents":\s*\[([^\]]*)\])re");
    const std::regex object(R"re("(\d+) 0 R")re");
    int pages = 0;
    for (auto p = std::sregex_iterator(json.begin(), json.end(), contents);
         p != std::sregex_iterator(); ++p) {
        ++pages;
        const std::string list = (*p)[1];
        int streams = 0;
        for (auto o = std::sregex_iterator(list.begin(), list.end(), object);
             o != std::sregex_iterator(); ++o) {
            ++streams;
            // --filtered-stream-data prints the decoded stream, so a stream whose data is only
            // compressed framing still counts as empty.
            const std::string data = RunCommand("qpdf --show-object=" + (*o)[1].str() +
                                                " --filtered-stream-data " + Quote(pdf))
                                         .output;
            EXPECT_FALSE(data.empty()) << "page " << pages << ", object " << (*o)[1];
        }
        EXPECT_GE(streams, 4) << "q, the page's own content, Q and the watermark";
    }
    EXPECT_EQ(pages, 3);
}

namespace {

// The /Contents references of every page, in page order.
std::vector<std::vector<std::string>> PageContents(const fs::path& pdf,
                                                   const std::string& password = {})
{
    // This is the same JSON scan as above, but it returns the content object numbers of each page
    // in order. The password is passed to qpdf only for encrypted files.
    const std::string json =
        RunCommand("qpdf --json --json-key=pages" +
                   (password.empty() ? "" : " --password=" + password) + " " + Quote(pdf))
            .output;
    const std::regex contents(R"re("contents":\s*\[([^\]]*)\])re");
    const std::regex object(R"re("(\d+) 0 R")re");
    std::vector<std::vector<std::string>> pages;
    for (auto p = std::sregex_iterator(json.begin(), json.end(), contents);
         p != std::sregex_iterator(); ++p) {
        const std::string list = (*p)[1];
        pages.emplace_back();
        for (auto o = std::sregex_iterator(list.begin(), list.end(), object);
             o != std::sregex_iterator(); ++o)
            pages.back().push_back((*o)[1]);
    }
    return pages;
}

struct SharingCase {
    const char* name;
    const char* text;       // the watermark; "\p" differs on every page
    const char* qpdf_args;  // how the input is made from the interpreter's file
    bool shared;            // every page refers to one drawing stream
};

class DrawingSharing : public ApplyStampTest, public ::testing::WithParamInterface<SharingCase> { };

// A drawing that is the same on every page is written once and every page
// refers to it; one that differs per page keeps a stream per page. Either
// way every page shows its own text.
TEST_P(DrawingSharing, EqualDrawingsShareOneStream)
{
    const SharingCase& c = GetParam();
    // A four-page file is made and reshaped by the case's qpdf arguments.
    const fs::path pdf = Qpdf(MakePdf("plain.pdf", 4), "f.pdf", c.qpdf_args);
    const bool encrypted = std::string(c.qpdf_args).find("--encrypt") != std::string::npos;
    // Encrypted inputs are opened with the owner password "o" and read back with the user password
    // "u".
    Stamp(pdf, {Watermark(c.text, -9)}, encrypted ? "o" : nullptr, nullptr);
    const std::string password = encrypted ? "u" : "";
    const auto pages = PageContents(pdf, password);
    ASSERT_EQ(pages.size(), 4u);
    // Streams that only one page refers to: its own content, and its drawing
    // unless that is shared.
    std::map<std::string, int> users;
    // Duplicates within one page are removed first, so a stream counts once per page that refers
    // to it.
    for (const auto& contents : pages) {
        ASSERT_GE(contents.size(), 4u);
        for (const std::string& ref : std::set<std::string>(contents.begin(), contents.end()))
            ++users[ref];
    }
    int single = 0;
    for (const auto& [ref, count] : users)
        single += count == 1 ? 1 : 0;
    // Each page has its own content stream, so 4 streams have a single user. A per-page drawing
    // adds one more each, giving 4 × 2 = 8. This count also needs the other streams in /Contents
    // to be referred to by more than one page.
    EXPECT_EQ(single, c.shared ? 4 : 8);
    for (int n = 1; n <= 4; ++n) {
        const auto words = Words(pdf, n, password);
        EXPECT_NE(FindWord(words, "WATERMARK"), nullptr) << "page " << n;
        if (!c.shared) {
            // With "\p" every page must also show its own number.
            EXPECT_NE(FindWord(words, std::to_string(n)), nullptr) << "page " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DrawingSharing,
    ::testing::Values(
        SharingCase{"Constant", "WATERMARK", "--object-streams=disable", true},
        SharingCase{"PageNumber", "WATERMARK \\p", "--object-streams=disable", false},
        SharingCase{"ConstantRc4", "WATERMARK", "--encrypt u o 128 --use-aes=n --", true},
        SharingCase{"ConstantAes", "WATERMARK", "--encrypt u o 128 --use-aes=y --", true},
        SharingCase{"PageNumberAes", "WATERMARK \\p", "--encrypt u o 128 --use-aes=y --", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Overlaying the same file twice in one run keeps each update's shared
// drawing to its own update: the second update's pages refer to a stream
// written by that update.
TEST_F(ApplyStampTest, SharedDrawingsBelongToTheirUpdate)
{
    const fs::path pdf = MakePdf("a.pdf", 3);
    Stamp(pdf, {Watermark("FIRST", -1)});
    const auto first = PageContents(pdf);
    Stamp(pdf, {Watermark("SECOND", -3)});
    const auto second = PageContents(pdf);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    // The last stream of page 1 is its newest drawing. It must differ between the two updates, so
    // the second update does not reuse the first update's shared stream.
    EXPECT_NE(first[0].back(), second[0].back());
    for (int n = 1; n <= 3; ++n) {
        const auto words = Words(pdf, n);
        EXPECT_NE(FindWord(words, "FIRST"), nullptr) << "page " << n;
        EXPECT_NE(FindWord(words, "SECOND"), nullptr) << "page " << n;
    }
}

}  // namespace

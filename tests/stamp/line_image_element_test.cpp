// Line and image elements on new pages and on overlaid pages of opened
// files, checked by rendering and with the independent tools.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "stamp/image_element.h"
#include "stamp/pdf_document.h"
#include "stamp_files.h"

namespace {

using namespace stamp_test;

// Colour given to every line RedLine builds; the checks below find the line only by its red
// pixels.
constexpr std::int32_t kRed = 0x0000FF;

// A 4-point-wide line at the given anchor, half the shown page height long. The cases below pair
// anchor -9 with the page centre, -1 with the top left and -5 with the bottom right.
StampLineElement RedLine(int anchor)
{
    StampLineElement e;
    e.x = e.y = anchor;
    e.color = kRed;
    e.line_width = 4;
    e.length_percent_height = 50;
    return e;
}

// Adds an Overlay helper to the shared file fixture. Its own codes, -100 for a failed open and
// -101 for a failed save, lie outside ApplyStamp's results, so a broken step is told apart from a
// refused stamp.
class ElementsTest : public FilesTest {
public:
    // Overlays page `page` of `pdf` with a stamp holding `add`'s elements.
    template <class Add>
    int Overlay(const fs::path& pdf, int page, Add add)
    {
        CPdfDocument doc;
        // Opens with no passwords and no progress counter; any result but 1 stops before a stamp
        // is built.
        if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) != 1)
            return -100;
        CPdfStamp s(StampPageConfig{});
        add(s);
        // Mode 1 overlays the existing page `page`. The stamp's result is returned only if Save
        // does not fail, and a Save result of 0 still counts as success.
        const int result = doc.ApplyStamp(&s, 1, page);
        if (doc.Save() < 0)
            return -101;
        return result;
    }
};

struct LineCase {
    const char* name;
    int rotation;
    int anchor;
    // Where the red pixels are expected on the page as shown (612 x 792).
    int x_min, x_max, y_centre;
};

class LineOnRotatedPages : public ElementsTest, public ::testing::WithParamInterface<LineCase> { };

// Half the shown height is 396 points whatever the page's own rotation, and
// the line runs across the page as shown, where the anchor puts it.
TEST_P(LineOnRotatedPages, HalfTheHeightWhereTheAnchorPutsIt)
{
    const LineCase& c = GetParam();
    // A page turned by 90 or 270 gets a landscape media box, so once turned it shows as 612 x 792
    // like the others.
    const bool turned = c.rotation == 90 || c.rotation == 270;
    const std::string media = turned ? "/MediaBox [0 0 792 612]" : "/MediaBox [0 0 612 792]";
    const fs::path pdf = HandPdf("l.pdf", "", media + " /Rotate " + std::to_string(c.rotation));
    // An ASSERT inside the lambda only returns from the lambda, so the outer check on Overlay's 1
    // is what stops the test.
    ASSERT_EQ(
        Overlay(pdf, 1, [&](CPdfStamp& s) { ASSERT_EQ(s.AddLineElement(RedLine(c.anchor)), 1); }),
        1);
    EXPECT_TRUE(QpdfCheck(pdf));
    const Raster r = Render(pdf, 1);
    ASSERT_EQ(r.width, 612);
    ASSERT_EQ(r.height, 792);
    const RedBox b = FindRed(r);
    ASSERT_FALSE(b.empty());
    // Both pixel edges are inclusive, hence the +1. For the Centre cases, 503 - 108 + 1 = 396,
    // which is 50 % of 792.
    EXPECT_NEAR(b.x_max - b.x_min + 1, 396, 2);
    EXPECT_LE(b.y_max - b.y_min + 1, 6) << "runs across the shown page";
    EXPECT_NEAR(b.x_min, c.x_min, 2);
    EXPECT_NEAR(b.x_max, c.x_max, 2);
    EXPECT_NEAR((b.y_min + b.y_max) / 2.0, c.y_centre, 3);
}

// Centre cases run from (612 - 396) / 2 = 108 to 108 + 395 = 503, with y at 792 / 2 = 396.
// BottomRight90 ends at 610, so it starts at 610 - 395 = 215, and its centre row is near the
// bottom at 788.
INSTANTIATE_TEST_SUITE_P(Lines, LineOnRotatedPages,
                         ::testing::Values(LineCase{"Centre0", 0, -9, 108, 503, 396},
                                           LineCase{"Centre90", 90, -9, 108, 503, 396},
                                           LineCase{"Centre180", 180, -9, 108, 503, 396},
                                           LineCase{"Centre270", 270, -9, 108, 503, 396},
                                           LineCase{"TopLeft0", 0, -1, 1, 396, 5},
                                           LineCase{"TopLeft90", 90, -1, 1, 396, 3},
                                           LineCase{"TopLeft180", 180, -1, 1, 396, 3},
                                           LineCase{"TopLeft270", 270, -1, 1, 396, 3},
                                           LineCase{"BottomRight90", 90, -5, 215, 610, 788}),
                         [](const auto& info) { return std::string(info.param.name); });

// With length_percent_height set to 0 the line spans the full page width instead, 612 points on
// this stamp page.
TEST_F(ElementsTest, LineOnANewPageSpansTheWidthByDefault)
{
    const fs::path pdf = Path("new.pdf");
    {
        CPdfDocument doc;
        // The second argument is the compatibility level; the header tests pair 14 with a %PDF-1.4
        // header.
        ASSERT_EQ(doc.Create(pdf.c_str(), 14), 1);
        CPdfStamp s(StampPageConfig{0, 612, 792});
        StampLineElement e = RedLine(-9);
        e.length_percent_height = 0;
        ASSERT_EQ(s.AddLineElement(e), 1);
        ASSERT_EQ(doc.ApplyStamp(&s, 1, 1), 1);
        ASSERT_EQ(doc.Save(), 1);
    }
    EXPECT_TRUE(QpdfCheck(pdf));
    const RedBox b = FindRed(Render(pdf, 1));
    EXPECT_NEAR(b.x_max - b.x_min + 1, 612, 2);
}

// Image files made by the tools, 200 x 100: red above a last row running
// from blue to green (which makes a full GIF palette).
#define QM_RED_IMAGE                                                                               \
    "convert -size 200x99 xc:red \\( -size 200x1 gradient:blue-lime \\) -append -depth 8 "
// Each case has the file extension and the convert command that writes that format; the command
// ends with a format prefix and %s.
struct ImageCase {
    const char* name;
    const char* command;  // %s: the output file
};

class ImageKinds : public ElementsTest, public ::testing::WithParamInterface<ImageCase> { };

// On page 2 of an interpreter-written file: listed there by pdfimages, drawn
// 100 x 100 at the centre (scale 50% across).
TEST_P(ImageKinds, OverlaidPageShowsTheImageWhereTheAnchorPutsIt)
{
    const ImageCase& c = GetParam();
    const fs::path image = Path(std::string("red.") + c.name);
    char command[512];
    // snprintf puts the quoted image path in place of %s; the 512-byte buffer bounds the whole
    // command.
    std::snprintf(command, sizeof command, c.command, Quote(image).c_str());
    ASSERT_EQ(RunCommand(command).status, 0) << command;
    const fs::path pdf = MakePdf("i.pdf", 2);
    StampImageElement e;
    e.image_file = image.c_str();
    // Anchor -9 centres the image, so the red part's centre is expected at 306, 396 on the 612 x
    // 792 page.
    e.x = e.y = -9;
    e.tiff_page = 1;
    // 50 % of the 200-pixel width gives the 100 checked below. The red box is 99 high because the
    // image's last row is the gradient, not red.
    e.scale_percent_x = 50;
    e.link_kind = kStampLinkUri;
    e.link_target = "https://example.org/";
    ASSERT_EQ(Overlay(pdf, 2, [&](CPdfStamp& s) { ASSERT_EQ(s.AddImageElement(e), 1); }), 1);
    EXPECT_TRUE(QpdfCheck(pdf));
    const std::string list = RunCommand("pdfimages -list " + Quote(pdf)).output;
    // In pdfimages -list output each row starts with the page and the image number. The image must
    // be listed on page 2 at its pixel size of 200 x 100, and no image may be listed on page 1.
    EXPECT_NE(list.find("\n   2     0 image     200   100"), std::string::npos) << list;
    EXPECT_EQ(list.find("\n   1     0 image"), std::string::npos) << list;
    const RedBox b = FindRed(Render(pdf, 2));
    ASSERT_FALSE(b.empty());
    EXPECT_NEAR(b.x_max - b.x_min + 1, 100, 2);
    EXPECT_NEAR(b.y_max - b.y_min + 1, 99, 2);
    EXPECT_NEAR((b.x_min + b.x_max) / 2.0, 306, 2);
    EXPECT_NEAR((b.y_min + b.y_max) / 2.0, 396, 2);
    // Page 1 of the same file stays free of red, so the overlay changed only the page it was asked
    // for.
    EXPECT_TRUE(FindRed(Render(pdf, 1)).empty());
    EXPECT_NE(Content(pdf).find("https://example.org/"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageKinds,
                         ::testing::Values(ImageCase{"png", QM_RED_IMAGE "png:%s"},
                                           ImageCase{"jpg", QM_RED_IMAGE "-quality 95 jpg:%s"},
                                           ImageCase{"gif", QM_RED_IMAGE "gif:%s"},
                                           ImageCase{"tif", QM_RED_IMAGE "-compress lzw tif:%s"}),
                         [](const auto& info) { return std::string(info.param.name); });

// One image file stamped on every page of a new document, behind a line.
TEST_F(ElementsTest, ImageOnEveryNewPage)
{
    const fs::path image = Path("red.png");
    // Only a PNG is made here, and every page reuses that one file.
    ASSERT_EQ(RunCommand(QM_RED_IMAGE "png:" + Quote(image)).status, 0);
    const fs::path pdf = Path("new.pdf");
    {
        CPdfDocument doc;
        ASSERT_EQ(doc.Create(pdf.c_str(), 14), 1);
        // Each page gets a freshly built stamp, applied with mode 1 and that page's number.
        for (int page = 1; page <= 3; ++page) {
            CPdfStamp s(StampPageConfig{0, 612, 792});
            StampImageElement e;
            e.image_file = image.c_str();
            e.x = e.y = -1;
            // background 1 puts the image under the line added after it. Both are red, so only the
            // box's top-left corner is checked, which is where anchor -1 puts the image.
            e.background = 1;
            ASSERT_EQ(s.AddImageElement(e), 1);
            ASSERT_EQ(s.AddLineElement(RedLine(-9)), 1);
            ASSERT_EQ(doc.ApplyStamp(&s, 1, page), 1);
        }
        ASSERT_EQ(doc.Save(), 1);
    }
    EXPECT_TRUE(QpdfCheck(pdf));
    const std::string list = RunCommand("pdfimages -list " + Quote(pdf)).output;
    // Each page number must start some row of the list, so every page draws the image.
    for (const char* page : {"\n   1 ", "\n   2 ", "\n   3 "})
        EXPECT_NE(list.find(page), std::string::npos) << list;
    const RedBox b = FindRed(Render(pdf, 3));
    EXPECT_NEAR(b.x_min, 1, 1);
    EXPECT_NEAR(b.y_min, 1, 1);
}

// An element that cannot be drawn makes the stamp fail and writes no image.
TEST_F(ElementsTest, ImagesThatCannotBeDrawnFailTheStamp)
{
    // Four ways to fail: a PNG cut short after the start of its signature, text under a .png name,
    // an image of 14400 x 2 pixels, and a path that does not exist.
    WriteBytes(Path("short.png"), "\x89PNG\r\n");
    WriteBytes(Path("text.png"), "plain text, not an image at all");
    ASSERT_EQ(RunCommand("convert -size 14400x2 xc:red png:" + Quote(Path("wide.png"))).status, 0);
    for (const char* name : {"short.png", "text.png", "wide.png", "missing.png"}) {
        SCOPED_TRACE(name);
        const fs::path pdf = MakePdf(std::string("f_") + name + ".pdf", 1);
        const fs::path file = Path(name);
        StampImageElement e;
        e.image_file = file.c_str();
        // The expected -1 is ApplyStamp's failure, not one of Overlay's own codes: the file opened
        // and saved.
        EXPECT_EQ(Overlay(pdf, 1, [&](CPdfStamp& s) { ASSERT_EQ(s.AddImageElement(e), 1); }), -1);
        EXPECT_TRUE(QpdfCheck(pdf));
        // The file still passes qpdf and holds no image object, so a failed element leaves no
        // partial image data behind.
        EXPECT_EQ(Content(pdf).find("/Subtype /Image"), std::string::npos)
            << "no image data written";
    }
}

// stamp_image_type reads a byte span and returns 1 for TIFF, 2 for JPEG, 3 for GIF and 4 for PNG.
// The three-byte PNG prefix and a PDF header both give 0.
TEST(ImageType, FirstBytes)
{
    const std::array<std::pair<std::string, int>, 7> cases = {{{"II*\0", 1},
                                                               {"MM\0*", 1},
                                                               {"\xFF\xD8\xFF", 2},
                                                               {"GIF89a", 3},
                                                               {"\x89PNG", 4},
                                                               {"\x89PN", 0},
                                                               {"%PDF", 0}}};
    for (const auto& [bytes, type] : cases) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(stamp_image_type({p, bytes.size()}), type) << bytes;
    }
}

}  // namespace

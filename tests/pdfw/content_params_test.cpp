// Parameters by keyword: the table's scopes and modifiers, the setter's
// checks and effects, and the getter's values.
#include "content_fixture.h"

#include <cmath>

namespace {

using Params = ContentPage;

// Keywords match exactly and map to their table index. An unknown keyword returns -1 with code 9
// and the keyword as the message, and null or empty keywords also return -1.
TEST_F(Params, KeywordsAreLookedUpExactly)
{
    EXPECT_EQ(pdfw_param_find("compress"), 0);
    EXPECT_EQ(pdfw_param_find("base"), 72);
    EXPECT_EQ(pdfw_param_find("Compress"), -1);
    EXPECT_EQ(pdfw_set_value(doc, "Compress", 0), -1);
    EXPECT_EQ(doc->last_error_code, 9);
    EXPECT_EQ(doc->last_error_message, "Compress");
    EXPECT_EQ(pdfw_set_value(doc, nullptr, 0), -1);
    EXPECT_EQ(pdfw_set_value(doc, "", 0), -1);
}

// Each compress change inside a page closes the content stream and starts a new one, giving three
// streams. Only the middle stream, written at level 6, gets /FlateDecode, and /Contents lists all
// three.
TEST_F(Params, CompressInsideAPageStartsAnUnfilteredStream)
{
    ASSERT_EQ(pdfw_set_value(doc, "compress", 6), 1);
    ASSERT_EQ(pdfw_set_value(doc, "compress", 0), 1);
    EXPECT_EQ(doc->stream_count, 3);
    const std::string file = finish();
    EXPECT_EQ(pdfw_test::count_of(file, "/Filter /FlateDecode "), 1u);
    EXPECT_NE(file.find("/Contents[2 0 R 4 0 R 6 0 R ] "), std::string::npos);
}

// compress takes 0..9, and 9.9 is stored as 9. floatdigits 2 and 7 are refused, and a page size
// out of range gives code 11. Text keywords and NaN give 9, and compatibility inside a page
// returns 0 with code 0.
TEST_F(Params, SetterChecks)
{
    struct Case {
        const char* keyword;
        float value;
        int result;
        int code;
    } cases[] = {
        {"compress", 9.9f, 1, -1},     {"compress", 10, -1, 9},     {"compress", -1, -1, 9},
        {"floatdigits", 2, -1, 9},     {"floatdigits", 7, -1, 9},   {"floatdigits", 6, 1, -1},
        {"CropBox.llx", 0, -1, 9},     {"CropBox.urx", 300, 1, -1}, {"pagewidth", 2, -1, 11},
        {"pageheight", 14401, -1, 11}, {"pagewidth", 500, 1, -1},   {"duration", 2.5f, 1, -1},
        {"fontname", 1, -1, 9},        {"underline", 1, -1, 9},     {"compatibility", 13, 0, 0},
        {"leading", NAN, -1, 9},
    };
    for (const Case& c : cases) {
        // The code is reset so that each case's own result is checked.
        doc->last_error_code = -1;
        EXPECT_EQ(pdfw_set_value(doc, c.keyword, c.value), c.result) << c.keyword << " " << c.value;
        EXPECT_EQ(doc->last_error_code, c.code) << c.keyword << " " << c.value;
    }
    EXPECT_EQ(doc->compress_level, 9);
    EXPECT_EQ(doc->float_digits, 6);
    EXPECT_EQ(doc->page_width, 500);
    EXPECT_EQ(doc->crop_box[2], 300);
    EXPECT_EQ(doc->duration, 2.5);
}

TEST_F(Params, FloatDigitsChangeTheFormatter)
{
    // With five digits, 1.234567 is rounded to 1.23457.
    ASSERT_EQ(pdfw_set_value(doc, "floatdigits", 5), 1);
    take();
    pdfw_setlinewidth(doc, 1.234567f);
    EXPECT_EQ(take(), "1.23457 w ");
}

TEST_F(Params, BoxesNeedTheirVersion)
{
    // TearDown deletes this document so that open_page can make one at compatibility 12.
    TearDown();
    open_page(12);
    // At this level TrimBox is refused with code 3, and the message is the keyword followed by "1
    // 3". CropBox is allowed, and the smallest page width accepted is 72.
    EXPECT_EQ(pdfw_set_value(doc, "TrimBox.urx", 300), -1);
    EXPECT_EQ(doc->last_error_code, 3);
    EXPECT_EQ(doc->last_error_message, "TrimBox.urx 1 3");
    EXPECT_EQ(pdfw_set_value(doc, "CropBox.urx", 300), 1);
    EXPECT_EQ(pdfw_set_value(doc, "pagewidth", 71), -1);
    EXPECT_EQ(doc->last_error_code, 3);
    EXPECT_EQ(pdfw_set_value(doc, "pagewidth", 72), 1);
}

TEST_F(Params, PageSizeAndBoxesReachThePageDictionary)
{
    pdfw_set_value(doc, "pagewidth", 500);
    pdfw_set_value(doc, "CropBox.llx", 10);
    pdfw_set_value(doc, "CropBox.lly", 20);
    pdfw_set_value(doc, "CropBox.urx", 300);
    pdfw_set_value(doc, "CropBox.ury", 400);
    const std::string file = finish();
    // The media box uses the new page width and the crop box uses the four values, each printed
    // with six decimals.
    EXPECT_NE(file.find("/MediaBox[0 0 500.000000 792.000000] "
                        "/CropBox[10.000000 20.000000 300.000000 400.000000] "),
              std::string::npos);
}

// With security set, the rectangle's operators do not appear in the file's bytes, even though
// compress is 0.
TEST(ParamsEncrypted, CompressZeroStillEncryptsTheContent)
{
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    ASSERT_EQ(pdfw_set_security(doc, 2, 0, 16, "owner", "user"), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 612, 792, 0), 1);
    ASSERT_EQ(pdfw_set_value(doc, "compress", 0), 1);
    ASSERT_EQ(pdfw_rect(doc, 10, 20, 30, 40), 1);
    ASSERT_EQ(pdfw_fill_stroke(doc), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close(doc), 1);
    const std::string file = pdfw_test::buffer_bytes(doc);
    EXPECT_EQ(file.find("10 20 30 40 re"), std::string::npos);
    pdfw_delete(doc);
}

// A keyword used outside its scope returns 0 with code 0 and the keyword as the message. This
// holds for compatibility inside a page and for pagewidth and textx outside one. wordspacing works
// outside a page and reads back.
TEST_F(Params, ScopesOfTheTable)
{
    EXPECT_EQ(pdfw_set_value(doc, "compatibility", 14), 0);  // object state only
    EXPECT_EQ(doc->last_error_code, 0);
    EXPECT_EQ(doc->last_error_message, "compatibility");
    ASSERT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_set_value(doc, "pagewidth", 500), 0);
    EXPECT_EQ(pdfw_get_value(doc, "textx", 0), 0);
    EXPECT_EQ(doc->last_error_code, 0);
    EXPECT_EQ(pdfw_set_value(doc, "wordspacing", 2), 1);
    EXPECT_EQ(pdfw_get_value(doc, "wordspacing", 0), 2);
}

TEST_F(Params, GetterValues)
{
    const int helvetica = add_core_font("Helvetica");
    pdfw_setfont(doc, helvetica, 11);
    pdfw_set_text_pos(doc, 30, 40);
    pdfw_set_value(doc, "textrise", 1.5f);
    pdfw_set_value(doc, "textrendering", 2);
    struct Case {
        const char* keyword;
        float modifier;
        float value;
    } cases[] = {
        {"textx", 0, 30},           {"texty", 0, 40},          {"font", 0, 0},
        {"fontsize", 0, 11},        {"leading", 0, 11},        {"textrise", 0, 1.5f},
        {"textrendering", 0, 2},    {"horizscaling", 0, 100},  {"capheight", 0, 0.718f},
        {"ascender", 0.9f, 0.718f}, {"descender", 0, -0.207f}, {"currentx", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(pdfw_get_value(doc, c.keyword, c.modifier), c.value) << c.keyword;
}

// A modifier given where none is taken, or an unknown or non-gettable keyword, returns 0 with code
// 9, and the message joins modifier and keyword as shown.
TEST_F(Params, GetterRefusals)
{
    struct Case {
        const char* keyword;
        float modifier;
        int code;
        const char* message;
    } cases[] = {
        {"leading", 1, 9, "1 leading"},
        {"capheight", 1, 9, "1capheight"},
        {"ascender", -1, 9, "-1 ascender"},
        {"imagewidth", 0, 9, "0 imagewidth"},
        {"resy", 3, 9, "3 "},
        {"compress", 0, 9, "compress"},
        {"fontname", 0, 9, "fontname"},
        {"nokey", 0, 9, "nokey"},
    };
    for (const Case& c : cases) {
        doc->last_error_code = -1;
        EXPECT_EQ(pdfw_get_value(doc, c.keyword, c.modifier), 0) << c.keyword;
        EXPECT_EQ(doc->last_error_code, c.code) << c.keyword;
        EXPECT_EQ(doc->last_error_message, c.message) << c.keyword;
    }
}

// With a null document, major and minor return 0. Image index 3 gives -1, while index 1 gives 0
// with no image open.
TEST_F(Params, VersionQueriesAndImageSizes)
{
    EXPECT_EQ(pdfw_get_value(nullptr, "major", 0), 0);
    EXPECT_EQ(pdfw_get_value(nullptr, "minor", 0), 0);
    EXPECT_EQ(pdfw_get_value(doc, "revision", 3), 0);
    EXPECT_EQ(pdfw_get_value(nullptr, "textx", 0), 0);
    EXPECT_EQ(pdfw_get_image_size(doc, 3, 0), -1);
    EXPECT_EQ(pdfw_get_image_size(doc, 1, 0), 0);  // no image open
}

}  // namespace

/*
 * Tests the CPdfStamp model apart from any PDF output. It covers the default page configuration
 * and element values, the table of standard page sizes, and how PageWidth, PageHeight and
 * PageRotation read or update the stored configuration. It also checks that reconfiguring empties
 * the element list. The element tests show that each Add call copies the strings it is given,
 * refuses elements that lack a required string, and keeps elements in insertion order through
 * growth and a move.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "stamp/stamp.h"

namespace {

// A heap copy of a text that the test frees before reading the stamp.
std::unique_ptr<char[]> HeapText(const char* s)
{
    // One byte more than the length, for the NUL that strcpy writes.
    auto p = std::make_unique<char[]>(std::strlen(s) + 1);
    std::strcpy(p.get(), s);
    return p;
}

// Compares the nine fields in the order the tests' brace lists use: size type, width, height,
// rotation, then extra1 to extra5. A mismatch therefore names the field.
void ExpectConfig(const StampPageConfig& c, const StampPageConfig& want)
{
    EXPECT_EQ(c.size_type, want.size_type);
    EXPECT_EQ(c.width, want.width);
    EXPECT_EQ(c.height, want.height);
    EXPECT_EQ(c.rotation, want.rotation);
    EXPECT_EQ(c.extra1, want.extra1);
    EXPECT_EQ(c.extra2, want.extra2);
    EXPECT_EQ(c.extra3, want.extra3);
    EXPECT_EQ(c.extra4, want.extra4);
    EXPECT_EQ(c.extra5, want.extra5);
}

// A value-initialised config and a default-constructed stamp must agree on size type 1 at 594 by
// 792. Text elements start with no text, no link target, Courier at 16 points, and -1 for the
// unlimited width and height.
TEST(StampModel, Defaults)
{
    ExpectConfig(StampPageConfig{}, {1, 594, 792, 0, 64, 64, 64, 64, 4});
    CPdfStamp s;
    ExpectConfig(s.PageConfig(), {1, 594, 792, 0, 64, 64, 64, 64, 4});
    EXPECT_TRUE(s.Elements().empty());
    EXPECT_EQ(s.source_document, nullptr);

    const StampTextElement e;
    EXPECT_STREQ(e.font_name, "Courier");
    EXPECT_EQ(e.text, nullptr);
    EXPECT_EQ(e.x, 64);
    EXPECT_EQ(e.y, 64);
    EXPECT_EQ(e.color, 255);
    EXPECT_EQ(e.font_size, 16);
    EXPECT_EQ(e.outline, 0);
    EXPECT_EQ(e.rotation, 0);
    EXPECT_EQ(e.background, 0);
    EXPECT_EQ(e.reserved_a, 1);
    EXPECT_EQ(e.wrap_at_space, 1);
    EXPECT_EQ(e.max_width, -1);
    EXPECT_EQ(e.max_height, -1);
    EXPECT_EQ(e.reserved_b, -1);
    EXPECT_EQ(e.alignment, 0);
    EXPECT_EQ(e.offset_x, 0);
    EXPECT_EQ(e.offset_y, 0);
    EXPECT_EQ(e.link_kind, 0);
    EXPECT_EQ(e.link_target, nullptr);
    EXPECT_EQ(e.link_page, 0);
}

// Types 1 to 12 each map to one width and height pair. Any other type returns 0, and the outputs
// are seeded with -7 and -8 to prove they are left untouched.
TEST(StampModel, PageSizesByType)
{
    const std::int32_t sizes[12][2] = {{594, 792},  {2380, 3368}, {1684, 2380}, {1190, 1684},
                                       {842, 1190}, {421, 595},   {297, 421},   {501, 709},
                                       {612, 792},  {612, 1008},  {1224, 792},  {792, 1224}};
    for (std::int32_t type = 1; type <= 12; ++type) {
        std::int32_t w = 0, h = 0;
        ASSERT_EQ(GetPageSizeByType(type, w, h), 1) << type;
        EXPECT_EQ(w, sizes[type - 1][0]) << type;
        EXPECT_EQ(h, sizes[type - 1][1]) << type;
    }
    for (std::int32_t type : {0, 13, -1, 1000}) {
        std::int32_t w = -7, h = -8;
        EXPECT_EQ(GetPageSizeByType(type, w, h), 0) << type;
        EXPECT_EQ(w, -7);
        EXPECT_EQ(h, -8);
    }
}

// A value above zero sets the dimension and switches the size type to 0, the custom type. Zero or
// less only reads. Reading with a standard type returns that type's size over the stored one, as
// type 9 gives 612. When setting, a stored other dimension that is not positive is filled from the
// old standard type: type 11 gives width 1224. A stored positive dimension is kept, as 700 is, and
// a custom type with no standard leaves it unset.
TEST(StampModel, WidthAndHeight)
{
    struct Case {
        const char* what;
        StampPageConfig start;
        bool set_width;
        std::int32_t value;
        std::int32_t result;
        StampPageConfig want;
    };
    const Case cases[] = {
        {"read default", {}, true, 0, 594, {}},
        {"read height", {}, false, -1, 792, {}},
        {"standard wins when read",
         {9, 100, 200, 0, 64, 64, 64, 64, 4},
         true,
         -5,
         612,
         {9, 100, 200, 0, 64, 64, 64, 64, 4}},
        {"custom is read as stored",
         {0, 100, 200, 0, 64, 64, 64, 64, 4},
         false,
         0,
         200,
         {0, 100, 200, 0, 64, 64, 64, 64, 4}},
        {"set height on default", {}, false, 1000, 1000, {0, 594, 1000, 0, 64, 64, 64, 64, 4}},
        {"unset height filled",
         {9, 594, 0, 0, 64, 64, 64, 64, 4},
         true,
         500,
         500,
         {0, 500, 792, 0, 64, 64, 64, 64, 4}},
        {"unset width filled",
         {11, -3, 50, 0, 64, 64, 64, 64, 4},
         false,
         300,
         300,
         {0, 1224, 300, 0, 64, 64, 64, 64, 4}},
        {"stored height kept",
         {9, 594, 700, 0, 64, 64, 64, 64, 4},
         true,
         500,
         500,
         {0, 500, 700, 0, 64, 64, 64, 64, 4}},
        {"custom unset stays",
         {0, 10, 0, 0, 64, 64, 64, 64, 4},
         true,
         20,
         20,
         {0, 20, 0, 0, 64, 64, 64, 64, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPdfStamp s(c.start);
        // The check is on the returned value; ExpectConfig then checks what was stored.
        EXPECT_EQ(c.set_width ? s.PageWidth(c.value) : s.PageHeight(c.value), c.result);
        ExpectConfig(s.PageConfig(), c.want);
    }
}

// An argument of zero or less reuses the stored rotation. The value is brought into 0 to 359 and
// rounded to the nearest multiple of 90, with exact halves going down: 135 becomes 90 and 315
// becomes 270. Anything past 315 becomes 0. For example, -181 becomes 179 and then 180, and 810
// becomes 90. The result is also stored.
TEST(StampModel, RotationRounding)
{
    struct Case {
        std::int32_t stored;
        std::int32_t arg;
        std::int32_t want;
    };
    const Case cases[] = {
        {-90, 0, 270}, {0, 400, 0},
        {0, 135, 90},  {0, 45, 0},
        {0, 46, 90},   {0, 225, 180},
        {0, 226, 270}, {0, 315, 270},
        {0, 316, 0},   {0, 359, 0},
        {-1, 0, 0},    {-181, 0, 180},
        {90, -90, 90}, {0, 720, 0},
        {0, 810, 90},  {-2147483647 - 1, 0, 270},  // INT_MIN mod 360 = -128
    };
    for (const auto& c : cases) {
        CPdfStamp s(1, 594, 792, c.stored, 64, 64, 64, 64, 4);
        EXPECT_EQ(s.PageRotation(c.arg), c.want) << c.stored << " " << c.arg;
        EXPECT_EQ(s.PageConfig().rotation, c.want);
    }
}

// SetPageConfig stores all nine values and drops every element. InitDefaults also drops them,
// restores the default config and resets source_page to 0.
TEST(StampModel, SetPageConfigStoresAndEmpties)
{
    CPdfStamp s;
    StampTextElement e;
    e.text = "a";
    ASSERT_EQ(s.AddTextElement(e), 1);
    ASSERT_EQ(s.AddLineElement(StampLineElement{}), 1);
    EXPECT_EQ(s.SetPageConfig(3, 1, 2, 90, 5, 6, 7, 8, 9), 1);
    ExpectConfig(s.PageConfig(), {3, 1, 2, 90, 5, 6, 7, 8, 9});
    EXPECT_TRUE(s.Elements().empty());

    ASSERT_EQ(s.AddTextElement(e), 1);
    s.source_page = 4;
    s.InitDefaults();
    ExpectConfig(s.PageConfig(), {});
    EXPECT_TRUE(s.Elements().empty());
    EXPECT_EQ(s.source_page, 0);
}

// All three strings are overwritten or freed before the element is read, so the stamp must hold
// its own copies. Every scalar field must come through unchanged.
TEST(StampModel, TextElementIsCopied)
{
    CPdfStamp s;
    auto font = HeapText("Times-Roman");
    auto text = HeapText("Page \\p");
    auto link = HeapText("https://example.org/");
    StampTextElement e;
    e.font_name = font.get();
    e.text = text.get();
    e.x = e.y = -9;
    e.color = 0x123456;
    e.font_size = 20;
    e.outline = 1;
    e.rotation = 45;
    e.background = 1;
    e.reserved_a = 7;
    e.wrap_at_space = 0;
    e.max_width = 200;
    e.max_height = 300;
    e.reserved_b = 8;
    e.alignment = 18;
    e.offset_x = -3;
    e.offset_y = 4;
    e.link_kind = 1;
    e.link_target = link.get();
    e.link_page = 9;
    ASSERT_EQ(s.AddTextElement(e), 1);
    std::strcpy(font.get(), "XXXXX");
    font.reset();
    text.reset();
    link.reset();

    ASSERT_EQ(s.Elements().size(), 1u);
    const StampElement& node = s.Elements()[0];
    // A text node reports the text kind, and its image accessor gives null.
    EXPECT_EQ(node.kind(), kStampKindText);
    EXPECT_EQ(node.image(), nullptr);
    const StampTextElement* r = node.text();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->font_name, "Times-Roman");
    EXPECT_STREQ(r->text, "Page \\p");
    EXPECT_STREQ(r->link_target, "https://example.org/");
    EXPECT_EQ(r->x, -9);
    EXPECT_EQ(r->y, -9);
    EXPECT_EQ(r->color, 0x123456);
    EXPECT_EQ(r->font_size, 20);
    EXPECT_EQ(r->outline, 1);
    EXPECT_EQ(r->rotation, 45);
    EXPECT_EQ(r->background, 1);
    EXPECT_EQ(r->reserved_a, 7);
    EXPECT_EQ(r->wrap_at_space, 0);
    EXPECT_EQ(r->max_width, 200);
    EXPECT_EQ(r->max_height, 300);
    EXPECT_EQ(r->reserved_b, 8);
    EXPECT_EQ(r->alignment, 18);
    EXPECT_EQ(r->offset_x, -3);
    EXPECT_EQ(r->offset_y, 4);
    EXPECT_EQ(r->link_kind, 1);
    EXPECT_EQ(r->link_page, 9);
}

// An element is refused with 0 when it has no text, a null font, no image file, or a text file
// without a font. A refused element is not stored. A missing link target is stored as null, not as
// an empty string.
TEST(StampModel, RequiredStringsRefused)
{
    CPdfStamp s;
    StampTextElement e;  // no text
    EXPECT_EQ(s.AddTextElement(e), 0);
    e.text = "a";
    e.font_name = nullptr;
    EXPECT_EQ(s.AddTextElement(e), 0);
    EXPECT_EQ(s.AddImageElement(StampImageElement{}), 0);
    StampTextFileElement tf;
    tf.text_file = "a.txt";
    EXPECT_EQ(s.AddTextFileElement(tf), 0);  // no font
    EXPECT_TRUE(s.Elements().empty());

    e.font_name = "Courier";  // no link target stays none
    ASSERT_EQ(s.AddTextElement(e), 1);
    EXPECT_EQ(s.Elements()[0].text()->link_target, nullptr);
}

TEST(StampModel, ElementsKeepOrderAndSurviveGrowthAndMoves)
{
    CPdfStamp s;
    std::string text;
    for (int i = 0; i < 200; ++i) {
        // The same buffer is rewritten on every pass, so each element must have copied its text
        // when it was added.
        text = "element " +
            std::to_string(i);  // short texts: their copies must not live inside the node
        // Cycling the four kinds shows that kind() numbers them 0 to 3 in the order text, image,
        // line, text file. It also makes the 200 nodes grow the storage several times.
        const int kind = i % 4;
        if (kind == 0) {
            StampTextElement e;
            e.text = text.c_str();
            ASSERT_EQ(s.AddTextElement(e), 1);
        } else if (kind == 1) {
            StampImageElement e;
            e.image_file = text.c_str();
            e.link_target = "l";
            ASSERT_EQ(s.AddImageElement(e), 1);
        } else if (kind == 2) {
            StampLineElement e;
            e.line_width = i;
            ASSERT_EQ(s.AddLineElement(e), 1);
        } else {
            StampTextFileElement e;
            e.text_file = text.c_str();
            e.font_name = "Helvetica";
            ASSERT_EQ(s.AddTextFileElement(e), 1);
        }
    }
    // Every node and string must still be readable after the move, in the original order.
    CPdfStamp moved = std::move(s);
    ASSERT_EQ(moved.Elements().size(), 200u);
    for (int i = 0; i < 200; ++i) {
        const StampElement& node = moved.Elements()[i];
        const std::string want = "element " + std::to_string(i);
        ASSERT_EQ(node.kind(), i % 4) << i;
        switch (i % 4) {
        case 0:
            EXPECT_EQ(node.text()->text, want);
            break;
        case 1:
            EXPECT_EQ(node.image()->image_file, want);
            EXPECT_STREQ(node.image()->link_target, "l");
            break;
        case 2:
            EXPECT_EQ(node.line()->line_width, i);
            break;
        default:
            EXPECT_EQ(node.text_file()->text_file, want);
            EXPECT_STREQ(node.text_file()->font_name, "Helvetica");
            break;
        }
    }
}

}  // namespace

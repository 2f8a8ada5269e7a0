/*
 * Checks two font-metrics helpers against tables of expected results. pdfw_font_compute_flags sets
 * descriptor flag bits from the font type, pitch, encoding name, italic angle, vertical stem width
 * and name, and pdfw_font_metrics_defaults resets a record to fixed default metrics. In the flag
 * test each row fills a fresh PdfwFontMetrics and presets descriptor_flags with its `before`
 * value. It then runs the helper and compares the flags with `after`.
 */
#include <gtest/gtest.h>

#include "pdfw/fonts/font_metrics.h"

namespace {

// One flag row: the first six fields go into the record, `before` is the preset descriptor_flags
// and `after` the value expected once the flags are computed.
struct FlagCase {
    const char* name;
    std::int32_t font_type;
    std::int32_t fixed_pitch;
    const char* encoding_name;
    float italic_angle;
    std::int32_t std_vw;
    std::uint32_t before;
    std::uint32_t after;
};

TEST(FontFlags, Compute)
{
    // The rows pin the rules the helper must keep. "FontSpecific", or an empty name with font_type
    // 3, gives Symbolic, and AdobeStandardEncoding gives Nonsymbolic. A negative angle such as
    // -0.5 adds Italic. Names ending "Caps" or "SC" add SmallCap, but "C" does not. "-Bold" in the
    // name, or std_vw 136 but not 135, adds ForceBold. Font type 6 keeps its preset 4 unchanged.
    const FlagCase cases[] = {
        {"Plain", 0, 0, "AdobeStandardEncoding", 0, 80, 0, kPdfwFlagNonsymbolic},
        {"Plain", 0, 1, "FontSpecific", -0.5f, 80, 0,
         kPdfwFlagFixedPitch | kPdfwFlagSymbolic | kPdfwFlagItalic},
        {"Plain", 3, 0, "", 0, 80, 0, kPdfwFlagSymbolic},
        {"Plain", 0, 0, "FontSpecific", 0, 80, kPdfwFlagSymbolic,
         kPdfwFlagSymbolic},  // or-ed, not added
        {"Plain", 0, 0, "AdobeStandardEncoding", 0, 80, kPdfwFlagSerif,
         kPdfwFlagSerif | kPdfwFlagNonsymbolic},
        {"MyFontCaps", 0, 0, "AdobeStandardEncoding", 0, 80, 0,
         kPdfwFlagNonsymbolic | kPdfwFlagSmallCap},
        {"MyFontSC", 0, 0, "AdobeStandardEncoding", 0, 80, 0,
         kPdfwFlagNonsymbolic | kPdfwFlagSmallCap},
        {"SC", 0, 0, "AdobeStandardEncoding", 0, 80, 0, kPdfwFlagNonsymbolic | kPdfwFlagSmallCap},
        {"C", 0, 0, "AdobeStandardEncoding", 0, 80, 0, kPdfwFlagNonsymbolic},
        {"My-Bold", 0, 0, "AdobeStandardEncoding", 0, 80, 0,
         kPdfwFlagNonsymbolic | kPdfwFlagForceBold},
        {"Plain", 0, 0, "AdobeStandardEncoding", 0, 136, 0,
         kPdfwFlagNonsymbolic | kPdfwFlagForceBold},
        {"Plain", 0, 0, "AdobeStandardEncoding", 0, 135, 0, kPdfwFlagNonsymbolic},
        {"Plain-Bold", 6, 1, "UniGB-UCS2-H", -10, 200, 4, 4},  // CID fonts keep their flags
    };
    for (const auto& c : cases) {
        PdfwFontMetrics rec;
        rec.name = c.name;
        rec.font_type = c.font_type;
        rec.fixed_pitch = c.fixed_pitch;
        rec.encoding_name = c.encoding_name;
        rec.italic_angle = c.italic_angle;
        rec.std_vw = c.std_vw;
        rec.descriptor_flags = c.before;
        pdfw_font_compute_flags(rec);
        // Several rows share the name "Plain", so the encoding is streamed too, to tell which row
        // failed.
        EXPECT_EQ(rec.descriptor_flags, c.after) << c.name << " " << c.encoding_name;
    }
}

TEST(FontFlags, Defaults)
{
    PdfwFontMetrics rec;
    rec.name = "x";
    rec.widths[3] = 9;
    // The name and one width are set first, so the checks prove the call clears them and not just
    // that a new record starts empty.
    pdfw_font_metrics_defaults(rec);
    EXPECT_TRUE(rec.name.empty());
    EXPECT_EQ(rec.encoding_key, -1);
    EXPECT_EQ(rec.ascender, 800);
    EXPECT_EQ(rec.descender, -200);
    EXPECT_EQ(rec.cap_height, 700);
    EXPECT_EQ(rec.font_bbox, (std::array<float, 4>{-50, -200, 1000, 900}));
    EXPECT_EQ(rec.underline_position, -100);
    EXPECT_EQ(rec.underline_thickness, 50);
    EXPECT_EQ(rec.char_collection, 5);
    EXPECT_EQ(rec.widths[3], 0);
}

}  // namespace

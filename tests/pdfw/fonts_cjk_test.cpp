/*
 * Checks the CJK font support. It covers the lookup tables for CMaps, CID collections and CJK
 * fonts. It also covers pdfw_font_load_cjk, which fills a PdfwFontMetrics from a font name, a CMap
 * name and a compatibility level. A load fails when the CMap is unknown, when the CMap needs a
 * higher compatibility level, or when it belongs to a collection the font cannot use; only that
 * last case adds a report.
 */
#include <gtest/gtest.h>

#include "pdfw/fonts/cjk_fonts.h"

namespace {

TEST(CjkFonts, Tables)
{
    EXPECT_EQ(pdfw_cmap_table().size(), 53u);
    EXPECT_EQ(pdfw_cjk_font_table().size(), 13u);
    const auto collections = pdfw_cid_collection_table();
    ASSERT_EQ(collections.size(), 5u);
    EXPECT_EQ(collections[2].ordering, "Japan1");
    EXPECT_EQ(collections[2].supplement, 2);
    EXPECT_EQ(collections[4].ordering, "Identity");
    for (const auto& cmap : pdfw_cmap_table()) {
        EXPECT_GE(cmap.collection, 0);
        EXPECT_LE(cmap.collection, 4);
        // Each CMap's collection is an index into the five-entry collection table, and lookup
        // returns the address of the table entry itself rather than a copy.
        EXPECT_EQ(pdfw_cmap_find(cmap.name), &cmap) << cmap.name;  // names are unique
    }
    EXPECT_EQ(pdfw_cmap_find("GBKp-EUC-H")->min_compatibility, 14);
    // CMap lookup is case-sensitive: "Identity-H" loads in the next test, but its lower-case
    // spelling finds nothing here.
    EXPECT_EQ(pdfw_cmap_find("identity-h"), nullptr);
    // Font lookup ignores case and hands back the table's own spelling, but a bare prefix such as
    // "HeiseiMin" does not match.
    EXPECT_EQ(pdfw_cjk_font_find("heiseimin-w3"), &pdfw_cjk_font_table()[1]);
    EXPECT_EQ(pdfw_cjk_font_find("#cb#ce#cc#e5")->name, "#CB#CE#CC#E5");
    EXPECT_EQ(pdfw_cjk_font_find("HeiseiMin"), nullptr);
}

struct LoadCase {
    const char* font;
    const char* cmap;
    std::int32_t compatibility;
    int result;
    std::int32_t collection;
    std::uint32_t flags;
    bool report;
};

TEST(CjkFonts, Load)
{
    // Each row gives font, CMap, compatibility, expected result, expected collection index,
    // expected descriptor flags and whether a report is expected; an unknown font name falls back
    // to a default record in collection 0.
    const LoadCase cases[] = {
        {"STSong-Light", "UniGB-UCS2-H", 13, 1, 0, 4, false},
        {"STSong-Light", "GBKp-EUC-H", 13, 0, 0, 0, false},  // needs PDF 1.4
        {"STSong-Light", "GBKp-EUC-H", 14, 1, 0, 4, false},
        {"HeiseiMin-W3", "GB-EUC-H", 16, 0, 0, 0, true},  // collection mismatch
        {"HeiseiMin-W3", "Identity-H", 12, 1, 2, 6, false},
        {"heiseimin-w3", "90ms-RKSJ-H", 12, 1, 2, 6, false},
        {"Unknown-Font", "KSC-EUC-H", 13, 1, 0, 4, false},  // default record
        {"STSong-Light", "NoSuchCMap", 16, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        PdfwFontMetrics rec;
        PdfwFontReports reports;
        ASSERT_EQ(pdfw_font_load_cjk(rec, c.font, c.cmap, c.compatibility, reports), c.result)
            << c.font << c.cmap;
        EXPECT_EQ(!reports.empty(), c.report) << c.font << c.cmap;
        if (c.report) {
            EXPECT_EQ(reports[0].code, 10);
        }
        if (!c.result)
            continue;
        EXPECT_EQ(rec.name, c.font);
        EXPECT_EQ(rec.encoding_name, c.cmap);
        // Every successful CJK load sets encoding key -2, the CID font type, fixed pitch and a
        // zero width for code 65, whatever the font.
        EXPECT_EQ(rec.encoding_key, -2);
        EXPECT_EQ(rec.font_type, kPdfwFontCid);
        EXPECT_EQ(rec.char_collection, c.collection);
        EXPECT_EQ(rec.descriptor_flags, c.flags);
        EXPECT_EQ(rec.fixed_pitch, 1);
        EXPECT_EQ(rec.widths[65], 0);
    }
    PdfwFontMetrics rec;
    PdfwFontReports reports;
    // Any unrecognized font name gets the default record's metrics, which are checked here on one
    // load.
    ASSERT_EQ(pdfw_font_load_cjk(rec, "Whatever", "UniGB-UCS2-H", 13, reports), 1);
    EXPECT_EQ(rec.font_bbox, (std::array<float, 4>{-250, -143, 600, 857}));
    EXPECT_EQ(rec.std_vw, 91);
    EXPECT_EQ(rec.std_hw, 91);
    EXPECT_EQ(rec.cap_height, 857);
}

}  // namespace

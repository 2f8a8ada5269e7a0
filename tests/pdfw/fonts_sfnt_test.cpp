// The sfnt reader and the TrueType loader over fonts made with fontTools at
// test time (tests/pdfw/make_sfnt.py) and the Debian font packages.
#include <filesystem>

#include "fonts_test_util.h"
#include "pdfw/fonts/host_fonts.h"
#include "pdfw/fonts/sfnt.h"
#include "pdfw/fonts/sfnt_collection.h"

namespace {

using namespace fonts_test;
namespace fs = std::filesystem;

// Installed font files; each test that uses one skips or stops when it is missing.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kWqy = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// The static holds the probe's answer, so python3 runs at most once per process.
bool have_fonttools()
{
    static const bool ok =
        std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") == 0;
    return ok;
}

// A font made by make_sfnt.py with `options`, in `dir`.
std::string make_font(const pdfw_test::ScratchDir& dir, const std::string& name,
                      const std::string& options = "")
{
    // The script writes the font at path; options choose the feature or damage each case needs.
    const std::string path = dir.file(name);
    std::string out;
    const std::string script = std::string(QM_SOURCE_DIR) + "/tests/pdfw/make_sfnt.py";
    // EXPECT rather than ASSERT: a failed run is recorded with the script's output, and the path
    // is still returned.
    EXPECT_EQ(pdfw_test::run("/usr/bin/python3 " + pdfw_test::quote(script) + " " +
                                 pdfw_test::quote(path) + " " + options,
                             &out),
              0)
        << out;
    return path;
}

std::vector<uint8_t> bytes_of(const std::string& path)
{
    const std::string s = pdfw_test::read_file(path);
    return {s.begin(), s.end()};
}

struct Parsed {
    bool ok = false;
    std::string error;
    PdfwHostFont font;
};

// Runs pdfw_sfnt_read on the bytes and keeps its result, its error text and the font it filled.
Parsed parse(const std::vector<uint8_t>& data)
{
    Parsed p;
    p.ok = pdfw_sfnt_read(data, p.font, p.error);
    return p;
}

class SfntReader : public ::testing::Test {
protected:
    // Every test of this fixture needs make_sfnt.py, so all of them skip without fontTools.
    void SetUp() override
    {
        if (!have_fonttools())
            GTEST_SKIP() << "fontTools not installed";
    }
    pdfw_test::ScratchDir dir_;
};

TEST_F(SfntReader, TablesMetricsAndLookups)
{
    // --xmin -1000 gives a negative x value to scale below.
    const Parsed p = parse(bytes_of(make_font(dir_, "plain.ttf", "--xmin -1000")));
    ASSERT_TRUE(p.ok) << p.error;
    const PdfwHostFont& f = p.font;
    // With 2048 units per em, scaled values are units * 1000 / 2048.
    EXPECT_EQ(f.head.units_per_em, 2048);
    EXPECT_EQ(f.maxp.num_glyphs, 5);
    EXPECT_EQ(f.names[4], "Qm Test Sans Regular");
    EXPECT_EQ(f.names[6], "QmTestSans-Regular");
    ASSERT_TRUE(f.cmap.has_value());
    EXPECT_EQ(f.cmap->encoding_id, 1);
    EXPECT_EQ(pdfw_sfnt_glyph_for(f, 'A'), 2);
    EXPECT_EQ(pdfw_sfnt_glyph_for(f, 'C'), 4);
    // 'Z' has no mapping and a code above 0xFFFF has none either, so both give glyph 0.
    EXPECT_EQ(pdfw_sfnt_glyph_for(f, 'Z'), 0);
    EXPECT_EQ(pdfw_sfnt_glyph_for(f, 0x10041), 0);
    EXPECT_EQ(pdfw_sfnt_width(f, 2), 666);  // 666.99, truncated
    EXPECT_EQ(pdfw_sfnt_width(f, 4), 1000);
    EXPECT_EQ(pdfw_sfnt_scale(f, -1000), -488);  // -488.28 rounded away from zero
    EXPECT_EQ(pdfw_sfnt_scale(f, 1400), 684);    // 683.59
    // loca has one entry more than the five glyphs, so it holds 6 entries.
    EXPECT_EQ(f.loca.size(), 6u);
    EXPECT_FALSE(f.has_cff);
}

TEST_F(SfntReader, DamagedFontsAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--upem 0", "unitsPerEm"},
        {"--upem 8", "unitsPerEm"},
        {"--hmetrics-past-glyphs", "numberOfHMetrics"},
        {"--loca-past-glyf", "loca"},
        {"--both-windows-cmaps", "two Windows cmap"},
    };
    // n numbers the files so that each case writes its own.
    int n = 0;
    for (const auto& [options, why] : cases) {
        const Parsed p =
            parse(bytes_of(make_font(dir_, "bad" + std::to_string(n++) + ".ttf", options)));
        EXPECT_FALSE(p.ok) << options;
        // Each refusal must name its cause in the error text.
        EXPECT_NE(p.error.find(why), std::string::npos) << options << ": " << p.error;
    }
    // Every cut of a sound font is refused or read, never read past its end.
    const std::vector<uint8_t> whole = bytes_of(make_font(dir_, "whole.ttf"));
    // Cuts at 0, 7, 14 and so on up to below the whole size; each one must be refused.
    for (size_t size = 0; size < whole.size(); size += 7) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(parse(cut).ok) << size;
    }
}

TEST_F(SfntReader, EmbeddingPermissions)
{
    // fsType values with 2 or 0x200 set are refused, while 0, 4 and 8 alone are allowed.
    const std::pair<int, bool> cases[] = {{0, true},      {2, false},     {4, true},     {8, true},
                                          {0x102, false}, {0x200, false}, {0x208, false}};
    for (const auto& [fs_type, allowed] : cases) {
        const Parsed p = parse(bytes_of(make_font(dir_, "fs" + std::to_string(fs_type) + ".ttf",
                                                  "--fstype " + std::to_string(fs_type))));
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(pdfw_sfnt_embeddable(p.font), allowed) << fs_type;
    }
}

TEST_F(SfntReader, CollectionMembersAreRebuiltWithTheirOwnOffsets)
{
    const std::vector<uint8_t> ttc = bytes_of(make_font(dir_, "two.ttc", "--collection"));
    // --collection writes two members. A plain TrueType file gives a count of 0, as checked at the
    // end.
    ASSERT_EQ(pdfw_collection_member_count(ttc), 2);
    for (uint32_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> member;
        std::string error;
        ASSERT_TRUE(pdfw_collection_extract(ttc, i, member, error)) << error;
        // Read as it stands, the member's offsets count from the file's start.
        const Parsed p = parse(member);
        ASSERT_TRUE(p.ok) << p.error;
        // Member 0 carries the first font's family name and member 1 its own.
        EXPECT_EQ(p.font.names[1], i == 0 ? "Qm Test Sans" : "Qm Test Sans Two");
        // fontTools reads the rebuilt file as a font of its own.
        const std::string out = dir_.file("member" + std::to_string(i) + ".ttf");
        pdfw_test::write_file(out, std::string(member.begin(), member.end()));
        std::string said;
        EXPECT_EQ(
            pdfw_test::run("/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont; "
                           "f = TTFont(sys.argv[1]); print(f[\"name\"].getDebugName(1), "
                           "f[\"maxp\"].numGlyphs)' " +
                               pdfw_test::quote(out),
                           &said),
            0)
            << said;
        // fontTools must read the member's family name and its five glyphs.
        EXPECT_EQ(said, std::string(i == 0 ? "Qm Test Sans" : "Qm Test Sans Two") + " 5\n");
    }
    std::vector<uint8_t> member;
    std::string error;
    // Index 2 is past the two members and is refused.
    EXPECT_FALSE(pdfw_collection_extract(ttc, 2, member, error));
    EXPECT_EQ(pdfw_collection_member_count(bytes_of(make_font(dir_, "single.ttf"))), 0);
}

TEST(SfntFiles, DebianFontsRead)
{
    if (!fs::exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu-core not installed";
    const Parsed dejavu = parse(bytes_of(kDejaVu));
    ASSERT_TRUE(dejavu.ok) << dejavu.error;
    EXPECT_EQ(dejavu.font.names[6], "DejaVuSans");
    // The space glyph of DejaVu Sans is expected to be 317 wide in 1000-unit space.
    EXPECT_EQ(pdfw_sfnt_width(dejavu.font, pdfw_sfnt_glyph_for(dejavu.font, ' ')), 317);
    // The collection check is optional: with no WenQuanYi file, the test ends as passed.
    if (!fs::exists(kWqy))
        return;
    const std::vector<uint8_t> wqy = bytes_of(kWqy);
    std::vector<uint8_t> member;
    std::string error;
    ASSERT_TRUE(pdfw_collection_extract(wqy, 0, member, error)) << error;
    const Parsed zenhei = parse(member);
    ASSERT_TRUE(zenhei.ok) << zenhei.error;
    // U+4E2D must map to a real glyph in member 0.
    EXPECT_NE(pdfw_sfnt_glyph_for(zenhei.font, 0x4E2D), 0);
    EXPECT_EQ(pdfw_host_charset(zenhei.font, "zh_CN.UTF-8"), 134);
}

TEST(HostCharset, CodePagesOrderedByTheLocale)
{
    PdfwHostFont f;
    f.os2.version = 1;
    f.os2.code_page_range[0] =
        1u << 17 | 1u << 18 | 1u << 20;  // Japanese, simplified and traditional Chinese
    // The locale picks among the set code-page bits. Locales that name none of them (ko_KR, C and
    // the empty string) get 134, as zh_CN does.
    const std::pair<const char*, int> cases[] = {{"zh_CN.UTF-8", 134}, {"zh_TW.UTF-8", 136},
                                                 {"ja_JP.UTF-8", 128}, {"ko_KR.UTF-8", 134},
                                                 {"C", 134},           {"", 134}};
    for (const auto& [locale, charset] : cases)
        EXPECT_EQ(pdfw_host_charset(f, locale), charset) << locale;
    f.os2.code_page_range[0] = 1;  // Latin 1
    // Bit 0 alone gives 0, and bit 31 alone gives 2.
    EXPECT_EQ(pdfw_host_charset(f, "zh_CN"), 0);
    f.os2.code_page_range[0] = 1u << 31;
    EXPECT_EQ(pdfw_host_charset(f, "zh_CN"), 2);
    // 134 counts as CJK; 130 does not.
    EXPECT_TRUE(pdfw_host_charset_is_cjk(134));
    EXPECT_FALSE(pdfw_host_charset_is_cjk(130));
}

}  // namespace

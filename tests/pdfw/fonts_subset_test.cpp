// The TrueType subsetter and the Windows cmap lookup: subsets checked by
// fontTools against the installed fonts, refusals, and hostile cmaps.
#include <filesystem>

#include "fonts_test_util.h"
#include "pdfw/fonts/sfnt.h"
#include "pdfw/fonts/truetype_subset.h"

namespace {

using namespace fonts_test;
namespace fs = std::filesystem;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The font's bytes are kept next to the parsed font, since the subsetter is given both.
struct Loaded {
    std::vector<uint8_t> data;
    PdfwHostFont font;
};

bool load(const char* path, Loaded& out)
{
    const std::string bytes = pdfw_test::read_file(path);
    out.data.assign(bytes.begin(), bytes.end());
    std::string error;
    // The error text is dropped; callers only ASSERT the result.
    return pdfw_sfnt_read(out.data, out.font, error);
}

TEST(TrueTypeSubset, CompositesBringTheirComponentsRenumbered)
{
    if (!fs::exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu-core not installed";
    // The check below runs a fontTools script, so both DejaVu and fontTools are needed.
    if (pdfw_test::run("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-fonttools not installed";
    Loaded f;
    ASSERT_TRUE(load(kDejaVu, f));
    // Ấ (two levels of composites), Á, and a simple glyph.
    const std::vector<uint32_t> chars = {0, 0x1EA4, 0xC1, 'x'};
    std::vector<uint16_t> glyphs;
    for (uint32_t c : chars)
        glyphs.push_back(pdfw_sfnt_glyph_for(f.font, c));
    PdfwSubset subset;
    std::string error;
    ASSERT_TRUE(pdfw_truetype_subset(f.font, f.data, glyphs, chars, subset, error)) << error;
    EXPECT_GT(subset.glyphs.size(), glyphs.size());  // components follow the listed glyphs
    // The listed glyphs keep their order as the first entries of the subset.
    EXPECT_TRUE(std::equal(glyphs.begin(), glyphs.end(), subset.glyphs.begin()));

    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("subset.ttf");
    pdfw_test::write_file(path, std::string(subset.bytes.begin(), subset.bytes.end()));
    const std::string script = dir.file("check.py");
    // The script checks the subset's glyph count against argv[3], post format 3, long loca
    // offsets, and sorted, 4-byte aligned tables. It also checks the .notdef outline, each
    // character's first point and metrics against the full font, and the whole-file checksum that
    // head balances.
    pdfw_test::write_file(script, R"(import sys
from fontTools.ttLib import TTFont
sub = TTFont(sys.argv[1], checkChecksums=2)
full = TTFont(sys.argv[2])
n = int(sys.argv[3])
assert sub['maxp'].numGlyphs == n, sub['maxp'].numGlyphs
assert sub['post'].formatType == 3.0
assert sub['head'].indexToLocFormat == 1
tags = list(sub.reader.tables)
assert tags == sorted(tags), tags
assert all(sub.reader.tables[t].offset % 4 == 0 for t in tags)
assert sub['glyf'][sub.getGlyphOrder()[0]].numberOfContours == full['glyf']['.notdef'].numberOfContours
fc, sc = full.getBestCmap(), sub.getBestCmap()
for c in (0x1EA4, 0xC1, ord('x')):
    s, f = sub['glyf'][sc[c]], full['glyf'][fc[c]]
    assert s.getCoordinates(sub['glyf'])[0] == f.getCoordinates(full['glyf'])[0], hex(c)
    assert sub['hmtx'][sc[c]] == full['hmtx'][fc[c]], hex(c)
# a checksum over the whole font that head balances
import struct
data = open(sys.argv[1], 'rb').read()
data += b'\0' * (-len(data) % 4)
assert sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF == 0xB1B0AFBA
print('ok')
)");
    std::string out;
    // 2>&1 brings a failed assertion's message into out.
    EXPECT_EQ(pdfw_test::run("/usr/bin/python3 " + pdfw_test::quote(script) + " " +
                                 pdfw_test::quote(path) + " " + kDejaVu + " " +
                                 std::to_string(subset.glyphs.size()) + " 2>&1",
                             &out),
              0)
        << out;
}

TEST(TrueTypeSubset, RefusesWhatItCannotBuild)
{
    if (!fs::exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu-core not installed";
    Loaded f;
    ASSERT_TRUE(load(kDejaVu, f));
    // num_glyphs is the first id past the font's glyphs.
    const uint16_t past = f.font.maxp.num_glyphs;
    struct Case {
        const char* what;
        std::vector<uint16_t> glyphs;
    } cases[] = {
        {"glyph id past the glyph count", {0, 5, past}},
        {"first glyph not .notdef", {5, 6}},
        {"no glyph", {}},
    };
    for (const Case& c : cases) {
        PdfwSubset subset;
        std::string error;
        // No characters are passed, so each case fails on its glyph list alone.
        EXPECT_FALSE(pdfw_truetype_subset(f.font, f.data, c.glyphs, {}, subset, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refused subset leaves error set and no bytes.
        EXPECT_TRUE(subset.bytes.empty()) << c.what;
    }
    // The glyph list {0, 1} is well formed, so the refusal comes from the CFF outlines and the
    // error must name CFF.
    if (fs::exists(kNimbusOtf)) {
        Loaded cff;
        ASSERT_TRUE(load(kNimbusOtf, cff));
        PdfwSubset subset;
        std::string error;
        const std::vector<uint16_t> glyphs = {0, 1};
        EXPECT_FALSE(pdfw_truetype_subset(cff.font, cff.data, glyphs, {}, subset, error));
        EXPECT_NE(error.find("CFF"), std::string::npos) << error;
    }
}

TEST(TrueTypeSubset, TagFollowsTheGlyphs)
{
    // The same glyphs in two orders.
    const std::vector<uint16_t> a = {0, 5, 9}, b = {0, 9, 5};
    const std::string tag = pdfw_subset_tag("Face", a);
    // The tag must be six capital letters.
    ASSERT_EQ(tag.size(), 6u);
    for (char c : tag)
        EXPECT_TRUE(c >= 'A' && c <= 'Z') << tag;
    // The same inputs give the same tag, while a change in glyph order or in face name changes it.
    EXPECT_EQ(pdfw_subset_tag("Face", a), tag);
    EXPECT_NE(pdfw_subset_tag("Face", b), tag);
    EXPECT_NE(pdfw_subset_tag("Other", a), tag);
}

// A cmap table with one format-4 subtable of the given segments (start,
// end, delta, range offset) and glyph words.
struct Segment {
    uint16_t start, end, delta, range;
};

// length_change shifts only the stated subtable length and leaves the data as written, giving
// lengths that are too short or run past the table.
std::vector<uint8_t> cmap4(const std::vector<Segment>& segs, const std::vector<uint16_t>& ids,
                           int length_change = 0)
{
    std::vector<uint8_t> t;
    auto u16 = [&t](unsigned v) {
        t.push_back(static_cast<uint8_t>(v >> 8));
        t.push_back(static_cast<uint8_t>(v));
    };
    // cmap header: version 0, one subtable, platform 3 encoding 1, at offset 12, right after this
    // 12-byte header.
    u16(0);
    u16(1);
    u16(3);
    u16(1);
    u16(0);
    u16(12);
    const size_t n = segs.size();
    u16(4);
    // The format 4 length is 14 header bytes, 2 pad bytes, four arrays of 2n bytes each, and the
    // glyph words. For two segments and no words that is 16 + 16 = 32.
    u16(static_cast<unsigned>(static_cast<int>(16 + 8 * n + 2 * ids.size()) + length_change));
    u16(0);
    u16(static_cast<unsigned>(2 * n));
    // searchRange, entrySelector and rangeShift are left at 0, and the reads below still succeed.
    u16(0);
    u16(0);
    u16(0);
    for (const Segment& s : segs)
        u16(s.end);
    // reservedPad between the endCode and startCode arrays.
    u16(0);
    for (const Segment& s : segs)
        u16(s.start);
    for (const Segment& s : segs)
        u16(s.delta);
    for (const Segment& s : segs)
        u16(s.range);
    for (uint16_t g : ids)
        u16(g);
    return t;
}

TEST(CmapLookup, HostileSubtablesGiveGlyphZeroOrAreRefused)
{
    PdfwHostFont font;
    // Ten glyphs, so ids 0 to 9 are valid.
    font.maxp.num_glyphs = 10;
    std::string error;
    // 'A'..'C' by delta to 8, 9, 10: the last is past the glyph count.
    ASSERT_TRUE(pdfw_sfnt_read_cmap(
        cmap4({{'A', 'C', static_cast<uint16_t>(8 - 'A'), 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}), font,
        error))
        << error;
    EXPECT_EQ(pdfw_sfnt_glyph_for(font, 'A'), 8);
    EXPECT_EQ(pdfw_sfnt_glyph_for(font, 'B'), 9);
    EXPECT_EQ(pdfw_sfnt_glyph_for(font, 'C'), 0);
    // A range offset that points past the glyph words.
    ASSERT_TRUE(
        pdfw_sfnt_read_cmap(cmap4({{'a', 'z', 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {3, 4}), font, error))
        << error;
    EXPECT_EQ(pdfw_sfnt_glyph_for(font, 'a'), 3);
    EXPECT_EQ(pdfw_sfnt_glyph_for(font, 'b'), 4);
    EXPECT_EQ(pdfw_sfnt_glyph_for(font, 'c'), 0);
    EXPECT_EQ(pdfw_sfnt_glyph_for(font, 'z'), 0);
    // A length too short for the segment arrays, and one past the table.
    EXPECT_FALSE(pdfw_sfnt_read_cmap(cmap4({{'a', 'z', 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}, -4),
                                     font, error));
    EXPECT_FALSE(pdfw_sfnt_read_cmap(cmap4({{'a', 'z', 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}, 40),
                                     font, error));
}

}  // namespace

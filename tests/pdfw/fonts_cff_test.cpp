// The CIDs of the glyphs of CFF font programs, from charsets made by hand:
// the three charset formats, predefined charsets, name-keyed programs and
// damaged data.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfw/fonts/cff_probe.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// A CFF program of one font: a name, a top DICT (ROS when `cid_keyed`, the
// charset offset, the CharStrings offset), the charset bytes, then a
// CharStrings INDEX of `glyphs` one-byte programs. `charset_at` replaces
// the charset's offset when set.
Bytes make_cff(bool cid_keyed, const Bytes& charset, uint16_t glyphs,
               std::optional<uint32_t> charset_at = std::nullopt)
{
    Bytes dict;
    if (cid_keyed)
        dict.insert(dict.end(), {139, 139, 139, 12, 30});  // ROS 0 0 0
    const size_t top_start = 4 + 6;                        // header, name INDEX
    const size_t dict_size = dict.size() + 12;
    const size_t charset_offset = top_start + 5 + dict_size;
    dict.push_back(29);
    put32(dict, charset_at.value_or(static_cast<uint32_t>(charset_offset)));
    dict.push_back(15);
    dict.push_back(29);
    put32(dict, static_cast<uint32_t>(charset_offset + charset.size()));
    dict.push_back(17);

    Bytes cff = {1, 0, 4, 4};
    cff.insert(cff.end(), {0, 1, 1, 1, 2, 'A'});  // name INDEX
    cff.insert(cff.end(), {0, 1, 1, 1, static_cast<uint8_t>(dict.size() + 1)});
    cff.insert(cff.end(), dict.begin(), dict.end());
    cff.insert(cff.end(), charset.begin(), charset.end());
    cff.push_back(static_cast<uint8_t>(glyphs >> 8));
    cff.push_back(static_cast<uint8_t>(glyphs));
    if (glyphs > 0) {
        cff.push_back(2);  // offset size
        for (uint32_t i = 0; i <= glyphs; ++i) {
            cff.push_back(static_cast<uint8_t>((i + 1) >> 8));
            cff.push_back(static_cast<uint8_t>(i + 1));
        }
        cff.insert(cff.end(), glyphs, 14);  // endchar
    }
    return cff;
}

struct CharsetCase {
    const char* name;
    bool cid_keyed;
    Bytes charset;
    uint16_t glyphs;
    std::optional<uint32_t> charset_at;
    int result;
    std::vector<uint16_t> cids;
};

class CffCharsets : public ::testing::TestWithParam<CharsetCase> { };

TEST_P(CffCharsets, GiveTheCidOfEachGlyph)
{
    const CharsetCase& c = GetParam();
    std::vector<uint16_t> cids = {7};
    EXPECT_EQ(pdfw_cff_glyph_cids(make_cff(c.cid_keyed, c.charset, c.glyphs, c.charset_at), cids),
              c.result);
    EXPECT_EQ(cids, c.cids);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CffCharsets,
    ::testing::Values(
        CharsetCase{"format0", true, {0, 0, 5, 0x12, 0x34}, 3, {}, 1, {0, 5, 0x1234}},
        // Cut short: the charset runs into the CharStrings INDEX.
        CharsetCase{"format0_short", true, {0, 0, 5}, 3, {}, 1, {0, 5, 0x0003}},
        // Ranges: 100..102 (two left), then 7.
        CharsetCase{"format1", true, {1, 0, 100, 2, 0, 7, 0}, 5, {}, 1, {0, 100, 101, 102, 7}},
        // A range longer than the glyphs left stops at the last glyph.
        CharsetCase{
            "format2", true, {2, 0x10, 0x00, 0x01, 0x00}, 4, {}, 1, {0, 0x1000, 0x1001, 0x1002}},
        CharsetCase{"predefined", true, {}, 3, 0, 1, {0, 1, 2}},
        CharsetCase{"name_keyed", false, {0, 0, 5}, 2, {}, 0, {}},
        CharsetCase{"charset_past_end", true, {0, 0, 5, 0x12}, 3, 40000, -1, {}},
        CharsetCase{"range_past_ffff", true, {2, 0xFF, 0xFF, 0x00, 0x01}, 3, {}, -1, {}},
        CharsetCase{"unknown_format", true, {3, 0, 1}, 2, {}, -1, {}},
        CharsetCase{"no_glyphs", true, {0}, 0, {}, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CffCharsets, DamagedHeadersAndDictionaries)
{
    std::vector<uint16_t> cids;
    EXPECT_EQ(pdfw_cff_glyph_cids({}, cids), -1);
    const Bytes sound = make_cff(true, {0, 0, 1}, 2);
    EXPECT_EQ(pdfw_cff_glyph_cids(sound, cids), 1);
    for (size_t cut = 0; cut < sound.size(); ++cut)  // the charset, then the CharStrings
        EXPECT_EQ(pdfw_cff_glyph_cids(std::span(sound).first(cut), cids), -1) << cut;
    Bytes version = sound;
    version[0] = 2;
    EXPECT_EQ(pdfw_cff_glyph_cids(version, cids), -1);
    Bytes operator_255 = sound;
    operator_255[15] = 255;  // inside the top DICT
    EXPECT_EQ(pdfw_cff_glyph_cids(operator_255, cids), -1);
    EXPECT_TRUE(cids.empty());
}

}  // namespace

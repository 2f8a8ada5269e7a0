/*
 * Checks the glyph-name list in both directions: name to a single code point, name to a code point
 * sequence, and code point back to a name. The lookups are exact and case-sensitive, and a miss
 * gives 0, an empty name or an empty sequence. The last test scans every code point up to
 * 0x10FFFF. It checks that each named value leads back to an entry in the by-name table and that
 * the count of named values equals pdfw_glyph_list_value_count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pdfw/fonts/glyph_list.h"

namespace {

// One name lookup and the value expected; 0 means the name has no single value.
struct NameCase {
    const char* name;
    std::uint32_t value;
};

TEST(GlyphList, NameToUnicode)
{
    // "Space" and "spac" miss because matching is exact. "uni0041" gives 0, so uniXXXX names are
    // not decoded into values. Both "afii10017" and "Acyrillic" reach 0x410.
    const NameCase cases[] = {
        {"space", 0x20},
        {"A", 0x41},
        {"Euro", 0x20AC},
        {"quotesingle", 0x27},
        {"afii10017", 0x410},
        {"Acyrillic", 0x410},
        {"SF100000", 0x2500},
        {"uni0041", 0},
        {"", 0},
        {"nosuchglyph", 0},
        {"Space", 0},
        {"spac", 0},
        // Names the older list mapped twice resolve to one value.
        {"Delta", 0x394},
        {"Omega", 0x3A9},
        {"Scedilla", 0x15E},
        {"Tcommaaccent", 0x162},
        {"fraction", 0x2044},
        {"hyphen", 0x2D},
        {"macron", 0xAF},
        {"mu", 0x3BC},
        {"periodcentered", 0xB7},
        {"scedilla", 0x15F},
        {"tcommaaccent", 0x163},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfw_glyph_name_to_unicode(c.name), c.value) << c.name;
}

struct ValueCase {
    std::uint32_t value;
    const char* name;
};

TEST(GlyphList, UnicodeToName)
{
    // Several values can share one name, for example 0x20 and 0xA0 both give "space", while the
    // by-name lookup returns only the first of them. Zero, an unlisted value and anything above
    // 0x10FFFF give an empty name.
    const ValueCase cases[] = {
        {0x20, "space"},
        {0xA0, "space"},
        {0x2D, "hyphen"},
        {0xAD, "hyphen"},
        {0xB5, "mu"},
        {0x3BC, "mu"},
        {0xB7, "periodcentered"},
        {0x2219, "periodcentered"},
        {0x2206, "Delta"},
        {0x394, "Delta"},
        {0x2126, "Omega"},
        {0x3A9, "Omega"},
        {0x2215, "fraction"},
        {0x2C9, "macron"},
        {0x21A, "Tcommaaccent"},
        {0x21B, "tcommaaccent"},
        {0xF6C1, "Scedilla"},
        {0xF6C2, "scedilla"},
        {0x20AC, "Euro"},
        {0x41, "A"},
        {0x122, "Gcommaaccent"},
        {0x410, "afii10017"},
        {0x2500, "SF100000"},
        {0x2022, "bullet"},
        {0, ""},
        {0x1F600, ""},
        {0x110000, ""},
        {0xFFFFFFFF, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdfw_unicode_to_glyph_name(c.value), c.name) << std::hex << c.value;
}

TEST(GlyphList, SequenceNames)
{
    // A name for several code points has no single value.
    EXPECT_EQ(pdfw_glyph_name_to_unicode("dalethatafpatah"), 0u);
    // The sequence type is only iterated, so it is copied into a vector to compare.
    // "dalethatafpatah" gives two values, and the single-value lookup above returns 0 for it.
    const auto seq = pdfw_glyph_name_to_unicodes("dalethatafpatah");
    EXPECT_EQ(std::vector<std::uint32_t>(seq.begin(), seq.end()),
              (std::vector<std::uint32_t>{0x5D3, 0x5B2}));
    const auto one = pdfw_glyph_name_to_unicodes("mu");
    EXPECT_EQ(std::vector<std::uint32_t>(one.begin(), one.end()),
              std::vector<std::uint32_t>{0x3BC});
    EXPECT_TRUE(pdfw_glyph_name_to_unicodes("nosuchglyph").empty());
}

TEST(GlyphList, BothDirectionsAgree)
{
    // Every value's name is in the by-name table; it leads back to the value
    // except for the second values of the doubly mapped names.
    const std::vector<std::uint32_t> second_values = {
        0xA0, 0xAD, 0x2C9, 0xB5, 0x2219, 0x2215, 0x2206, 0x2126, 0xF6C1, 0xF6C2, 0x21A, 0x21B};
    std::size_t named = 0;
    // The scan takes 0x110000 lookups; `named` counts each value that has a name.
    for (std::uint32_t v = 0; v <= 0x10FFFF; ++v) {
        const std::string_view name = pdfw_unicode_to_glyph_name(v);
        if (name.empty())
            continue;
        ++named;
        ASSERT_FALSE(pdfw_glyph_name_to_unicodes(name).empty()) << name;
        const bool second =
            std::find(second_values.begin(), second_values.end(), v) != second_values.end();
        // The values in second_values map back to the first value of their name (0xA0 to "space"
        // to 0x20), so only the others must round-trip.
        if (!second) {
            EXPECT_EQ(pdfw_glyph_name_to_unicode(name), v) << name;
        }
    }
    // Equal counts mean the reverse table has no entry the scan could miss and no duplicate.
    EXPECT_EQ(named, pdfw_glyph_list_value_count());
    EXPECT_GE(pdfw_glyph_list_name_count(), 4000u);
}

}  // namespace

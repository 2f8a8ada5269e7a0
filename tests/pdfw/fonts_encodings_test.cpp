/*
 * Checks the three built-in single-byte encodings, addressed by slots 0 to 2, each a pair of
 * 256-entry tables of glyph names and Unicode values. Spot checks pin down individual codes,
 * including unassigned ones that have an empty name and value 0. Further tests require every name
 * to come from the glyph list and WinAnsi to match Latin-1 wherever it does not assign other
 * glyphs. They also require name and slot lookups to reject anything out of range.
 */
#include <gtest/gtest.h>

#include "pdfw/fonts/encodings.h"
#include "pdfw/fonts/glyph_list.h"

namespace {

// Slot numbers as returned by pdfw_builtin_encoding_slot in the last test.
constexpr int kWin = 0, kMac = 1, kEbcdic = 2;

struct CodeCase {
    int slot;
    int code;
    const char* name;
    std::uint16_t unicode;
};

TEST(Encodings, SpotChecks)
{
    // Cases mark where each table departs from a plain mapping. In WinAnsi, codes 0x7F, 0x81,
    // 0x8D, 0x8F, 0x90 and 0x9D read as bullet and 0xA0 reads as space. In MacRoman, several codes
    // such as 0xAD and 0xF0 are left empty. In EBCDIC, 0x41 is a second space and 0x60 is minus.
    const CodeCase cases[] = {
        {kWin, 0x00, "", 0},
        {kWin, 0x1F, "", 0},
        {kWin, 0x20, "space", 0x20},
        {kWin, 0x27, "quotesingle", 0x27},
        {kWin, 0x60, "grave", 0x60},
        {kWin, 0x41, "A", 0x41},
        {kWin, 0x7F, "bullet", 0x2022},
        {kWin, 0x80, "Euro", 0x20AC},
        {kWin, 0x81, "bullet", 0x2022},
        {kWin, 0x8D, "bullet", 0x2022},
        {kWin, 0x8F, "bullet", 0x2022},
        {kWin, 0x90, "bullet", 0x2022},
        {kWin, 0x9D, "bullet", 0x2022},
        {kWin, 0x95, "bullet", 0x2022},
        {kWin, 0x8E, "Zcaron", 0x17D},
        {kWin, 0xA0, "space", 0x20},
        {kWin, 0xAD, "hyphen", 0x2D},
        {kWin, 0xB5, "mu", 0x3BC},
        {kWin, 0xB7, "periodcentered", 0xB7},
        {kWin, 0xFF, "ydieresis", 0xFF},
        {kMac, 0x1F, "", 0},
        {kMac, 0x7F, "", 0},
        {kMac, 0x80, "Adieresis", 0xC4},
        {kMac, 0xA5, "bullet", 0x2022},
        {kMac, 0xAD, "", 0},
        {kMac, 0xB0, "", 0},
        {kMac, 0xB5, "mu", 0x3BC},
        {kMac, 0xB9, "", 0},
        {kMac, 0xBD, "", 0},
        {kMac, 0xC6, "", 0},
        {kMac, 0xD7, "", 0},
        {kMac, 0xF0, "", 0},
        {kMac, 0xCA, "space", 0x20},
        {kMac, 0xDA, "fraction", 0x2044},
        {kMac, 0xDB, "currency", 0xA4},
        {kMac, 0xDE, "fi", 0xFB01},
        {kMac, 0xF5, "dotlessi", 0x131},
        {kMac, 0xFF, "caron", 0x2C7},
        {kEbcdic, 0x00, "", 0},
        {kEbcdic, 0x3F, "", 0},
        {kEbcdic, 0x40, "space", 0x20},
        {kEbcdic, 0x41, "space", 0x20},
        {kEbcdic, 0x4B, "period", 0x2E},
        {kEbcdic, 0x60, "minus", 0x2212},
        {kEbcdic, 0x81, "a", 0x61},
        {kEbcdic, 0xC1, "A", 0x41},
        {kEbcdic, 0xF0, "zero", 0x30},
        {kEbcdic, 0xA0, "mu", 0x3BC},
        {kEbcdic, 0xB3, "dotaccent", 0x2D9},
        {kEbcdic, 0xCA, "hyphen", 0x2D},
        {kEbcdic, 0xFF, "", 0},
    };
    for (const auto& c : cases) {
        // Codes are held as int in the cases and narrowed to the byte type the lookups take.
        const auto code = static_cast<std::uint8_t>(c.code);
        EXPECT_EQ(pdfw_builtin_encoding_glyph(c.slot, code), c.name)
            << c.slot << " " << std::hex << c.code;
        EXPECT_EQ(pdfw_builtin_encoding_unicode(c.slot, code), c.unicode)
            << c.slot << " " << std::hex << c.code;
    }
}

TEST(Encodings, NamesAndValuesComeFromTheGlyphList)
{
    for (int slot = 0; slot < kPdfwBuiltinEncodingCount; ++slot) {
        const PdfwBuiltinEncoding* enc = pdfw_builtin_encoding(slot);
        ASSERT_NE(enc, nullptr);
        int named = 0;
        // An empty name must pair with value 0, and a named code's value must equal the glyph
        // list's value for that name, which itself must be nonzero.
        for (int code = 0; code < 256; ++code) {
            const std::string_view name = (*enc->glyph_names)[code];
            if (name.empty()) {
                EXPECT_EQ((*enc->unicode)[code], 0) << slot << " " << code;
                continue;
            }
            ++named;
            EXPECT_NE(pdfw_glyph_name_to_unicode(name), 0u) << name;
            EXPECT_EQ((*enc->unicode)[code], pdfw_glyph_name_to_unicode(name)) << name;
        }
        // Requiring more than 180 named codes per encoding catches a table that is mostly empty.
        EXPECT_GT(named, 180) << slot;
    }
}

TEST(Encodings, WinAnsiAgreesWithLatin1)
{
    // Outside 0x80-0x9F and the codes given other glyphs, WinAnsiEncoding is
    // ISO 8859-1.
    for (int code = 0x20; code < 0x100; ++code) {
        // Skipped codes are those the spot checks cover: 0x7F to 0x9F differ from Latin-1, 0xA0
        // reads as space, 0xAD as hyphen and 0xB5 as mu.
        if ((code >= 0x7F && code <= 0xA0) || code == 0xAD || code == 0xB5)
            continue;
        EXPECT_EQ(pdfw_builtin_encoding_unicode(kWin, static_cast<std::uint8_t>(code)), code)
            << code;
    }
}

TEST(Encodings, SlotsByName)
{
    // Slot names are lower case and matched exactly, so "WinAnsi" returns -1, and "host" has no
    // slot either.
    EXPECT_EQ(pdfw_builtin_encoding_slot("winansi"), 0);
    EXPECT_EQ(pdfw_builtin_encoding_slot("macroman"), 1);
    EXPECT_EQ(pdfw_builtin_encoding_slot("ebcdic"), 2);
    EXPECT_EQ(pdfw_builtin_encoding_slot("WinAnsi"), -1);
    EXPECT_EQ(pdfw_builtin_encoding_slot("host"), -1);
    EXPECT_EQ(pdfw_builtin_encoding(0)->pdf_name, "WinAnsiEncoding");
    EXPECT_EQ(pdfw_builtin_encoding(1)->pdf_name, "MacRomanEncoding");
    // EBCDIC has no PDF encoding name, so its pdf_name is empty.
    EXPECT_EQ(pdfw_builtin_encoding(2)->pdf_name, "");
    // Out-of-range slots give nullptr from pdfw_builtin_encoding, and an empty name and Unicode 0
    // from the per-code lookups.
    EXPECT_EQ(pdfw_builtin_encoding(3), nullptr);
    EXPECT_EQ(pdfw_builtin_encoding(-1), nullptr);
    EXPECT_EQ(pdfw_builtin_encoding_glyph(5, 0x41), "");
    EXPECT_EQ(pdfw_builtin_encoding_unicode(-1, 0x41), 0);
}

}  // namespace

/*
 * Builds small PFM font-metric files in memory and checks what pdfw_font_load_pfm_data,
 * pdfw_pfm_parse and pdfw_font_load_pfm make of them. A PfmFields record holds the values to vary.
 * build_pfm writes its fixed header at the kPdfwPfm* offsets, then appends the width table and the
 * NUL-terminated font name, and patches in their offsets and the total size as it goes. load wraps
 * the data loader with a key and name that match the default file. The tests change one field per
 * case, or cut, alter or repoint offsets in a good file, and check the result, the metrics and the
 * reports.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pdfw/fonts/pfm.h"
#include "pdfw_test_util.h"

namespace fs = std::filesystem;

namespace {

// The fields of a PFM file that the reader looks at.
struct PfmFields {
    // The defaults give a file that load() reads with no report; each case changes only the fields
    // it is about.
    std::uint16_t version = 0x100;
    std::uint16_t ascent = 718;
    std::uint8_t italic = 0;
    std::uint16_t weight = 400;
    std::uint8_t charset = 0;
    std::uint8_t pitch_family = 0x21;  // variable pitch, swiss
    std::uint16_t max_width = 1000;
    std::uint8_t first = 32;
    std::uint8_t last = 126;
    std::vector<std::uint16_t> widths;  // first..last; empty: 400 + code
    std::string name = "Test-Regular";
    // These are written as signed values cast to 16 bits. The reader negates lower_descent and
    // underline_offset, so 207 becomes -207 and 100 becomes -100, as WellFormed checks.
    std::int16_t cap_height = 718, x_height = 523, lower_descent = 207, slant = 0;
    std::int16_t underline_offset = 100, underline_width = 50;
};

// Writes the low 16 bits of v, low byte first, at a fixed offset. It only overwrites bytes, so b
// must already be long enough.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    // The low word goes first, so 0x00010002 is stored as 02 00 01 00.
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A small well-formed PFM file: header, extension, "PostScript" device
// name, the width table and the font name.
std::vector<std::uint8_t> build_pfm(const PfmFields& s)
{
    // The fixed part is 210 zero bytes. Each header field the reader checks is written at its
    // kPdfwPfm* offset, and the width table starts right after it.
    std::vector<std::uint8_t> b(210, 0);
    put16(b, kPdfwPfmVersion, s.version);
    put32(b, 2, 0);  // dfSize, set below
    put16(b, kPdfwPfmAscent, s.ascent);
    b[kPdfwPfmItalic] = s.italic;
    put16(b, kPdfwPfmWeight, s.weight);
    b[kPdfwPfmCharSet] = s.charset;
    b[kPdfwPfmPitchAndFamily] = s.pitch_family;
    put16(b, kPdfwPfmMaxWidth, s.max_width);
    b[kPdfwPfmFirstChar] = s.first;
    b[kPdfwPfmLastChar] = s.last;
    put16(b, kPdfwPfmCapHeight, static_cast<std::uint16_t>(s.cap_height));
    put16(b, kPdfwPfmXHeight, static_cast<std::uint16_t>(s.x_height));
    put16(b, kPdfwPfmLowerCaseDescent, static_cast<std::uint16_t>(s.lower_descent));
    put16(b, kPdfwPfmSlant, static_cast<std::uint16_t>(s.slant));
    put16(b, kPdfwPfmUnderlineOffset, static_cast<std::uint16_t>(s.underline_offset));
    put16(b, kPdfwPfmUnderlineWidth, static_cast<std::uint16_t>(s.underline_width));
    const std::string device = "PostScript";
    std::copy(device.begin(), device.end(), b.begin() + kPdfwPfmDeviceName);
    // The width table's offset is the current size, 210, since the widths are appended next.
    put32(b, kPdfwPfmExtentTable, static_cast<std::uint32_t>(b.size()));
    // Appends one 16-bit width per code from first to last inclusive. With the defaults that is 95
    // entries (32..126), or 190 bytes, and 'A' gets 400 + 65 = 465. If last < first, nothing is
    // appended. A non-empty widths vector must hold last - first + 1 entries.
    for (int code = s.first; code <= s.last; ++code) {
        const std::uint16_t w =
            s.widths.empty() ? static_cast<std::uint16_t>(400 + code) : s.widths[code - s.first];
        b.push_back(static_cast<std::uint8_t>(w));
        b.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    // The name follows the widths: at 210 + 190 = 400 with the defaults, ending in a NUL, so the
    // file is 400 + 12 + 1 = 413 bytes.
    put32(b, kPdfwPfmDriverInfo, static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), s.name.begin(), s.name.end());
    b.push_back(0);
    // dfSize is patched last, once the whole length is known.
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// The outcome of one load: the return value, the metrics record filled in, and the reports raised.
struct Loaded {
    int result = 0;
    PdfwFontMetrics rec;
    PdfwFontReports reports;
};

// The defaults, key 0 and name "Test-Regular", match what build_pfm({}) writes, so only tests that
// pass other values raise warnings.
Loaded load(const std::vector<std::uint8_t>& bytes, std::int32_t key = 0,
            std::string_view name = "Test-Regular")
{
    Loaded l;
    l.result = pdfw_font_load_pfm_data(l.rec, name, key, bytes, "test.pfm", l.reports);
    return l;
}

TEST(Pfm, WellFormed)
{
    const Loaded l = load(build_pfm({}));
    ASSERT_EQ(l.result, 1);
    EXPECT_TRUE(l.reports.empty());
    const PdfwFontMetrics& r = l.rec;
    EXPECT_EQ(r.name, "Test-Regular");
    EXPECT_EQ(r.encoding_key, 0);
    EXPECT_EQ(r.encoding_name, "AdobeStandardEncoding");
    EXPECT_EQ(r.font_type, kPdfwFontType1);
    EXPECT_EQ(r.std_vw, 87);  // (400/65)^2 + 50 = 87.87
    // Codes outside first..last get 250, so 31 and 127 test the bounds. Inside the range the
    // default widths are 400 + code: 32 gives 432 and 126 gives 526.
    EXPECT_EQ(r.widths[31], 250);
    EXPECT_EQ(r.widths[32], 432);
    EXPECT_EQ(r.widths['A'], 465);
    EXPECT_EQ(r.widths[126], 526);
    EXPECT_EQ(r.widths[127], 250);
    EXPECT_EQ(r.fixed_pitch, 0);
    EXPECT_EQ(r.italic_angle, 0);
    EXPECT_EQ(r.cap_height, 718);
    EXPECT_EQ(r.x_height, 523);
    EXPECT_EQ(r.ascender, 718);
    // The box's -207, 1000 and 718 are the descender, max_width and ascent.
    EXPECT_EQ(r.descender, -207);
    EXPECT_EQ(r.underline_position, -100);
    EXPECT_EQ(r.underline_thickness, 50);
    EXPECT_EQ(r.font_bbox, (std::array<float, 4>{-200, -207, 1000, 718}));
    EXPECT_EQ(r.descriptor_flags, kPdfwFlagNonsymbolic);
}

struct FlagCase {
    const char* what;
    PfmFields fields;
    std::int32_t key;
    std::uint32_t flags;
};

TEST(Pfm, FamilyItalicAndPitch)
{
    PfmFields serif;
    serif.pitch_family = 0x12;
    PfmFields script;
    script.pitch_family = 0x42;
    PfmFields decorative;
    decorative.pitch_family = 0x52;
    decorative.charset = 77;  // whatever the character set
    PfmFields symbol;
    symbol.charset = 2;
    PfmFields italic;
    italic.italic = 1;
    italic.slant = -120;
    PfmFields fixed;
    // All 95 widths are equal and the pitch byte is left at 0x21, so here the fixed-pitch flag
    // comes from the widths alone.
    fixed.widths.assign(126 - 32 + 1, 600);
    PfmFields heavy;
    heavy.weight = 700;  // stem 165
    heavy.version = 0x200;
    // The symbolic cases go with key -1. A decorative family is symbolic even with an odd
    // character set, and character set 2 is symbolic even with the default family.
    const FlagCase cases[] = {
        {"serif", serif, 0, kPdfwFlagSerif | kPdfwFlagNonsymbolic},
        {"script", script, 0, kPdfwFlagScript | kPdfwFlagNonsymbolic},
        {"decorative", decorative, -1, kPdfwFlagSymbolic},
        {"symbol charset", symbol, -1, kPdfwFlagSymbolic},
        {"italic", italic, 0, kPdfwFlagNonsymbolic | kPdfwFlagItalic},
        {"fixed pitch", fixed, 0, kPdfwFlagFixedPitch | kPdfwFlagNonsymbolic},
        {"heavy", heavy, 0, kPdfwFlagNonsymbolic | kPdfwFlagForceBold},
    };
    for (const auto& c : cases) {
        const Loaded l = load(build_pfm(c.fields), c.key);
        ASSERT_EQ(l.result, 1) << c.what;
        EXPECT_TRUE(l.reports.empty()) << c.what;
        EXPECT_EQ(l.rec.encoding_key, c.key) << c.what;
        EXPECT_EQ(l.rec.descriptor_flags, c.flags) << c.what;
    }
    // A slant of -120 reads as an italic angle of -12.0 degrees.
    EXPECT_FLOAT_EQ(load(build_pfm(italic)).rec.italic_angle, -12.0f);
    // The stem width for weight 700 is (700 / 65)^2 + 50 = 115.98 + 50 = 165.98, truncated to 165.
    EXPECT_EQ(load(build_pfm(heavy)).rec.std_vw, 165);
    EXPECT_EQ(load(build_pfm(decorative), -1).rec.encoding_name, "FontSpecific");
}

TEST(Pfm, Warnings)
{
    // Asking for key 1 when the file gives 0 still loads, with one report of code 11 naming the
    // font.
    const Loaded key = load(build_pfm({}), 1);
    ASSERT_EQ(key.result, 1);
    EXPECT_EQ(key.rec.encoding_key, 0);  // the file's key stays
    ASSERT_EQ(key.reports.size(), 1u);
    EXPECT_EQ(key.reports[0].code, 11);
    EXPECT_EQ(key.reports[0].message, "Test-Regular");

    // When the names differ, the record keeps the file's name and the code 11 report carries the
    // file name.
    const Loaded name = load(build_pfm({}), 0, "Other");
    ASSERT_EQ(name.result, 1);
    EXPECT_EQ(name.rec.name, "Test-Regular");
    ASSERT_EQ(name.reports.size(), 1u);
    EXPECT_EQ(name.reports[0].code, 11);
    EXPECT_EQ(name.reports[0].message, "test.pfm");

    PfmFields unnamed;
    unnamed.name = "";
    // A file with an empty name takes the requested name; when both names are empty, the load
    // fails.
    EXPECT_EQ(load(build_pfm(unnamed), 0, "Wanted").rec.name, "Wanted");
    EXPECT_EQ(load(build_pfm(unnamed), 0, "").result, 0);
}

struct BadCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// Takes a copy of the file and overwrites one 32-bit field, so each case damages a single offset.
std::vector<std::uint8_t> with32(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v)
{
    put32(b, at, v);
    return b;
}

TEST(Pfm, Failures)
{
    const std::vector<std::uint8_t> good = build_pfm({});
    PfmFields charset;
    charset.charset = 128;
    PfmFields backwards;
    backwards.first = 100;
    backwards.last = 99;
    PfmFields version;
    version.version = 0x300;
    // Only the first letter of the device name is lowered to 'p', and that alone must make the
    // load fail.
    auto no_device = good;
    no_device[kPdfwPfmDeviceName] = 'p';
    // Dropping the last byte removes the name's NUL, while dfSize still says 413.
    auto unterminated = good;
    unterminated.pop_back();
    // Each case must give result 0, one report of code 3 naming the file, and an empty name.
    // Worked offsets for the 413-byte default file: "one byte short" puts the 190-byte table at
    // 224, so it ends at 414. "Past the end" starts the table at 403. "Name offset at the end"
    // points at 413, where no byte is left. 0xFFFFFFF0 plus 190 bytes goes past 2^32.
    const BadCase cases[] = {
        {"empty", {}},
        {"198 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 198)},
        {"cut inside the device name", std::vector<std::uint8_t>(good.begin(), good.begin() + 205)},
        {"no PostScript", no_device},
        {"version", build_pfm(version)},
        {"character set", build_pfm(charset)},
        {"last before first", build_pfm(backwards)},
        {"name not terminated", unterminated},
        {"name offset at the end",
         with32(good, kPdfwPfmDriverInfo, static_cast<std::uint32_t>(good.size()))},
        {"name offset huge", with32(good, kPdfwPfmDriverInfo, 0xFFFFFFFF)},
        {"width table huge", with32(good, kPdfwPfmExtentTable, 0xFFFFFFF0)},
        {"width table one byte short",
         with32(good, kPdfwPfmExtentTable, static_cast<std::uint32_t>(good.size() - 95 * 2 + 1))},
        {"width table past the end",
         with32(good, kPdfwPfmExtentTable, static_cast<std::uint32_t>(good.size()) - 10)},
    };
    for (const auto& c : cases) {
        const Loaded l = load(c.bytes);
        EXPECT_EQ(l.result, 0) << c.what;
        ASSERT_EQ(l.reports.size(), 1u) << c.what;
        EXPECT_EQ(l.reports[0].code, 3) << c.what;
        EXPECT_EQ(l.reports[0].message, "test.pfm") << c.what;
        EXPECT_TRUE(l.rec.name.empty()) << c.what;
    }
}

TEST(Pfm, EveryTruncationIsSafe)
{
    const std::vector<std::uint8_t> good = build_pfm({});
    // Each prefix from 0 to 412 bytes goes to the parser alone, without the loader's reports. The
    // whole file is left out, since it parses.
    for (std::size_t n = 0; n < good.size(); ++n) {
        PdfwFontMetrics rec;
        // Cuts before the name's NUL fail; no cut reads past its end.
        EXPECT_EQ(pdfw_pfm_parse(std::span(good.data(), n), rec), 0) << n;
    }
}

TEST(Pfm, FromFile)
{
    const pdfw_test::ScratchDir dir;
    const fs::path path = dir.file("test.pfm");
    const std::vector<std::uint8_t> bytes = build_pfm({});
    pdfw_test::write_file(path, std::string(bytes.begin(), bytes.end()));
    PdfwFontMetrics rec;
    PdfwFontReports reports;
    EXPECT_EQ(pdfw_font_load_pfm(rec, "Test-Regular", 0, path.string(), reports), 1);
    EXPECT_EQ(rec.widths['A'], 465);
    fs::remove(path);
    // Loading again after the file is removed returns 0 and adds no report to the shared list,
    // which the first load also left empty.
    EXPECT_EQ(pdfw_font_load_pfm(rec, "Test-Regular", 0, path.string(), reports), 0);
    EXPECT_TRUE(reports.empty());
}

TEST(Pfm, OversizedFile)
{
    const pdfw_test::ScratchDir dir;
    const fs::path path = dir.file("test.pfm");
    std::vector<std::uint8_t> bytes = build_pfm({});
    // Zero padding brings the file to one byte over kPdfwPfmMaxFile. The leading bytes are well
    // formed, yet the load fails with code 3.
    bytes.resize(kPdfwPfmMaxFile + 1);
    pdfw_test::write_file(path, std::string(bytes.begin(), bytes.end()));
    PdfwFontMetrics rec;
    PdfwFontReports reports;
    EXPECT_EQ(pdfw_font_load_pfm(rec, "Test-Regular", 0, path.string(), reports), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 3);
}

}  // namespace

/*
 * Checks the built-in table of the fourteen core fonts and pdfw_font_load_core, which copies a
 * table entry into a PdfwFontMetrics only when both the name and the encoding key match. Two
 * further tests tie the committed data to its sources. One rereads each font's AFM file through
 * pdfw_font_load_afm and compares every field with the table. The other reruns the table generator
 * and compares its output with the committed files. Both skip themselves when the system files or
 * tools they need are absent.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "pdfw/fonts/afm.h"
#include "pdfw/fonts/core_fonts.h"
#include "pdfw/fonts/encodings.h"
#include "pdfw_test_util.h"

namespace fs = std::filesystem;

namespace {

// Directory of the AFM files; whether it holds Helvetica.afm decides if the source-comparison
// tests run or are skipped.
const char* const kAfmDir = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts";

TEST(CoreFonts, TableOrder)
{
    const char* const names[] = {
        "Courier-Bold",      "Courier-BoldOblique", "Courier-Oblique",
        "Courier",           "Helvetica-Bold",      "Helvetica-BoldOblique",
        "Helvetica-Oblique", "Helvetica",           "Symbol",
        "Times-Bold",        "Times-BoldItalic",    "Times-Italic",
        "Times-Roman",       "ZapfDingbats"};
    const auto table = pdfw_core_font_table();
    // The table must hold exactly these names in exactly this order, so any change in count or
    // order fails here.
    ASSERT_EQ(table.size(), std::size(names));
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].name, names[i]);
}

struct CoreCase {
    const char* name;
    std::int32_t key;
    int loads;
    std::uint32_t flags;
    int code;
    std::int32_t width;
};

TEST(CoreFonts, LoadByNameAndKey)
{
    // A font loads only with its own encoding key: 0 for the text fonts and -1 for Symbol and
    // ZapfDingbats, so each wrong pairing returns 0. Name matching is case-sensitive, and a name
    // outside the table such as Arial fails.
    const CoreCase cases[] = {
        {"Helvetica", 0, 1, 0x20, 'A', 667},
        {"Helvetica", -1, 0, 0, 0, 0},
        {"Times-Roman", 0, 1, 0x20, 'A', 722},
        {"Times-Roman", 0, 1, 0x20, 0x01, 250},  // no glyph: width of space
        {"Courier-BoldOblique", 0, 1, 0x40061, 0x80, 600},
        {"Helvetica-Bold", 0, 1, 0x40020, 0x80, 556},  // Euro
        {"Symbol", -1, 1, 4, 'a', 631},                // alpha
        {"Symbol", 0, 0, 0, 0, 0},
        {"ZapfDingbats", -1, 1, 4, 0x21, 974},
        {"helvetica", 0, 0, 0, 0, 0},
        {"Arial", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        PdfwFontMetrics rec;
        rec.name = "untouched";
        ASSERT_EQ(pdfw_font_load_core(rec, c.name, c.key), c.loads) << c.name;
        // On failure the record must be left as it was, which the "untouched" marker set above
        // detects.
        if (!c.loads) {
            EXPECT_EQ(rec.name, "untouched");
            continue;
        }
        EXPECT_EQ(rec.name, c.name);
        EXPECT_EQ(rec.encoding_key, c.key);
        EXPECT_EQ(rec.descriptor_flags, c.flags) << c.name;
        EXPECT_EQ(rec.widths[c.code], c.width) << c.name;
        // Core fonts load with collection 5 and no per-glyph metrics, only the width array.
        EXPECT_EQ(rec.char_collection, 5);
        EXPECT_TRUE(rec.char_metrics.empty());
    }
}

TEST(CoreFonts, SymbolicFontsKeepDefaultHeights)
{
    for (const char* name : {"Symbol", "ZapfDingbats"}) {
        const PdfwCoreFont* f = pdfw_core_font_find(name);
        ASSERT_NE(f, nullptr);
        // The two symbolic fonts keep these fixed heights and a FontSpecific encoding name in the
        // table.
        EXPECT_EQ(f->cap_height, 700);
        EXPECT_EQ(f->x_height, 0);
        EXPECT_EQ(f->ascender, 800);
        EXPECT_EQ(f->descender, -200);
        EXPECT_EQ(f->encoding_name, "FontSpecific");
    }
}

// The committed table holds what the AFM reader reads from Adobe's Core14
// AFM files (Debian package python-matplotlib-data).
TEST(CoreFonts, TableMatchesTheAfmFiles)
{
    if (!fs::exists(fs::path(kAfmDir) / "Helvetica.afm"))
        GTEST_SKIP() << "Core14 AFM files not installed";
    // WinAnsi is slot 0 of the built-in encodings; its glyph names are passed to the AFM reader
    // for fonts with key 0, while fonts with key -1 get nullptr instead.
    const PdfwGlyphNames& winansi = *pdfw_builtin_encoding(0)->glyph_names;
    for (const PdfwCoreFont& core : pdfw_core_font_table()) {
        SCOPED_TRACE(std::string(core.name));
        PdfwFontMetrics rec;
        PdfwFontReports reports;
        const std::string file = std::string(kAfmDir) + "/" + std::string(core.name) + ".afm";
        ASSERT_EQ(pdfw_font_load_afm(rec, core.name, core.encoding_key,
                                     core.encoding_key == -1 ? nullptr : &winansi, file, reports),
                  1);
        // A clean read must produce no reports, and every field, widths included, must equal the
        // committed table entry.
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(rec.name, core.name);
        EXPECT_EQ(rec.encoding_name, core.encoding_name);
        EXPECT_EQ(rec.descriptor_flags, core.descriptor_flags);
        EXPECT_EQ(rec.font_type, core.font_type);
        EXPECT_EQ(rec.fixed_pitch, core.fixed_pitch);
        EXPECT_EQ(rec.italic_angle, core.italic_angle);
        EXPECT_EQ(rec.font_bbox, core.font_bbox);
        EXPECT_EQ(rec.underline_position, core.underline_position);
        EXPECT_EQ(rec.underline_thickness, core.underline_thickness);
        EXPECT_EQ(rec.cap_height, core.cap_height);
        EXPECT_EQ(rec.x_height, core.x_height);
        EXPECT_EQ(rec.ascender, core.ascender);
        EXPECT_EQ(rec.descender, core.descender);
        EXPECT_EQ(rec.std_vw, core.std_vw);
        EXPECT_EQ(rec.std_hw, core.std_hw);
        EXPECT_EQ(rec.widths, core.widths);
    }
}

// The committed generated files are what the generator makes today.
TEST(CoreFonts, GeneratedFilesAreCurrent)
{
    // The generator needs the AFM files, the glyph list, python3 and iconv; the shell command
    // returns 0 only when both version checks succeed.
    if (!fs::exists(fs::path(kAfmDir) / "Helvetica.afm") ||
        !fs::exists("/usr/share/aglfn/glyphlist.txt") ||
        std::system("python3 --version >/dev/null 2>&1 && iconv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "generator inputs not installed";
    // Output goes to a scratch directory so that running the generator does not overwrite the
    // committed files.
    const pdfw_test::ScratchDir scratch;
    const fs::path& out = scratch.path();
    const fs::path src = QM_SOURCE_DIR;
    const std::string cmd = "python3 '" + (src / "tools/gen_font_tables.py").string() +
        "' --out-dir '" + out.string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Each generated file must match its committed copy byte for byte, so any difference means the
    // committed tables are out of date.
    for (const char* name : {"glyph_list_data.inc", "encodings_data.inc", "core_fonts_data.cpp"})
        EXPECT_EQ(pdfw_test::read_file(out / name), pdfw_test::read_file(src / "pdfw/fonts" / name))
            << name;
}

}  // namespace

// A bounds-checked reader of sfnt font files (TrueType, and OpenType with
// CFF outlines): the table directory and the tables the writer needs, parsed
// once into plain records in host byte order.
//
// The same reader serves font files named by resources and installed fonts
// (host_fonts.h), and the glyph-level work built on them:
// - pdfw_sfnt_glyph_for(font, code point): the Windows cmap lookup;
// - pdfw_sfnt_advance(font, glyph): hmtx advance in font units, and
//   pdfw_sfnt_width(font, glyph) in 1/1000 em;
// - font.maxp.num_glyphs, font.loca (TrueType outlines, validated against
//   "glyf"), and pdfw_sfnt_table(font, data, tag) for the raw bytes of any
//   table.
// Every read is checked against the data; a font that fails a check is not
// loaded (the reason is given), never read past its end.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Font file bytes shared by the records that use them: a mapped file or a
// block in memory (a collection member rebuilt as a standalone sfnt).
class PdfwFontData {
public:
    virtual ~PdfwFontData() = default;
    virtual std::span<const uint8_t> bytes() const = 0;
};
using PdfwFontDataPtr = std::shared_ptr<const PdfwFontData>;

// Font bytes held in a vector.
class PdfwFontBlock final : public PdfwFontData {
public:
    explicit PdfwFontBlock(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) { }
    std::span<const uint8_t> bytes() const override { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Limits of what is read.
inline constexpr uint16_t kPdfwSfntMaxTables = 256;
inline constexpr uint16_t kPdfwUnitsPerEmMin = 16;
inline constexpr uint16_t kPdfwUnitsPerEmMax = 16384;

struct PdfwSfntTable {
    std::array<char, 5> tag{};  // four characters and a NUL
    uint32_t checksum = 0;
    uint32_t offset = 0;  // from the start of the font data
    uint32_t length = 0;
};

// A Windows format-4 cmap subtable (platform 3, encoding 0 or 1).
struct PdfwCmap4 {
    uint16_t format = 4;
    uint16_t length = 0;
    uint16_t language = 0;
    uint16_t seg_count_x2 = 0;
    uint16_t search_range = 0;
    uint16_t entry_selector = 0;
    uint16_t range_shift = 0;
    std::vector<uint16_t> end_code, start_code, id_delta, id_range_offset;  // segCount entries each
    std::vector<uint16_t> glyph_ids;
    uint16_t encoding_id = 1;  // 0 symbol, 1 Unicode
};

// A Macintosh (1,0) subtable of format 0 or 6: one glyph byte per code.
struct PdfwCmapByteTable {
    uint16_t format = 0;
    uint16_t length = 0;
    uint16_t language = 0;
    uint16_t first_code = 0;
    uint16_t entry_count = 0;
    std::array<uint8_t, 256> glyphs{};
};

struct PdfwSfntHead {
    uint32_t version = 0, font_revision = 0, checksum_adjustment = 0, magic_number = 0;
    uint16_t flags = 0, units_per_em = 0;
    std::array<uint32_t, 2> created{}, modified{};
    int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    uint16_t mac_style = 0, lowest_rec_ppem = 0;
    int16_t font_direction_hint = 0, index_to_loc_format = 0, glyph_data_format = 0;
};

struct PdfwSfntHhea {
    uint32_t version = 0;
    int16_t ascender = 0, descender = 0, line_gap = 0;
    uint16_t advance_width_max = 0;
    int16_t min_left_side_bearing = 0, min_right_side_bearing = 0, x_max_extent = 0;
    int16_t caret_slope_rise = 0, caret_slope_run = 0;
    std::array<int16_t, 5> reserved{};
    int16_t metric_data_format = 0;
    uint16_t number_of_hmetrics = 0;
};

struct PdfwSfntMaxp {
    uint32_t version = 0;
    uint16_t num_glyphs = 0;
    std::array<uint16_t, 13> rest{};  // version 1.0 fields after numGlyphs (0 for version 0.5)
};

struct PdfwSfntHmtx {
    std::vector<uint16_t> advances;      // numberOfHMetrics
    std::vector<int16_t> left_bearings;  // numGlyphs
};

struct PdfwSfntPost {
    uint32_t version = 0;
    float italic_angle = 0;
    int16_t underline_position = 0, underline_thickness = 0;
    uint32_t is_fixed_pitch = 0, min_mem_type42 = 0, max_mem_type42 = 0, min_mem_type1 = 0,
             max_mem_type1 = 0;
};

// OS/2 fields up to version 2; later fields are not kept.
struct PdfwSfntOs2 {
    uint16_t version = 0;
    int16_t x_avg_char_width = 0;
    uint16_t weight_class = 0, width_class = 0, fs_type = 0;
    std::array<int16_t, 10> script_fields{};  // subscript, superscript, strikeout sizes and offsets
    int16_t family_class = 0;
    std::array<uint8_t, 10> panose{};
    std::array<uint32_t, 4> unicode_range{};
    std::array<char, 4> vendor_id{};
    uint16_t fs_selection = 0, first_char_index = 0, last_char_index = 0;
    int16_t typo_ascender = 0, typo_descender = 0, typo_line_gap = 0;
    uint16_t win_ascent = 0, win_descent = 0;
    std::array<uint32_t, 2> code_page_range{};  // version 1 and later
    int16_t x_height = 0, cap_height = 0;       // version 2 and later
    uint16_t default_char = 0, break_char = 0, max_context = 0;
};

// A parsed sfnt font. The record does not hold the font bytes; table
// offsets refer to the data it was read from.
struct PdfwHostFont {
    std::string face_name;  // the installed face it was found for; empty for a file
    // A member of a collection is read where it stands: its table directory
    // lies at directory_offset of the file, its tables where the directory
    // says; collection_index is the member's number.
    uint32_t directory_offset = 0;
    uint32_t collection_index = 0;
    uint32_t sfnt_version = 0;
    uint16_t num_tables = 0, search_range = 0, entry_selector = 0, range_shift = 0;
    std::vector<PdfwSfntTable> tables;
    std::optional<PdfwCmap4> cmap;              // Windows subtable
    std::optional<PdfwCmapByteTable> mac_cmap;  // Macintosh subtable
    PdfwSfntHead head;
    PdfwSfntHhea hhea;
    PdfwSfntMaxp maxp;
    PdfwSfntHmtx hmtx;
    std::array<std::string, 7> names;  // name ids 0 to 6; empty: none
    PdfwSfntPost post;
    PdfwSfntOs2 os2;
    bool has_os2 = false;
    std::vector<uint32_t> loca;  // numGlyphs + 1 offsets into "glyf" (TrueType outlines)
    // CFF outlines: where the "CFF " table lies, whether it is CID-keyed,
    // and then the CID of each glyph (by glyph id, from its charset).
    bool has_cff = false;
    uint32_t cff_offset = 0, cff_length = 0;
    bool cff_cid_keyed = false;
    std::vector<uint16_t> cff_cids;
};

// Reads the tables of the sfnt in `data` into `font`: true when sound,
// else false with `error` saying why. A member of a collection has its
// table directory at `directory_offset` (its `collection_index`); table
// offsets count from the start of `data` either way.
bool pdfw_sfnt_read(std::span<const uint8_t> data, PdfwHostFont& font, std::string& error,
                    uint32_t directory_offset = 0, uint32_t collection_index = 0);

// Reads only the subtables of a "cmap" table into `font` (its other fields
// stay): true when sound, else false with `error` saying why.
bool pdfw_sfnt_read_cmap(std::span<const uint8_t> table, PdfwHostFont& font, std::string& error);

// The directory index of `tag`, or -1.
int pdfw_sfnt_find_table(const PdfwHostFont& font, std::string_view tag);
// The bytes of table `tag` in `data` (empty when absent).
std::span<const uint8_t> pdfw_sfnt_table(const PdfwHostFont& font, std::span<const uint8_t> data,
                                         std::string_view tag);

// Glyph of a code point through the Windows subtable; 0 when unmapped, when
// the mapped glyph is not below numGlyphs, or when there is no such subtable.
uint16_t pdfw_sfnt_glyph_for(const PdfwHostFont& font, uint32_t code_point);
// Glyph of a code 0..255 through the Macintosh subtable; 0 without one.
uint16_t pdfw_sfnt_mac_glyph(const PdfwHostFont& font, uint8_t code);
// Advance width of a glyph in font units (the last metric for glyphs past
// numberOfHMetrics); 0 without metrics.
uint16_t pdfw_sfnt_advance(const PdfwHostFont& font, uint32_t glyph);
// The same in 1/1000 em, truncated.
int32_t pdfw_sfnt_width(const PdfwHostFont& font, uint32_t glyph);
// A value in font units scaled to 1/1000 em, rounded half away from zero.
int32_t pdfw_sfnt_scale(const PdfwHostFont& font, int32_t value);

// Whether the font's licence allows embedding: not when (fsType & 0xF) is 2
// (restricted licence) or bit 0x200 (bitmap embedding only) is set.
bool pdfw_sfnt_embeddable(const PdfwHostFont& font);

// Whether `data` starts like a single sfnt font (00 01 00 00 or "OTTO").
bool pdfw_sfnt_signature_ok(std::span<const uint8_t> data);

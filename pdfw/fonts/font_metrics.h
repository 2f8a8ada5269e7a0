// Font metric records shared by the metric readers (AFM, PFM), the core-font
// table and the font manager.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 256 glyph names by character code; an empty name means no character.
using PdfwGlyphNames = std::array<std::string_view, 256>;

// 256 advance widths by character code, in 1/1000 em.
using PdfwWidths = std::array<std::int32_t, 256>;

// Descriptor flag bits.
enum : std::uint32_t {
    kPdfwFlagFixedPitch = 1,
    kPdfwFlagSerif = 2,
    kPdfwFlagSymbolic = 4,
    kPdfwFlagScript = 8,
    kPdfwFlagNonsymbolic = 32,
    kPdfwFlagItalic = 64,
    kPdfwFlagSmallCap = 0x20000,
    kPdfwFlagForceBold = 0x40000,
};

// Font types.
enum : std::int32_t {
    kPdfwFontType1 = 0,
    kPdfwFontOpenTypeCff = 1,
    kPdfwFontTrueType = 2,
    kPdfwFontMultipleMaster = 3,
    kPdfwFontCid = 6,
};

// A ligature of an AFM character: this glyph followed by `successor` forms
// `ligature`.
struct PdfwAfmLigature {
    std::string successor;
    std::string ligature;
};

// One character of an AFM file.
struct PdfwAfmCharMetric {
    std::int32_t code = 0;  // -1: unencoded
    std::int32_t wx = 0;
    std::int32_t wy = 0;
    std::string glyph_name;  // empty: none
    std::array<float, 4> bbox{};
    std::vector<PdfwAfmLigature> ligatures;  // in file order
};

// The metric part of a font record, as the loaders fill it. The font
// manager's font record holds these fields (or this record) and adds its
// document-side fields (used flag, embed flag, object id, font file, ...).
struct PdfwFontMetrics {
    std::string name;                // /BaseFont and lookup name
    std::int32_t encoding_key = -1;  // -1 built-in, -2 CJK CMap, 0..127 slot
    std::uint32_t descriptor_flags = 0;
    std::int32_t font_type = kPdfwFontType1;
    std::string postscript_name;  // empty: none
    std::string encoding_name;    // empty: none
    std::int32_t char_collection = 5;
    float italic_angle = 0;
    std::int32_t fixed_pitch = 0;
    std::array<float, 4> font_bbox{-50, -200, 1000, 900};
    std::int32_t underline_position = -100;
    std::int32_t underline_thickness = 50;
    std::int32_t cap_height = 700;
    std::int32_t x_height = 0;
    std::int32_t ascender = 800;
    std::int32_t descender = -200;
    std::int32_t std_vw = 0;
    std::int32_t std_hw = 0;
    bool has_char_metrics = false;  // an AFM "StartCharMetrics" section was read
    std::vector<PdfwAfmCharMetric> char_metrics;
    PdfwWidths widths{};
};

// A failure or warning of a loader, for the font manager to pass on to the
// document's error report. Code 3: the file does not parse (ends loading);
// code 11: a warning (loading went on). `message` is the text to report,
// `detail` says what was wrong, for diagnostics.
struct PdfwFontReport {
    int code = 0;
    std::string message;
    std::string detail;
};
using PdfwFontReports = std::vector<PdfwFontReport>;

// Resets a record to the defaults of a fresh font record.
void pdfw_font_metrics_defaults(PdfwFontMetrics& rec);

// Copies the descriptor measures (bounding box, cap and x height, ascender,
// descender, stem widths) of a built-in font table row into a record.
template <class Row>
void pdfw_font_copy_descriptor_metrics(PdfwFontMetrics& rec, const Row& row)
{
    rec.font_bbox = row.font_bbox;
    rec.cap_height = row.cap_height;
    rec.x_height = row.x_height;
    rec.ascender = row.ascender;
    rec.descender = row.descender;
    rec.std_vw = row.std_vw;
    rec.std_hw = row.std_hw;
}

// Adds the descriptor flags that follow from the record (fixed pitch,
// encoding name, italic angle, name, stem width) for font types 0 to 3.
// The bits are or-ed into those already set.
void pdfw_font_compute_flags(PdfwFontMetrics& rec);

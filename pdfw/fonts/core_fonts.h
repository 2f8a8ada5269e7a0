// The built-in records of the 14 core fonts.
#pragma once

#include <span>
#include <string_view>

#include "pdfw/fonts/font_metrics.h"

// One core font: the metrics of its Adobe Core14 AFM file; widths by the
// winansi encoding (text fonts, key 0) or the built-in encoding (Symbol and
// ZapfDingbats, key -1).
struct PdfwCoreFont {
    std::string_view name;
    std::int32_t encoding_key;
    std::string_view encoding_name;
    std::uint32_t descriptor_flags;
    std::int32_t font_type;
    std::int32_t fixed_pitch;
    float italic_angle;
    std::array<float, 4> font_bbox;
    std::int32_t underline_position;
    std::int32_t underline_thickness;
    std::int32_t cap_height;
    std::int32_t x_height;
    std::int32_t ascender;
    std::int32_t descender;
    std::int32_t std_vw;
    std::int32_t std_hw;
    PdfwWidths widths;
};

// The 14 records, in the order Courier-Bold, Courier-BoldOblique,
// Courier-Oblique, Courier, Helvetica-Bold, Helvetica-BoldOblique,
// Helvetica-Oblique, Helvetica, Symbol, Times-Bold, Times-BoldItalic,
// Times-Italic, Times-Roman, ZapfDingbats.
std::span<const PdfwCoreFont> pdfw_core_font_table();

// The record with exactly this name, or null.
const PdfwCoreFont* pdfw_core_font_find(std::string_view name);

// Fills `rec` from the core record that has exactly this name and encoding
// key: 1, else 0 (the record is then untouched). The record gets its own
// copies of the texts, character collection 5 and no character metrics.
int pdfw_font_load_core(PdfwFontMetrics& rec, std::string_view name, std::int32_t encoding_key);

// TrueType subsets: the glyphs a document shows, renumbered, as a complete
// sfnt font program for a FontFile2 stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdfw/fonts/sfnt.h"

// The most glyphs a subset holds (glyph ids are 16-bit).
inline constexpr size_t kPdfwSubsetMaxGlyphs = 0xFFFF;

struct PdfwSubset {
    std::vector<uint8_t> bytes;    // the font program
    std::vector<uint16_t> glyphs;  // glyph i of the subset is glyphs[i] of the font
};

// Builds the subset of `font` (parsed from `data`) whose glyph i is
// `glyphs[i]` of the font; glyphs[0] must be 0 (.notdef), and a glyph may be
// listed again (a copy of it). The components of
// composite glyphs follow the listed glyphs and are renumbered in the
// outlines. `unicode[i]` (0: none) is the character of glyph i, mapped in
// the subset's Windows cmap. Tables: OS/2, cmap, cvt, fpgm, glyf, head, hhea,
// hmtx, loca (long offsets), maxp, name, post (version 3.0), prep, in a
// directory sorted by tag with true lengths and checksums; every table and
// every glyph starts on a 4-byte boundary.
// False, with `error` saying why, for fonts with CFF outlines, glyph ids the
// font does not have, damaged outlines, or more than kPdfwSubsetMaxGlyphs.
bool pdfw_truetype_subset(const PdfwHostFont& font, std::span<const uint8_t> data,
                          std::span<const uint16_t> glyphs, std::span<const uint32_t> unicode,
                          PdfwSubset& out, std::string& error);

// The six capital letters that tag a subset's font name, from the font's
// name and the subset's glyphs: different subsets get different tags.
std::string pdfw_subset_tag(std::string_view font_name, std::span<const uint16_t> glyphs);

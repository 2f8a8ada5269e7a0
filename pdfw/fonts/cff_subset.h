// Subsets of fonts with CFF outlines, made by HarfBuzz's subsetter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PdfwCffSubset {
    std::vector<uint8_t> font;  // the subset as an OpenType font
    std::vector<uint8_t> cff;   // its "CFF " table
};

// The subset of the OpenType font `data` (CFF outlines; of member
// `face_index` when `data` is a collection) that holds
// `glyphs` and .notdef, without layout tables. A CID-keyed font keeps the
// CID of every glyph in the subset's charset; with `keep_glyph_ids` the
// glyphs also keep their ids (the glyphs not held are left empty), which a
// name-keyed font needs for its glyph ids to stay the CIDs shown. False,
// with `error` saying why, when the font cannot be subset.
bool pdfw_cff_subset(std::span<const uint8_t> data, unsigned face_index,
                     std::span<const uint16_t> glyphs, bool keep_glyph_ids, PdfwCffSubset& out,
                     std::string& error);

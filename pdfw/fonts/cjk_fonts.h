// The built-in CJK fonts, the character collections and the predefined
// CMaps.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pdfw/fonts/font_metrics.h"

// A character collection: Adobe-<ordering>-<supplement>.
struct PdfwCidCollection {
    std::string_view ordering;
    std::int32_t supplement;
};

// Collections by index: 0 GB1, 1 CNS1, 2 Japan1, 3 Korea1, 4 Identity.
inline constexpr std::int32_t kPdfwCollectionIdentity = 4;
std::span<const PdfwCidCollection> pdfw_cid_collection_table();

// A predefined CMap with its collection and the lowest PDF version (x 10)
// that knows it.
struct PdfwCMapInfo {
    std::string_view name;
    std::int32_t collection;
    std::int32_t min_compatibility;
};
std::span<const PdfwCMapInfo> pdfw_cmap_table();

// The CMap of exactly this name, or null.
const PdfwCMapInfo* pdfw_cmap_find(std::string_view name);

// A built-in CJK font (encoding key -2, font type 6, italic angle 0, fixed
// pitch, underline -100 and 50, no widths).
struct PdfwCjkFont {
    std::string_view name;
    std::int32_t collection;
    std::uint32_t descriptor_flags;
    std::array<float, 4> font_bbox;
    std::int32_t cap_height;
    std::int32_t x_height;
    std::int32_t ascender;
    std::int32_t descender;
    std::int32_t std_vw;
    std::int32_t std_hw;
};
std::span<const PdfwCjkFont> pdfw_cjk_font_table();

// The built-in CJK font of this name, compared ignoring ASCII case, or null.
const PdfwCjkFont* pdfw_cjk_font_find(std::string_view name);

// Fills `rec` for a CJK font in a predefined CMap: 0 when the CMap is not
// known or needs a later PDF version than `compatibility`; 0 with a code-10
// report when the CMap's collection does not fit the built-in font of that
// name (the Identity collection fits every font); else 1. A name that no
// built-in font has gets the STSong-Light metrics (collection GB1). The
// record's name becomes `font_name`, its encoding name the CMap name, and
// its encoding key -2.
int pdfw_font_load_cjk(PdfwFontMetrics& rec, std::string_view font_name, std::string_view cmap_name,
                       std::int32_t compatibility, PdfwFontReports& reports);

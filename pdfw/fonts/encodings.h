// The encodings of simple fonts: an encoding as a document keeps it, and the
// three built-in 8-bit ones, winansi, macroman and ebcdic.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/fonts/font_metrics.h"
#include "pdfw/pdfw.h"

// An encoding of a document's encoding slots (encoding_slots.h).
struct PdfwEncoding {
    std::string api_name;                  // the name callers use
    std::string pdf_name;                  // written as /Encoding; empty: a /Differences object
    std::vector<std::uint16_t> unicode;    // 256 values by code, or empty until built
    std::vector<std::string> glyph_names;  // 256 names by code, "" for none
};

// A built-in encoding. `pdf_name` is the standard name written as /Encoding,
// empty when the encoding is written as a /Differences object. `unicode`
// holds the glyph-list values of `glyph_names` (0 for codes without one).
struct PdfwBuiltinEncoding {
    std::string_view api_name;
    std::string_view pdf_name;
    const PdfwGlyphNames* glyph_names;
    const std::array<std::uint16_t, 256>* unicode;
};

inline constexpr int kPdfwBuiltinEncodingCount = 3;

// Slot 0 "winansi", 1 "macroman", 2 "ebcdic"; null for any other slot.
const PdfwBuiltinEncoding* pdfw_builtin_encoding(int slot);

// The slot of a built-in encoding by its api name (exact), or -1.
int pdfw_builtin_encoding_slot(std::string_view api_name);

// The glyph name of a code in a built-in slot; empty for none or a bad slot.
std::string_view pdfw_builtin_encoding_glyph(int slot, std::uint8_t code);

// The encodings a document's fonts can be set in: 128 slots, 0 "winansi",
// 1 "macroman" and 2 "ebcdic" built in and shared by all documents, 3 to 127
// loaded for the document (first free first) and released with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/fonts/encodings.h"
#include "pdfw/fonts/font_metrics.h"

struct PdfwDoc;

inline constexpr int kPdfwEncodingSlots = 128;

// The encoding in `slot`, or null for an empty or invalid slot.
const PdfwEncoding* pdfw_encoding_get(const PdfwDoc* doc, int slot);

// The slot whose api name is exactly `api_name`, or -1. The search ends at
// the first empty slot.
int pdfw_encoding_find(const PdfwDoc* doc, std::string_view api_name);

// Stores a loaded encoding in the first free slot: its index. Code 11 when
// all 128 slots are in use, code 9 when it does not have 256 glyph names.
int pdfw_encoding_add(PdfwDoc* doc, PdfwEncoding encoding);

// The Unicode values of the encoding in `slot` by code, made from its glyph
// names when the slot has none yet; code 10 for an empty or invalid slot.
const std::vector<std::uint16_t>& pdfw_encoding_unicode(PdfwDoc* doc, int slot);

// The glyph name of `code` ("" for none).
std::string_view pdfw_encoding_glyph(const PdfwEncoding& encoding, std::uint8_t code);

// The 256 glyph names as views into `encoding` (for the metric loaders).
PdfwGlyphNames pdfw_encoding_glyph_view(const PdfwEncoding& encoding);

// Loads the encoding file `file_name` into the first free slot under the api
// name `name`: the slot, or -3 when the file cannot be read, has a bad line,
// gives a Unicode value the glyph list has no name for, or no slot is free
// (reported; the document is not harmed).
int pdfw_load_encoding_file(PdfwDoc* doc, const std::string& file_name, std::string_view name);

#include "pdfw/fonts/encoding_slots.h"

#include <array>

#include "pdfw/fonts/font_manager.h"
#include "pdfw/fonts/encodings.h"

namespace {

PdfwEncoding make_builtin(int slot) {
  const PdfwBuiltinEncoding* b = pdfw_builtin_encoding(slot);
  PdfwEncoding e;
  e.api_name = b->api_name;
  e.pdf_name = b->pdf_name;
  e.unicode.assign(b->unicode->begin(), b->unicode->end());
  e.glyph_names.reserve(256);
  for (std::string_view name : *b->glyph_names) e.glyph_names.emplace_back(name);
  return e;
}

const std::array<PdfwEncoding, kPdfwBuiltinEncodingCount>& builtins() {
  static const std::array<PdfwEncoding, kPdfwBuiltinEncodingCount> table{make_builtin(0), make_builtin(1),
                                                                         make_builtin(2)};
  return table;
}

}  // namespace

const PdfwEncoding* pdfw_encoding_get(const PdfwDoc* doc, int slot) {
  if (slot < 0 || slot >= kPdfwEncodingSlots) return nullptr;
  if (slot < kPdfwBuiltinEncodingCount) return &builtins()[static_cast<size_t>(slot)];
  const auto loaded = static_cast<size_t>(slot - kPdfwBuiltinEncodingCount);
  return loaded < pdfw_font_state(doc).encodings.size() ? &pdfw_font_state(doc).encodings[loaded] : nullptr;
}

int pdfw_encoding_find(const PdfwDoc* doc, std::string_view api_name) {
  for (int slot = 0; slot < kPdfwEncodingSlots; ++slot) {
    const PdfwEncoding* e = pdfw_encoding_get(doc, slot);
    if (e == nullptr) break;
    if (e->api_name == api_name) return slot;
  }
  return -1;
}

int pdfw_encoding_add(PdfwDoc* doc, PdfwEncoding encoding) {
  if (encoding.glyph_names.size() != 256 || (!encoding.unicode.empty() && encoding.unicode.size() != 256))
    pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", encoding.api_name);
  const size_t used = pdfw_font_state(doc).encodings.size() + kPdfwBuiltinEncodingCount;
  if (used >= static_cast<size_t>(kPdfwEncodingSlots)) pdfw_report_error(doc, PDFW_ERR_LIMIT, "encoding slots");
  pdfw_font_state(doc).encodings.push_back(std::move(encoding));
  return static_cast<int>(used);
}

std::string_view pdfw_encoding_glyph(const PdfwEncoding& encoding, std::uint8_t code) {
  return code < encoding.glyph_names.size() ? std::string_view(encoding.glyph_names[code]) : std::string_view();
}

PdfwGlyphNames pdfw_encoding_glyph_view(const PdfwEncoding& encoding) {
  PdfwGlyphNames names{};
  for (size_t code = 0; code < names.size() && code < encoding.glyph_names.size(); ++code)
    names[code] = encoding.glyph_names[code];
  return names;
}

/*
 * Keeps the three built-in 8-bit encodings in a constant table indexed by slot and answers lookups
 * by slot or by exact api name. The per-code accessors return an empty name or 0 for any slot
 * outside 0 to 2. ebcdic has an empty PDF name, so it is written as a /Differences object.
 */
#include "pdfw/fonts/encodings.h"

namespace {

#include "pdfw/fonts/encodings_data.inc"

constexpr PdfwBuiltinEncoding kBuiltin[kPdfwBuiltinEncodingCount] = {
    {"winansi", "WinAnsiEncoding", &kWinAnsiNames, &kWinAnsiUnicode},
    {"macroman", "MacRomanEncoding", &kMacRomanNames, &kMacRomanUnicode},
    {"ebcdic", "", &kEbcdicNames, &kEbcdicUnicode},
};

}  // namespace

const PdfwBuiltinEncoding* pdfw_builtin_encoding(int slot)
{
    return slot >= 0 && slot < kPdfwBuiltinEncodingCount ? &kBuiltin[slot] : nullptr;
}

int pdfw_builtin_encoding_slot(std::string_view api_name)
{
    for (int i = 0; i < kPdfwBuiltinEncodingCount; ++i)
        if (kBuiltin[i].api_name == api_name)
            return i;
    return -1;
}

std::string_view pdfw_builtin_encoding_glyph(int slot, std::uint8_t code)
{
    const PdfwBuiltinEncoding* enc = pdfw_builtin_encoding(slot);
    // code is 8-bit, so indexing the 256-entry tables cannot go past their end.
    return enc ? (*enc->glyph_names)[code] : std::string_view();
}

std::uint16_t pdfw_builtin_encoding_unicode(int slot, std::uint8_t code)
{
    const PdfwBuiltinEncoding* enc = pdfw_builtin_encoding(slot);
    return enc ? (*enc->unicode)[code] : 0;
}

// The fonts layer's record of a document: its font table and the encoding
// slots loaded for it.
#pragma once

#include <cstdint>

#include "pdfw/core/doc_internal.h"
#include "pdfw/fonts/encodings.h"
#include "pdfw/fonts/font.h"

// The document's font record: the font table (a font's index never changes)
// and the encoding slots 3.. loaded for this document, in slot order (slots
// 0-2 are the built-in encodings shared by all documents).
struct PdfwFontState {
    explicit PdfwFontState(PdfwDoc* doc)
        : fonts(PdfwDocAllocator<PdfwFont>(doc)), encodings(PdfwDocAllocator<PdfwEncoding>(doc))
    { }

    PdfwTable<PdfwFont> fonts;
    PdfwTable<PdfwEncoding> encodings;
    int32_t font_warning = 1;  // the font manager's code-3 failures are reported
};

// The context's font record, made when it is first asked for; the const
// form gives an empty record while none is made.
PdfwFontState& pdfw_font_state(PdfwDoc* doc);
const PdfwFontState& pdfw_font_state(const PdfwDoc* doc);

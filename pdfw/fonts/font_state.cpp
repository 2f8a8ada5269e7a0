// The fonts layer's record of a document, made when it is first asked for.
#include "pdfw/fonts/font_state.h"

PdfwFontState& pdfw_font_state(PdfwDoc* doc)
{
    if (!doc->font_state)
        doc->font_state = {new PdfwFontState(doc), [](PdfwFontState* state) { delete state; }};
    return *doc->font_state;
}

const PdfwFontState& pdfw_font_state(const PdfwDoc* doc)
{
    static const PdfwFontState empty(nullptr);
    return doc->font_state ? *doc->font_state : empty;
}

// Simple fonts over sfnt font files, written when the document is finished.
#pragma once

#include <cstddef>

#include "pdfw/core/doc_internal.h"

// A simple TrueType font, or an OpenType font with CFF outlines as a Type 1
// font, with its font file embedded from memory when asked.
void pdfw_font_write_truetype(PdfwDoc* doc, size_t index);

// TrueType and OpenType fonts loaded into font records: from a font file
// named by a "FontOutline" resource, or from an installed face.
#pragma once

#include <string>
#include <string_view>

#include "pdfw/core/context.h"
#include "pdfw/fonts/font.h"

// Largest font file read from a "FontOutline" resource.
inline constexpr size_t kPdfwSfntMaxFile = 256u << 20;

// Loads the font `name` in the encoding `key` from the sfnt file `file_name`
// (a "FontOutline" value), or from the installed face of that name when
// `file_name` is null. 1 loaded; 0 not: an installed face that does not
// exist or cannot serve the font is 0 without a report, a file that cannot
// be read or validated, an encoding the font cannot serve, and embedding
// that the font's licence forbids are reported in `reports` (code 3).
// Changes of the encoding key are code-11 warnings. The record is named by
// the request; its PostScript name is the font's own.
int pdfw_font_load_truetype(PdfwDoc* doc, PdfwFont& rec, std::string_view name, int32_t key,
                            const std::string* file_name, int embed, PdfwFontReports& reports);

// Loads the installed face `face` as pdfw_findfont_host asks for it: in
// "winansi", or its own encoding for a symbol font. 1 loaded; 0 when no such
// face exists or it has no Windows cmap (not reported); embedding a face
// whose licence forbids it is reported in `reports` (code 3).
int pdfw_font_load_host(PdfwDoc* doc, PdfwFont& rec, std::string_view face, int embed,
                        PdfwFontReports& reports);

// Whether the file starts like an sfnt font (00 01 00 00 or "OTTO").
bool pdfw_font_file_is_sfnt(const std::string& file_name);

// Font objects of installed TrueType faces written as CID fonts.
#pragma once

#include <cstddef>

#include "pdfw/core/context.h"

// A CJK face, not embedded: a Type0 font over the predefined CMap of its
// character set and a CIDFontType2 with /WinCharSet.
void pdfw_font_write_host_cjk(PdfwDoc* doc, size_t index);

// An Identity-H font: a Type0 font, a CIDFontType2 with /W from the face's
// metrics and an identity CID-to-glyph map, the subset of the glyphs shown
// as FontFile2 and a ToUnicode map. A subset that cannot be built is
// reported (code 11) before anything of the font is written.
void pdfw_font_write_host_cid(PdfwDoc* doc, size_t index);

// Font objects of installed faces written as CID fonts: CIDFontType2 fonts
// of TrueType faces, CIDFontType0 fonts of faces with CFF outlines.
#pragma once

#include <cstddef>

#include "pdfw/core/context.h"

// A CJK face, not embedded: a Type0 font over the predefined CMap of its
// character set and a CIDFont with /WinCharSet.
void pdfw_font_write_host_cjk(PdfwDoc* doc, size_t index);

// An Identity-H font: a Type0 font, a CIDFont with /W from the face's
// metrics, the subset of the glyphs shown (TrueType: FontFile2 with an
// identity CID-to-glyph map; CFF: FontFile3 made by HarfBuzz's subsetter)
// and a ToUnicode map. A subset that cannot be built is reported (code 11)
// before anything of the font is written.
void pdfw_font_write_host_cid(PdfwDoc* doc, size_t index);

// Drawing of one text element on the page the writer is writing (a new
// page or an overlay of an existing one).
#pragma once

#include "stamp/text_layout.h"

#include <cstdint>
#include <string_view>

#include "stamp/stamp.h"
#include "stamp/stamp_macros.h"

struct PdfwDoc;

// The encoding with which core fonts are asked for.
inline constexpr const char* kStampCoreEncoding = "host";

// The canonical name of a core font (case-insensitive match), or null.
const char* stamp_core_font_name(const char* name);

// The index of a core font (by that name, any case) or an installed font,
// not embedded; negative when there is none.
int stamp_find_font(PdfwDoc* doc, const char* name);

// How a text element's font is looked up by its name:
// - element: a core font name gives the core font; any other name an
//   installed face, as a font for Unicode text (pdfw_findfont_host_unicode),
//   or as a simple font when it cannot be one;
// - writer: the writer's lookup (pdfw_findfont in the core fonts' encoding;
//   core font names in any case), which also knows the fonts of the
//   resource file (text boxes of stamps queued by handle).
// Either way, text that a simple font cannot show goes to the installed face
// that covers most of it (`substitute`).
enum class StampFontLookup { element, writer };

// The font a text element shows `text` (UTF-8) in; `font` negative when
// there is none.
struct StampElementFont {
    int font = -1;
    bool substitute = false;
};
StampElementFont stamp_element_font(PdfwDoc* doc, const char* name, std::string_view text,
                                    StampFontLookup lookup = StampFontLookup::element);

// A link rectangle in PDF coordinates.
struct StampLinkRect {
    float llx = 0;
    float lly = 0;
    float urx = 0;
    float ury = 0;
};

// Adds an element's link over `rect` on the current page: kind 1 web link,
// 2 page of this document, 3 launch, 4 page of another PDF file. Targets
// are UTF-8; `page_count` is the number of pages of the document being
// written, which `link_page` is kept within. 1 added, 0 nothing to add
// (kind 0, unknown kinds, no target), -1 refused.
using StampLinkAdder = int (*)(PdfwDoc* doc, const StampLinkRect& rect, std::int32_t kind,
                               const char* target, std::int32_t page, std::int32_t page_count);

// Draws `element` in the font `lookup` finds for it: expands its macros
// with `macros`, breaks and aligns the
// lines, places the box by anchor or coordinates with rotation and offsets,
// shows the lines (UTF-8, converted to WinAnsi for simple fonts, to
// UTF-16BE for the CID fonts of installed faces), adds
// the link through `add_link` (may be null: no link), ends the element's
// content stream and marks its streams as background or foreground.
// With `layouts`, lines laid out before for the same text, font and box
// are taken from there and new ones kept.
// 1 drawn; 0 when the font cannot be found, the memory is short or no page
// is being written (nothing is written then); -1 when a writer call failed.
int stamp_draw_text_element(PdfwDoc* doc, const StampTextElement& element,
                            const StampMacroContext& macros, StampLinkAdder add_link,
                            std::int32_t page_count,
                            StampFontLookup lookup = StampFontLookup::element,
                            StampLayoutCache* layouts = nullptr);

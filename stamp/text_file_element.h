// Drawing of a text-file element: a whole plain-text file typeset from the
// current page of a new document on.
#pragma once

#include <cstdint>
#include <string_view>

#include "stamp/stamp.h"

struct PdfwDoc;

// The stamp's page: what new pages are begun with, and the rotation (a
// right angle) the pages the element writes are shown with.
struct StampTextFilePage {
    double width = 594;
    double height = 792;
    std::int32_t rotation = 0;
};

// The font of a text-file element.
struct StampTextFileFont {
    int font = -1;         // negative when it cannot be found or set
    bool unicode = false;  // lines are shown as UTF-16BE after FE FF, else 8-bit
};

// Finds the element's font for the file's `text` (UTF-8) and makes it
// current at `font_size`. A core font, and an installed face other than a
// CJK one when the text is all in WinAnsi, is a simple font in WinAnsi; any
// other installed face shows the text through its CID font (or is a simple
// font when it cannot be one, as a symbol face).
StampTextFileFont SelectStampFont(PdfwDoc* doc, const StampTextFileElement& element,
                                  std::string_view text);

// A rectangle between (x1, y1) and (x2, y2), display coordinates of the
// current page (y downwards), stroked with `line_width` (limited to 1..1000)
// in `stroke_color` and filled in `fill_color` when `fill` is set; colours
// 0x00BBGGRR. 1 drawn; 0 when a coordinate is outside 0..14399 or the
// rectangle is empty (nothing drawn); -1 when a writer call failed.
int DrawRectangle(PdfwDoc* doc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  std::int32_t line_width, std::int32_t stroke_color, bool fill,
                  std::int32_t fill_color);

// Typesets `element` from the current page on: reads, wraps and paginates
// the lines, widens or heightens pages as asked, ends the page and begins
// one of `page`'s size at each page break (counted in `pages_added`); the
// writer's pages are turned by `page.rotation` from the current page on. 1
// drawn; 0 when the file cannot be read or the font cannot be found
// (nothing drawn); -1 when a writer call failed. On a page of an existing
// file (pdfw_begin_existing_page) no page can follow: a page break fails
// with -1, and the page stays open with the lines before it.
int stamp_draw_text_file_element(PdfwDoc* doc, const StampTextFileElement& element,
                                 const StampTextFilePage& page, int& pages_added);

// Drawing of one image element on the page the writer is writing.
#pragma once

#include <cstdint>
#include <span>

#include "stamp/stamp.h"
#include "stamp/text_element.h"

struct PdfwDoc;

// Images this many points (one pixel each) wide or high are refused.
inline constexpr std::int32_t kStampImageSideLimit = 14400;

// The writer's image type of a file by its first bytes: 1 TIFF ("II" or
// "MM"), 2 JPEG (FF D8), 3 GIF ("GIF"), 4 PNG (89 "PNG"); 0 none of them.
int stamp_image_type(std::span<const unsigned char> head);

// Draws `element`: recognises the file, opens it (a TIFF file at
// `tiff_page`), scales it by its size or percentages, places its box like
// any element box, adds the link through `add_link` (may be null), ends the
// element's content stream and marks its streams as background or
// foreground. 1 drawn; 0 when the file cannot be read, is of no known type,
// cannot be opened as an image, is 14400 points or more wide or high, or no
// page is being written (nothing is written into the page then); -1 when a
// writer call failed while drawing.
int stamp_draw_image_element(PdfwDoc* doc, const StampImageElement& element,
                             StampLinkAdder add_link, std::int32_t page_count);

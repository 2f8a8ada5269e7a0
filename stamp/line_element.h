// Drawing of one line element on the page the writer is writing.
#pragma once

#include <cstdint>

#include "stamp/anchor.h"
#include "stamp/stamp.h"

struct PdfwDoc;

// The line's length in whole points: a share of the displayed page height
// when `length_percent_height` is 1 or more, else of the displayed width
// when `length_percent_width` is 1 or more, else the displayed width.
std::int32_t stamp_line_length(const StampPageGeometry& page, const StampLineElement& element);

// Draws `element`: a box as long as the line and `line_width` high is placed
// by anchor or coordinates with offsets and rotation like any element box;
// an unturned line runs along the box's bottom edge, a turned one through
// its centre. Ends the element's content stream and marks its streams as
// background or foreground. 1 drawn; 0 when no page is being written; -1
// when a writer call failed.
int stamp_draw_line_element(PdfwDoc* doc, const StampLineElement& element);

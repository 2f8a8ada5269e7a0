// Page values and colours shared by the element drawers.
#pragma once

#include <cstdint>

#include "stamp/anchor.h"

struct PdfwDoc;

// The box and rotation of the page the writer is on.
StampPageGeometry stamp_current_geometry(PdfwDoc* doc);

// Sets the colour 0x00BBGGRR (red in the low byte) for "stroke", "fill" or
// "both". 1 set, otherwise the writer's result.
int stamp_set_rgb(PdfwDoc* doc, const char* which, std::int32_t color);

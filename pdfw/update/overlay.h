// Overlay of existing pages in an update through the reading library:
// internal parts that tests reach.
#pragma once

#include "pdfw/lex/content_scan.h"

#include <cstdint>
#include <string>

struct PdfwDoc;
struct PdfwLayerHooks;
namespace pdfw {
class ReaderDoc;
}
struct PdfwOverlayPage;

// The kept dictionary of page n (1-based) of the file being updated, read
// the first time it is asked for (with what it inherits written into it);
// `scan` then receives the scan of its own content, else nothing found.
PdfwOverlayPage& pdfw_overlay_page(PdfwDoc* doc, int n, PdfwContentScan& scan);
// The page object's text "n g obj << ... >> endobj ".
std::string pdfw_overlay_page_text(PdfwDoc* doc, int32_t number, const PdfwOverlayPage& page);

// A content stream of an overlaid page was written whole: when it equals a
// drawing stream written before in this update, its objects are taken back
// and the page refers to the earlier stream.
void pdfw_overlay_stream_ended(PdfwDoc* doc);

// Fills in the update's entries of the layer table.
void pdfw_update_layer_hooks(PdfwLayerHooks& layers);

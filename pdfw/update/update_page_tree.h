// The page tree an update through the reading library writes at close
// (update_page_tree.cpp).
#pragma once

#include <cstdint>

struct PdfwDoc;
namespace pdfw {
class ReaderDoc;
}

// Page tree writer of an update (installed at open): without pages created
// in the update it writes nothing and returns 0, so the file keeps its page
// tree and every page keeps its /Parent; with created pages it writes a new
// tree over all pages (leaves of ten) with every page written again under
// its new leaf, the file's own pages with what they inherited written into
// them. Returns the new root's id.
int32_t pdfw_update_write_page_tree(PdfwDoc* doc, pdfw::ReaderDoc& reader);

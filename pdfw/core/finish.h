// The end of a new file: kept pages, catalog, cross-reference table, trailer (finish.cpp, catalog.cpp, xref.cpp).
#pragma once

#include "pdfw/core/context.h"

void pdfw_finish_document(PdfwDoc* doc);
// Writes the page objects kept as text (new pages) and records their offsets.
void pdfw_write_kept_pages(PdfwDoc* doc);
void pdfw_write_catalog(PdfwDoc* doc, int32_t pages_root);
// Catalog entries by the document's settings, each ending with a blank:
// the open action to page object `page` (empty when none is asked for),
// the page mode (empty for none) and the viewer preferences.
std::string pdfw_catalog_open_action_entry(PdfwDoc* doc, int64_t page);
std::string pdfw_catalog_page_mode_entry(int32_t page_mode);
std::string pdfw_catalog_viewer_prefs_entry(uint32_t viewer_prefs);
int64_t pdfw_write_xref(PdfwDoc* doc);  // returns the xref offset
void pdfw_write_trailer(PdfwDoc* doc, int64_t xref_offset);
// The file identifier for an encrypted file: computed once, then kept.
const std::array<uint8_t, 16>& pdfw_file_id(PdfwDoc* doc);

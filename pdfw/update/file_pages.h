// The ids of the file's own pages in an update through the reading library,
// listed when first needed (file_pages.cpp).
#pragma once

#include <cstdint>

struct PdfwDoc;

// Puts the ids of the file's pages into page_ids (once; the open only counts
// them, as listing them finds every page of the file) and returns how many
// the file has; 0 for an update that reads no file.
int32_t pdfw_update_list_file_pages(PdfwDoc* doc);

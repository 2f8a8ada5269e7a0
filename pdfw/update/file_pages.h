// The ids of the file's own pages in an update through the reading library,
// listed when first needed (file_pages.cpp).
#pragma once

struct PdfwDoc;

// Puts the ids of the file's pages into page_ids (once; the open only counts
// them, as listing them finds every page of the file).
void pdfw_update_list_file_pages(PdfwDoc* doc);

// Pages, their content streams and the page tree (page.cpp, page_tree.cpp).
#pragma once

#include "pdfw/core/context.h"

// Clears the per-page fields (thumbnail, streams, procsets, save level, page
// boxes), enters the page state and resets the content state, for a new page
// and for an overlaid one alike.
void pdfw_page_enter(PdfwDoc* doc);
int pdfw_content_begin(PdfwDoc* doc);
void pdfw_content_end(PdfwDoc* doc);
// Takes back the open content stream when nothing was written into it (no
// object is left for it); false, and nothing changed, when it cannot.
bool pdfw_content_drop_if_empty(PdfwDoc* doc);
void pdfw_procset_write_resources(PdfwDoc* doc);
// Counts the page being ended into the leaves of ten, after the pages listed
// before it and not counted yet (an update's pages of the file), so that
// the leaves hold every page in order; returns the id of its leaf.
int32_t pdfw_page_tree_count_page(PdfwDoc* doc);
// Pages counted into the leaves so far.
int64_t pdfw_page_tree_counted(const PdfwDoc* doc);
// Counts the page being ended, which was put at `position` (from 1) of the
// pages; returns the id of the leaf that holds that position now.
int32_t pdfw_page_tree_parent_at(PdfwDoc* doc, int32_t position);
int32_t pdfw_write_page_tree(PdfwDoc* doc, int32_t parent, size_t leaf_from, size_t page_from,
                             int32_t count);
void pdfw_write_pages_node(PdfwDoc* doc, int32_t id, int32_t parent, std::span<const int32_t> kids,
                           int32_t count);

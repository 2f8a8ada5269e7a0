// Incremental update of a file opened through the reading library: the
// writer context's update state and the steps of its open and close.
//
// Everything the update writes stays in the output buffer until the close,
// which appends it to the file in one write and flushes it to disk; on any
// failure the file is cut back to its original length. The original bytes
// are never changed. Objects of the file are never read as file text: they
// are fetched through the reader (objects in object streams have no offset)
// and written as text (object_text.h).
//
// What the page overlay builds on:
// - pdfw_update_input_text / pdfw_update_rewrite_object: the newest text of
//   an input object and writing a new version of it (marked changed, its
//   generation kept, later reads see the new text);
// - pdfw_update_scan_hooks: scanner hooks that serve those texts, so that
//   the text-level merges never read the file;
// - pdfw_update_set_page_tree_writer: writes the new page tree at close and
//   returns its root id; the catalog's /Pages then points to it.
#pragma once

#include "pdfw/update/update_state.h"

#include <cstdint>

// pdfw_update_open and pdfw_update_open_file for a context whose layers
// are `layers` (pdfw/library.cpp gives the whole library's).
PdfwDoc* pdfw_update_open_with(const PdfwLayerHooks* layers, pdfw::ReaderDoc* reader,
                               int32_t* progress, int* result);
PdfwDoc* pdfw_update_open_file_with(const PdfwLayerHooks* layers, const char* name,
                                    const char* owner_password, const char* user_password,
                                    int32_t* progress, int* result);

// Steps of the close, in their order. Each appends to the output.
void pdfw_update_write_tail(PdfwDoc* doc, pdfw::ReaderDoc& reader);
// Puts the ids of the file's pages into page_ids (once; the open only counts
// them, as listing them finds every page of the file).
void pdfw_update_list_file_pages(PdfwDoc* doc);
// The Info object: the file's own dictionary in its stored order with the
// values set since the open (unchanged values keep their bytes, new 8-bit
// values holding non-ASCII UTF-8 become UTF-16BE), the other keys as they
// were, ModDate now. Written under the file's /Info number and generation
// and its offset returned; without one, a new object listed with the new
// objects (result 0) whose number becomes input_info.
int64_t pdfw_update_write_info(PdfwDoc* doc);
// The catalog with /Pages pointing to the object number `pages_root` and
// /Metadata to `metadata` (0: the entry as it was); returns its offset.
int64_t pdfw_update_write_catalog(PdfwDoc* doc, int64_t pages_root, int64_t metadata = 0);
// The cross-reference section and trailer in the form of the file's last
// section; `info_offset` and `catalog_offset` 0 when not written.
void pdfw_update_write_xref_trailer(PdfwDoc* doc, int64_t info_offset, int64_t catalog_offset);

// True when the caller changed an information value since the open.
bool pdfw_update_info_changed(const PdfwDoc* doc);

void pdfw_update_set_page_tree_writer(PdfwDoc* doc, PdfwUpdatePageTreeWriter writer);
void pdfw_update_set_write_hook(PdfwDoc* doc, PdfwAppendWriteHook hook);

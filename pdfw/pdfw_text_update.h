// Text-level update of an existing PDF file: the file is read as text (its
// classic cross-reference tables and trailers, the objects they point to),
// pages of it are edited with the writer's content calls, and pdfw_close
// appends the rewritten and new objects, a cross-reference section and a
// trailer chained to the file's last one (with /Murtel, the file's length
// before the append). Nothing is written to the file before the close,
// which appends everything in one write flushed to disk; on any failure the
// file is cut back to its length, and a context deleted without a close
// leaves it untouched. The file's permissions are never changed.
//
// Accepted: headers %PDF-1.1 to %PDF-1.7 and %PDF-2.0 within the first 16 bytes, classic
// cross-reference tables only (a file whose last section is a
// cross-reference stream is refused with -3), files below 2 GiB, no
// encryption or the Standard security handler with RC4 (revisions 2 and 3)
// and an empty user password.
#pragma once

#include "pdfw/pdfw.h"

// Opens `name` for a text-level update in `doc` (object state): 1 opened
// (document state, update mode 2); -3 the header is not accepted or the
// file's last section is a cross-reference stream; -1 any other failure
// (cannot be read or written, not a regular file, damaged cross-reference
// data or trailer chain, a page tree readers may take otherwise than the
// update: a page or node that does not read whole, a kid naming another
// generation, a root whose /Count is not the number of pages the tree
// reaches, a linearized file whose tree does not give the pages its
// linearization gives; a page whose content names an object the
// cross-reference data does not give; encryption refused, no page). 0 in
// the wrong state.
// Such an update edits the file's own pages only: its close writes no page
// tree, so pdfw_begin_page is refused (-1, nothing written, the context goes
// on); new pages need pdfw_raw_open_for_page_append.
int pdfw_raw_open_for_append(PdfwDoc* doc, const char* name);
// Opens `name` as pdfw_raw_open_for_append does, for a close that adds the
// pages begun with pdfw_begin_page after the file's own pages, whatever
// insert position they were begun with, in the order begun (a subtree
// under the file's page root, whose /Count and /Kids are rewritten) and
// rewrites the catalog in place when an open action, viewer preferences or
// a page mode were set (update mode 1). Such a close needs at least one new
// page; existing pages may be edited as well. Results as above.
int pdfw_raw_open_for_page_append(PdfwDoc* doc, const char* name);
// A new context with `name` open as pdfw_raw_open_for_append does; null on failure, with *result
// (when given) the failure code, else 1.
PdfwDoc* pdfw_open_existing(const char* name, int* result);
// Number of pages of the open file that can be edited (pages with content
// and resources, in document order); 0 for other contexts.
int pdfw_existing_page_count(PdfwDoc* doc);
// Edits page `n` (0-based) of the open file: the begin (document state)
// wraps the page's own content in a "q"/"Q" pair and opens a stream placed
// after it into which the content calls draw, in the page's default
// coordinates (stamp box and rotation as pdfw_stamp_get_page reports); the
// end (page state) writes the page object again with the new streams in
// /Contents, the used resources merged into its resources and its new
// links; pdfw_end_page refuses such a page (-1, it stays open). A page may
// be edited again; the edits add up. 1 done, 0 in the wrong state, -1 on
// failure (page outside the collected pages, unbalanced saves at the end, a
// page that cannot be edited).
int pdfw_begin_existing_page(PdfwDoc* doc, int n);
int pdfw_end_existing_page(PdfwDoc* doc, int n);

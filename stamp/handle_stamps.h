// Stamping an existing PDF file by handle: open the file, queue text boxes,
// images and lines, choose the pages, and close the handle, which draws
// every queued stamp on each selected page and appends the result to the
// file (a text-level update, pdfw/pdfw_text_update.h).
//
// The handle table is process-wide and unguarded: open, close and the
// queuing calls must not run on two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

struct PdfwDoc;

// Slots of the handle table; handles are 1..kStampHandleSlots.
inline constexpr int kStampHandleSlots = 1023;

// Stores `doc` in the first empty slot, which owns it from then on, and
// returns its number; 0 when the table is full (or `doc` is null), and the
// caller keeps `doc`.
int pdfw_stamp_register_handle(PdfwDoc* doc);
// The slot's context; null for a handle outside 1..1023 or an empty slot.
PdfwDoc* pdfw_stamp_lookup_handle(int handle);
// Empties the slot: its queue is dropped and its context deleted with
// nothing written (the file stays as it was). 1, or 0 for a handle outside
// 1..1023.
int pdfw_stamp_release_handle(int handle);

// Opens `name` for a text-level update: a handle above 0; 0 for a null or
// empty name; the opening's failure (-1, -3) as it is; -1 when the table is
// full (the file is left as it was).
int pdfw_stamp_open(const char* name);
// Draws the queued stamps on the selected pages, appends the result and
// closes the file; the handle is released. Returns 1 written, -1 when the
// append failed (the file is unchanged), 0 for a handle without a context.
int pdfw_stamp_close(int handle);

// Page selection: first page (from 1; 0 or less is 1, beyond the last is
// the last) and a count (0 or less: to the last page); both -1: the even
// pages, both -2: the odd pages, both -3: the last page. Default: all.
// 1, or 0 for a handle without a context.
int pdfw_stamp_select_pages(int handle, int first_page, int count);

// Base-14 font ids: 100-103 Times, 200-203 Courier, 300-303 Helvetica
// (roman, bold, italic or oblique, bold italic or bold oblique), 400 Symbol,
// 500 ZapfDingbats.
// Copies the name of base-14 font `id` with its NUL into `buffer` of `size`
// bytes: 1, or 0 for another id or a buffer too small.
int pdfw_stamp_font_name_from_id(char* buffer, size_t size, int id);
// The id of a base-14 name compared without regard to case; 0 for any other.
int pdfw_stamp_font_id_from_name(const char* name);

// Queues a text box (UTF-8 text with stamp macros; positions in display
// coordinates, or an anchor code -1..-9 in both x and y). max_width 0: no
// limit; max_height 0: no limit, else the box height (lines beyond it are
// left out). colour 0x00BBGGRR (0 is drawn as 0x010101); flags 0x10 wrap at
// spaces, 1 centred, 2 right-aligned (centred wins); rotation in degrees
// (negative values get 360 added once); font: a base-14 id, else
// `font_name` (an installed or resource font), else Times-Roman; size 0 or
// less is 16; link kinds 0 none, 1 URI, 2 page of this file, 3 launch, 4
// page of another PDF file. 1 queued; 0 refused (no text, a negative
// maximum, no context, or a context not updating a file at text level).
int pdfw_stamp_add_text(int handle, int x, int y, int max_width, int max_height, const char* text,
                        int color, int flags, int offset_x, int offset_y, int rotation,
                        int background, int outline, int font_id, const char* font_name,
                        int font_size, int link_kind, const char* link_target, int link_page);
// Queues an image (TIFF page 1, JPEG, GIF, PNG by their first bytes); width
// and height 0: the image's own; scales in percent (0: none). 1 queued, 0
// refused (no file name, negative sizes, no text-level context).
int pdfw_stamp_add_image(int handle, int x, int y, int width, int height, const char* image_file,
                         int offset_x, int offset_y, int rotation, int background,
                         int scale_percent_x, int scale_percent_y, int link_kind,
                         const char* link_target, int link_page);
// Queues a line `line_width` points wide; its length is a share in percent
// of the displayed page height (wins when above 0) or width (0 for both:
// the width). 1 queued, 0 refused (width below 1, no text-level context).
int pdfw_stamp_add_line(int handle, int x, int y, int line_width, int color, int offset_x,
                        int offset_y, int rotation, int background, int length_percent_height,
                        int length_percent_width);

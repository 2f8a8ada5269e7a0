// Public interface of the PDF writer library.
//
// Every call takes the writer context first. Results: 1 success, 0 nothing
// done or called in the wrong state (the context stays usable), negative for
// failures; calls that return a context return null on failure. No exception
// leaves the library.
#pragma once

#include <cstddef>
#include <cstdint>

struct PdfwDoc;

// Error hook: (context, code, message). Codes: 1 out of memory, 2 input or
// output, 3 wrong sequence or state, 9 bad argument, 10 internal or unexpected
// value, 11 limit or unsupported input; 0 for a call made in the wrong state
// (the message is then the call's name).
using PdfwErrorHandler = void (*)(PdfwDoc* doc, int code, const char* message);
// Allocation hooks. The context is null while the context itself is allocated.
using PdfwAllocFn = void* (*)(PdfwDoc* doc, size_t size, const char* tag);
using PdfwReallocFn = void* (*)(PdfwDoc* doc, void* block, size_t size, const char* tag);
using PdfwFreeFn = void (*)(PdfwDoc* doc, void* block);

// Contexts.
PdfwDoc* pdfw_new();
// A null handler selects the default one (which does nothing). A null
// allocate selects the three default allocation hooks; a non-null allocate
// needs non-null reallocate and release hooks.
PdfwDoc* pdfw_new_ex(PdfwErrorHandler handler, PdfwAllocFn allocate, PdfwReallocFn reallocate,
                     PdfwFreeFn release, void* opaque);
// Releases the context and any unfinished document (whose file is removed).
void pdfw_delete(PdfwDoc* doc);

// Documents. `name` "-" writes to standard output; a null or empty name
// writes to memory (take the bytes with pdfw_get_buffer after pdfw_close).
// Returns 1, or -1 when the file cannot be created.
int pdfw_open_file(PdfwDoc* doc, const char* name);
// pdfw_new, the PDF version times ten (14 = PDF 1.4), then pdfw_open_file.
PdfwDoc* pdfw_new_document(const char* name, int compatibility);
// Finishes the file and returns the context to the object state. Returns 1,
// 0 when called in the wrong state or without pages (the document stays
// open), -1 when writing failed (only pdfw_delete remains possible).
int pdfw_close(PdfwDoc* doc);
int pdfw_close_and_delete(PdfwDoc* doc);
// The bytes of a memory output after pdfw_close; valid until the next
// pdfw_open_file or pdfw_delete. Null for a file output or in another state.
const uint8_t* pdfw_get_buffer(PdfwDoc* doc, size_t* size);

// Pages. Sizes in points. In an update through the reading library the page
// goes before page `insert_position` (1 to the file's page count, counting
// the pages inserted before it); any other position, and any other context
// (a text-level page append included), adds it after the last page. 1
// begun; 0 in the wrong state; -1 refused (a size out of range, or a
// text-level update opened with pdfw_raw_open_for_append or
// pdfw_open_existing, whose close adds no page): nothing of the page is
// written, and the context goes on as it was.
int pdfw_begin_page(PdfwDoc* doc, double width, double height, int insert_position);
// 1 ended; 0 in the wrong state; -1 refused (unbalanced saves, a page box
// out of order, or a page begun with pdfw_begin_existing_page, which
// pdfw_end_existing_page ends: it stays open).
int pdfw_end_page(PdfwDoc* doc);
// The /Rotate of the pages ended from now on, the current one included: 0,
// 90, 180 or 270 degrees clockwise (0 writes none). 1; -1 for another value;
// 0 in the wrong state.
int pdfw_set_page_rotation(PdfwDoc* doc, int degrees);
int pdfw_stamp_end_page(PdfwDoc* doc);

// Bookmark to the current page under the item `parent` (0 = top level).
// Returns the new item's index (1, 2, ...), 0 in the wrong state, -1 on a bad
// title or parent.
int pdfw_add_bookmark(PdfwDoc* doc, const char* title, int parent, int open);

// Display duration in seconds of the pages ended from now on (0 = none).
int pdfw_set_duration(PdfwDoc* doc, double seconds);

// Document information of the open document. `key`: "Title", "Author",
// "Subject", "Keywords", "Creator", "Producer" or "CreationDate". `value` holds
// `length` bytes: a UTF-16BE text when it begins with FE FF, else an 8-bit
// text; a null value removes the entry.
int pdfw_set_info(PdfwDoc* doc, const char* key, const char* value, size_t length);

// Encryption of the new file with the Standard security handler, set before
// the first object is written. `mode` 0 turns encryption off; 3 is AES-128
// (key length 16); any other mode is RC4 with `key_length` 5 (40 bits) or 16
// (128 bits). `permissions` is the permission word (bits from
// pdfw_permission_add_bit); the /P value is that word with bits 1 and 2
// cleared and bits 7, 8 and 13 to 32 set. Passwords are used up to their
// first 32 bytes; null is empty. Returns 1, -1 on a bad argument or when
// objects were already written, 0 in the error state.
int pdfw_set_security(PdfwDoc* doc, int mode, int permissions, int key_length,
                      const char* owner_password, const char* user_password);
// Sets bit n (counted from 1) of a permission word.
void pdfw_permission_add_bit(int32_t* word, int n);

// Page content. Each operator writes its PDF operator into the current
// page's content stream and keeps a shadow of the graphics, text and colour
// state per save level (ten levels), so that a parameter is written only when
// it changes. Results: 1 done (also when nothing needed writing), 0 called in
// the wrong state, -1 refused (bad argument, limit, wrong sequence).

// Graphics state.
int pdfw_save(PdfwDoc* doc);
int pdfw_restore(PdfwDoc* doc);
int pdfw_translate(PdfwDoc* doc, float tx, float ty);
int pdfw_scale(PdfwDoc* doc, float sx, float sy);
int pdfw_rotate(PdfwDoc* doc, float degrees);
// Dash pattern: both 0 = solid.
int pdfw_setdash(PdfwDoc* doc, float on, float off);
// Out-of-range values are ignored: flatness 0..100, join and cap 0..2,
// miter limit >= 1, line width > 0.
int pdfw_setflat(PdfwDoc* doc, float flatness);
int pdfw_setlinejoin(PdfwDoc* doc, int join);
int pdfw_setlinecap(PdfwDoc* doc, int cap);
int pdfw_setmiterlimit(PdfwDoc* doc, float limit);
int pdfw_setlinewidth(PdfwDoc* doc, float width);

// Paths: a move-to or rectangle begins a path, a stroke or fill ends it.
int pdfw_moveto(PdfwDoc* doc, float x, float y);
int pdfw_rect(PdfwDoc* doc, float x, float y, float width, float height);
int pdfw_lineto(PdfwDoc* doc, float x, float y);
int pdfw_stroke(PdfwDoc* doc);
int pdfw_fill_stroke(PdfwDoc* doc);

// Colour. `type`: "fill", "stroke" or "both"; `space`: "gray" (c1), "rgb"
// (c1..c3), "cmyk" (c1..c4), each value 0..1; "spot" (c1 colour-space table
// index, c2 tint) or "pattern" (c1 pattern table index). Words are exact.
int pdfw_setcolor(PdfwDoc* doc, const char* type, const char* space, float c1, float c2, float c3,
                  float c4);

// Text. Texts are byte strings in the font's encoding (or UTF-16BE after
// FE FF); `length` 0 means up to the terminator (a NUL, or a NUL pair for
// UTF-16BE). `font` is an index of the document's font table.
int pdfw_set_text_pos(PdfwDoc* doc, float x, float y);
int pdfw_setfont(PdfwDoc* doc, int font, float size);
int pdfw_show(PdfwDoc* doc, const char* text);
int pdfw_show2(PdfwDoc* doc, const char* text, size_t length);
int pdfw_show_xy(PdfwDoc* doc, const char* text, float x, float y);
int pdfw_show_xy2(PdfwDoc* doc, const char* text, size_t length, float x, float y);
// Next line (one leading down, at the line's start), then the text.
int pdfw_continue_text(PdfwDoc* doc, const char* text);
int pdfw_continue_text2(PdfwDoc* doc, const char* text, size_t length);
// Width in points of a text in a font at a size, with the current spacing,
// scaling and text matrix; 0 for an empty text or a bad font or size.
float pdfw_stringwidth(PdfwDoc* doc, const char* text, int font, float size);
float pdfw_stringwidth2(PdfwDoc* doc, const char* text, size_t length, int font, float size);

// Links of the current page: a clickable rectangle (llx, lly, urx, ury in
// default user space) written as a link annotation when the page ends, with
// the border style in force when the link was added. `page` counts from 1.
// `dest` is how the target page is shown: "retain", "fitpage", "fitwidth",
// "fitheight" or "fitbbox" (exact words). Results: 1 added, 0 called outside
// a page, -1 refused (bad argument; nothing added).
// A page of this document (it may not exist yet); a null dest is "retain".
int pdfw_add_locallink(PdfwDoc* doc, float llx, float lly, float urx, float ury, int page,
                       const char* dest);
// A page of another PDF file; a null dest is "fitpage".
int pdfw_add_pdflink(PdfwDoc* doc, float llx, float lly, float urx, float ury, const char* filename,
                     int page, const char* dest);
// A URL (not empty).
int pdfw_add_weblink(PdfwDoc* doc, float llx, float lly, float urx, float ury, const char* url);
// A file to launch.
int pdfw_add_launchlink(PdfwDoc* doc, float llx, float lly, float urx, float ury,
                        const char* filename);
// Border of the links added from now on: `style` "solid" (also null) or
// "dashed" (3 on, 3 off), `width` >= 0 in points; black. The default, solid
// of width 1, writes no border entries. Allowed in the document and page
// states; a refused call changes nothing.
int pdfw_set_border_style(PdfwDoc* doc, const char* style, float width);

// Parameters by keyword (case-sensitive). Settable: "compress" (0..9),
// "floatdigits" (3..6), "pagewidth", "pageheight", the box coordinates
// ("CropBox.llx" ... "ArtBox.ury"), "leading", "textrise", "horizscaling"
// (percent), "charspacing", "wordspacing", "textrendering" (0..7), "duration".
int pdfw_set_value(PdfwDoc* doc, const char* keyword, float value);
// Readable: "textx", "texty", "currentx", "currenty", "leading", "textrise",
// "charspacing", "wordspacing", "horizscaling", "textrendering", "font",
// "fontsize"; with a font index as modifier "capheight", "ascender",
// "descender"; with an image index "imagewidth", "imageheight", "resx",
// "resy". 0 on any failure; "major", "minor", "revision" are always 0.
float pdfw_get_value(PdfwDoc* doc, const char* keyword, float modifier);
// which 1: "imagewidth", 2: "imageheight" of image `image`; -1 for another which.
float pdfw_get_image_size(PdfwDoc* doc, int which, int image);

// Images. `type` "tiff", "jpeg", "gif" or "png" (any case); `options` one
// word the importer accepts ("page" n: TIFF page n; "colorize" n: one-component
// image drawn in colour-space entry n; "mask": 1-bit image as stencil mask;
// "masked" n: image n (a stencil mask) masks this one; "invert";
// "ignoremask"), or null / empty. The image data is written at once; the
// result is the image's index, or -1. Type numbers: 1 tiff, 2 jpeg, 3 gif,
// 4 png.
int pdfw_open_image_file(PdfwDoc* doc, const char* type, const char* file_name, const char* options,
                         int number);
int pdfw_open_image_by_type(PdfwDoc* doc, int type, const char* file_name);
int pdfw_open_image_page(PdfwDoc* doc, int type, const char* file_name, int page);
// From now on images `limit` pixels or more wide or high are refused before
// their data is written (0: no such limit). 1, 0 for a bad context.
int pdfw_set_image_side_limit(PdfwDoc* doc, int limit);
// Draws an open image with its lower-left corner at (x, y), one pixel per
// `scale` points. 1, 0 in the wrong state, -1 refused.
int pdfw_place_image(PdfwDoc* doc, int image, float x, float y, float scale);
// Frees the index; the image stays in the file. 1, 0 in the wrong state, -1 refused.
int pdfw_close_image(PdfwDoc* doc, int image);

// Fonts. The result is the font's index in the document (stable for the
// whole document), or -1. A font is loaded once per name and encoding; a
// later request with the same name and encoding returns the same index.
// `encoding`: "builtin" (the font's own), "host" (read as "winansi"),
// "winansi", "macroman", "ebcdic", a loaded encoding's name, or a predefined
// CJK CMap name (such as "UniGB-UCS2-H") for a CJK font. `embed` 1 embeds
// the font program named by the font's "FontOutline" resource (a PFA or PFB
// file); CJK fonts are never embedded.
int pdfw_findfont(PdfwDoc* doc, const char* name, const char* encoding, int embed);
// An installed face by name. A CJK face becomes a CID font (CIDFontType2
// for TrueType outlines, CIDFontType0 for CFF outlines): embedded, an
// Identity-H font with a subset of the glyphs shown and a ToUnicode map; not
// embedded, a font over the predefined CMap of its character set (texts in
// its code page: GBK, Shift-JIS, UHC or Big5). An embedded face with
// CID-keyed CFF outlines is an Identity-H font whatever its character set.
// Texts shown in CID fonts may also be UTF-16BE after FE FF.
int pdfw_findfont_host(PdfwDoc* doc, const char* face, int embed);
// The installed face (TrueType or CFF outlines, embedding allowed) that
// covers the most characters of the UTF-8 `text`, TrueType before CFF when
// two cover as many, as an embedded Identity-H font with a subset and a
// ToUnicode map; texts are shown in it as UTF-16BE after FE FF. -1 when no
// installed face covers any of them.
int pdfw_findfont_unicode(PdfwDoc* doc, const char* text);
// The installed face `face` (any character set) as a font for Unicode text,
// shown as UTF-16BE after FE FF: an embedded Identity-H font with a subset
// and a ToUnicode map; a CJK face whose licence forbids embedding is the
// font over the predefined CMap of its character set instead. -1 when there
// is no such face, for a symbol face, or when its licence forbids embedding
// a face of another character set.
int pdfw_findfont_host_unicode(PdfwDoc* doc, const char* face);
// 1 when the installed face `face` has a CJK character set (it is shown
// through a CID font however it is asked for), 0 when it has another, -1
// when there is no such face. Nothing is loaded into the document.
int pdfw_host_face_is_cjk(PdfwDoc* doc, const char* face);
// 1 when texts shown in font `font` may be UTF-16BE after FE FF (the CID
// fonts of installed faces), else 0.
int pdfw_font_shows_unicode(PdfwDoc* doc, int font);
// 1 when font `font` has a glyph for the character (installed faces only), else 0.
int pdfw_font_has_char(PdfwDoc* doc, int font, uint32_t code_point);
// The Unicode value of `code` in built-in encoding `slot` (0 "winansi", 1
// "macroman", 2 "ebcdic"); 0 for none or another slot.
uint16_t pdfw_builtin_encoding_unicode(int slot, uint8_t code);

// Incremental update of an existing file opened through the reading library
// (pdfw::ReaderDoc, opened by pdfw_reader_open of pdfw/pdfw_reader.h). The update's objects, the
// information dictionary (the file's own, with the values set through
// pdfw_set_info), the catalog, a cross-reference section in the form of the
// file's last one and a trailer chained to it are appended at close, in one
// write flushed to disk; on failure the file is cut back to its original
// length. Until the close the file is not touched: pdfw_delete abandons the
// update.
namespace pdfw {
class ReaderDoc;
}

// Results of the update calls.
enum PdfwUpdateResult : int {
    PDFW_UPDATE_OK = 1,
    PDFW_UPDATE_NOTHING = 0,       // nothing to write; the file is unchanged
    PDFW_UPDATE_FAILED = -1,       // failure; the file is unchanged
    PDFW_UPDATE_PASSWORD = -2,     // encrypted and neither password fits
    PDFW_UPDATE_UNSUPPORTED = -3,  // cannot be updated in place (see pdfw_update_open)
};

// A writer context in document state that updates the file `reader` has
// open; the reader must outlive it. Null on failure, with *result (when
// given) -1, or -3 when the file cannot be updated in place: its
// cross-reference data had to be reconstructed or its last section cannot
// be found, the file changed since it was read, or its encryption cannot be
// reproduced (AES-256, crypt filters other than the standard one, metadata
// left in the clear, a direct /Encrypt dictionary). `progress` receives the
// codes 17 to 20 while the context is seeded.
PdfwDoc* pdfw_update_open(pdfw::ReaderDoc* reader, int32_t* progress, int* result);
// Opens the named file through the reading library with the passwords
// (null = none) and makes the update context, which owns the reader.
// *result: 1, -1 (cannot open or read), -2 (password), -3 (as above).
PdfwDoc* pdfw_update_open_file(const char* name, const char* owner_password,
                               const char* user_password, int32_t* progress, int* result);
// The reader of an update context; null for other contexts.
pdfw::ReaderDoc* pdfw_update_reader(PdfwDoc* doc);
// 1 when the update holds pages or objects not written yet (overlays,
// inserted pages), else 0 (also for other contexts).
int pdfw_update_has_pages(PdfwDoc* doc);
// Writes the update and deletes the context (also on failure). `reader` is
// the one given at open, or null. Returns 1 written and flushed to disk, 0
// nothing to write (file unchanged), -1 failed (file unchanged).
int pdfw_update_close(PdfwDoc* doc, pdfw::ReaderDoc* reader);

// Overlay of page `page` (1-based) of the file an update context has open.
// The begin makes it the current page: the page's own content is wrapped in
// a "q"/"Q" pair (with extra "q" or "Q" when the page's content leaves its
// graphics state unbalanced), and the content operators draw from then on
// into a new stream placed after it, in the page's default coordinates
// (origin and size of its crop box, else its media box, in the page's
// stamp box; its rotation in 0, 90, 180, 270). The end writes the page
// object again: /Contents with the new streams around its own content,
// /Resources completed inline with the fonts, colour spaces, patterns,
// images and procedure sets used (shared resource objects of the file stay
// as they are), and the attributes it inherited from the page tree written
// into it.
// The page keeps its place in the page tree. A page may be overlaid more
// than once; the overlays add up. Both return 1, 0 in the wrong state
// (begin: not in document state; end: not in an overlay), -1 on failure
// (page outside 1..page count, end with another page than the begin, page
// unreadable); a failed end leaves the context in the page state.
int pdfw_update_begin_page(PdfwDoc* doc, int page);
int pdfw_update_end_page(PdfwDoc* doc, int page);

// XMP metadata of an update. When the file's catalog has a /Metadata
// stream, the close writes a new one in which the properties that mirror
// the information strings hold these texts (title dc:title, author
// dc:creator, subject dc:description, keywords pdf:Keywords, creator
// xmp:CreatorTool, producer pdf:Producer) and xmp:ModifyDate and
// xmp:MetadataDate the time of the close, all else in the packet kept, and
// points the catalog's /Metadata at it (encrypted like the file's other
// streams). Files without a metadata stream get none. Texts are UTF-8 of
// `length` bytes; a null text keeps what an earlier call set (or the
// packet's own value); characters XML does not allow are left out.
struct PdfwXmpText {
    const char* text;
    size_t length;
};
struct PdfwXmpInfo {
    PdfwXmpText title, author, subject, keywords, creator, producer;
};
// 1 kept for the close; 0 not an update context, or called in the wrong
// state; -1 a text that is not UTF-8 (nothing kept).
int pdfw_update_set_xmp_info(PdfwDoc* doc, const PdfwXmpInfo* info);

// Values the stamping layer places elements by: the current page's box
// (lower-left corner and size in whole points) and its rotation as shown
// (0, 90, 180 or 270). A new page sets the box to (0, 0, width, height) and
// the rotation to 0.
struct PdfwStampPage {
    int32_t x0;
    int32_t y0;
    int32_t width;
    int32_t height;
    int32_t rotation;
};
// Sets the defaults; `keep` 0 also sets the box size to 594 x 792 and the
// rotation to 0 (the origin stays). 1, or 0 for a bad context.
int pdfw_stamp_reset_defaults(PdfwDoc* doc, int keep);
// The current values; 1, or 0 for a bad context or a null record.
int pdfw_stamp_get_page(PdfwDoc* doc, PdfwStampPage* page);
// Number of content streams of the current page so far; -1 outside a page.
int pdfw_stamp_stream_count(PdfwDoc* doc);
// Ends the current content stream and opens a new one; every stream from
// index `first` (counted from 0) up to the one before the new stream gets
// the mark `background` (1: placed before the page's own content, 0: after
// it). 1 done, 0 outside a page, -1 on a write failure.
int pdfw_stamp_end_element(PdfwDoc* doc, int first, int background);
// Gives the new page being written another size (3..14400 points each way),
// for its media box and for the box the elements are placed by. 1, 0
// outside a page, -1 for a size out of range.
int pdfw_stamp_set_page_size(PdfwDoc* doc, double width, double height);

// The font manager inside the writer: font lookup, page font resources, the
// merge into an existing page's resources, and the font objects written at
// the end of the document. The public calls are in pdfw/pdfw.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdfw/core/context.h"
#include "pdfw/core/strings.h"
#include "pdfw/fonts/font.h"
#include "pdfw/fonts/font_state.h"
#include "pdfw/lex/scan.h"

inline constexpr size_t kPdfwFontTableCapacity = 16;
inline constexpr size_t kPdfwFontNameMax = 63;  // longest name the loaders are given

// Fills in the font entries of the layer table: the font table at the
// document's beginning and release, the page's /Font entry and the font
// objects at the document's end.
void pdfw_font_layer_hooks(PdfwLayerHooks& layers);

void pdfw_font_table_init(PdfwDoc* doc);  // empty font table and encoding slots at begin document
void pdfw_font_table_free(PdfwDoc* doc);  // release them
void pdfw_font_write_resources(PdfwDoc* doc);   // the page's /Font entry
void pdfw_font_write_all(PdfwDoc* doc);         // font objects at the document's end
void pdfw_font_write_all_append(PdfwDoc* doc);  // the same for the text-level append

// Makes room for one more record, doubling the capacity when it is reached.
void pdfw_font_table_grow(PdfwDoc* doc);

// The CJK font `font_name` in the predefined CMap `cmap_name`: the index of
// the record already made for them, or a new record; -1 when the CMap is not
// a predefined one usable at the document's version, or does not fit the
// built-in font of that name.
int pdfw_font_find_cjk(PdfwDoc* doc, std::string_view font_name, std::string_view cmap_name);

// The resource name of font `index`: "/F", the resource prefix, the index.
std::string pdfw_font_resource_name(const PdfwDoc* doc, size_t index);

// Merges the fonts used on the page into the /Font dictionary that `text`
// holds ("<<...>>" or a whole object "n g obj <<...>> endobj"), in place:
// each used font's entry is added before the dictionary's ">>" unless the
// dictionary already has that key. 1 changed, 0 nothing to add, -1 when the
// text is not a well-formed dictionary (text unchanged). Used marks are
// cleared unless it fails.
int pdfw_font_merge_dict(PdfwDoc* doc, std::string& text);

// Merges the fonts used on the page into the resource dictionary that
// `text` begins with at `from` (see pdfw_dict_locate), in place:
// - /Font absent: "/Font << entries >> " right after the dictionary's "<<";
// - an inline dictionary: the missing entries before its ">>";
// - a reference: the /Font object is read through `hooks`, merged, and
//   written again through hooks->rewrite_object when it changed; the text
//   stays as it is.
// 1 done (also when no font was used); -1 when the text or the referenced
// object is malformed or cannot be read or written; -3 when /Font has a
// value of another kind. On failure the text is unchanged and the used
// marks stay.
int pdfw_font_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                              size_t from = 0);

// Font objects: simple Type 1 fonts and CID fonts over the predefined
// CMaps (font_write.cpp).
void pdfw_font_write_type1(PdfwDoc* doc, size_t index);
void pdfw_font_write_cid(PdfwDoc* doc, size_t index);

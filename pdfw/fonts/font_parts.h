// Parts of font objects that the font writers share: the encoding entry and
// /Differences object, /Widths, the descriptor, font names, and the streams
// that hold font programs and ToUnicode maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pdfw/core/doc_internal.h"
#include "pdfw/fonts/encodings.h"
#include "pdfw/fonts/font.h"

// The 14 standard font names, written without widths and descriptor when
// they are not embedded.
bool pdfw_is_base14_name(std::string_view name);

// The encoding entry: none for the font's own encoding, `key` and the
// standard name, or a reference to a new /Differences object whose id is
// returned (0 when none is needed).
int32_t pdfw_font_write_encoding_entry(PdfwDoc* doc, const PdfwFont& rec, std::string_view key);
// The /Differences object of that entry, when one was referred to.
void pdfw_font_write_differences_if(PdfwDoc* doc, const PdfwFont& rec, int32_t id);
void pdfw_encoding_write_differences(PdfwDoc* doc, const PdfwEncoding& encoding, int32_t id);

// "/Widths[ ", sixteen rows of sixteen widths, then `close`.
void pdfw_font_write_widths(PdfwDoc* doc, const PdfwFont& rec, std::string_view close);

// The descriptor as object `id`; `font_file_id` -1 for none.
void pdfw_font_write_descriptor(PdfwDoc* doc, const PdfwFont& rec, int32_t id,
                                int32_t font_file_id);

// A name written with pdfw_put_name after its "#xx" escapes are decoded, so
// that names stored as PDF names (the GBK CJK names) are not escaped twice.
void pdfw_font_put_name(PdfwDoc* doc, std::string_view name);

// What a font stream's dictionary holds besides /Length and /Filter.
enum class PdfwFontStreamEntries {
    none,            // a ToUnicode map
    length1,         // /Length1, the bytes before compression (a TrueType subset)
    length1_object,  // /Length1 as a reference to an object written after the stream
    type1c,          // /Subtype/Type1C (CFF outlines)
    cid_type0c,      // /Subtype /CIDFontType0C (a CID-keyed CFF subset)
    opentype,        // /Subtype /OpenType (a name-keyed CFF subset in its sfnt)
};

// Object `id` as a stream of `bytes` from memory, compressed when the
// document compresses, with its /Length as an object written after it.
void pdfw_font_write_stream(PdfwDoc* doc, int32_t id, std::span<const uint8_t> bytes,
                            PdfwFontStreamEntries entries);

// Flushes the output when the flush mode asks for it after each font.
void pdfw_font_flush_if_asked(PdfwDoc* doc);

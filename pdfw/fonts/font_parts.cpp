// Parts of font objects that the font writers share.
#include "pdfw/fonts/font_parts.h"

#include <cmath>

#include "pdfw/fonts/encoding_slots.h"
#include "pdfw/lex/char_class.h"

namespace {

// pdfw_is_base14_name compares these exactly; pdfw_font_write_type1 writes a non-embedded font
// with one of these names with no widths and no descriptor.
constexpr std::string_view kBase14[] = {
    "Courier",          "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",           "Times-Roman",    "Times-Bold",        "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats",
};

// Ids given out by pdfw_obj_alloc_id are written with the document's object base added, e.g. id 7
// with base 100 is written as "107 0 R".
int64_t ref(const PdfwDoc* doc, int32_t id) { return int64_t{id} + doc->object_base; }

// The char is cast to unsigned char so that bytes above 127 do not reach the lookup as negative
// values.
int hex_value(char c) { return pdfw_hex_value(static_cast<unsigned char>(c)); }

// CJK font names may be stored as PDF names (the GBK names of the built-in
// table); other font names are written byte for byte.
void put_font_name(PdfwDoc* doc, const PdfwFont& rec, std::string_view name)
{
    if (rec.font_type == kPdfwFontCid) {
        pdfw_font_put_name(doc, name);
    } else {
        pdfw_put_name(doc, name);
    }
}

}  // namespace

void pdfw_font_flush_if_asked(PdfwDoc* doc)
{
    if (doc->flush_mode & 2)
        pdfw_out_flush(doc);
}

// The caller must later pass the returned id to pdfw_font_write_differences_if, after the font
// object ends, so that the referenced /Differences object is actually written.
int32_t pdfw_font_write_encoding_entry(PdfwDoc* doc, const PdfwFont& rec, std::string_view key)
{
    if (rec.encoding_key == -1)
        return 0;
    const PdfwEncoding* e = pdfw_encoding_get(doc, rec.encoding_key);
    if (e == nullptr)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "encoding slot %d", rec.encoding_key);
    // A slot with a standard PDF name goes inline as `key` followed by that name, and needs no
    // extra object.
    if (!e->pdf_name.empty()) {
        pdfw_out_puts(doc, key);
        pdfw_put_name(doc, e->pdf_name);
        pdfw_out_putc(doc, ' ');
        return 0;
    }
    // The reference form always writes the /Encoding key itself, whatever `key` holds.
    const int32_t id = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, "/Encoding %ld 0 R ", ref(doc, id));
    return id;
}

// All 256 codes are written, matching /FirstChar 0 /LastChar 255; each width has a space before it
// and each row of sixteen a space after it, and the whole array is built in one string and written
// with one call.
void pdfw_font_write_widths(PdfwDoc* doc, const PdfwFont& rec, std::string_view close)
{
    std::string text = "/Widths[ ";
    for (size_t row = 0; row < 16; ++row) {
        for (size_t col = 0; col < 16; ++col) {
            text += ' ';
            pdfw_format_int(text, rec.widths[row * 16 + col], 0, ' ', 10);
        }
        text += ' ';
    }
    text += close;
    pdfw_out_puts(doc, text);
}

// Id 0 is what pdfw_font_write_encoding_entry returns when it wrote no reference, so nothing is
// written then; otherwise the slot is looked up again by the record's encoding key.
void pdfw_font_write_differences_if(PdfwDoc* doc, const PdfwFont& rec, int32_t id)
{
    if (id == 0)
        return;
    pdfw_encoding_write_differences(doc, *pdfw_encoding_get(doc, rec.encoding_key), id);
}

bool pdfw_is_base14_name(std::string_view name)
{
    for (std::string_view base : kBase14)
        if (base == name)
            return true;
    return false;
}

// Only complete escapes are decoded, '#' followed by two hex digits: "X#2DY" becomes "X-Y", while
// a "#" near the end or before non-hex characters is copied as it is.
void pdfw_font_put_name(PdfwDoc* doc, std::string_view name)
{
    std::string bytes;
    bytes.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '#' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 &&
            hex_value(name[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
            i += 2;
        } else {
            bytes += name[i];
        }
    }
    pdfw_put_name(doc, bytes);
}

// Codes 0 to 255 are listed in order after the starting code 0, one name per code, so the array
// replaces every code; codes with no glyph name get /.notdef.
void pdfw_encoding_write_differences(PdfwDoc* doc, const PdfwEncoding& encoding, int32_t id)
{
    pdfw_obj_begin(doc, id);
    pdfw_out_puts(doc, " <</Type /Encoding /Differences[0 ");
    for (int code = 0; code < 256; ++code) {
        std::string_view glyph = pdfw_encoding_glyph(encoding, static_cast<uint8_t>(code));
        pdfw_out_putc(doc, '/');
        pdfw_put_name(doc, glyph.empty() ? std::string_view(".notdef") : glyph);
        pdfw_out_putc(doc, ' ');
    }
    pdfw_out_puts(doc, "] >> endobj ");
    pdfw_font_flush_if_asked(doc);
}

// /StemV is always written, while /StemH and /XHeight are left out when they are not positive.
void pdfw_font_write_descriptor(PdfwDoc* doc, const PdfwFont& rec, int32_t id, int32_t font_file_id)
{
    pdfw_obj_begin(doc, id);
    pdfw_out_puts(doc, " <</Type /FontDescriptor ");
    pdfw_out_printf(doc, "/Ascent %d /CapHeight %d /Descent %d ", rec.ascender, rec.cap_height,
                    rec.descender);
    pdfw_out_printf(doc, "/Flags %ld ", static_cast<int64_t>(rec.descriptor_flags));
    // The bounding box and italic angle are truncated toward zero, e.g. -12.7 is written as -12.
    pdfw_out_printf(doc, "/FontBBox[%d %d %d %d] ", static_cast<int>(std::trunc(rec.font_bbox[0])),
                    static_cast<int>(std::trunc(rec.font_bbox[1])),
                    static_cast<int>(std::trunc(rec.font_bbox[2])),
                    static_cast<int>(std::trunc(rec.font_bbox[3])));
    pdfw_out_puts(doc, "/FontName /");
    // TrueType and OpenType CFF fonts use their PostScript name when one is known; all other
    // records use the lookup name.
    const bool sfnt = rec.font_type == kPdfwFontTrueType || rec.font_type == kPdfwFontOpenTypeCff;
    put_font_name(doc, rec, sfnt && !rec.postscript_name.empty() ? rec.postscript_name : rec.name);
    pdfw_out_putc(doc, ' ');
    pdfw_out_printf(doc, "/ItalicAngle %d ", static_cast<int>(std::trunc(rec.italic_angle)));
    pdfw_out_printf(doc, "/StemV %d ", rec.std_vw);
    if (rec.std_hw > 0)
        pdfw_out_printf(doc, "/StemH %d ", rec.std_hw);
    if (rec.x_height > 0)
        pdfw_out_printf(doc, "/XHeight %d ", rec.x_height);
    // With -1 no font file key is written; otherwise the key follows the program format, and an
    // unlisted font type is reported.
    if (font_file_id >= 0) {
        switch (rec.font_type) {
        case kPdfwFontType1:
        case kPdfwFontMultipleMaster:
            pdfw_out_printf(doc, "/FontFile %ld 0 R ", ref(doc, font_file_id));
            break;
        case kPdfwFontTrueType:
            pdfw_out_printf(doc, "/FontFile2 %ld 0 R ", ref(doc, font_file_id));
            break;
        case kPdfwFontOpenTypeCff:
            pdfw_out_printf(doc, "/FontFile3 %ld 0 R ", ref(doc, font_file_id));
            break;
        default:
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "font type %d", rec.font_type);
        }
    }
    pdfw_out_puts(doc, ">> endobj ");
}

// The stream's size is known only after it is copied, so /Length refers to an object allocated
// here and written after the stream.
void pdfw_font_write_stream(PdfwDoc* doc, int32_t id, std::span<const uint8_t> bytes,
                            PdfwFontStreamEntries entries)
{
    pdfw_obj_begin(doc, id);
    const int32_t length = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, " <</Length %ld 0 R ", ref(doc, length));
    const bool length1_object = entries == PdfwFontStreamEntries::length1_object;
    // Only length1_object needs a second object; the length1 kind writes the uncompressed byte
    // count inline.
    const int32_t length1 = length1_object ? pdfw_obj_alloc_id(doc) : 0;
    switch (entries) {
    case PdfwFontStreamEntries::none:
        break;
    case PdfwFontStreamEntries::length1:
        pdfw_out_printf(doc, "/Length1 %ld ", static_cast<int64_t>(bytes.size()));
        break;
    case PdfwFontStreamEntries::length1_object:
        pdfw_out_printf(doc, "/Length1 %ld 0 R ", ref(doc, length1));
        break;
    case PdfwFontStreamEntries::type1c:
        pdfw_out_puts(doc, "/Subtype/Type1C ");
        break;
    case PdfwFontStreamEntries::cid_type0c:
        pdfw_out_puts(doc, "/Subtype /CIDFontType0C ");
        break;
    case PdfwFontStreamEntries::opentype:
        pdfw_out_puts(doc, "/Subtype /OpenType ");
        break;
    }
    // The filter entry depends only on the compression level being above zero.
    if (doc->compress_level > 0)
        pdfw_out_puts(doc, "/Filter /FlateDecode ");
    pdfw_out_puts(doc, ">> ");
    pdfw_out_puts(doc, kPdfwStreamKeyword);
    // The measured size runs from after the stream keyword to the end of the copied data, before
    // the "\rendstream" text.
    const int64_t start = pdfw_out_tell(doc);
    PdfwDataSource src;
    pdfw_make_memory_source(src, bytes);
    pdfw_copy_source_compressed(doc, &src, id, 0);
    const int64_t size = pdfw_out_tell(doc) - start;
    pdfw_out_puts(doc, "\rendstream endobj ");
    // The length objects follow the stream's endobj, length first, then /Length1 when it was made
    // an object.
    pdfw_obj_begin(doc, length);
    pdfw_out_printf(doc, "%ld endobj ", size);
    if (length1_object) {
        pdfw_obj_begin(doc, length1);
        pdfw_out_printf(doc, "%ld endobj ", static_cast<int64_t>(bytes.size()));
    }
}

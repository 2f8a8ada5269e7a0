// Simple fonts over sfnt font files: /TrueType with a FontFile2 program, or
// an OpenType font with CFF outlines as /Type1 with a FontFile3 /Type1C
// program. The program comes from the bytes read and checked when the font
// was loaded, so writing it cannot stop halfway.
#include "pdfw/fonts/font_manager.h"
#include "pdfw/core/output.h"
#include "pdfw/core/data_source.h"
#include "pdfw/core/format.h"

namespace {

int64_t ref(const PdfwDoc* doc, int32_t id) { return int64_t{id} + doc->object_base; }

// The bytes embedded for `rec`: the whole sfnt for TrueType, the "CFF "
// table for name-keyed CFF outlines; empty when nothing is embedded.
std::span<const uint8_t> program_bytes(const PdfwFont& rec)
{
    if (rec.embed != 1 || !rec.font_file)
        return {};
    const std::span<const uint8_t> all = rec.font_file->bytes();
    if (rec.font_type == kPdfwFontTrueType)
        return all;
    if (rec.cid_keyed_cff || uint64_t{rec.cff_offset} + rec.cff_length > all.size())
        return {};
    return all.subspan(rec.cff_offset, rec.cff_length);
}

void write_program(PdfwDoc* doc, const PdfwFont& rec, int32_t id, std::span<const uint8_t> bytes)
{
    const bool truetype = rec.font_type == kPdfwFontTrueType;
    pdfw_obj_begin(doc, id);
    const int32_t length = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, " <</Length %ld 0 R ", ref(doc, length));
    const int32_t length1 = truetype ? pdfw_obj_alloc_id(doc) : 0;
    if (truetype) {
        pdfw_out_printf(doc, "/Length1 %ld 0 R ", ref(doc, length1));
    } else {
        pdfw_out_puts(doc, "/Subtype/Type1C ");
    }
    if (doc->compress_level > 0)
        pdfw_out_puts(doc, "/Filter /FlateDecode ");
    pdfw_out_puts(doc, ">> ");
    pdfw_out_puts(doc, kPdfwStreamKeyword);
    const int64_t start = pdfw_out_tell(doc);
    PdfwDataSource src;
    pdfw_make_memory_source(src, bytes);
    pdfw_copy_source_compressed(doc, &src, id, 0);
    const int64_t size = pdfw_out_tell(doc) - start;
    pdfw_out_puts(doc, "\rendstream endobj ");
    pdfw_obj_begin(doc, length);
    pdfw_out_printf(doc, "%ld endobj ", size);
    if (truetype) {
        pdfw_obj_begin(doc, length1);
        pdfw_out_printf(doc, "%ld endobj ", static_cast<int64_t>(bytes.size()));
    }
}

}  // namespace

void pdfw_font_write_truetype(PdfwDoc* doc, size_t index)
{
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    if (rec.font_type != kPdfwFontTrueType && rec.font_type != kPdfwFontOpenTypeCff)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "font type %d", rec.font_type);
    const std::span<const uint8_t> program = program_bytes(rec);

    pdfw_obj_begin(doc, rec.object_id);
    pdfw_out_puts(doc,
                  rec.font_type == kPdfwFontTrueType ? " <</Type /Font /Subtype /TrueType "
                                                     : " <</Type /Font /Subtype /Type1 ");
    pdfw_out_puts(doc, "/FirstChar 0 /LastChar 255 ");
    pdfw_font_write_widths(doc, rec, "] ");
    const int32_t differences = pdfw_font_write_encoding_entry(doc, rec, "/Encoding/");
    pdfw_out_puts(doc, "/BaseFont/");
    pdfw_put_name(doc, rec.postscript_name.empty() ? rec.name : rec.postscript_name);
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, " /FontDescriptor %ld 0 R >> endobj ", ref(doc, descriptor));
    const int32_t font_file = program.empty() ? -1 : pdfw_obj_alloc_id(doc);
    pdfw_font_write_descriptor(doc, rec, descriptor, font_file);
    pdfw_font_write_differences_if(doc, rec, differences);
    if (!program.empty())
        write_program(doc, rec, font_file, program);
    pdfw_font_flush_if_asked(doc);
}

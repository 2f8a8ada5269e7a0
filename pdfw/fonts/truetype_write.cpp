// Simple fonts over sfnt font files: /TrueType with a FontFile2 program, or
// an OpenType font with CFF outlines as /Type1 with a FontFile3 /Type1C
// program. The program comes from the bytes read and checked when the font
// was loaded (a member of a collection is rebuilt from them, and a member
// that cannot be is an error before anything of the font is written), so
// writing it cannot stop halfway.
#include "pdfw/fonts/truetype_write.h"

#include "pdfw/core/format.h"
#include "pdfw/core/output.h"
#include "pdfw/fonts/font_parts.h"
#include "pdfw/fonts/font_state.h"
#include "pdfw/fonts/sfnt_collection.h"

namespace {

int64_t ref(const PdfwDoc* doc, int32_t id) { return int64_t{id} + doc->object_base; }

// The bytes embedded for `rec`: the whole sfnt for TrueType (a member of a
// collection rebuilt standalone into `member`), the "CFF " table for
// name-keyed CFF outlines; empty when nothing is embedded.
std::span<const uint8_t> program_bytes(PdfwDoc* doc, const PdfwFont& rec,
                                       std::vector<uint8_t>& member)
{
    if (rec.embed != 1 || !rec.font_file)
        return {};
    const std::span<const uint8_t> all = rec.font_file->bytes();
    if (rec.font_type == kPdfwFontTrueType) {
        if (!rec.host || rec.host->directory_offset == 0)
            return all;
        std::string error;
        if (!pdfw_collection_extract(all, rec.host->collection_index, member, error))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s: %s", rec.name, error);
        return member;
    }
    if (rec.cid_keyed_cff || uint64_t{rec.cff_offset} + rec.cff_length > all.size())
        return {};
    return all.subspan(rec.cff_offset, rec.cff_length);
}

}  // namespace

void pdfw_font_write_truetype(PdfwDoc* doc, size_t index)
{
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    if (rec.font_type != kPdfwFontTrueType && rec.font_type != kPdfwFontOpenTypeCff)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "font type %d", rec.font_type);
    std::vector<uint8_t> member;
    const std::span<const uint8_t> program = program_bytes(doc, rec, member);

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
        pdfw_font_write_stream(doc, font_file, program,
                               rec.font_type == kPdfwFontTrueType
                                   ? PdfwFontStreamEntries::length1_object
                                   : PdfwFontStreamEntries::type1c);
    pdfw_font_flush_if_asked(doc);
}

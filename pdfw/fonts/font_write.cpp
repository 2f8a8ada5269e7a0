// Font objects written when the document is finished: simple Type 1 fonts
// with their widths, descriptors, encodings and embedded programs, and CID
// fonts over the predefined CMaps.
#include <utility>

#include "pdfw/fonts/cid_font_write.h"
#include "pdfw/core/output.h"
#include "pdfw/core/data_source.h"
#include "pdfw/core/format.h"
#include "pdfw/fonts/cid_text.h"
#include "pdfw/fonts/cjk_fonts.h"
#include "pdfw/fonts/font_manager.h"
#include "pdfw/fonts/font_parts.h"
#include "pdfw/fonts/truetype_write.h"

namespace {

// The written object number is the id plus the document's object base.
int64_t ref(const PdfwDoc* doc, int32_t id) { return int64_t{id} + doc->object_base; }

// The font program stream with indirect lengths, then the length objects.
void write_program(PdfwDoc* doc, const PdfwFont& rec, int32_t id)
{
    // The program is copied through the encrypting copy, so /Length is the measured output size,
    // while /Length1 to /Length3 are the section lengths stored with the program.
    const PdfwType1Program& p = rec.type1_program;
    pdfw_obj_begin(doc, id);
    const int32_t length = pdfw_obj_alloc_id(doc);
    // All four ids are allocated before the dictionary so that it can refer to them; their objects
    // follow the stream in the order length, length1, length2, length3.
    const int32_t length1 = pdfw_obj_alloc_id(doc);
    const int32_t length2 = pdfw_obj_alloc_id(doc);
    const int32_t length3 = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc,
                    " <</Length %ld 0 R /Length1 %ld 0 R /Length2 %ld 0 R /Length3 %ld 0 R >> ",
                    ref(doc, length), ref(doc, length1), ref(doc, length2), ref(doc, length3));
    pdfw_out_puts(doc, kPdfwStreamKeyword);
    const int64_t start = pdfw_out_tell(doc);
    PdfwDataSource src;
    pdfw_make_memory_source(src, p.bytes);
    pdfw_copy_source_encrypted(doc, &src, id, 0);
    const int64_t size = pdfw_out_tell(doc) - start;
    pdfw_out_puts(doc, "\rendstream endobj ");
    for (const auto& [obj, value] :
         {std::pair{length, size}, std::pair{length1, p.length1}, std::pair{length2, p.length2},
          std::pair{length3, p.length3}}) {
        pdfw_obj_begin(doc, obj);
        pdfw_out_printf(doc, "%ld endobj ", value);
    }
}

}  // namespace

void pdfw_font_write_type1(PdfwDoc* doc, size_t index)
{
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    if (rec.font_type != kPdfwFontType1 && rec.font_type != kPdfwFontMultipleMaster)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "font type %d", rec.font_type);
    // Embedding needs both embed flag 1 and program bytes; a record asking to embed without bytes
    // is reported.
    const bool embed = rec.embed == 1 && !rec.type1_program.bytes.empty();
    if (rec.embed == 1 && !embed)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "%s: no font program", rec.name);

    pdfw_obj_begin(doc, rec.object_id);
    pdfw_out_puts(doc, " <</Type /Font ");
    // A non-embedded standard font gets no /FirstChar, /Widths or descriptor; its /Differences
    // object, if any, follows its endobj.
    if (!embed && pdfw_is_base14_name(rec.name)) {
        pdfw_out_puts(doc, "/Subtype /Type1 ");
        // The encoding entry comes before /BaseFont, and any /Differences id it allocates is
        // written only after this object ends.
        const int32_t differences = pdfw_font_write_encoding_entry(doc, rec, "/Encoding /");
        pdfw_out_puts(doc, "/BaseFont /");
        pdfw_put_name(doc, rec.name);
        pdfw_out_puts(doc, " >> endobj ");
        pdfw_font_write_differences_if(doc, rec, differences);
        pdfw_font_flush_if_asked(doc);
        return;
    }
    // Type 1 records get /Type1, and multiple master records get /MMType1.
    pdfw_out_puts(doc, rec.font_type == kPdfwFontType1 ? "/Subtype /Type1 " : "/Subtype /MMType1 ");
    pdfw_out_puts(doc, "/FirstChar 0 /LastChar 255 ");
    // The close text "]  " ends the /Widths array and leaves a space before the encoding entry.
    pdfw_font_write_widths(doc, rec, "]  ");
    const int32_t differences = pdfw_font_write_encoding_entry(doc, rec, "/Encoding /");
    pdfw_out_puts(doc, "/BaseFont /");
    pdfw_put_name(doc, rec.name);
    // The descriptor id is allocated before the font file id; the objects then follow in the order
    // descriptor, /Differences, program.
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, " /FontDescriptor %ld 0 R >> endobj ", ref(doc, descriptor));
    const int32_t font_file = embed ? pdfw_obj_alloc_id(doc) : -1;
    pdfw_font_write_descriptor(doc, rec, descriptor, font_file);
    pdfw_font_write_differences_if(doc, rec, differences);
    if (embed)
        write_program(doc, rec, font_file);
    pdfw_font_flush_if_asked(doc);
}

// Writes a Type 0 font whose /BaseFont joins the name and CMap name with '-', e.g. "X" and "Y"
// give "X-Y", and a CIDFontType0 descendant with a descriptor but no widths or font file.
void pdfw_font_write_cid(PdfwDoc* doc, size_t index)
{
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    const auto collections = pdfw_cid_collection_table();
    if (rec.char_collection < 0 || rec.char_collection > 3)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "character collection %d", rec.char_collection);
    // The character collection (0 to 3) picks the table row that supplies /Ordering and
    // /Supplement.
    const PdfwCidCollection& collection = collections[static_cast<size_t>(rec.char_collection)];

    pdfw_obj_begin(doc, rec.object_id);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /Type0 /BaseFont /");
    // pdfw_font_put_name decodes the "#xx" escapes of stored CJK names before writing, so they are
    // not escaped twice.
    pdfw_font_put_name(doc, rec.name + "-" + rec.encoding_name);
    pdfw_out_puts(doc, " /Encoding /");
    pdfw_put_name(doc, rec.encoding_name);
    // The descendant's id is referenced here and its object is written right after this one ends.
    const int32_t descendant = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, " /DescendantFonts[%ld 0 R] >> endobj ", ref(doc, descendant));

    pdfw_obj_begin(doc, descendant);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType0 /BaseFont /");
    pdfw_font_put_name(doc, rec.name);
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, " /FontDescriptor %ld 0 R ", ref(doc, descriptor));
    // With encryption on, Registry and Ordering go out as hex strings through pdfw_put_hex_string,
    // given the descendant's id; without it they are written as literal strings.
    if (pdfw_crypt_mode(doc) != 0) {
        auto bytes = [](std::string_view s) {
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        };
        pdfw_out_puts(doc, "/CIDSystemInfo<</Registry<");
        pdfw_put_hex_string(doc, descendant, 0, bytes("Adobe"));
        pdfw_out_puts(doc, ">/Ordering<");
        pdfw_put_hex_string(doc, descendant, 0, bytes(collection.ordering));
        pdfw_out_printf(doc, ">/Supplement %d>> ", collection.supplement);
    } else {
        pdfw_out_printf(doc, "/CIDSystemInfo<</Registry(Adobe)/Ordering(%s)/Supplement %d>> ",
                        collection.ordering, collection.supplement);
    }
    pdfw_out_puts(doc, ">> endobj ");
    // -1 writes the descriptor without a font file key, since predefined CMap fonts here embed
    // nothing.
    pdfw_font_write_descriptor(doc, rec, descriptor, -1);
    pdfw_font_flush_if_asked(doc);
}

void pdfw_font_write_all(PdfwDoc* doc)
{
    // Every record is checked before anything is written, so that no font
    // dictionary refers to objects that are never written.
    auto& font_state = pdfw_font_state(doc);
    for (const PdfwFont& rec : font_state.fonts) {
        const bool known = rec.font_type == kPdfwFontType1 ||
            rec.font_type == kPdfwFontMultipleMaster || rec.font_type == kPdfwFontCid ||
            rec.font_type == kPdfwFontTrueType || rec.font_type == kPdfwFontOpenTypeCff;
        if (!known)
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "%s: font type %d", rec.name, rec.font_type);
    }
    // Order matters: CID records (type 6) come first; records whose CID kind is identity or
    // predefined are written as host CID or CJK fonts whatever their type; only the rest split
    // into TrueType/OpenType CFF and Type 1/multiple master.
    for (size_t i = 0; i < font_state.fonts.size(); ++i) {
        const int32_t type = font_state.fonts[i].font_type;
        const PdfwCidKind cid = pdfw_font_cid_kind(font_state.fonts[i]);
        if (type == kPdfwFontCid) {
            pdfw_font_write_cid(doc, i);
        } else if (cid == PdfwCidKind::identity) {
            pdfw_font_write_host_cid(doc, i);
        } else if (cid == PdfwCidKind::predefined) {
            pdfw_font_write_host_cjk(doc, i);
        } else if (type == kPdfwFontTrueType || type == kPdfwFontOpenTypeCff) {
            pdfw_font_write_truetype(doc, i);
        } else {
            pdfw_font_write_type1(doc, i);
        }
    }
}

// The text-level append writes exactly the same font objects as the normal document end.
void pdfw_font_write_all_append(PdfwDoc* doc) { pdfw_font_write_all(doc); }

// The colour-space table: spot colours (Separation spaces with a type-2 tint
// function) and Pattern spaces, their page resources, their merge into an
// existing page's resources, and their objects at the document's end.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/output.h"
#include "pdfw/lex/scan.h"
#include "pdfw/lex/resource_merge.h"

// Empties the table and reserves room for four entries; pdfw_colorspace_add doubles the capacity
// from there (4, 8, 16, ...).
void pdfw_colorspace_table_init(PdfwDoc* doc)
{
    pdfw_content_state(doc).colorspaces.clear();
    pdfw_content_state(doc).colorspaces.reserve(4);
}

void pdfw_colorspace_table_free(PdfwDoc* doc)
{
    // Swapping with an empty table built on the document's allocator gives the storage back;
    // clear() alone would keep the capacity.
    PdfwTable<PdfwColorSpace>(PdfwDocAllocator<PdfwColorSpace>(doc))
        .swap(pdfw_content_state(doc).colorspaces);
}

int pdfw_colorspace_add(PdfwDoc* doc, int type, std::string_view name, const PdfwColor& base)
{
    // pdfw_report_error throws, so an unknown type or a non-device alternate never reaches the
    // table.
    if (type != PDFW_CS_SEPARATION && type != PDFW_CS_PATTERN)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "color space type %d", type);
    // A Separation needs a device alternate colour for its tint function.
    if (type == PDFW_CS_SEPARATION && base.space != PDFW_CS_DEVICE_GRAY &&
        base.space != PDFW_CS_DEVICE_RGB && base.space != PDFW_CS_DEVICE_CMYK)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "spot alternate %d", base.space);
    auto& content = pdfw_content_state(doc);
    // Grows the reserve by doubling whenever the table is full, instead of leaving the growth to
    // push_back.
    if (content.colorspaces.size() == content.colorspaces.capacity())
        content.colorspaces.reserve(content.colorspaces.capacity() * 2);
    PdfwColorSpace entry;
    // The id is fixed now, so resources can name the entry before pdfw_colorspace_write_all writes
    // the object under this id at the document's end.
    entry.id = pdfw_obj_alloc_id(doc);
    entry.type = type;
    // Pattern entries keep an empty name.
    if (type == PDFW_CS_SEPARATION)
        entry.name = std::string(name);
    entry.base = base;
    // A new entry counts as named by the current page, so the page's next resource write or merge
    // includes it.
    entry.used = 1;
    content.colorspaces.push_back(std::move(entry));
    // Entries are never removed during a document, so the returned index stays valid until the
    // table is freed.
    return static_cast<int>(content.colorspaces.size()) - 1;
}

namespace {

std::vector<PdfwResourceEntry> used_entries(PdfwDoc* doc)
{
    // The write and both merges build their entries here, from the whole table with "/CS" as the
    // prefix.
    return pdfw_used_resource_entries(doc, pdfw_content_state(doc).colorspaces, "/CS");
}

void clear_used(PdfwDoc* doc)
{
    // Clears every flag, so the next page starts with no colour space named.
    for (PdfwColorSpace& cs : pdfw_content_state(doc).colorspaces)
        cs.used = 0;
}

// The tint function's ends: no ink (C0) and full tint (C1) of the alternate.
std::string separation_function(PdfwDoc* doc, const PdfwColor& alt)
{
    // C0 is white for Gray and RGB (1) and no ink for CMYK (0); C1 takes the alternate's values,
    // e.g. RGB (1, 0, 0) gives /C1[1 0 0]. The dictionary is left open for
    // pdfw_colorspace_write_all to finish.
    const auto& v = alt.value;
    switch (alt.space) {
    case PDFW_CS_DEVICE_GRAY:
        return pdfw_sprintf(doc, "/DeviceGray<< /Range[0 1] /C0[1] /C1[%f] ", v[0]);
    case PDFW_CS_DEVICE_RGB:
        return pdfw_sprintf(doc, "/DeviceRGB<< /Range[0 1 0 1 0 1] /C0[1 1 1] /C1[%f %f %f] ", v[0],
                            v[1], v[2]);
    default:
        return pdfw_sprintf(doc,
                            "/DeviceCMYK<< /Range[0 1 0 1 0 1 0 1] /C0[0 0 0 0] /C1[%f %f %f %f] ",
                            v[0], v[1], v[2], v[3]);
    }
}

}  // namespace

void pdfw_colorspace_write_resources(PdfwDoc* doc)
{
    // The flags are cleared only when the write reports success.
    if (pdfw_resource_write(doc, "/ColorSpace", used_entries(doc)))
        clear_used(doc);
}

int pdfw_colorspace_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                                    std::size_t from)
{
    const std::vector<PdfwResourceEntry> entries = used_entries(doc);
    const int result = pdfw_resource_merge(hooks, text, from, "/ColorSpace", entries);
    // On -1 or -3 the flags stay set, so the entries are still offered to a later write or merge.
    if (result == 1)
        clear_used(doc);
    return result;
}

int pdfw_colorspace_merge_dict(PdfwDoc* doc, std::string& text)
{
    // Unlike the merge above, this leaves the used flags set.
    return pdfw_resource_merge_dict(text, used_entries(doc));
}

void pdfw_colorspace_write_all(PdfwDoc* doc)
{
    // Writes one object for each entry, used on the last page or not.
    for (const PdfwColorSpace& cs : pdfw_content_state(doc).colorspaces) {
        std::string text;
        if (cs.type == PDFW_CS_SEPARATION) {
            // The caller's name is escaped where it is written.
            text = "[/Separation/" + pdfw_name_text(cs.name) + ' ';
            text += separation_function(doc, cs.base);
            // A type-2 function with N 1 runs linearly from C0 at tint 0 to C1 at tint 1.
            text += "/FunctionType 2 /Domain[0 1] /N 1 >> ] ";
        } else {
            const auto space = static_cast<size_t>(cs.base.space);
            // Codes above 9, and negative codes (which wrap to large values as size_t), fall back
            // to the name table's last slot, 9.
            text =
                pdfw_sprintf(doc, "[/Pattern/%s] ", pdfw_colorspace_names[space < 9 ? space : 9]);
        }
        pdfw_obj_begin(doc, cs.id);
        pdfw_out_puts(doc, text);
        pdfw_out_puts(doc, "endobj ");
    }
}

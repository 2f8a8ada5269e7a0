// Cross-reference section and trailer of an update through the reading
// library: a classic table after a classic table, a cross-reference stream
// after a stream. One-entry subsections for the information object, the
// catalog and each changed object, then the run of the update's new objects.
#include "pdfw/update/reader_update.h"

#include <algorithm>

namespace {

constexpr int64_t kMaxClassicOffset = 9999999999;

struct XrefEntry {
    int64_t number = 0;
    bool in_use = false;
    int64_t offset = 0;
    int32_t generation = 0;
};

struct XrefSection {
    std::vector<std::pair<int64_t, int64_t>> subsections;  // first number, count
    std::vector<XrefEntry> entries;                        // in subsection order
    bool has_run = false;                                  // the last subsection is the new objects
};

void add_single(XrefSection& x, int64_t number, int64_t offset, int32_t generation)
{
    x.subsections.emplace_back(number, 1);
    x.entries.push_back(XrefEntry{number, true, offset, generation});
}

// Everything the section lists. `self_id` is the id of a cross-reference
// stream (0 for a table), whose offset is set before.
XrefSection collect(PdfwDoc* doc, int64_t info_offset, int64_t catalog_offset)
{
    const PdfwUpdateState& st = *doc->update;
    XrefSection x;
    if (info_offset != 0)
        add_single(x, doc->input_info, info_offset,
                   pdfw_update_input_generation(doc, doc->input_info));
    if (catalog_offset != 0)
        add_single(x, doc->input_root, catalog_offset,
                   pdfw_update_input_generation(doc, doc->input_root));
    for (int32_t i = 0; i < doc->changed_count; ++i) {
        const int32_t n = doc->changed_objects[static_cast<size_t>(i)];
        if ((info_offset != 0 && n == doc->input_info) ||
            (catalog_offset != 0 && n == doc->input_root))
            continue;
        const int64_t offset = doc->input_offsets[static_cast<size_t>(n)];
        if (offset <= 0)
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "changed object %d has no offset", n);
        add_single(x, n, offset, pdfw_update_input_generation(doc, n));
    }
    (void)st;
    if (doc->obj_count > 0) {
        x.subsections.emplace_back(int64_t{doc->object_base} + 1, doc->obj_count);
        x.has_run = true;
        for (int32_t id = 1; id <= doc->obj_count; ++id) {
            const int64_t offset = doc->obj_offsets[static_cast<size_t>(id)];
            // Ids allocated but never written become free entries.
            x.entries.push_back(
                XrefEntry{id + int64_t{doc->object_base}, offset > 0, offset > 0 ? offset : 0,
                          offset > 0 ? doc->obj_generations[static_cast<size_t>(id)] : 0});
        }
    }
    return x;
}

std::string id_entry(PdfwDoc* doc)
{
    const PdfwUpdateState& st = *doc->update;
    if (!st.has_id)
        return {};
    std::string text = "/ID [";
    for (const std::string& id : st.ids)
        text += '<' +
            pdfw_hex_text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(id.data()),
                                                   id.size()),
                          true) +
            '>';
    text += "] ";
    return text;
}

// The trailer entries shared by both forms, after /Size.
std::string trailer_entries(PdfwDoc* doc)
{
    const PdfwUpdateState& st = *doc->update;
    std::string text;
    if (doc->input_info > 0)
        text += pdfw_sprintf(doc, "/Info %ld %d R ", int64_t{doc->input_info},
                             pdfw_update_input_generation(doc, doc->input_info));
    if (doc->input_root > 0)
        text += pdfw_sprintf(doc, "/Root %ld %d R ", int64_t{doc->input_root}, st.root.gen);
    if (doc->input_prev_offset != 0)
        text += pdfw_sprintf(doc, "/Prev %ld ", doc->input_prev_offset);
    if (st.encrypt != pdfw::ReaderRef::invalid())
        text += pdfw_sprintf(doc, "/Encrypt %ld %d R ", int64_t{st.encrypt.num}, st.encrypt.gen);
    text += id_entry(doc);
    return text;
}

void write_end(PdfwDoc* doc, int64_t xref_offset)
{
    std::string text = "\rstartxref\r\r";
    pdfw_format_int(text, xref_offset, 0, ' ', 10);
    text += "\r%%EOF\r\n";
    pdfw_out_puts(doc, text);
}

void write_classic(PdfwDoc* doc, int64_t info_offset, int64_t catalog_offset)
{
    const int64_t xref_offset = pdfw_out_tell(doc);
    const XrefSection x = collect(doc, info_offset, catalog_offset);
    std::string text = "xref\r0 1\r0000000000 65535 f\r\r";
    size_t next = 0;
    for (const auto& [first, count] : x.subsections) {
        text += pdfw_sprintf(doc, "%ld %ld\r", first, count);
        for (int64_t k = 0; k < count; ++k, ++next) {
            const XrefEntry& e = x.entries[next];
            if (e.offset > kMaxClassicOffset)
                pdfw_report_error(doc, PDFW_ERR_LIMIT, "offset beyond the table's reach");
            pdfw_format_int(text, e.offset, 10, '0', 10);
            text += ' ';
            pdfw_format_int(text, e.generation, 5, '0', 10);
            text += e.in_use ? " n\r\r" : " f\r\r";
        }
        if (text.size() >= 65536) {
            pdfw_out_puts(doc, text);
            text.clear();
        }
    }
    text += "trailer <<";
    text += pdfw_sprintf(doc, "/Size %ld ", int64_t{doc->obj_count} + doc->object_base + 1);
    text += trailer_entries(doc);
    text += ">> ";
    pdfw_out_puts(doc, text);
    write_end(doc, xref_offset);
}

// A stream's /Index must ascend: the one-entry subsections (all input
// numbers, below the run) are put in order.
void sort_singles(XrefSection& x)
{
    const size_t singles = x.subsections.size() - (x.has_run ? 1 : 0);
    std::vector<size_t> order(singles);
    for (size_t i = 0; i < singles; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&x](size_t a, size_t b) { return x.entries[a].number < x.entries[b].number; });
    std::vector<std::pair<int64_t, int64_t>> subsections;
    std::vector<XrefEntry> entries;
    for (size_t i : order) {
        subsections.push_back(x.subsections[i]);
        entries.push_back(x.entries[i]);
    }
    for (size_t i = singles; i < x.subsections.size(); ++i)
        subsections.push_back(x.subsections[i]);
    for (size_t i = singles; i < x.entries.size(); ++i)
        entries.push_back(x.entries[i]);
    x.subsections = std::move(subsections);
    x.entries = std::move(entries);
}

int bytes_for(int64_t v)
{
    int n = 1;
    while (n < 8 && (v >> (8 * n)) != 0)
        ++n;
    return n;
}

void put_field(std::string& data, int64_t v, int width)
{
    for (int k = width - 1; k >= 0; --k)
        data += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void write_stream(PdfwDoc* doc, int64_t info_offset, int64_t catalog_offset)
{
    // The stream is an object of its own, the last of the run.
    const int32_t self = pdfw_obj_alloc_id(doc);
    const int64_t xref_offset = pdfw_out_tell(doc);
    doc->obj_offsets[static_cast<size_t>(self)] = xref_offset;
    XrefSection x = collect(doc, info_offset, catalog_offset);
    sort_singles(x);
    int64_t largest = 0;
    for (const XrefEntry& e : x.entries)
        largest = std::max(largest, e.offset);
    const int width = bytes_for(largest);
    std::string data;
    data.reserve(x.entries.size() * static_cast<size_t>(width + 3) + width + 3);
    // Object 0 is not listed: the file's first section has it.
    for (const XrefEntry& e : x.entries) {
        put_field(data, e.in_use ? 1 : 0, 1);
        put_field(data, e.offset, width);
        put_field(data, e.generation, 2);
    }
    std::string text =
        pdfw_sprintf(doc, "%ld 0 obj <</Type /XRef ", self + int64_t{doc->object_base});
    text += pdfw_sprintf(doc, "/Size %ld ", int64_t{doc->obj_count} + doc->object_base + 1);
    text += "/Index [";
    for (const auto& [first, count] : x.subsections)
        text += pdfw_sprintf(doc, "%ld %ld ", first, count);
    text += pdfw_sprintf(doc, "] /W [1 %d 2] ", width);
    text += trailer_entries(doc);
    text += pdfw_sprintf(doc, "/Length %ld >>", static_cast<int64_t>(data.size()));
    text += kPdfwStreamKeyword;
    // Cross-reference streams are never encrypted: the bytes go out as they are.
    pdfw_out_puts(doc, text);
    pdfw_out_puts(doc, data);
    pdfw_out_puts(doc, "\rendstream endobj ");
    write_end(doc, xref_offset);
}

}  // namespace

void pdfw_update_write_xref_trailer(PdfwDoc* doc, int64_t info_offset, int64_t catalog_offset)
{
    // Readers ignore object numbers beyond the limit: the new objects (and a
    // cross-reference stream's own) must fit under it too.
    const int64_t highest =
        int64_t{doc->object_base} + doc->obj_count + (doc->update->xref_stream ? 1 : 0);
    if (highest > kPdfwMaxInputObject)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object numbers beyond %d", kPdfwMaxInputObject);
    if (doc->update->xref_stream)
        write_stream(doc, info_offset, catalog_offset);
    else
        write_classic(doc, info_offset, catalog_offset);
}

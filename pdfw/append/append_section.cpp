// The cross-reference section and trailer an update appends: a classic table
// after a classic table, a cross-reference stream after a stream. Objects
// listed on their own come first (one-entry subsections), then the run of
// the update's new objects.
#include "pdfw/append/append.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/md5.h"
#include "pdfw/core/strings.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <unistd.h>

namespace {

// Bytes a classic cross-reference entry can address.
constexpr int64_t kMaxClassicOffset = 9999999999;

// One row of the section; a free row (in_use false) gets offset and generation 0.
struct XrefEntry {
    int64_t number = 0;
    bool in_use = false;
    int64_t offset = 0;
    int32_t generation = 0;
};

// Entries are flat: each subsection takes the next `count` entries in order, so while only
// one-entry subsections precede it, subsection i owns entry i.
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

// Lists `first` in the given order, then the changed input objects in the order first marked,
// skipping any already in `first`, then one run for the new objects. With object_base 10,
// obj_count 3, first {1} and changed {1, 5}, the subsections are (1,1), (5,1), (11,3).
XrefSection collect(PdfwDoc* doc, std::span<const PdfwAppendEntry> first)
{
    XrefSection x;
    for (const PdfwAppendEntry& e : first)
        add_single(x, e.number, e.offset, e.generation);
    const PdfwAppendState& st = pdfw_append_state(doc);
    for (int32_t i = 0; i < st.changed_count; ++i) {
        const int32_t n = st.changed[static_cast<size_t>(i)];
        if (std::any_of(first.begin(), first.end(),
                        [n](const PdfwAppendEntry& e) { return e.number == n; }))
            continue;
        const int64_t offset = pdfw_input_offset(doc, n);
        // pdfw_input_offset gives -1 when nothing is recorded or listed; a changed object needs a
        // positive offset to be listed.
        if (offset <= 0)
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "changed object %d has no offset", n);
        add_single(x, n, offset, pdfw_input_generation(doc, n));
    }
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

// The trailer entries shared by both forms, after /Size.
std::string trailer_entries(PdfwDoc* doc, const PdfwAppendTarget& target,
                            const PdfwAppendTrailer& trailer, int64_t xref_offset)
{
    std::string text;
    if (trailer.info > 0)
        text += pdfw_sprintf(doc, "/Info %ld %d R ", trailer.info, trailer.info_generation);
    if (trailer.root > 0)
        text += pdfw_sprintf(doc, "/Root %ld %d R ", trailer.root, trailer.root_generation);
    if (target.prev_offset != 0)
        text += pdfw_sprintf(doc, "/Prev %ld ", target.prev_offset);
    if (trailer.encrypt > 0)
        text +=
            pdfw_sprintf(doc, "/Encrypt %ld %d R ", trailer.encrypt, trailer.encrypt_generation);
    text += trailer.extra;
    if (trailer.id_entry)
        text += trailer.id_entry(xref_offset);
    return text;
}

// /Size is the highest object number plus one: object_base 10 and obj_count 3 give /Size 14.
std::string size_entry(PdfwDoc* doc)
{
    return pdfw_sprintf(doc, "/Size %ld ", int64_t{doc->obj_count} + doc->object_base + 1);
}

void write_end(PdfwDoc* doc, int64_t xref_offset)
{
    std::string text = "\rstartxref\r\r";
    pdfw_format_int(text, xref_offset, 0, ' ', 10);
    text += "\r%%EOF\r\n";
    pdfw_out_puts(doc, text);
}

// The section's offset is taken before anything is written, so it is where "xref" begins. The
// table always opens with object 0 as a free entry of generation 65535 in its own subsection; each
// entry is a ten-digit offset, a five-digit generation, n or f and two line-end bytes.
void write_classic(PdfwDoc* doc, const PdfwAppendTarget& target,
                   std::span<const PdfwAppendEntry> first, const PdfwAppendTrailer& trailer)
{
    const int64_t xref_offset = pdfw_out_tell(doc);
    const XrefSection x = collect(doc, first);
    std::string text = "xref\r0 1\r0000000000 65535 f\r\r";
    size_t next = 0;
    for (const auto& [number, count] : x.subsections) {
        text += pdfw_sprintf(doc, "%ld %ld\r", number, count);
        for (int64_t k = 0; k < count; ++k, ++next) {
            const XrefEntry& e = x.entries[next];
            // The offset field holds ten digits, so 9999999999 is the largest offset a classic
            // entry can hold.
            if (e.offset < 0 || e.offset > kMaxClassicOffset)
                pdfw_report_error(doc, PDFW_ERR_LIMIT, "offset beyond the table's reach");
            pdfw_format_int(text, e.offset, 10, '0', 10);
            text += ' ';
            pdfw_format_int(text, e.generation, 5, '0', 10);
            text += e.in_use ? " n\r\r" : " f\r\r";
        }
        // The text is put out once it reaches 64 KiB, only between subsections, so the string does
        // not grow with the whole table.
        if (text.size() >= 65536) {
            pdfw_out_puts(doc, text);
            text.clear();
        }
    }
    text += "trailer <<";
    text += size_entry(doc);
    text += trailer_entries(doc, target, trailer, xref_offset);
    text += ">> ";
    pdfw_out_puts(doc, text);
    write_end(doc, xref_offset);
}

// A stream's /Index must ascend: the one-entry subsections (all input
// numbers, below the run) are put in order.
void sort_singles(XrefSection& x)
{
    // While only one-entry subsections precede the run, subsection i and entry i are the same
    // object, so one index order sorts both; the run stays last, its numbers all above
    // object_base.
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

// Smallest byte count, 1 to 8, that holds v: 0x1234 needs 2 (v >> 8 is 0x12, v >> 16 is 0), and 0
// still takes 1.
int bytes_for(int64_t v)
{
    int n = 1;
    while (n < 8 && (v >> (8 * n)) != 0)
        ++n;
    return n;
}

// Most significant byte first: 0x1234 with width 3 gives the bytes 00 12 34.
void put_field(std::string& data, int64_t v, int width)
{
    for (int k = width - 1; k >= 0; --k)
        data += static_cast<char>((v >> (8 * k)) & 0xFF);
}

void write_stream(PdfwDoc* doc, const PdfwAppendTarget& target,
                  std::span<const PdfwAppendEntry> first, const PdfwAppendTrailer& trailer)
{
    // The stream is an object of its own, the last of the run.
    const int32_t self = pdfw_obj_alloc_id(doc);
    // The stream's id is allocated before collect, so obj_count and /Size include it and the run
    // lists it as in use at the offset recorded here.
    const int64_t xref_offset = pdfw_out_tell(doc);
    doc->obj_offsets[static_cast<size_t>(self)] = xref_offset;
    XrefSection x = collect(doc, first);
    sort_singles(x);
    // The offset field is as wide as the largest offset needs, the stream's own included: a
    // largest offset of 70000 gives /W [1 3 2].
    int64_t largest = 0;
    for (const XrefEntry& e : x.entries)
        largest = std::max(largest, e.offset);
    const int width = bytes_for(largest);
    std::string data;
    data.reserve(x.entries.size() * static_cast<size_t>(width + 3) + width + 3);
    // Object 0 is not listed: the file's first section has it.
    for (const XrefEntry& e : x.entries) {
        // Each row is type 1 (in use) or 0 (free), then the offset in `width` bytes and the
        // generation in 2 bytes, matching /W.
        put_field(data, e.in_use ? 1 : 0, 1);
        put_field(data, e.offset, width);
        put_field(data, e.generation, 2);
    }
    std::string text =
        pdfw_sprintf(doc, "%ld 0 obj <</Type /XRef ", self + int64_t{doc->object_base});
    text += size_entry(doc);
    text += "/Index [";
    for (const auto& [number, count] : x.subsections)
        text += pdfw_sprintf(doc, "%ld %ld ", number, count);
    text += pdfw_sprintf(doc, "] /W [1 %d 2] ", width);
    text += trailer_entries(doc, target, trailer, xref_offset);
    text += pdfw_sprintf(doc, "/Length %ld >>", static_cast<int64_t>(data.size()));
    text += kPdfwStreamKeyword;
    // Cross-reference streams are never encrypted: the bytes go out as they are.
    pdfw_out_puts(doc, text);
    pdfw_out_puts(doc, data);
    pdfw_out_puts(doc, "\rendstream endobj ");
    write_end(doc, xref_offset);
}

// The digest that identifies this update.
std::string update_digest(PdfwDoc* doc, int64_t xref_offset)
{
    // MD5 over the document's id digest, the four low bytes of the section offset least
    // significant first, the object and page counts, the process id, wall and steady clock
    // readings as raw bytes, and the output name unless it is "-".
    std::vector<uint8_t> fed = doc->id_digest;
    for (int shift = 0; shift < 32; shift += 8)
        fed.push_back(static_cast<uint8_t>(xref_offset >> shift));
    const int64_t values[] = {
        doc->obj_count,
        doc->page_count,
        static_cast<int64_t>(getpid()),
        std::chrono::system_clock::now().time_since_epoch().count(),
        std::chrono::steady_clock::now().time_since_epoch().count(),
    };
    const auto* p = reinterpret_cast<const uint8_t*>(values);
    fed.insert(fed.end(), p, p + sizeof values);
    if (doc->out_name && *doc->out_name != "-")
        fed.insert(fed.end(), doc->out_name->begin(), doc->out_name->end());
    return pdfw_hex_text(pdfw_md5(fed), true);
}

}  // namespace

void pdfw_append_begin(PdfwDoc* doc, const PdfwAppendTarget& target, bool ends_with_line_end)
{
    // Output positions then count from "%PDF-" as the file's offsets do: a 5000-byte file with 3
    // bytes before the header puts the first appended byte at 4997.
    doc->output.flushed = target.length - target.header_offset;
    if (!ends_with_line_end)
        pdfw_out_putc(doc, '\n');
}

void pdfw_append_write_section(PdfwDoc* doc, const PdfwAppendTarget& target,
                               std::span<const PdfwAppendEntry> first,
                               const PdfwAppendTrailer& trailer)
{
    // Readers ignore object numbers beyond the limit: the new objects (and a
    // cross-reference stream's own) must fit under it too.
    const int64_t highest =
        int64_t{doc->object_base} + doc->obj_count + (target.xref_stream ? 1 : 0);
    // For example, object_base 8388600 and obj_count 7 pass with a classic table but reach 8388608
    // with a stream's own number and are refused.
    if (highest > kPdfwMaxInputObject)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object numbers beyond %d", kPdfwMaxInputObject);
    // The information object and the catalog written over where the table lists them.
    PdfwAppendState& st = pdfw_append_state(doc);
    // Objects in `first` not yet changed are written over where the file lists them, so their
    // offsets go to written_over for the commit to check the header there; changed ones are
    // skipped, their recorded offset lying in this update.
    for (const PdfwAppendEntry& e : first) {
        if (e.number < 0 || e.number > kPdfwMaxInputObject ||
            pdfw_raw_is_changed(doc, static_cast<int32_t>(e.number)))
            continue;
        if (const int64_t offset = pdfw_input_offset(doc, static_cast<int32_t>(e.number));
            offset >= 0)
            st.written_over.push_back({e.number, offset, 0});
    }
    // A line end parts the section from the last object put out.
    pdfw_out_putc(doc, '\r');
    if (target.xref_stream)
        write_stream(doc, target, first, trailer);
    else
        write_classic(doc, target, first, trailer);
}

std::string pdfw_append_id_kept(const std::vector<std::string>& ids)
{
    // Each stored string is written as hex whatever its form in the file, so its bytes are kept as
    // they are.
    std::string text = "/ID [";
    for (const std::string& id : ids)
        text += '<' +
            pdfw_hex_text(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(id.data()),
                                                   id.size()),
                          true) +
            '>';
    text += "] ";
    return text;
}

std::string pdfw_append_id_new(PdfwDoc* doc, std::optional<std::string_view> first,
                               bool first_literal, int64_t xref_offset)
{
    const std::string digest = update_digest(doc, xref_offset);
    // Without a kept first string the new digest fills both places.
    if (!first)
        return "/ID[<" + digest + "><" + digest + ">] ";
    // The kept text goes back between the delimiters it had, with no escaping added.
    const std::string kept =
        first_literal ? '(' + std::string(*first) + ')' : '<' + std::string(*first) + '>';
    return "/ID[" + kept + '<' + digest + ">] ";
}

bool pdfw_append_info_readable(const PdfwInfoCandidate& info)
{
    // A dictionary that is neither the catalog, the encryption dictionary nor a page; typed ones
    // pass too.
    return info.dictionary && !info.is_root && !info.is_encrypt && !info.is_page;
}

bool pdfw_append_info_reusable(const PdfwInfoCandidate& info)
{
    // Also needs no foreign key and a reference naming the listed generation, so only a plain
    // information dictionary is written over.
    return pdfw_append_info_readable(info) && !info.typed && info.listed_generation;
}

bool pdfw_append_info_foreign_key(std::string_view key)
{
    // An exact, case-sensitive match on names given without their slash.
    return std::find(std::begin(kPdfwInfoForeignKeys), std::end(kPdfwInfoForeignKeys), key) !=
        std::end(kPdfwInfoForeignKeys);
}

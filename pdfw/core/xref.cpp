// Tail of a new file: cross-reference table, trailer and document ID.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/finish.h"
#include "pdfw/core/format.h"
#include "pdfw/core/md5.h"
#include "pdfw/core/strings.h"

#include <chrono>
#include <cstring>
#include <unistd.h>

namespace {

// Largest offset that fits the ten-digit field of an xref entry.
constexpr int64_t kMaxXrefOffset = 9999999999;

// Appends raw bytes to the ID digest input; the MD5 is taken later over all of it.
void feed(std::vector<uint8_t>& digest, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    digest.insert(digest.end(), p, p + size);
}

// A snapshot of the document's state, so that IDs differ from file to file.
void feed_state(PdfwDoc* doc)
{
    // Holds the object and page counts, output position, document address, process ID and two
    // clock readings.
    const int64_t values[] = {
        doc->obj_count,
        doc->page_count,
        pdfw_out_tell(doc),
        static_cast<int64_t>(reinterpret_cast<uintptr_t>(doc)),
        static_cast<int64_t>(getpid()),
        std::chrono::system_clock::now().time_since_epoch().count(),
        std::chrono::steady_clock::now().time_since_epoch().count(),
    };
    feed(doc->id_digest, values, sizeof values);
    feed(doc->id_digest, doc->resource_prefix.data(), doc->resource_prefix.size());
}

}  // namespace

int64_t pdfw_write_xref(PdfwDoc* doc)
{
    pdfw_out_putc(doc, '\r');
    const int64_t xref_offset = pdfw_out_tell(doc);
    pdfw_out_puts(doc, "xref\r");
    // One subsection from 0 with obj_count + 1 entries; for example, 12 objects give "0 13".
    pdfw_out_printf(doc, "0 %ld\r", int64_t{doc->obj_count} + 1);
    pdfw_out_puts(doc, "0000000000 65535 f\r\r");
    std::string entries;
    for (int32_t id = 1; id <= doc->obj_count; ++id) {
        const int64_t offset = doc->obj_offsets[static_cast<size_t>(id)];
        if (offset > kMaxXrefOffset)
            pdfw_throw(PDFW_ERR_LIMIT, "file too large for the xref table");
        // An offset of 0 or less goes in as a free entry with generation 00000.
        if (offset > 0) {
            pdfw_format_int(entries, offset, 10, '0', 10);
            entries += ' ';
            pdfw_format_int(entries, doc->obj_generations[static_cast<size_t>(id)], 5, '0', 10);
            entries += " n\r\r";
        } else {
            entries += "0000000000 00000 f\r\r";
        }
        // Flushes once the buffer reaches 64 KiB, which is after 3277 entries.
        if (entries.size() >= 65536) {
            pdfw_out_puts(doc, entries);
            entries.clear();
        }
    }
    pdfw_out_puts(doc, entries);
    return xref_offset;
}

// Computes the identifier once and caches it. With encryption the stage supplies it, because the
// keys depend on it; otherwise it is the MD5 of the digest input plus a state snapshot.
const std::array<uint8_t, 16>& pdfw_file_id(PdfwDoc* doc)
{
    if (!doc->file_id_set) {
        if (doc->crypt) {
            doc->file_id = doc->crypt->make_file_id(doc);
        } else {
            feed_state(doc);
            doc->file_id = pdfw_md5(doc->id_digest);
        }
        doc->file_id_set = true;
    }
    return doc->file_id;
}

void pdfw_write_trailer(PdfwDoc* doc, int64_t xref_offset)
{
    // object_base is added to every object reference in the trailer.
    const int64_t base = doc->object_base;
    std::string text = "trailer\r <<";
    text += pdfw_sprintf(doc, "/Size %ld ", int64_t{doc->obj_count} + 1);
    text += pdfw_sprintf(doc, "/Root %ld 0 R ", doc->catalog_id + base);
    text += pdfw_sprintf(doc, "/Info %ld 0 R ", doc->info_id + base);
    if (doc->crypt)
        text += pdfw_sprintf(doc, "/Encrypt %ld 0 R ", doc->encrypt_id + base);
    std::array<uint8_t, 16> id;
    if (doc->crypt) {
        id = pdfw_file_id(doc);
    } else {
        // Without encryption, the ID mixes in the low 32 bits of the xref offset, least
        // significant byte first, and the output name unless it is "-".
        const uint8_t offset_bytes[4] = {
            static_cast<uint8_t>(xref_offset), static_cast<uint8_t>(xref_offset >> 8),
            static_cast<uint8_t>(xref_offset >> 16), static_cast<uint8_t>(xref_offset >> 24)};
        feed(doc->id_digest, offset_bytes, 4);
        feed_state(doc);
        if (doc->out_name && *doc->out_name != "-")
            feed(doc->id_digest, doc->out_name->data(), doc->out_name->size());
        id = pdfw_md5(doc->id_digest);
    }
    std::string carried;
    // A copy_trailer_id hook that returns true supplies the whole ID text. Otherwise both ID
    // entries are the same 32 uppercase hex digits.
    if (doc->layers->copy_trailer_id != nullptr && doc->layers->copy_trailer_id(doc, carried)) {
        text += carried;
    } else {
        const std::string hex = pdfw_hex_text(id, true);
        text += "/ID[<" + hex + "><" + hex + ">] ";
    }
    text += ">> \rstartxref\r";
    pdfw_format_int(text, xref_offset, 0, ' ', 10);
    text += "\r%%EOF\r\n";
    pdfw_out_puts(doc, text);
}

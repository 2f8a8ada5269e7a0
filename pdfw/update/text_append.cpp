// Close of a text-level update (update mode 2): the font, colour-space and
// information objects, a cross-reference section listing the rewritten and
// the new objects, and a trailer pointing back to the file's last section;
// then everything is appended to the file in one write.
#include "pdfw/update/text_level.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t kMaxXrefOffset = 9999999999;

void put_entry(PdfwDoc* doc, std::string& out, int64_t offset, int32_t generation)
{
    if (offset < 0 || offset > kMaxXrefOffset)
        pdfw_throw(PDFW_ERR_LIMIT, "offset beyond the cross-reference entries");
    pdfw_format_int(out, offset, 10, '0', 10);
    out += ' ';
    pdfw_format_int(out, generation, 5, '0', 10);
    out += " n\r\r";
    (void)doc;
}

void put_subsection(PdfwDoc* doc, std::string& out, int64_t first, int64_t count)
{
    out += pdfw_sprintf(doc, "%ld %ld\r", first, count);
}

// The second /ID element: a digest of this update.
std::string update_digest(PdfwDoc* doc, int64_t xref_offset)
{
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

std::string id_entry(PdfwDoc* doc, const PdfwTextLevelState& st, int64_t xref_offset)
{
    const std::string digest = update_digest(doc, xref_offset);
    if (st.ids.empty())
        return "/ID[<" + digest + "><" + digest + ">] ";
    const PdfwIdElement& first = st.ids[0];
    const std::string kept = first.literal ? '(' + first.text + ')' : '<' + first.text + '>';
    return "/ID[" + kept + '<' + digest + ">] ";
}

void write_tail(PdfwDoc* doc, PdfwTextLevelState& st)
{
    pdfw_call_layer(doc, &PdfwLayerHooks::font_write_all);
    pdfw_call_layer(doc, &PdfwLayerHooks::colorspace_write_all);
    const bool own_info = doc->info_id_is_number && doc->input_info != 0;
    const int64_t info_offset = pdfw_out_tell(doc);
    pdfw_info_write(doc);
    const int64_t info_number =
        own_info ? int64_t{doc->input_info} : int64_t{doc->info_id} + doc->object_base;

    pdfw_out_putc(doc, '\r');
    const int64_t xref_offset = pdfw_out_tell(doc);
    std::string text = "xref\r0 1\r0000000000 65535 f\r\r";
    if (own_info) {
        put_subsection(doc, text, info_number, 1);
        put_entry(doc, text, info_offset, 0);
    }
    for (int32_t i = 0; i < doc->changed_count; ++i) {
        const int32_t n = doc->changed_objects[static_cast<size_t>(i)];
        if (own_info && n == doc->input_info)
            continue;
        const auto slot = static_cast<size_t>(n);
        put_subsection(doc, text, n, 1);
        put_entry(doc, text, doc->input_offsets[slot], std::max(0, doc->input_generations[slot]));
    }
    put_subsection(doc, text, int64_t{doc->object_base} + 1, doc->obj_count);
    for (int32_t id = 1; id <= doc->obj_count; ++id) {
        const int64_t offset = doc->obj_offsets[static_cast<size_t>(id)];
        // An id allocated but never written is a free entry.
        if (offset > 0)
            put_entry(doc, text, offset, 0);
        else
            text += "0000000000 00000 f\r\r";
    }
    text += "trailer <<";
    text += pdfw_sprintf(doc, "/Size %ld ", int64_t{doc->obj_count} + doc->object_base + 1);
    if (info_number != 0)
        text += pdfw_sprintf(doc, "/Info %ld 0 R ", info_number);
    if (doc->input_root != 0)
        text += pdfw_sprintf(doc, "/Root %ld %ld R ", int64_t{doc->input_root},
                             int64_t{st.generations[static_cast<size_t>(doc->input_root)]});
    if (doc->input_prev_offset != 0)
        text += pdfw_sprintf(doc, "/Prev %ld ", doc->input_prev_offset);
    if (doc->crypt && st.encrypt_number != 0)
        text += pdfw_sprintf(doc, "/Encrypt %ld %ld R ", int64_t{st.encrypt_number},
                             int64_t{st.generations[static_cast<size_t>(st.encrypt_number)]});
    text += pdfw_sprintf(doc, "/Murtel %ld ", st.file_length);
    text += id_entry(doc, st, xref_offset);
    text += ">> \rstartxref\r\r";
    pdfw_format_int(text, xref_offset, 0, ' ', 10);
    text += "\r%%EOF\r\n";
    pdfw_out_puts(doc, text);
}

bool write_all(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Appends the bytes and flushes them to disk; on failure the file is cut
// back to its length at the open.
bool commit(PdfwTextLevelState& st, const uint8_t* data, size_t size)
{
    struct stat info{};
    // A file changed since it was read is left alone.
    if (::fstat(st.append_fd, &info) != 0 || info.st_size != st.file_length)
        return false;
    if (write_all(st.append_fd, data, size) && ::fsync(st.append_fd) == 0)
        return true;
    if (::ftruncate(st.append_fd, static_cast<off_t>(st.file_length)) == 0)
        ::fsync(st.append_fd);
    return false;
}

}  // namespace

void pdfw_text_level_finish_append(PdfwDoc* doc)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    write_tail(doc, st);
    PdfwOutput& out = doc->output;
    if (out.compressing || out.hold_flush > 0 || out.buffer == nullptr)
        pdfw_throw(PDFW_ERR_SEQUENCE, "stream open");
    const bool ok = commit(st, out.buffer, out.used);
    out.used = 0;
    if (!ok)
        pdfw_throw(PDFW_ERR_IO, "update not written");
    st.committed = true;
}

void pdfw_text_level_layer_hooks(PdfwLayerHooks& layers)
{
    layers.finish_append = pdfw_text_level_finish_append;
}

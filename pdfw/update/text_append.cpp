// Close of a text-level update (update mode 2): the font, colour-space and
// information objects, a cross-reference section listing the rewritten and
// the new objects, and a trailer pointing back to the file's last section;
// then everything is appended to the file in one write.
#include "pdfw/update/text_level.h"

#include <algorithm>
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

// Where the Info object went: the file's own number, or a new object.
struct InfoWritten {
    bool own = false;
    int64_t offset = 0;
    int64_t number = 0;
};

InfoWritten write_info(PdfwDoc* doc)
{
    InfoWritten info;
    info.own = doc->info_id_is_number && doc->input_info != 0;
    info.offset = pdfw_out_tell(doc);
    pdfw_info_write(doc);
    info.number = info.own ? int64_t{doc->input_info} : int64_t{doc->info_id} + doc->object_base;
    return info;
}

// The cross-reference section (the Info object, the rewritten objects, the
// new objects) and the trailer; with `murtel` the file's old length too.
void write_xref_trailer(PdfwDoc* doc, const PdfwTextLevelState& st, const InfoWritten& info,
                        bool murtel)
{
    pdfw_out_putc(doc, '\r');
    const int64_t xref_offset = pdfw_out_tell(doc);
    std::string text = "xref\r0 1\r0000000000 65535 f\r\r";
    if (info.own) {
        put_subsection(doc, text, info.number, 1);
        put_entry(doc, text, info.offset, 0);
    }
    for (int32_t i = 0; i < doc->changed_count; ++i) {
        const int32_t n = doc->changed_objects[static_cast<size_t>(i)];
        if (info.own && n == doc->input_info)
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
    if (info.number != 0)
        text += pdfw_sprintf(doc, "/Info %ld 0 R ", info.number);
    if (doc->input_root != 0)
        text += pdfw_sprintf(doc, "/Root %ld %ld R ", int64_t{doc->input_root},
                             int64_t{st.generations[static_cast<size_t>(doc->input_root)]});
    if (doc->input_prev_offset != 0)
        text += pdfw_sprintf(doc, "/Prev %ld ", doc->input_prev_offset);
    if (doc->crypt && st.encrypt_number != 0)
        text += pdfw_sprintf(doc, "/Encrypt %ld %ld R ", int64_t{st.encrypt_number},
                             int64_t{st.generations[static_cast<size_t>(st.encrypt_number)]});
    if (murtel)
        text += pdfw_sprintf(doc, "/Murtel %ld ", st.file_length);
    text += id_entry(doc, st, xref_offset);
    text += ">> \rstartxref\r\r";
    pdfw_format_int(text, xref_offset, 0, ' ', 10);
    text += "\r%%EOF\r\n";
    pdfw_out_puts(doc, text);
}

void write_append_tail(PdfwDoc* doc, PdfwTextLevelState& st)
{
    pdfw_call_layer(doc, &PdfwLayerHooks::font_write_all);
    pdfw_call_layer(doc, &PdfwLayerHooks::colorspace_write_all);
    const InfoWritten info = write_info(doc);
    write_xref_trailer(doc, st, info, true);
}

// Replaces the entry `key` of the dictionary in `text` by `entry` (empty:
// removes it), or adds `entry` before the dictionary's closing ">>".
void set_entry(PdfwDoc* doc, std::string& text, std::string_view key, const std::string& entry)
{
    size_t dict = 0;
    PdfwDictEntry e;
    if (pdfw_dict_locate(text, 0, dict) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object %s cannot be edited", std::string(key));
    const int found = pdfw_dict_lookup(text, dict, key, e);
    if (found < 0)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object %s cannot be edited", std::string(key));
    if (found == 1)
        text.replace(e.key_begin, e.value_end - e.key_begin, entry);
    else if (!entry.empty())
        text.insert(e.dict_end, entry);
}

// Object number of page `n` (from 1) of the file and its new pages.
int64_t page_number_at(PdfwDoc* doc, int32_t n)
{
    if (n <= doc->input_page_count)
        return doc->input_page_objects[static_cast<size_t>(n - 1)];
    return int64_t{doc->page_ids[static_cast<size_t>(n - doc->input_page_count)]} +
        doc->object_base;
}

std::string open_action_entry(PdfwDoc* doc)
{
    const int32_t last = doc->input_page_count + doc->page_count;
    doc->open_page = std::clamp(doc->open_page, 1, std::max(last, 1));
    return pdfw_catalog_open_action_entry(doc, page_number_at(doc, doc->open_page));
}

void rewrite_catalog(PdfwDoc* doc)
{
    std::string text = doc->input_catalog_text;
    if (doc->open_mode != 0 || doc->open_page > 1)
        set_entry(doc, text, "/OpenAction", open_action_entry(doc));
    if (doc->viewer_prefs != 0)
        set_entry(doc, text, "/ViewerPreferences",
                  pdfw_catalog_viewer_prefs_entry(doc->viewer_prefs));
    if (doc->page_mode != 0)
        set_entry(doc, text, "/PageMode", pdfw_catalog_page_mode_entry(doc->page_mode));
    pdfw_text_level_rewrite(doc, doc->input_root, text);
}

// The page root with the new subtree `subtree` (an id) among its kids.
void rewrite_page_root(PdfwDoc* doc, int32_t subtree)
{
    std::string text;
    if (!pdfw_text_level_fetch(doc, doc->input_page_root, text))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root cannot be read");
    size_t dict = 0;
    PdfwDictEntry e;
    if (pdfw_dict_locate(text, 0, dict) != 1 || pdfw_dict_lookup(text, dict, "/Kids", e) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root cannot be edited");
    std::string kids;
    if (e.kind == PDFW_VALUE_ARRAY) {
        kids = text.substr(e.value_begin + 1, e.value_end - e.value_begin - 2);
    } else if (e.kind == PDFW_VALUE_REF) {
        // Kids held in an array object are written inline.
        std::string held;
        PdfwDictEntry v;
        if (!pdfw_text_level_fetch(doc, static_cast<int32_t>(e.ref_number), held) ||
            pdfw_value_locate(held, 0, v) != 1 || v.kind != PDFW_VALUE_ARRAY)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root kids cannot be read");
        kids = held.substr(v.value_begin + 1, v.value_end - v.value_begin - 2);
    } else {
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root kids cannot be read");
    }
    const int64_t root = int64_t{subtree} + doc->object_base;
    text.replace(e.value_begin, e.value_end - e.value_begin,
                 '[' + kids + pdfw_sprintf(doc, " %ld 0 R]", root));
    set_entry(doc, text, "/Count",
              pdfw_sprintf(doc, "/Count %ld ", int64_t{doc->input_page_count} + doc->page_count));
    pdfw_text_level_rewrite(doc, doc->input_page_root, text);
}

void write_catalog_rewrite_tail(PdfwDoc* doc, PdfwTextLevelState& st)
{
    pdfw_call_layer(doc, &PdfwLayerHooks::font_write_all);
    pdfw_call_layer(doc, &PdfwLayerHooks::colorspace_write_all);
    // The new pages hang under the file's own page root.
    const int32_t subtree =
        pdfw_write_page_tree(doc, doc->input_page_root - doc->object_base, 0, 1, doc->page_count);
    pdfw_write_kept_pages(doc);
    if (doc->viewer_prefs != 0 || doc->page_mode != 0 || doc->open_mode != 0 || doc->open_page > 1)
        rewrite_catalog(doc);
    const InfoWritten info = write_info(doc);
    rewrite_page_root(doc, subtree);
    write_xref_trailer(doc, st, info, false);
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
    struct stat info { };
    // A file changed since it was read is left alone.
    if (::fstat(st.append_fd, &info) != 0 || info.st_size != st.file_length)
        return false;
    if (write_all(st.append_fd, data, size) && ::fsync(st.append_fd) == 0)
        return true;
    if (::ftruncate(st.append_fd, static_cast<off_t>(st.file_length)) == 0)
        ::fsync(st.append_fd);
    return false;
}

// Appends what the close wrote to the file.
void commit_output(PdfwDoc* doc)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    PdfwOutput& out = doc->output;
    if (out.compressing || out.hold_flush > 0 || out.buffer == nullptr)
        pdfw_throw(PDFW_ERR_SEQUENCE, "stream open");
    const bool ok = commit(st, out.buffer, out.used);
    out.used = 0;
    if (!ok)
        pdfw_throw(PDFW_ERR_IO, "update not written");
}

}  // namespace

void pdfw_text_level_finish_append(PdfwDoc* doc)
{
    write_append_tail(doc, pdfw_text_level_state(doc));
    commit_output(doc);
}

void pdfw_text_level_finish_catalog_rewrite(PdfwDoc* doc)
{
    write_catalog_rewrite_tail(doc, pdfw_text_level_state(doc));
    commit_output(doc);
}

void pdfw_text_level_layer_hooks(PdfwLayerHooks& layers)
{
    layers.finish_append = pdfw_text_level_finish_append;
    layers.finish_catalog_rewrite = pdfw_text_level_finish_catalog_rewrite;
}

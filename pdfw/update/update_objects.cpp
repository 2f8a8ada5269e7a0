// Input objects of an update through the reading library: their newest
// texts, new versions of them, and scanner hooks that serve the texts so
// that nothing reads the file's bytes at an entry's offset.
#include "pdfw/update/update_objects.h"
#include "pdfw/update/update_state.h"
#include "pdfw/update/object_text.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <cstring>

namespace {

using pdfw::XrefEntryKind;

PdfwUpdateState& state_of(PdfwDoc* doc)
{
    if (!doc->update)
        pdfw_throw(PDFW_ERR_SEQUENCE, "not an update");
    return *doc->update;
}

bool valid_input_number(const PdfwDoc* doc, int64_t n)
{
    return n > 0 && n <= doc->object_base && n <= kPdfwMaxInputObject;
}

std::int64_t hook_object_offset(void* user, std::int64_t number)
{
    auto* doc = static_cast<PdfwDoc*>(user);
    try {
        if (!valid_input_number(doc, number))
            return -1;
        std::optional<std::string> text = pdfw_update_input_text(doc, static_cast<int32_t>(number));
        if (!text)
            return -1;
        return pdfw_served_put(doc->update->served, number, std::move(*text));
    } catch (...) {
        return -1;
    }
}

int hook_seek(void* user, std::int64_t offset)
{
    return pdfw_served_seek(static_cast<PdfwDoc*>(user)->update->served, offset);
}

std::int64_t hook_read(void* user, char* dst, std::size_t size)
{
    return pdfw_served_read(static_cast<PdfwDoc*>(user)->update->served, dst, size);
}

int hook_rewrite(void* user, std::int64_t number, std::string_view text)
{
    auto* doc = static_cast<PdfwDoc*>(user);
    if (!valid_input_number(doc, number))
        return 0;
    try {
        pdfw_update_rewrite_object(doc, static_cast<int32_t>(number), text);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace

std::string pdfw_update_object_header(PdfwDoc* doc, int32_t n)
{
    return pdfw_sprintf(doc, "%ld %d obj ", int64_t{n}, pdfw_input_generation(doc, n));
}

std::optional<std::string> pdfw_update_input_text(PdfwDoc* doc, int32_t n)
{
    PdfwUpdateState& st = state_of(doc);
    if (!valid_input_number(doc, n))
        return std::nullopt;
    if (const auto it = st.newest.find(n); it != st.newest.end())
        return it->second;
    const auto entry = st.reader->xrefEntry(n);
    if (!entry || entry->kind == XrefEntryKind::Free)
        return std::nullopt;
    // An object in an object stream is fetched like any other: its entry
    // holds the stream's number, never an offset to read at.
    const int generation = entry->kind == XrefEntryKind::Uncompressed ? entry->generation : 0;
    const pdfw::ReaderObject object = st.reader->fetch(n, generation);
    if (object.isNull() || object.isStream() || object.isOther())
        return std::nullopt;
    pdfw_update_set_crypt_object(doc, n, generation);
    std::string text = pdfw_update_object_header(doc, n);
    pdfw_update_object_to_text(st.reader, doc, object, text);
    text += "endobj ";
    return text;
}

void pdfw_update_rewrite_object(PdfwDoc* doc, int32_t n, std::string_view text)
{
    PdfwUpdateState& st = state_of(doc);
    if (!valid_input_number(doc, n))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "object number %d", n);
    if (!pdfw_raw_check_object_header(text, n))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "object %d header", n);
    std::string kept(text);
    if (kept.empty() || kept.back() != ' ')
        kept += ' ';
    pdfw_input_object_set(doc, n, pdfw_out_tell(doc), pdfw_input_generation(doc, n), 1);
    pdfw_out_puts(doc, kept);
    pdfw_served_erase(st.served, n);
    st.newest[n] = std::move(kept);
}

const PdfwScanHooks* pdfw_update_scan_hooks(PdfwDoc* doc)
{
    PdfwUpdateState& st = state_of(doc);
    st.hooks.user = doc;
    st.hooks.read = hook_read;
    st.hooks.seek = hook_seek;
    st.hooks.object_offset = hook_object_offset;
    st.hooks.rewrite_object = hook_rewrite;
    return &st.hooks;
}

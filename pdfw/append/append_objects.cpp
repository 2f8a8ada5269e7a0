// Input objects of a file being updated as texts: the newest text of each,
// new versions of them, and scanner hooks that serve the texts, so that the
// text-level merges read what the update wrote before.
#include "pdfw/append/append.h"
#include "pdfw/core/format.h"
#include "pdfw/core/output.h"

namespace {

// Input objects are numbered 1 to object_base, below the update's own new objects, and never above
// kPdfwMaxInputObject; zero and negative numbers are refused.
bool valid_input_number(const PdfwDoc* doc, int64_t n)
{
    return n > 0 && n <= doc->object_base && n <= kPdfwMaxInputObject;
}

// Returns what pdfw_served_put gives for the stored text, a position in the served texts rather
// than a file offset, or -1 for an invalid number, a missing text or any exception, so nothing is
// thrown back through the scanner.
std::int64_t hook_object_offset(void* user, std::int64_t number)
{
    auto* doc = static_cast<PdfwDoc*>(user);
    try {
        std::optional<std::string> text = valid_input_number(doc, number)
            ? pdfw_append_object_text(doc, static_cast<int32_t>(number))
            : std::nullopt;
        if (!text)
            return -1;
        return pdfw_served_put(doc->append->served, number, std::move(*text));
    } catch (...) {
        return -1;
    }
}

int hook_seek(void* user, std::int64_t offset)
{
    return pdfw_served_seek(static_cast<PdfwDoc*>(user)->append->served, offset);
}

std::int64_t hook_read(void* user, char* dst, std::size_t size)
{
    return pdfw_served_read(static_cast<PdfwDoc*>(user)->append->served, dst, size);
}

// Returns 1 when the rewrite went through, and 0 for a number outside the input range or when the
// rewrite throws, so exceptions stay inside the hook.
int hook_rewrite(void* user, std::int64_t number, std::string_view text)
{
    auto* doc = static_cast<PdfwDoc*>(user);
    if (!valid_input_number(doc, number))
        return 0;
    try {
        pdfw_append_rewrite_object(doc, static_cast<int32_t>(number), text);
        return 1;
    } catch (...) {
        return 0;
    }
}

}  // namespace

std::optional<std::string> pdfw_append_object_text(PdfwDoc* doc, int32_t n)
{
    if (!valid_input_number(doc, n))
        return std::nullopt;
    PdfwAppendState& st = pdfw_append_state(doc);
    // A rewrite made in this update wins over the file's own text; without a fetch the object is
    // absent.
    if (const auto it = st.newest.find(n); it != st.newest.end())
        return it->second;
    return st.fetch ? st.fetch(doc, n) : std::nullopt;
}

bool pdfw_append_rewritten(const PdfwDoc* doc, int32_t n)
{
    return doc->append && doc->append->newest.count(n) != 0;
}

void pdfw_append_rewrite_object(PdfwDoc* doc, int32_t n, std::string_view text)
{
    if (!valid_input_number(doc, n))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "object number %d", n);
    if (!pdfw_raw_check_object_header(text, n))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "object %d header", n);
    PdfwAppendState& st = pdfw_append_state(doc);
    std::string kept(text);
    if (kept.empty() || kept.back() != ' ')
        kept += ' ';
    // Recorded before the text is put out, so the recorded offset is where the text starts; the
    // generation stays the input's.
    pdfw_input_object_set(doc, n, pdfw_out_tell(doc), pdfw_input_generation(doc, n), 1);
    pdfw_out_puts(doc, kept);
    // The served copy is dropped so the next object_offset serves the new text, not a stale one.
    pdfw_served_erase(st.served, n);
    st.newest[n] = std::move(kept);
}

const PdfwScanHooks* pdfw_append_scan_hooks(PdfwDoc* doc)
{
    PdfwAppendState& st = pdfw_append_state(doc);
    st.hooks.user = doc;
    st.hooks.read = hook_read;
    st.hooks.seek = hook_seek;
    st.hooks.object_offset = hook_object_offset;
    st.hooks.rewrite_object = hook_rewrite;
    return &st.hooks;
}

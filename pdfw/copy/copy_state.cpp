// The copy state of a context: made on first use, the source copies map
// through, the checks before a copy, and the layer entries of page copying.
#include "pdfw/copy/copy_state.h"
#include "pdfw/core/format.h"
#include "pdfw/core/output.h"

void pdfw_copy_state_free(PdfwCopyState* state) { delete state; }

PdfwCopySource& pdfw_copy_current(PdfwDoc* doc)
{
    PdfwCopyState& st = pdfw_copy_state(doc);
    if (st.current < 1 || static_cast<size_t>(st.current) > st.sources.size())
        throw PdfwError{PDFW_ERR_SCOPE, "no copy source", true};
    return st.sources[static_cast<size_t>(st.current - 1)];
}

PdfwCopyState& pdfw_copy_state(PdfwDoc* doc)
{
    if (!doc->copy)
        doc->copy = std::unique_ptr<PdfwCopyState, void (*)(PdfwCopyState*)>(new PdfwCopyState(),
                                                                             pdfw_copy_state_free);
    return *doc->copy;
}

void pdfw_copy_layer_hooks(PdfwLayerHooks& layers)
{
    layers.copy_finish = pdfw_copy_finish;
    layers.copy_trailer_id = pdfw_copy_trailer_id;
    layers.copy_write_catalog = pdfw_copy_write_catalog;
    layers.copy_info_entries = pdfw_copy_info_entries;
}

void pdfw_copy_check_new_file(PdfwDoc* doc, const char* operation)
{
    if (doc->current_state() != PDFW_STATE_DOCUMENT || doc->update || doc->append ||
        doc->object_base != 0)
        throw PdfwError{PDFW_ERR_SCOPE, operation, true};
}

// Ids held for pages that were referred to but never copied become null
// objects, so that no reference of the file points nowhere.
void pdfw_copy_finish(PdfwDoc* doc)
{
    if (!doc->copy)
        return;
    if (doc->copy->broken)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "a page copy failed");
    for (PdfwCopySource& source : doc->copy->sources) {
        for (size_t n = 0; n < source.page_held.size(); ++n) {
            if (!source.page_held[n])
                continue;
            source.page_held[n] = 0;
            pdfw_obj_begin(doc, source.map[n]);
            pdfw_out_puts(doc, "null endobj ");
            source.map[n] = kCopyDropped;
        }
    }
}

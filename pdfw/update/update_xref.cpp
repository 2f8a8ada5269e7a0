// The cross-reference section and trailer of an update through the reading
// library: the information object and the catalog listed first, the file's
// own /Encrypt and both of its /ID strings kept.
#include "pdfw/update/reader_update.h"

void pdfw_update_write_xref_trailer(PdfwDoc* doc, int64_t info_offset, int64_t catalog_offset)
{
    const PdfwUpdateState& st = *doc->update;
    std::vector<PdfwAppendEntry> first;
    if (info_offset != 0)
        first.push_back({pdfw_append_state(doc).info, info_offset,
                         pdfw_input_generation(doc, pdfw_append_state(doc).info)});
    if (catalog_offset != 0)
        first.push_back({pdfw_append_state(doc).root, catalog_offset,
                         pdfw_input_generation(doc, pdfw_append_state(doc).root)});
    PdfwAppendTrailer trailer;
    if (pdfw_append_state(doc).info > 0) {
        trailer.info = pdfw_append_state(doc).info;
        trailer.info_generation = pdfw_input_generation(doc, pdfw_append_state(doc).info);
    }
    if (pdfw_append_state(doc).root > 0) {
        trailer.root = pdfw_append_state(doc).root;
        trailer.root_generation = st.root.gen;
    }
    if (st.encrypt != pdfw::ReaderRef::invalid()) {
        trailer.encrypt = st.encrypt.num;
        trailer.encrypt_generation = st.encrypt.gen;
    }
    if (st.has_id)
        trailer.id_entry = [&st](int64_t) { return pdfw_append_id_kept(st.ids); };
    pdfw_append_write_section(doc, pdfw_append_state(doc).target, first, trailer);
}

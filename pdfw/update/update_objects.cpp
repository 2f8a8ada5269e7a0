// Input objects of an update through the reading library read as texts:
// fetched through the reader (objects in object streams have no offset to
// read at) and written back as text.
#include "pdfw/update/update_objects.h"
#include "pdfw/update/update_state.h"
#include "pdfw/update/object_text.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <cstring>

namespace {

using pdfw::XrefEntryKind;

}  // namespace

std::string pdfw_update_object_header(PdfwDoc* doc, int32_t n)
{
    return pdfw_sprintf(doc, "%ld %d obj ", int64_t{n}, pdfw_input_generation(doc, n));
}

std::optional<std::string> pdfw_update_fetch_object(PdfwDoc* doc, int32_t n)
{
    if (!doc->update)
        pdfw_throw(PDFW_ERR_SEQUENCE, "not an update");
    const PdfwUpdateState& st = *doc->update;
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

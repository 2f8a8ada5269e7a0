// Finishing a new file: everything written after the last page.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/finish.h"
#include "pdfw/core/pages.h"

#include <cstring>

namespace {

// AES-128 (the AESV2 crypt filter) came with PDF 1.6; a version the header
// cannot state is written as 1.4, so it counts as that.
void raise_version_for_aes(PdfwDoc* doc)
{
    if (!doc->crypt || doc->crypt->mode() != 3)
        return;
    const int32_t stated =
        doc->compatibility >= 10 && doc->compatibility <= 18 ? doc->compatibility : 14;
    if (stated < 16)
        doc->compatibility = 16;
}

// The version may have risen while the file was written: put the header
// right. A memory output still holds it; a file only when the seek succeeds
// (a pipe cannot be rewound).
void rewrite_header(PdfwDoc* doc)
{
    const std::string header = pdfw_header_text(doc->compatibility);
    if (doc->write_cb == nullptr) {
        PdfwOutput& out = doc->output;
        if (out.buffer != nullptr && out.flushed == 0 && out.used >= header.size())
            std::memcpy(out.buffer, header.data(), header.size());
        return;
    }
    if (doc->seek_cb == nullptr || doc->seek_cb(doc, 0, 0) != 1)
        return;
    if (doc->write_cb(doc, reinterpret_cast<const uint8_t*>(header.data()), header.size()) <
        header.size())
        pdfw_throw(PDFW_ERR_IO, "header rewrite failed");
    doc->seek_cb(doc, 0, 2);
}

}  // namespace

void pdfw_write_kept_pages(PdfwDoc* doc)
{
    for (const PdfwPageObject& page : doc->page_objects) {
        const int64_t id = page.number - doc->object_base;
        if (id <= 0 || id > doc->obj_count)
            pdfw_throw(PDFW_ERR_INTERNAL, "page object number");
        doc->obj_offsets[static_cast<size_t>(id)] = pdfw_out_tell(doc);
        pdfw_out_puts(doc, page.text);
    }
}

void pdfw_finish_document(PdfwDoc* doc)
{
    pdfw_call_layer(doc, &PdfwLayerHooks::copy_finish);
    raise_version_for_aes(doc);
    pdfw_info_write(doc);
    pdfw_call_layer(doc, &PdfwLayerHooks::font_write_all);
    pdfw_call_layer(doc, &PdfwLayerHooks::colorspace_write_all);
    const int32_t root = pdfw_write_page_tree(doc, -1, 0, 1, doc->page_count);
    pdfw_write_catalog(doc, root);
    pdfw_write_kept_pages(doc);
    if (doc->crypt) {
        pdfw_file_id(doc);
        doc->encrypt_id = doc->crypt->write_dictionary(doc);
    }
    const int64_t xref_offset = pdfw_write_xref(doc);
    pdfw_write_trailer(doc, xref_offset);
    pdfw_out_flush(doc);
    rewrite_header(doc);
}

// The writer library put together: the layer table that fonts, page
// content, images and page copies fill in, and the public calls that make a
// context with it.
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_text_update.h"

#include "pdfw/append/append.h"
#include "pdfw/content/content_internal.h"
#include "pdfw/core/context.h"
#include "pdfw/fonts/font_manager.h"
#include "pdfw/images/image.h"
#include "pdfw/copy/copy_state.h"
#include "pdfw/update/overlay.h"
#include "pdfw/update/reader_update.h"
#include "pdfw/text_update/text_level.h"

namespace {

const PdfwLayerHooks* library_layers()
{
    // Built once on first use, thread-safely as a function-local static, then shared read-only by
    // every context; the layers fill the table in this fixed order.
    static const PdfwLayerHooks layers = [] {
        PdfwLayerHooks table;
        pdfw_font_layer_hooks(table);
        pdfw_content_layer_hooks(table);
        pdfw_image_layer_hooks(table);
        pdfw_append_layer_hooks(table);
        pdfw_copy_layer_hooks(table);
        pdfw_update_layer_hooks(table);
        pdfw_text_level_layer_hooks(table);
        return table;
    }();
    return &layers;
}

}  // namespace

PdfwDoc* pdfw_new()
{
    // The null handler and allocation hooks select the defaults the public header describes.
    return pdfw_doc_create(library_layers(), nullptr, nullptr, nullptr, nullptr, nullptr);
}

PdfwDoc* pdfw_new_ex(PdfwErrorHandler handler, PdfwAllocFn allocate, PdfwReallocFn reallocate,
                     PdfwFreeFn release, void* opaque)
{
    return pdfw_doc_create(library_layers(), handler, allocate, reallocate, release, opaque);
}

PdfwDoc* pdfw_new_document(const char* name, int compatibility)
{
    return pdfw_doc_create_document(library_layers(), name, compatibility);
}

PdfwDoc* pdfw_update_open(pdfw::ReaderDoc* reader, int32_t* progress, int* result)
{
    // The reader is not owned here and must outlive the returned context.
    return pdfw_update_open_with(library_layers(), reader, progress, result);
}

PdfwDoc* pdfw_update_open_file(const char* name, const char* owner_password,
                               const char* user_password, int32_t* progress, int* result)
{
    // The update context made here owns the reader it opens with the passwords.
    return pdfw_update_open_file_with(library_layers(), name, owner_password, user_password,
                                      progress, result);
}

PdfwDoc* pdfw_open_existing(const char* name, int* result)
{
    PdfwDoc* doc = pdfw_new();
    // When pdfw_new fails, this -1 is what the caller receives.
    int code = -1;
    if (doc != nullptr) {
        code = pdfw_raw_open_for_append(doc, name);
        // Only a result of 1 keeps the context; any other result deletes it and returns null.
        if (code != 1) {
            pdfw_delete(doc);
            doc = nullptr;
        }
    }
    if (result != nullptr)
        *result = code == 0 ? -1 : code;
    return doc;
}

// Public calls of the text-level update.
#include "pdfw/pdfw_text_update.h"

#include "pdfw/text_update/text_level.h"

// Opens the named file for an update in append mode, where edited pages are appended at the close;
// the scope check first requires the context to be in the object state.
int pdfw_raw_open_for_append(PdfwDoc* doc, const char* name)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_OBJECT, "pdfw_raw_open_for_append");
        return pdfw_text_level_open(doc, name, PDFW_UPDATE_APPEND);
    });
}

int pdfw_raw_open_for_page_append(PdfwDoc* doc, const char* name)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_OBJECT, "pdfw_raw_open_for_page_append");
        // Catalog-rewrite mode: new pages are hung under the file's page root and the catalog is
        // rewritten in place.
        return pdfw_text_level_open(doc, name, PDFW_UPDATE_CATALOG_REWRITE);
    });
}

int pdfw_existing_page_count(PdfwDoc* doc)
{
    return pdfw_guard(doc, 0, 0, [&] {
        // Gives 0 when no text-level update is open, since the pages are collected only when the
        // file is opened.
        return doc->text_level ? static_cast<int>(doc->text_level->pages.size()) : 0;
    });
}

int pdfw_begin_existing_page(PdfwDoc* doc, int n)
{
    // `n` is passed on unchecked, so range checks rest with the text-level page code.
    return pdfw_guard(doc, -1, 0, [&] { return pdfw_text_level_begin_page(doc, n); });
}

int pdfw_end_existing_page(PdfwDoc* doc, int n)
{
    return pdfw_guard(doc, -1, 0, [&] { return pdfw_text_level_end_page(doc, n); });
}

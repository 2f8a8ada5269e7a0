// The pattern table: page resources naming the patterns a page used, and
// their merge into an existing page's resources.
#include "pdfw/content/content_internal.h"
#include "pdfw/lex/scan.h"
#include "pdfw/lex/resource_merge.h"

// Empties the table and reserves room for four patterns.
void pdfw_pattern_table_init(PdfwDoc* doc)
{
    pdfw_content_state(doc).patterns.clear();
    pdfw_content_state(doc).patterns.reserve(4);
}

// Swapping with a fresh empty table built on the document allocator releases the storage, which
// clear() alone would keep.
void pdfw_pattern_table_free(PdfwDoc* doc)
{
    PdfwTable<PdfwPattern>(PdfwDocAllocator<PdfwPattern>(doc))
        .swap(pdfw_content_state(doc).patterns);
}

namespace {

std::vector<PdfwResourceEntry> used_entries(PdfwDoc* doc)
{
    return pdfw_used_resource_entries(doc, pdfw_content_state(doc).patterns, "/P");
}

// Used flags are cleared only after the resources were written or merged; otherwise they stay set.
void clear_used(PdfwDoc* doc)
{
    for (PdfwPattern& p : pdfw_content_state(doc).patterns)
        p.used = 0;
}

}  // namespace

void pdfw_pattern_write_resources(PdfwDoc* doc)
{
    if (pdfw_resource_write(doc, "/Pattern", used_entries(doc)))
        clear_used(doc);
}

int pdfw_pattern_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                                 std::size_t from)
{
    const std::vector<PdfwResourceEntry> entries = used_entries(doc);
    const int result = pdfw_resource_merge(hooks, text, from, "/Pattern", entries);
    // Any result other than 1 is passed back, and the used flags are left as they were.
    if (result == 1)
        clear_used(doc);
    return result;
}

int pdfw_pattern_merge_dict(PdfwDoc* doc, std::string& text)
{
    return pdfw_resource_merge_dict(text, used_entries(doc));
}

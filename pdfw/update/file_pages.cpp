// The ids of the file's own pages in an update through the reading library.
#include "pdfw/update/file_pages.h"
#include "pdfw/update/update_state.h"

#include <algorithm>

int32_t pdfw_update_list_file_pages(PdfwDoc* doc)
{
    if (!doc->update || doc->update->light || doc->update->reader == nullptr)
        return 0;
    const pdfw::ReaderDoc& reader = *doc->update->reader;
    const int pages = std::max(reader.pageCount(), 0);
    if (doc->update->file_page_ids)
        return pages;
    for (int i = 1; i <= pages; ++i) {
        pdfw_table_reach(doc->page_ids, static_cast<size_t>(i), kPdfwNoPageId);
        doc->page_ids[static_cast<size_t>(i)] = reader.pageRef(i).num - doc->object_base;
    }
    doc->update->file_page_ids = true;
    return pages;
}

// The page tree of an update through the reading library. Overlays keep the
// file's tree; pages created in the update need a new one, under which every
// page of the file is written again.
#include "pdfw/update/update_page_tree.h"
#include "pdfw/update/file_pages.h"
#include "pdfw/update/update_objects.h"
#include "pdfw/update/update_state.h"
#include "pdfw/update/object_text.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/pages.h"
#include "pdfw/update/overlay.h"

#include <unordered_map>

namespace {

// The page number of the reading library for each page object number.
std::unordered_map<int32_t, int> file_page_numbers(const pdfw::ReaderDoc& reader)
{
    std::unordered_map<int32_t, int> numbers;
    for (int n = 1; n <= reader.pageCount(); ++n)
        numbers.emplace(reader.pageRef(n).num, n);
    return numbers;
}

void rewrite_file_page(PdfwDoc* doc, int file_page, int32_t number, int64_t leaf_number)
{
    PdfwContentScan unused;
    PdfwOverlayPage& page = pdfw_overlay_page(doc, file_page, unused);
    const std::string parent = pdfw_sprintf(doc, "%ld 0 R ", leaf_number);
    bool found = false;
    for (auto& [key, value] : page.entries) {
        if (key != "Parent")
            continue;
        value = parent;
        found = true;
    }
    if (!found)
        page.entries.emplace_back("Parent", parent);
    pdfw_append_rewrite_object(doc, number, pdfw_overlay_page_text(doc, number, page));
}

// A page created in the update: its kept text with the provisional /Parent
// number replaced.
void write_new_page(PdfwDoc* doc, int32_t id, int64_t leaf_number)
{
    const int64_t number = int64_t{id} + doc->object_base;
    for (PdfwPageObject& kept : doc->page_objects) {
        if (kept.number != number)
            continue;
        std::string& text = kept.text;
        const size_t at = text.find("/Parent ");
        if (at != std::string::npos) {
            const size_t from = at + 8;
            size_t end = from;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            while (end < text.size() && text[end] == ' ')
                ++end;
            text.replace(from, end - from, pdfw_sprintf(doc, "%ld ", leaf_number));
        }
        doc->obj_offsets[static_cast<size_t>(id)] = pdfw_out_tell(doc);
        pdfw_out_puts(doc, text);
        return;
    }
}

}  // namespace

int32_t pdfw_update_write_page_tree(PdfwDoc* doc, pdfw::ReaderDoc& reader)
{
    if (doc->page_objects.empty() || doc->page_count < 1)
        return 0;
    pdfw_update_list_file_pages(doc);
    const auto count = static_cast<size_t>(doc->page_count);
    // The file's pages were counted into the leaves when the first page
    // created ended, and every page created since as it ended.
    if (doc->page_ids.size() <= count || pdfw_page_tree_counted(doc) != doc->page_count)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "page table");
    const int32_t root = pdfw_write_page_tree(doc, -1, 0, 1, doc->page_count);
    const auto file_pages = file_page_numbers(reader);
    for (size_t n = 1; n <= count; ++n) {
        const int32_t id = doc->page_ids[n];
        const int64_t leaf_number = int64_t{doc->leaf_ids[(n - 1) / 10]} + doc->object_base;
        if (id > 0) {
            write_new_page(doc, id, leaf_number);
            continue;
        }
        if (id == kPdfwNoPageId)
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "page %d has no id", static_cast<int>(n));
        const int64_t number = int64_t{id} + doc->object_base;
        const auto it = file_pages.find(static_cast<int32_t>(number));
        if (it == file_pages.end())
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "page object %ld", number);
        rewrite_file_page(doc, it->second, static_cast<int32_t>(number), leaf_number);
    }
    return root;
}

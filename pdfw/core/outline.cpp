// Outlines (bookmarks): built while pages are written, written after the catalog.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"

void pdfw_outline_reset(PdfwDoc* doc)
{
    doc->outlines.clear();
    doc->outline_count = 0;
}

// Slot 0 is the root, created with the first bookmark. Each new bookmark takes slot outline_count
// + 1, which is also the index returned and the parent value that later calls pass.
int pdfw_add_bookmark(PdfwDoc* doc, const char* title, int parent, int open)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_PAGE, "pdfw_add_bookmark");
        if (title == nullptr || title[0] == 0)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "empty title");
        // Parent 0 means the root; any other value must be an existing bookmark index.
        if (parent < 0 || parent > doc->outline_count)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d", parent);
        if (doc->outline_count == 0) {
            doc->outlines.assign(kPdfwOutlineCapacity, PdfwOutlineEntry{});
            doc->outlines[0].object_id = pdfw_obj_alloc_id(doc);
            doc->outlines[0].open = 1;
            if (doc->page_mode == 0)
                doc->page_mode = 2;
        }
        const auto index = static_cast<size_t>(doc->outline_count + 1);
        pdfw_table_reach(doc->outlines, index + 1, PdfwOutlineEntry{});
        PdfwOutlineEntry item;
        item.title.assign(title, pdfw_text_length(title));
        // The bookmark points at the page that is current when it is made, by page_count, and this
        // is resolved through page_ids when written.
        item.page = doc->page_count;
        item.dest_kind = doc->bookmark_dest;
        item.object_id = pdfw_obj_alloc_id(doc);
        item.open = open;
        item.parent = parent;
        PdfwOutlineEntry& up = doc->outlines[static_cast<size_t>(parent)];
        // Siblings link by object id (prev, next), while first_child and last_child hold slot
        // indices. E.g. a second child of the root sets its prev to the first child's object id,
        // and sets that child's next to its own object id.
        if (up.first_child != 0) {
            PdfwOutlineEntry& last = doc->outlines[static_cast<size_t>(up.last_child)];
            item.prev = last.object_id;
            last.next = item.object_id;
        } else {
            up.first_child = static_cast<int32_t>(index);
        }
        up.last_child = static_cast<int32_t>(index);
        doc->outlines[index] = std::move(item);
        doc->outline_count += 1;
        // Open ancestors show the new item too; the root counts its children only.
        int32_t raised = parent;
        doc->outlines[static_cast<size_t>(raised)].count += 1;
        while (raised != 0 && doc->outlines[static_cast<size_t>(raised)].open != 0) {
            raised = doc->outlines[static_cast<size_t>(raised)].parent;
            if (raised == 0)
                break;
            doc->outlines[static_cast<size_t>(raised)].count += 1;
        }
        return static_cast<int>(index);
    });
}

// Prev and next are object ids and take object_base directly, while first and last children are
// slot indices that are looked up first.
void pdfw_outline_write_entry(PdfwDoc* doc, int32_t index)
{
    const int64_t base = doc->object_base;
    const PdfwOutlineEntry& item = doc->outlines[static_cast<size_t>(index)];
    const PdfwOutlineEntry& parent = doc->outlines[static_cast<size_t>(item.parent)];
    pdfw_obj_begin(doc, item.object_id);
    std::string text = " <<";
    text += pdfw_sprintf(doc, "/Parent %ld 0 R  ", parent.object_id + base);
    const size_t page_slot = static_cast<size_t>(item.page);
    // A page slot outside page_ids yields id 0, so the reference is to object_base itself.
    const int64_t page = (page_slot < doc->page_ids.size() ? doc->page_ids[page_slot] : 0) + base;
    switch (item.dest_kind) {
    case 0:
        text += pdfw_sprintf(doc, "/Dest[%ld 0 R /XYZ null null 0] ", page);
        break;
    case 1:
        text += pdfw_sprintf(doc, "/Dest[%ld 0 R /Fit] ", page);
        break;
    case 2:
        text += pdfw_sprintf(doc, "/Dest[%ld 0 R /FitH 2000] ", page);
        break;
    case 3:
        text += pdfw_sprintf(doc, "/Dest[%ld 0 R /FitV 0] ", page);
        break;
    case 4:
        text += pdfw_sprintf(doc, "/Dest[%ld 0 R /FitB]  ", page);
        break;
    default:
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "%d", item.dest_kind);
    }
    text += "/Title";
    const auto title = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(item.title.data()),
                                                item.title.size());
    // The title is encrypted as a string of the bookmark's own object, generation 0, before being
    // escaped as a literal.
    text += pdfw_literal_text(pdfw_crypt_string(doc, item.object_id, 0, title));
    text += ' ';
    if (item.prev != 0)
        text += pdfw_sprintf(doc, "/Prev %ld 0 R  ", item.prev + base);
    if (item.next != 0)
        text += pdfw_sprintf(doc, "/Next %ld 0 R  ", item.next + base);
    if (item.first_child != 0) {
        text += pdfw_sprintf(doc, "/First %ld 0 R  ",
                             doc->outlines[static_cast<size_t>(item.first_child)].object_id + base);
        text += pdfw_sprintf(doc, "/Last %ld 0 R  ",
                             doc->outlines[static_cast<size_t>(item.last_child)].object_id + base);
    }
    if (item.count != 0)
        text += pdfw_sprintf(doc, "/Count %d  ", item.open ? item.count : -item.count);
    text += ">> endobj ";
    pdfw_out_puts(doc, text);
}

// The root is written first, then every bookmark in slot order from 1 to outline_count. Nothing is
// written when no bookmark exists, matching the catalog entry, which is also left out then.
void pdfw_outline_write_all(PdfwDoc* doc)
{
    if (doc->outline_count == 0)
        return;
    const int64_t base = doc->object_base;
    const PdfwOutlineEntry& root = doc->outlines[0];
    pdfw_obj_begin(doc, root.object_id);
    std::string text = " <<";
    if (root.count != 0)
        text += pdfw_sprintf(doc, "/Count %d ", root.count);
    text += pdfw_sprintf(doc, "/First %ld 0 R ",
                         doc->outlines[static_cast<size_t>(root.first_child)].object_id + base);
    text += pdfw_sprintf(doc, "/Last %ld 0 R ",
                         doc->outlines[static_cast<size_t>(root.last_child)].object_id + base);
    text += ">> endobj ";
    pdfw_out_puts(doc, text);
    for (int32_t i = 1; i <= doc->outline_count; ++i)
        pdfw_outline_write_entry(doc, i);
}

void pdfw_outline_write_catalog_entry(PdfwDoc* doc)
{
    if (doc->outline_count == 0)
        return;
    pdfw_out_printf(doc, "/Outlines %ld 0 R ",
                    doc->outlines[0].object_id + int64_t{doc->object_base});
}

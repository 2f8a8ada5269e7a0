// The balanced page tree: leaves of ten pages, nodes of at most ten kids.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/pages.h"

namespace {

// One more page in the current leaf; a new leaf after ten.
void count_one_page(PdfwDoc* doc)
{
    // A full leaf gets a successor leaf with a new id, and this page becomes that leaf's first.
    if (doc->leaf_fill == 10) {
        doc->leaf_index += 1;
        pdfw_table_reach(doc->leaf_ids, static_cast<size_t>(doc->leaf_index), int32_t{0});
        doc->leaf_ids[static_cast<size_t>(doc->leaf_index)] = pdfw_obj_alloc_id(doc);
        doc->leaf_fill = 1;
    } else {
        doc->leaf_fill += 1;
    }
    // The first leaf's id is allocated only when its first page is counted; 0 means no id yet.
    if (doc->leaf_index == 0 && doc->leaf_ids[0] == 0)
        doc->leaf_ids[0] = pdfw_obj_alloc_id(doc);
}

}  // namespace

int32_t pdfw_page_tree_count_page(PdfwDoc* doc)
{
    // Also counts pages placed earlier but not yet counted, so the leaves fill in page order.
    while (pdfw_page_tree_counted(doc) < doc->page_count)
        count_one_page(doc);
    return doc->leaf_ids[static_cast<size_t>(doc->leaf_index)];
}

int64_t pdfw_page_tree_counted(const PdfwDoc* doc)
{
    // Example: leaf_index 2 with leaf_fill 4 means 24 pages counted.
    return int64_t{doc->leaf_index} * 10 + doc->leaf_fill;
}

int32_t pdfw_page_tree_parent_at(PdfwDoc* doc, int32_t position)
{
    pdfw_page_tree_count_page(doc);
    if (position < 1 || position > doc->page_count)
        pdfw_throw(PDFW_ERR_INTERNAL, "page position outside the page tree");
    // Leaves hold ten pages each in order: position 23 lies in leaf (23 - 1) / 10 = 2.
    return doc->leaf_ids[static_cast<size_t>(position - 1) / 10];
}

void pdfw_write_pages_node(PdfwDoc* doc, int32_t id, int32_t parent, std::span<const int32_t> kids,
                           int32_t count)
{
    pdfw_obj_begin(doc, id);
    std::string text = " <</Type /Pages ";
    text += pdfw_sprintf(doc, "/Count %d ", count);
    // A parent of -1 marks the root, which gets no /Parent key.
    if (parent != -1)
        text += "/Parent " + pdfw_obj_ref(doc, parent);
    text += "/Kids[";
    for (int32_t kid : kids)
        text += pdfw_obj_ref(doc, kid);
    text += "]>> endobj ";
    pdfw_out_puts(doc, text);
}

// Writes the subtree of `count` pages starting at page_from and returns its id. Ten or fewer pages
// form one leaf, reusing the id allocated while counting. Larger counts get a new inner node that
// splits the pages into parts of d pages each.
int32_t pdfw_write_page_tree(PdfwDoc* doc, int32_t parent, size_t leaf_from, size_t page_from,
                             int32_t count)
{
    if (count <= 10) {
        const int32_t id = doc->leaf_ids.at(leaf_from);
        std::vector<int32_t> kids;
        for (int32_t i = 0; i < count; ++i)
            kids.push_back(doc->page_ids.at(page_from + static_cast<size_t>(i)));
        pdfw_write_pages_node(doc, id, parent, kids, count);
        return id;
    }
    const int32_t id = pdfw_obj_alloc_id(doc);
    // d is the smallest power of ten, at least 10, with d * 10 >= count, so a node never has more
    // than ten kids. Example: 250 gives d = 100, so two full kids of 100 pages and a third of 50.
    // The 64-bit product keeps the test from overflowing.
    int32_t d = 10;
    while (static_cast<int64_t>(d) * 10 < count)
        d *= 10;
    std::vector<int32_t> kids;
    const int32_t full = count / d;
    // Each part of d pages covers d / 10 leaves, since every leaf before the last holds ten pages.
    for (int32_t k = 0; k < full; ++k)
        kids.push_back(pdfw_write_page_tree(doc, id, leaf_from + static_cast<size_t>(k) * (d / 10),
                                            page_from + static_cast<size_t>(k) * d, d));
    if (count % d > 0)
        kids.push_back(pdfw_write_page_tree(doc, id,
                                            leaf_from + static_cast<size_t>(full) * (d / 10),
                                            page_from + static_cast<size_t>(full) * d, count % d));
    pdfw_write_pages_node(doc, id, parent, kids, count);
    return id;
}

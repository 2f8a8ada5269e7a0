// Object ids and object headers.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

// Ids run from 1 upward. Each new slot gets offset -1 until its header is written, and generation
// 0. The count stops at INT32_MAX - 1.
int32_t pdfw_obj_alloc_id(PdfwDoc* doc)
{
    if (doc->obj_count >= INT32_MAX - 1)
        pdfw_throw(PDFW_ERR_LIMIT, "too many objects");
    doc->obj_count += 1;
    const auto id = static_cast<size_t>(doc->obj_count);
    pdfw_table_reach(doc->obj_offsets, id, int64_t{-1});
    pdfw_table_reach(doc->obj_generations, id, int32_t{0});
    doc->obj_offsets[id] = -1;
    doc->obj_generations[id] = 0;
    return doc->obj_count;
}

int32_t pdfw_obj_begin(PdfwDoc* doc, int32_t id)
{
    if (id == 0)
        id = pdfw_obj_alloc_id(doc);
    if (id < 0 || id > doc->obj_count)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "object id %d", id);
    doc->obj_offsets[static_cast<size_t>(id)] = pdfw_out_tell(doc);
    pdfw_out_printf(doc, "%ld 0 obj ", int64_t{id} + doc->object_base);
    return id;
}

// Ids of 0 or below that give a positive number name objects of the file being updated, so the
// generation is asked of the layer, with 0 when there is none. E.g. base 100 and id -3 give "97 g
// R ".
std::string pdfw_obj_ref(PdfwDoc* doc, int64_t id)
{
    const int64_t number = id + doc->object_base;
    const int32_t generation = id <= 0 && number > 0
        ? pdfw_ask_layer(doc, &PdfwLayerHooks::input_generation, 0, number)
        : 0;
    return pdfw_sprintf(doc, "%ld %d R ", number, generation);
}

void pdfw_pages_grow(PdfwDoc* doc)
{
    pdfw_table_reach(doc->page_ids, doc->page_ids.size(), kPdfwNoPageId);
}

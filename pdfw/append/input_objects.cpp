// Input objects of a file being updated: their offsets and generations, and
// the set of those that the update writes again.
#include "pdfw/core/doc_internal.h"

namespace {

void check_number(PdfwDoc* doc, int32_t n)
{
    if (n < 0 || n > kPdfwMaxInputObject)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object number %d", n);
}

// Grows both tables to cover n: capacity x (n / capacity + 1), new entries -1.
void reach_input(PdfwDoc* doc, int32_t n)
{
    const size_t index = static_cast<size_t>(n);
    size_t capacity = doc->input_offsets.size();
    if (index < capacity)
        return;
    if (capacity == 0)
        capacity = kPdfwInputCapacity;
    const size_t grown = capacity * (index / capacity + 1);
    doc->input_offsets.resize(grown, -1);
    doc->input_generations.resize(grown, -1);
}

}  // namespace

bool pdfw_raw_is_changed(const PdfwDoc* doc, int32_t n)
{
    return n >= 0 && static_cast<size_t>(n) < doc->changed_flags.size() &&
        doc->changed_flags[static_cast<size_t>(n)] != 0;
}

int pdfw_raw_mark_changed(PdfwDoc* doc, int32_t n)
{
    check_number(doc, n);
    if (pdfw_raw_is_changed(doc, n))
        return 1;
    pdfw_table_reach(doc->changed_flags, static_cast<size_t>(n), uint8_t{0});
    const auto slot = static_cast<size_t>(doc->changed_count);
    if (slot >= doc->changed_objects.size())
        doc->changed_objects.resize(doc->changed_objects.empty() ? kPdfwChangedCapacity
                                                                 : doc->changed_objects.size() * 2,
                                    -1);
    doc->changed_objects[slot] = n;
    doc->changed_flags[static_cast<size_t>(n)] = 1;
    doc->changed_count += 1;
    return 1;
}

void pdfw_input_object_set(PdfwDoc* doc, int32_t n, int64_t offset, int32_t generation, int mode)
{
    check_number(doc, n);
    reach_input(doc, n);
    const auto i = static_cast<size_t>(n);
    switch (mode) {
    case 1:
        doc->input_offsets[i] = offset;
        if (generation > 0)
            doc->input_generations[i] = generation;
        pdfw_raw_mark_changed(doc, n);
        break;
    case 2:
        pdfw_raw_mark_changed(doc, n);
        break;
    default:
        if (doc->input_offsets[i] == -1) {
            doc->input_offsets[i] = offset;
            if (generation > 0)
                doc->input_generations[i] = generation;
        }
        break;
    }
}

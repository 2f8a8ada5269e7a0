// Input objects of a file being updated: their offsets and generations, and
// the set of those that the update writes again.
#include "pdfw/append/append.h"
#include "pdfw/core/format.h"

namespace {

// Accepts 0 through kPdfwMaxInputObject. Any other number, negative ones included, is reported as
// a limit error.
void check_number(PdfwDoc* doc, int32_t n)
{
    if (n < 0 || n > kPdfwMaxInputObject)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object number %d", n);
}

void free_state(PdfwAppendState* state) { delete state; }

// This is installed as the layer hook's input_generation. Numbers of 0 or less, or above
// kPdfwMaxInputObject, give 0 before the narrowing cast to int32_t. So an int64_t value can never
// wrap into a valid object number.
int32_t input_generation(PdfwDoc* doc, int64_t number)
{
    return number > 0 && number <= kPdfwMaxInputObject
        ? pdfw_input_generation(doc, static_cast<int32_t>(number))
        : 0;
}

}  // namespace

// The changed list starts with kPdfwChangedCapacity slots filled with -1. Only the first
// changed_count slots hold object numbers.
PdfwAppendState::PdfwAppendState(PdfwDoc* doc)
    : recorded(PdfwRecordedObjects::allocator_type(doc)),
      changed(kPdfwChangedCapacity, -1, PdfwDocAllocator<int32_t>(doc)),
      changed_flags(PdfwDocAllocator<uint8_t>(doc))
{ }

PdfwAppendState& pdfw_append_state(PdfwDoc* doc)
{
    // The state is created on the first call only. Later calls return that same object, which the
    // custom deleter frees with the document.
    if (!doc->append)
        doc->append = std::unique_ptr<PdfwAppendState, void (*)(PdfwAppendState*)>(
            new PdfwAppendState(doc), free_state);
    return *doc->append;
}

void pdfw_append_layer_hooks(PdfwLayerHooks& layers) { layers.input_generation = input_generation; }

bool pdfw_raw_is_changed(const PdfwDoc* doc, int32_t n)
{
    // This is read-only. It answers false before any state exists, for negative numbers, and for
    // numbers past the flags table, so it never creates or grows anything.
    return doc->append && n >= 0 && static_cast<size_t>(n) < doc->append->changed_flags.size() &&
        doc->append->changed_flags[static_cast<size_t>(n)] != 0;
}

int pdfw_raw_mark_changed(PdfwDoc* doc, int32_t n)
{
    check_number(doc, n);
    // Marking twice is harmless. A repeated number is not added to the changed list or to
    // written_over again.
    if (pdfw_raw_is_changed(doc, n))
        return 1;
    PdfwAppendState& st = pdfw_append_state(doc);
    pdfw_table_reach(st.changed_flags, static_cast<size_t>(n), uint8_t{0});
    const auto slot = static_cast<size_t>(st.changed_count);
    // The list doubles when full, for example from 64 to 128 slots. It restarts at
    // kPdfwChangedCapacity if it was emptied.
    if (slot >= st.changed.size())
        st.changed.resize(st.changed.empty() ? kPdfwChangedCapacity : st.changed.size() * 2, -1);
    st.changed[slot] = n;
    st.changed_flags[static_cast<size_t>(n)] = 1;
    st.changed_count += 1;
    // Only an object that already has an input offset gets a written_over entry.
    if (const int64_t offset = pdfw_input_offset(doc, n); offset >= 0)
        st.written_over.push_back({n, offset, 0});
    return 1;
}

void pdfw_input_object_set(PdfwDoc* doc, int32_t n, int64_t offset, int32_t generation, int mode)
{
    check_number(doc, n);
    PdfwAppendState& st = pdfw_append_state(doc);
    switch (mode) {
    case 1: {
        // The object is marked before the new offset is stored. As a result, written_over keeps
        // the offset the object had before this call.
        pdfw_raw_mark_changed(doc, n);
        PdfwRecordedObject& r = st.recorded[n];
        r.offset = offset;
        if (generation > 0)
            r.generation = generation;
        break;
    }
    case 2:
        pdfw_raw_mark_changed(doc, n);
        break;
    default: {
        PdfwRecordedObject& r = st.recorded[n];
        // In the default mode, a later offset for the same number never replaces one already
        // recorded.
        if (r.offset == -1) {
            r.offset = offset;
            if (generation > 0)
                r.generation = generation;
        }
        break;
    }
    }
}

int64_t pdfw_input_offset(const PdfwDoc* doc, int32_t n)
{
    if (!doc->append || n < 0)
        return -1;
    const PdfwAppendState& st = *doc->append;
    if (const auto it = st.recorded.find(n); it != st.recorded.end() && it->second.offset >= 0)
        return it->second.offset;
    // Offsets recorded through pdfw_input_object_set take precedence over the listed hook. The
    // hook is optional.
    const auto listed = st.listed ? st.listed(doc, n) : std::nullopt;
    return listed && listed->offset >= 0 ? listed->offset : -1;
}

int32_t pdfw_input_generation(const PdfwDoc* doc, int32_t n)
{
    if (!doc->append || n < 0)
        return 0;
    const PdfwAppendState& st = *doc->append;
    if (const auto it = st.recorded.find(n); it != st.recorded.end() && it->second.generation > 0)
        return it->second.generation;
    const auto listed = st.listed ? st.listed(doc, n) : std::nullopt;
    // A listed generation counts only when the listed entry also has an offset.
    return listed && listed->offset >= 0 && listed->generation > 0 ? listed->generation : 0;
}

// Merging a page's new links into the /Annots entry of an existing page's
// object text. The page dictionary's own /Annots key is found whole at its
// level, and its value is passed over with its nesting, so inline
// annotation dictionaries and look-alike keys never mislead the merge.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/format.h"
#include "pdfw/lex/scan.h"

namespace {

std::string reference_list(std::span<const int64_t> numbers)
{
    std::string refs;
    for (int64_t n : numbers) {
        refs += ' ';
        pdfw_format_int(refs, n, 0, ' ', 10);
        refs += " 0 R ";
    }
    return refs;
}

// The elements of the array object that `hooks` fetches, without its
// brackets; false when it cannot be fetched or is no array.
bool fetch_elements(const PdfwAnnotMergeHooks* hooks, const PdfwDictEntry& ref,
                    std::string& elements)
{
    if (hooks == nullptr || hooks->fetch_array == nullptr)
        return false;
    std::string object;
    if (hooks->fetch_array(hooks->user, ref.ref_number, ref.ref_generation, object) != 1)
        return false;
    PdfwDictEntry value;
    if (pdfw_value_locate(object, 0, value) != 1 || value.kind != PDFW_VALUE_ARRAY)
        return false;
    elements = object.substr(value.value_begin + 1, value.value_end - value.value_begin - 2);
    return true;
}

int fetch_from_file(void* user, int64_t number, int64_t generation, std::string& text)
{
    return pdfw_raw_fetch_ref(static_cast<const PdfwScanHooks*>(user), number, generation, text);
}

// Numbers the page's links when the merge succeeds: the ids they will get
// are known beforehand, as nothing else is allocated in between.
int merge_and_number(PdfwDoc* doc, const PdfwAnnotMergeHooks* hooks, std::string& page_text)
{
    auto& content = pdfw_content_state(doc);
    if (content.annot_list.empty())
        return 1;
    const auto count = static_cast<int64_t>(content.annot_list.size());
    if (int64_t{doc->obj_count} + count >= INT32_MAX)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "too many objects");
    std::vector<int64_t> numbers;
    for (int64_t i = 1; i <= count; ++i)
        numbers.push_back(doc->obj_count + i + doc->object_base);
    std::string merged;
    const int result = pdfw_annot_merge_text(hooks, page_text, numbers, merged);
    if (result != 1)
        return result;
    for (PdfwAnnot& node : content.annot_list)
        node.id = pdfw_obj_alloc_id(doc);
    page_text = std::move(merged);
    return 1;
}

}  // namespace

int pdfw_annot_merge_text(const PdfwAnnotMergeHooks* hooks, std::string_view page_text,
                          std::span<const int64_t> numbers, std::string& out)
{
    out.assign(page_text);
    if (numbers.empty())
        return 1;
    std::size_t dict_pos = 0;
    if (pdfw_dict_locate(page_text, 0, dict_pos) != 1)
        return -1;
    PdfwDictEntry e;
    const int found = pdfw_dict_lookup(page_text, dict_pos, "/Annots", e);
    if (found < 0)
        return -1;
    const std::string refs = reference_list(numbers);
    std::string result(page_text);
    if (found == 0) {
        result.insert(e.dict_end, " /Annots [" + refs + "] ");
    } else {
        const std::size_t length = e.value_end - e.value_begin;
        switch (e.kind) {
        case PDFW_VALUE_ARRAY:
            result.insert(e.value_end - 1, refs);
            break;
        case PDFW_VALUE_REF: {
            // The array object's elements come inline, so that the object
            // itself, perhaps shared with other pages, stays as it is.
            std::string elements;
            if (!fetch_elements(hooks, e, elements))
                return -1;
            result.replace(e.value_begin, length, "[ " + elements + refs + "] ");
            break;
        }
        default:
            if (page_text.substr(e.value_begin, length) != "null")
                return -3;
            result.replace(e.value_begin, length, "[" + refs + "] ");
        }
    }
    out = std::move(result);
    return 1;
}

int pdfw_annot_merge_into_page(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& page_text)
{
    PdfwAnnotMergeHooks file_hooks;
    file_hooks.user = const_cast<PdfwScanHooks*>(hooks);
    file_hooks.fetch_array = hooks != nullptr ? &fetch_from_file : nullptr;
    return merge_and_number(doc, &file_hooks, page_text);
}

int pdfw_annot_merge_into_copied_page(PdfwDoc* doc, const PdfwAnnotMergeHooks* hooks,
                                      std::string& page_text)
{
    return merge_and_number(doc, hooks, page_text);
}

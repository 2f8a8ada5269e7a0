// The page's /Font resources and their merge into an existing page's
// resource dictionary.
#include "pdfw/fonts/font_manager.h"
#include "pdfw/core/output.h"
#include "pdfw/lex/resource_merge.h"

#include <vector>

namespace {

struct UsedEntry {
    size_t index;
    std::string key;  // "/F<prefix><index>"
};

// Fonts are collected in table order with their resource keys, so the page entries and both merges
// list the same fonts in index order.
std::vector<UsedEntry> used_fonts(const PdfwDoc* doc)
{
    std::vector<UsedEntry> used;
    for (size_t i = 0; i < pdfw_font_state(doc).fonts.size(); ++i)
        if (pdfw_font_state(doc).fonts[i].used_on_page)
            used.push_back({i, pdfw_font_resource_name(doc, i)});
    return used;
}

// One entry "key n 0 R " with the object base added, e.g. prefix "A", font 2, object id 5, base 0
// give "/FA2 5 0 R ".
std::string entry_text(PdfwDoc* doc, const UsedEntry& e)
{
    return pdfw_sprintf(doc, "%s %ld 0 R ", e.key,
                        int64_t{pdfw_font_state(doc).fonts[e.index].object_id} + doc->object_base);
}

// Clearing the marks makes the next page start with no used fonts; every caller does it only after
// the entries were written or merged.
void clear_marks(PdfwDoc* doc, const std::vector<UsedEntry>& used)
{
    for (const UsedEntry& e : used)
        pdfw_font_state(doc).fonts[e.index].used_on_page = 0;
}

// The used fonts as resource entries for the shared merge.
std::vector<PdfwResourceEntry> merge_entries(PdfwDoc* doc, const std::vector<UsedEntry>& used)
{
    std::vector<PdfwResourceEntry> entries;
    entries.reserve(used.size());
    for (const UsedEntry& e : used)
        entries.push_back({e.key,
                           pdfw_sprintf(doc, "%ld 0 R",
                                        int64_t{pdfw_font_state(doc).fonts[e.index].object_id} +
                                            doc->object_base)});
    return entries;
}

}  // namespace

// For example, prefix "A" and index 12 give "/FA12".
std::string pdfw_font_resource_name(const PdfwDoc* doc, size_t index)
{
    std::string name = "/F";
    name += doc->resource_prefix.data();
    pdfw_format_int(name, static_cast<int64_t>(index), 0, ' ', 10);
    return name;
}

void pdfw_font_write_resources(PdfwDoc* doc)
{
    const std::vector<UsedEntry> used = used_fonts(doc);
    if (used.empty())
        return;
    std::string text = "/Font <<";
    for (const UsedEntry& e : used)
        text += entry_text(doc, e);
    text += ">> ";
    pdfw_out_puts(doc, text);
    clear_marks(doc, used);
}

int pdfw_font_merge_dict(PdfwDoc* doc, std::string& text)
{
    const std::vector<UsedEntry> used = used_fonts(doc);
    if (used.empty())
        return 0;
    const int r = pdfw_resource_merge_dict(text, merge_entries(doc, used));
    // Both 0 (every key already present) and 1 clear the marks; on -1 they stay so the fonts are
    // still marked for a later write.
    if (r >= 0)
        clear_marks(doc, used);
    return r;
}

int pdfw_font_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                              size_t from)
{
    const std::vector<UsedEntry> used = used_fonts(doc);
    // With no used font there is nothing to merge, and 1 is returned without touching the text.
    if (used.empty())
        return 1;
    const int r = pdfw_resource_merge(hooks, text, from, "/Font", merge_entries(doc, used));
    // Only 1 clears the marks; -1 and -3 leave both the text and the marks as they were.
    if (r == 1)
        clear_marks(doc, used);
    return r;
}

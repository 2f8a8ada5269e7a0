// Merging resource entries into the resource dictionary text of an existing
// page: keys are matched whole at the dictionary's own level and values are
// passed over with their nesting, so nested dictionaries and look-alike keys
// ("/PatternType" inside a shading) are never taken for the entry's place.
#include "pdfw/lex/resource_merge.h"
#include "pdfw/lex/lexer.h"
#include "pdfw/core/output.h"

namespace {

// The entries not yet among the keys of the dictionary at `dict_pos`, and
// that dictionary's closing ">>". False when it is malformed.
bool missing_entries(std::string_view text, std::size_t dict_pos,
                     std::span<const PdfwResourceEntry> entries, std::string& missing,
                     std::size_t& dict_end)
{
    PdfwDictEntry found;
    for (const PdfwResourceEntry& e : entries) {
        const int r = pdfw_dict_lookup(text, dict_pos, e.name, found);
        if (r < 0)
            return false;
        if (r == 0 && missing.find(e.name + ' ') == std::string::npos)
            missing += e.name + ' ' + e.value + ' ';
    }
    if (entries.empty() && pdfw_dict_lookup(text, dict_pos, "/", found) < 0)
        return false;
    dict_end = found.dict_end;
    return true;
}

}  // namespace

bool pdfw_resource_write(PdfwDoc* doc, std::string_view key,
                         std::span<const PdfwResourceEntry> entries)
{
    if (entries.empty())
        return false;
    std::string text(key);
    text += " <<";
    for (const PdfwResourceEntry& e : entries)
        text += e.name + ' ' + e.value + ' ';
    text += ">> ";
    pdfw_out_puts(doc, text);
    return true;
}

int pdfw_resource_merge_dict(std::string& text, std::span<const PdfwResourceEntry> entries)
{
    std::size_t dict_pos = 0;
    if (!pdfw_dict_locate(text, 0, dict_pos))
        return -1;
    std::string missing;
    std::size_t dict_end = 0;
    if (!missing_entries(text, dict_pos, entries, missing, dict_end))
        return -1;
    if (missing.empty())
        return 0;
    text.insert(dict_end, missing);
    return 1;
}

int pdfw_resource_merge(const PdfwScanHooks* hooks, std::string& text, std::size_t from,
                        std::string_view key, std::span<const PdfwResourceEntry> entries)
{
    if (entries.empty())
        return 1;
    std::size_t dict_pos = 0;
    if (!pdfw_dict_locate(text, from, dict_pos))
        return -1;
    PdfwDictEntry e;
    const int found = pdfw_dict_lookup(text, dict_pos, key, e);
    if (found < 0)
        return -1;
    if (found == 0) {
        std::string added(key);
        added += " << ";
        for (const PdfwResourceEntry& entry : entries) {
            if (added.find(entry.name + ' ') != std::string::npos)
                continue;
            added += entry.name + ' ' + entry.value + ' ';
        }
        added += " >> ";
        text.insert(e.dict_begin + 2, added);
        return 1;
    }
    switch (e.kind) {
    case PDFW_VALUE_DICT: {
        std::string missing;
        std::size_t dict_end = 0;
        if (!missing_entries(text, e.value_begin, entries, missing, dict_end))
            return -1;
        text.insert(dict_end, missing);
        return 1;
    }
    case PDFW_VALUE_REF: {
        std::string object;
        if (hooks == nullptr ||
            !pdfw_raw_fetch_ref(hooks, e.ref_number, e.ref_generation, object) ||
            !pdfw_resource_holds_dictionary(object))
            return -1;
        // The object written holds each name once, the one readers draw
        // with.
        std::size_t at = 0;
        if (!pdfw_dict_locate(object, 0, at) ||
            pdfw_resource_names_settle_dict(hooks, object, at, key) < 0)
            return -1;
        const int merged = pdfw_resource_merge_dict(object, entries);
        if (merged < 0)
            return -1;
        if (merged == 0)
            return 1;
        if (hooks->rewrite_object == nullptr)
            return -1;
        object += ' ';
        return hooks->rewrite_object(hooks->user, e.ref_number, object) == 1 ? 1 : -1;
    }
    default:
        return -3;
    }
}

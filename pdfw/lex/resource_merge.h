// Resource entries and their merge into the resource dictionary text of an
// existing page (resource_merge.cpp), shared by the colour spaces, patterns,
// fonts and images of a page; the names given twice in the categories of
// such a dictionary (resource_names.cpp).
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/core/format.h"
#include "pdfw/lex/scan.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One resource entry: its name with "/" ("/CSABCDE0") and its value ("12 0 R").
struct PdfwResourceEntry {
    std::string name;
    std::string value;
};

// Writes `entries` as the resource dictionary entry `key` ("/ColorSpace <<
// /CSABCDE0 12 0 R >> "); nothing when there are none. True when written.
bool pdfw_resource_write(PdfwDoc* doc, std::string_view key,
                         std::span<const PdfwResourceEntry> entries);

// Adds `entries` under `key` ("/ColorSpace", "/Pattern", "/XObject", ...) to
// the resource dictionary that `text` begins with at `from`, as described at
// pdfw_colorspace_merge_resources; an entry whose name is already there is
// not added again. 1 done; -1 malformed, unreadable or unwritable, or a
// dictionary completed by reference gives a name twice that readers draw
// with different resources for (one it gives twice is written once); -3
// the key's value is neither a dictionary nor a reference. Text unchanged
// on failure.
int pdfw_resource_merge(const PdfwScanHooks* hooks, std::string& text, std::size_t from,
                        std::string_view key, std::span<const PdfwResourceEntry> entries);
// Adds the entries missing from the dictionary that `text` holds ("<<...>>"
// or "n g obj <<...>> endobj") before its own closing ">>". 1 changed, 0
// nothing missing, -1 malformed (text unchanged).
int pdfw_resource_merge_dict(std::string& text, std::span<const PdfwResourceEntry> entries);

// True when the object text holds a dictionary that is no stream's:
// readers take a stream for no resource dictionary.
bool pdfw_resource_holds_dictionary(std::string_view object);

// Checks the names of the categories (/Font, /XObject, /ExtGState,
// /ColorSpace, /Pattern, /Shading, /Properties) written inline in the
// resource dictionary that `text` begins with at `from` (see
// pdfw_dict_locate): a name given twice must name one resource for every
// reader (a font resolved through `hooks`), and is then written once.
// 1 done; -1 when readers draw with different resources for a name, a
// dictionary is malformed, or a category gives a name twice among
// kPdfwSortedDictEntries entries or more (the text then unchanged). The
// merges check the categories they complete by reference
// (pdfw_resource_merge); those left as they are stay as readers read them.
int pdfw_resource_names_settle(const PdfwScanHooks* hooks, std::string& text, std::size_t from);
// The same for the dictionary of category `category` ("/Font", ...) whose
// "<<" stands at `pos`: 0 when it gives each name once, 1 when a name given
// twice was written once, -1 when refused (the text then unchanged).
int pdfw_resource_names_settle_dict(const PdfwScanHooks* hooks, std::string& text, std::size_t pos,
                                    std::string_view category);

// The page resource entries of the used rows of a table (colour spaces,
// patterns): "/CSABCDE0" and "12 0 R" for row 0 named with `letters` "/CS".
template <class Table>
std::vector<PdfwResourceEntry> pdfw_used_resource_entries(PdfwDoc* doc, const Table& table,
                                                          const char* letters)
{
    std::vector<PdfwResourceEntry> out;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i].used)
            continue;
        out.push_back(
            {pdfw_sprintf(doc, "%s%s%d", letters, doc->resource_prefix.data(), static_cast<int>(i)),
             pdfw_sprintf(doc, "%ld 0 R", int64_t{table[i].id} + doc->object_base)});
    }
    return out;
}

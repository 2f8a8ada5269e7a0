// Resource names given twice: whether readers draw with one resource for
// each.
#include "pdfw/update/resource_names.h"
#include "pdfw/update/object_text.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/lex/scan.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using pdfw::ReaderKind;
using pdfw::ReaderObject;
using pdfw::ReaderValue;

// The categories whose names are checked; any other category key makes
// pdfw_update_resource_names_differ answer false.
constexpr const char* kCategories[] = {"Font",    "XObject", "ExtGState", "ColorSpace",
                                       "Pattern", "Shading", "Properties"};

bool is_integer(const ReaderValue& v)
{
    return v.kind() == ReaderKind::Int || v.kind() == ReaderKind::Int64;
}

// True when the two values are equal as readers read them, references
// compared as references.
bool same_value(const ReaderValue& a, const ReaderValue& b, int depth)
{
    // Values nested past the depth limit count as different, so a duplicate name holding them can
    // count as a disagreement.
    if (depth > kPdfwObjectTextDepth)
        return false;
    // Int and Int64 compare by value, so 3 stored either way is equal; an integer never equals a
    // Real.
    if (is_integer(a) || is_integer(b))
        return is_integer(a) && is_integer(b) && a.intValue() == b.intValue();
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case ReaderKind::Bool:
        return a.boolValue() == b.boolValue();
    case ReaderKind::Real:
        return a.realValue() == b.realValue();
    case ReaderKind::String:
        return a.stringBytes() == b.stringBytes();
    case ReaderKind::Name:
        return a.name() == b.name();
    case ReaderKind::Null:
        return true;
    // References are compared by number and generation without fetching, so two references to
    // equal objects still differ.
    case ReaderKind::Ref:
        return a.ref() == b.ref();
    case ReaderKind::Array:
        if (a.arrayLength() != b.arrayLength())
            return false;
        for (int i = 0; i < a.arrayLength(); ++i)
            if (!same_value(a.arrayItem(i), b.arrayItem(i), depth + 1))
                return false;
        return true;
    case ReaderKind::Dict:
        if (a.dictLength() != b.dictLength())
            return false;
        for (int i = 0; i < a.dictLength(); ++i)
            if (a.dictKey(i) != b.dictKey(i) ||
                !same_value(a.dictValue(i), b.dictValue(i), depth + 1))
                return false;
        return true;
    // Any other kind never compares equal.
    default:
        return false;
    }
}

// Turns a reference into its object, either as readers resolve it (fetchAsReaders) or by a plain
// fetch, chosen by as_readers; other values are copied.
struct Resolver {
    const pdfw::ReaderDoc& reader;
    bool as_readers;

    ReaderObject operator()(const ReaderValue& v) const
    {
        if (!v.isRef())
            return v.copy();
        return as_readers ? reader.fetchAsReaders(v.ref().num, v.ref().gen)
                          : reader.fetch(v.ref().num, v.ref().gen);
    }
};

// True when readers draw with the same resource for every name of the
// category dictionary `dict`.
bool names_agree(const Resolver& resolve, const ReaderValue& dict, bool fonts)
{
    const int n = dict.dictLength();
    // Dictionaries with at least kPdfwSortedDictEntries entries take the map path, and also decide
    // differently at the check below.
    const bool sorted = static_cast<size_t>(n) >= kPdfwSortedDictEntries;
    // The last entry of each entry's key, the one other readers take: short
    // dictionaries are compared pair by pair, longer ones through a map.
    std::vector<int> last(static_cast<size_t>(n));
    if (sorted) {
        std::unordered_map<std::string_view, int> seen;
        // Walking backwards, emplace keeps the first index inserted, the highest one: keys F1, F2,
        // F1 at 0, 1, 2 give last = {2, 1, 2}.
        for (int i = n - 1; i >= 0; --i)
            last[static_cast<size_t>(i)] = seen.emplace(dict.dictKey(i), i).first->second;
    } else {
        for (int i = 0; i < n; ++i) {
            int& l = last[static_cast<size_t>(i)];
            l = n - 1;
            // Stops at i when no later entry has the key, so a unique key gets last[i] == i.
            while (l > i && dict.dictKey(l) != dict.dictKey(i))
                --l;
        }
    }
    for (int i = 0; i < n; ++i) {
        const int l = last[static_cast<size_t>(i)];
        // The entry readers take, or the key's only one, has nothing to compare with.
        if (l == i)
            continue;
        const ReaderValue value = dict.dictValue(i);
        // A differing earlier value counts only for fonts that resolve to a dictionary, and, for
        // other categories, only in long dictionaries; short ones still agree.
        if (!same_value(value, dict.dictValue(l), 0) && (fonts ? resolve(value).isDict() : sorted))
            return false;
    }
    return true;
}

bool is_category(std::string_view key)
{
    for (const char* category : kCategories)
        if (key == category)
            return true;
    return false;
}

}  // namespace

// True only when `dict` is a dictionary of a known category whose duplicated names disagree; fonts
// get the resolving check.
bool pdfw_update_resource_names_differ(const pdfw::ReaderDoc& reader, std::string_view category,
                                       const ReaderValue& dict, bool as_readers)
{
    if (!dict.isDict() || !is_category(category))
        return false;
    return !names_agree(Resolver{reader, as_readers}, dict, category == "Font");
}

// Resource names given twice in the categories of a page's resource
// dictionary text: readers must draw with one resource for each.
#include "pdfw/lex/resource_merge.h"
#include "pdfw/lex/lexer.h"

#include <optional>
#include <unordered_map>

namespace {

// The categories whose names page content uses.
constexpr std::string_view kCategories[] = {"Font",    "XObject", "ExtGState", "ColorSpace",
                                            "Pattern", "Shading", "Properties"};

bool is_category(std::string_view name)
{
    for (const std::string_view c : kCategories)
        if (name == c)
            return true;
    return false;
}

// One entry of a category: its name (escapes decoded) and its value.
struct Named {
    std::string name;
    std::size_t begin = 0;
    std::size_t end = 0;
    int kind = PDFW_VALUE_OTHER;
    std::int64_t ref_number = 0;
    std::int64_t ref_generation = 0;
};

// A name without "#" escapes is its own bytes.
std::string name_of(std::string_view token)
{
    return token.find('#') == std::string_view::npos ? std::string(token.substr(1))
                                                     : pdfw_lex_name_bytes(token);
}

// The entries of the dictionary whose "<<" stands at `pos`; absent when it
// is malformed.
std::optional<std::vector<Named>> entries_of(std::string_view text, std::size_t pos)
{
    PdfwLexer lx(text, pos);
    if (lx.next().kind != PdfwTokenKind::dict_open)
        return std::nullopt;
    std::vector<Named> entries;
    for (;;) {
        const PdfwToken k = lx.next();
        if (k.kind == PdfwTokenKind::dict_close)
            return entries;
        if (k.kind != PdfwTokenKind::name)
            return std::nullopt;
        const PdfwToken first = lx.next();
        PdfwLexValue v;
        if (!pdfw_lex_skip_value(lx, first, v))
            return std::nullopt;
        entries.push_back(
            {name_of(lx.str(k)), first.begin, v.end, v.kind, v.ref_number, v.ref_generation});
    }
}

// True when the two values are the same reference or the same tokens.
bool same_value(std::string_view text, const Named& a, const Named& b)
{
    if (a.kind == PDFW_VALUE_REF || b.kind == PDFW_VALUE_REF)
        return a.kind == b.kind && a.ref_number == b.ref_number &&
            a.ref_generation == b.ref_generation;
    PdfwLexer la(text.substr(0, a.end), a.begin);
    PdfwLexer lb(text.substr(0, b.end), b.begin);
    for (;;) {
        const PdfwToken ta = la.next();
        const PdfwToken tb = lb.next();
        if (ta.kind != tb.kind || la.str(ta) != lb.str(tb))
            return false;
        if (ta.kind == PdfwTokenKind::end)
            return true;
    }
}

// True when the reading library may make a font of the value: a
// dictionary, or a reference to an object holding one (or that cannot be
// read here). It passes over other values.
bool font_usable(const PdfwScanHooks* hooks, const Named& value)
{
    if (value.kind == PDFW_VALUE_DICT)
        return true;
    if (value.kind != PDFW_VALUE_REF)
        return false;
    std::string object;
    if (hooks == nullptr ||
        !pdfw_raw_fetch_ref(hooks, value.ref_number, value.ref_generation, object))
        return true;
    return pdfw_resource_holds_dictionary(object);
}

// Whether readers draw with the same resource for every name of the
// category dictionary at `pos` in `text`: 0 when it gives each name once,
// 1 when it gives one twice and they do, -1 when they do not or the
// dictionary is malformed. The reading library takes the first font of a
// name it can use and the last entry of any other name, of which it may
// take any in a dictionary of kPdfwSortedDictEntries entries or more; other
// readers take the last.
int names_agree(const PdfwScanHooks* hooks, std::string_view text, std::size_t pos, bool fonts)
{
    const std::optional<std::vector<Named>> entries = entries_of(text, pos);
    if (!entries)
        return -1;
    const std::vector<Named>& e = *entries;
    const std::size_t n = e.size();
    const bool sorted = n >= kPdfwSortedDictEntries;
    // The last entry of each entry's name, the one other readers take: short
    // dictionaries are compared pair by pair, longer ones through a map.
    std::vector<std::size_t> last(n);
    if (sorted) {
        std::unordered_map<std::string_view, std::size_t> seen;
        for (std::size_t i = n; i-- > 0;)
            last[i] = seen.emplace(e[i].name, i).first->second;
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            last[i] = i;
            for (std::size_t j = n; j-- > i + 1;)
                if (e[j].name == e[i].name) {
                    last[i] = j;
                    break;
                }
        }
    }
    int result = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (last[i] == i)
            continue;
        result = 1;
        if (!same_value(text, e[i], e[last[i]]) && (fonts ? font_usable(hooks, e[i]) : sorted))
            return -1;
    }
    return result;
}

}  // namespace

bool pdfw_resource_holds_dictionary(std::string_view object)
{
    PdfwDictEntry value;
    if (pdfw_value_locate(object, 0, value) != 1 || value.kind != PDFW_VALUE_DICT)
        return false;
    PdfwLexer lexer(object, value.value_end);
    return lexer.str(lexer.next()) != "stream";
}

int pdfw_resource_names_settle(const PdfwScanHooks* hooks, std::string& text, std::size_t from)
{
    std::size_t dict = 0;
    if (!pdfw_dict_locate(text, from, dict))
        return -1;
    // The categories written inline that give a name twice.
    std::vector<std::size_t> repeated;
    PdfwLexer lx(text, dict + 2);
    for (;;) {
        const PdfwToken k = lx.next();
        if (k.kind == PdfwTokenKind::dict_close)
            break;
        if (k.kind != PdfwTokenKind::name)
            return -1;
        const PdfwToken first = lx.next();
        PdfwLexValue v;
        if (!pdfw_lex_skip_value(lx, first, v))
            return -1;
        const std::string name = name_of(lx.str(k));
        if (v.kind != PDFW_VALUE_DICT || !is_category(name))
            continue;
        const int agree = names_agree(hooks, text, first.begin, name == "Font");
        if (agree < 0)
            return -1;
        if (agree > 0)
            repeated.push_back(first.begin);
    }
    if (repeated.empty())
        return 1;
    // From the back, so that the places of the earlier ones stay; in a copy,
    // so that a refusal leaves the text as it was.
    std::string settled = text;
    for (auto it = repeated.rbegin(); it != repeated.rend(); ++it)
        if (pdfw_dict_drop_overridden(settled, *it) < 0)
            return -1;
    text.swap(settled);
    return 1;
}

int pdfw_resource_names_settle_dict(const PdfwScanHooks* hooks, std::string& text, std::size_t pos,
                                    std::string_view category)
{
    const int agree = names_agree(hooks, text, pos, category == "/Font");
    if (agree <= 0)
        return agree;
    return pdfw_dict_drop_overridden(text, pos) < 0 ? -1 : 1;
}

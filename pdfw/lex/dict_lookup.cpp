// Depth-aware lookup in dictionary texts: where a dictionary begins, the
// entry of a key at the dictionary's own level (the last of a key given
// more than once, as readers take it), the entries later ones override, and
// the value at a position.
#include "pdfw/lex/scan.h"

#include <unordered_set>

namespace {

// The value found: where it stands, its kind and, for a reference, its
// number and generation.
void set_value(PdfwDictEntry& entry, const PdfwToken& first, const PdfwLexValue& v)
{
    entry.value_begin = first.begin;
    entry.value_end = v.end;
    entry.kind = v.kind;
    entry.ref_number = v.ref_number;
    entry.ref_generation = v.ref_generation;
}

// The name token `token` ("/" and its bytes) stands for the bytes `want`;
// a name without "#" escapes is compared as it stands.
bool name_is(std::string_view token, std::string_view want)
{
    if (token.find('#') != std::string_view::npos)
        return pdfw_lex_name_bytes(token) == want;
    if (!token.empty() && token[0] == '/')
        token.remove_prefix(1);
    return token == want;
}

}  // namespace

int pdfw_dict_locate(std::string_view text, std::size_t from, std::size_t& pos)
{
    if (from > text.size())
        return 0;
    PdfwLexer lx(text, from);
    PdfwToken t = lx.next();
    if (t.kind == PdfwTokenKind::name) {
        t = lx.next();
    } else if (t.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lx.str(t))) {
        if (!pdfw_lex_object_header(lx, t))
            return 0;
        t = lx.next();
    }
    if (t.kind != PdfwTokenKind::dict_open)
        return 0;
    pos = t.begin;
    return 1;
}

int pdfw_dict_lookup(std::string_view text, std::size_t dict_pos, std::string_view key,
                     PdfwDictEntry& entry)
{
    entry = PdfwDictEntry{};
    PdfwLexer lx(text, dict_pos);
    PdfwToken open = lx.next();
    if (open.kind != PdfwTokenKind::dict_open)
        return -1;
    entry.dict_begin = open.begin;
    const std::string want = pdfw_lex_name_bytes(key);
    std::size_t entries = 0;
    for (;;) {
        PdfwToken k = lx.next();
        if (k.kind == PdfwTokenKind::dict_close) {
            entry.dict_end = k.begin;
            if (entry.count > 1 && entries >= kPdfwSortedDictEntries)
                return -1;
            return entry.count > 0 ? 1 : 0;
        }
        if (k.kind != PdfwTokenKind::name)
            return -1;
        PdfwToken first = lx.next();
        PdfwLexValue v;
        if (!pdfw_lex_skip_value(lx, first, v))
            return -1;
        ++entries;
        // A later entry of the key overrides an earlier one.
        if (name_is(lx.str(k), want)) {
            ++entry.count;
            entry.key_begin = k.begin;
            set_value(entry, first, v);
        }
    }
}

int pdfw_dict_drop_overridden(std::string& text, std::size_t dict_pos)
{
    struct Entry {
        std::string name;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Entry> entries;
    PdfwLexer lx(text, dict_pos);
    if (lx.next().kind != PdfwTokenKind::dict_open)
        return -1;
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
        entries.push_back({pdfw_lex_name_bytes(lx.str(k)), k.begin, v.end});
    }
    // Marked from the last entry back: an entry whose key comes again later
    // is overridden.
    std::vector<std::size_t> overridden;
    std::unordered_set<std::string_view> later;
    for (std::size_t i = entries.size(); i-- > 0;)
        if (!later.insert(entries[i].name).second)
            overridden.push_back(i);
    if (overridden.empty())
        return 0;
    if (entries.size() >= kPdfwSortedDictEntries)
        return -1;
    // From the back, so that the places of the earlier ones stay.
    for (const std::size_t i : overridden)
        text.replace(entries[i].begin, entries[i].end - entries[i].begin, 1, ' ');
    return static_cast<int>(overridden.size());
}

int pdfw_value_locate(std::string_view text, std::size_t from, PdfwDictEntry& entry)
{
    entry = PdfwDictEntry{};
    if (from > text.size())
        return 0;
    PdfwLexer lx(text, from);
    PdfwToken t = lx.next();
    PdfwLexValue v;
    if (t.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lx.str(t))) {
        // An object header "n g obj" and a reference "n g R" differ only in
        // their third token: the two after `t` are read once for both.
        const PdfwToken gen = lx.next();
        const PdfwToken third = lx.next();
        const bool pair = gen.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lx.str(gen)) &&
            third.kind == PdfwTokenKind::regular;
        if (pair && lx.str(third) == "obj") {
            t = lx.next();
            if (!pdfw_lex_skip_value(lx, t, v))
                return 0;
        } else if (pair && lx.str(third) == "R") {
            v.kind = PDFW_VALUE_REF;
            v.end = third.end;
            v.ref_number = pdfw_lex_uint_value(lx.str(t));
            v.ref_generation = pdfw_lex_uint_value(lx.str(gen));
        } else {
            v.end = t.end;  // an integer alone
        }
    } else if (!pdfw_lex_skip_value(lx, t, v)) {
        return 0;
    }
    set_value(entry, t, v);
    return 1;
}

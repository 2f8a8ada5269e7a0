// The /ProcSet merge of a resource dictionary text.
#include "pdfw/lex/scan.h"

#include <vector>

namespace {

// The names at depth 1 of the array whose "[" stands at `pos`, and the
// position of its "]". False when it is not a well-formed array.
bool array_names(std::string_view text, std::size_t pos, std::vector<std::string>& names,
                 std::size_t& close)
{
    PdfwLexer lx(text, pos);
    if (lx.next().kind != PdfwTokenKind::array_open)
        return false;
    // Only names at depth 1 are collected. Nested arrays and other values are passed over whole,
    // so a name inside them is not gathered.
    for (;;) {
        PdfwToken t = lx.next();
        if (t.kind == PdfwTokenKind::array_close) {
            // The "]" is where new names go, so they land inside the array.
            close = t.begin;
            return true;
        }
        if (t.kind == PdfwTokenKind::name) {
            names.push_back(pdfw_lex_name_bytes(lx.str(t)));
            continue;
        }
        PdfwLexValue v;
        // An end token or a stray ">>" at depth 1 fails here, so an unterminated array gives
        // false.
        if (!pdfw_lex_skip_value(lx, t, v))
            return false;
    }
}

struct ProcSetName {
    unsigned flag;
    std::string_view name;
};

// The order of this table is the order in which missing names are appended.
constexpr ProcSetName kProcSets[] = {
    {PDFW_PROCSET_IMAGEB, "/ImageB"},
    {PDFW_PROCSET_IMAGEC, "/ImageC"},
    {PDFW_PROCSET_IMAGEI, "/ImageI"},
    {PDFW_PROCSET_TEXT, "/Text"},
};

// The names of the set flags that are not among `present`, back to back.
std::string missing_names(unsigned flags, const std::vector<std::string>& present)
{
    std::string out;
    for (const ProcSetName& p : kProcSets) {
        if (!(flags & p.flag))
            continue;
        bool found = false;
        for (const std::string& name : present)
            found = found || name == p.name.substr(1);
        if (!found)
            out += p.name;
    }
    return out;
}

}  // namespace

int pdfw_procset_merge_array(unsigned procset_flags, std::string& text)
{
    // The text is either a bare array or an indirect object "n g obj [...] endobj".
    PdfwLexer lx(text, 0);
    PdfwToken t = lx.next();
    if (t.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lx.str(t))) {
        // A leading integer that does not begin "n g obj" is malformed.
        if (!pdfw_lex_object_header(lx, t))
            return -1;
        t = lx.next();
    }
    if (t.kind != PdfwTokenKind::array_open)
        return -1;
    std::vector<std::string> names;
    std::size_t close = 0;
    if (!array_names(text, t.begin, names, close))
        return -1;
    std::string missing = missing_names(procset_flags, names);
    if (missing.empty())
        return 0;
    // With IMAGEB set, "[/PDF/Text]" becomes "[/PDF/Text/ImageB]".
    text.insert(close, missing);
    return 1;
}

int pdfw_procset_merge_resources(const PdfwScanHooks* hooks, unsigned procset_flags,
                                 std::string& text, std::size_t from)
{
    std::size_t dict_pos = 0;
    if (!pdfw_dict_locate(text, from, dict_pos))
        return -1;
    PdfwDictEntry e;
    // A negative result means malformed, 0 means the key is absent, and a positive result means e
    // describes its value.
    int found = pdfw_dict_lookup(text, dict_pos, "/ProcSet", e);
    if (found < 0)
        return -1;
    if (found == 0) {
        // The entry is added right after the dictionary's "<<". With only TEXT set, it reads
        // "/ProcSet[/PDF /Text] ".
        std::string entry = "/ProcSet[/PDF " + missing_names(procset_flags, {}) + "] ";
        text.insert(e.dict_begin + 2, entry);
        return 1;
    }
    switch (e.kind) {
    case PDFW_VALUE_ARRAY: {
        std::vector<std::string> names;
        std::size_t close = 0;
        if (!array_names(text, e.value_begin, names, close))
            return -1;
        // This returns 1 even when nothing was missing, because inserting an empty string leaves
        // the text as it was.
        text.insert(close, missing_names(procset_flags, names));
        return 1;
    }
    case PDFW_VALUE_NAME: {
        // A single name becomes an array holding it and the missing names. "/Text" with IMAGEC set
        // becomes "[/Text/ImageC ] ".
        std::string name = text.substr(e.value_begin, e.value_end - e.value_begin);
        std::string value =
            "[" + name + missing_names(procset_flags, {pdfw_lex_name_bytes(name)}) + " ] ";
        text.replace(e.value_begin, e.value_end - e.value_begin, value);
        return 1;
    }
    case PDFW_VALUE_REF: {
        std::string object;
        if (!pdfw_raw_fetch_ref(hooks, e.ref_number, e.ref_generation, object))
            return -1;
        int merged = pdfw_procset_merge_array(procset_flags, object);
        if (merged < 0)
            return -1;
        // When nothing is missing from the referenced array, the object is not rewritten and the
        // merge counts as done.
        if (merged == 0)
            return 1;
        if (!hooks->rewrite_object)
            return -1;
        object += ' ';
        // Only a hook result of exactly 1 counts as written.
        return hooks->rewrite_object(hooks->user, e.ref_number, object) == 1 ? 1 : -1;
    }
    default:
        // The value is a dictionary, number, string or other kind that cannot hold procedure set
        // names.
        return -3;
    }
}

// The token-level reader of dictionary texts: key lookup, value location,
// the entries later ones override, the /ProcSet merge that edits a
// resource dictionary text and the check of resource names given twice.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/memory_file.h"
#include "pdfw/lex/resource_merge.h"
#include "pdfw/lex/scan.h"

namespace {

// A referenced /ProcSet array, object 7, is served from memory.
std::int64_t OffsetHook(void*, std::int64_t number) { return number == 7 ? 0 : -1; }

int RewriteHook(void*, std::int64_t, std::string_view) { return 1; }

// The value located at `from` is the one read by passing over an optional
// object header, then one value.
void CheckValueLocate(std::string_view bytes, std::size_t from)
{
    PdfwDictEntry e;
    const int got = pdfw_value_locate(bytes, from, e);
    PdfwLexer lx(bytes, from);
    PdfwToken t = lx.next();
    if (pdfw_lex_object_header(lx, t))
        t = lx.next();
    PdfwLexValue v;
    if (!pdfw_lex_skip_value(lx, t, v)) {
        if (got != 0)
            __builtin_trap();
        return;
    }
    if (got != 1 || e.value_begin != t.begin || e.value_end != v.end || e.kind != v.kind ||
        e.ref_number != v.ref_number || e.ref_generation != v.ref_generation)
        __builtin_trap();
}

// Leaving out the entries later ones override keeps what readers take of
// every key: the lookup then finds the same value, given once.
void CheckDropOverridden(std::string_view bytes, std::size_t pos)
{
    std::string deduped(bytes);
    const int dropped = pdfw_dict_drop_overridden(deduped, pos);
    if (dropped <= 0) {
        if (deduped != bytes)
            __builtin_trap();
        return;
    }
    for (std::string_view key : {"/ProcSet", "/Font", "/Resources", "/Contents"}) {
        PdfwDictEntry before;
        PdfwDictEntry after;
        const int was = pdfw_dict_lookup(bytes, pos, key, before);
        const int is = pdfw_dict_lookup(deduped, pos, key, after);
        if (was != is || (is == 1 && after.count != 1))
            __builtin_trap();
        if (is == 1 &&
            bytes.substr(before.value_begin, before.value_end - before.value_begin) !=
                std::string_view(deduped).substr(after.value_begin,
                                                 after.value_end - after.value_begin))
            __builtin_trap();
    }
}

// Settling the resource names leaves a refused text as it was, and a
// settled one settles again unchanged: each category it writes gives each
// name once.
void CheckNamesSettle(const PdfwScanHooks* hooks, std::string_view bytes)
{
    std::string text(bytes);
    const int settled = pdfw_resource_names_settle(hooks, text, 0);
    if (settled < 0) {
        if (text != bytes)
            __builtin_trap();
        return;
    }
    const std::string once = text;
    if (pdfw_resource_names_settle(hooks, text, 0) != 1 || text != once)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    if (pdfw_dict_locate(bytes, 0, pos)) {
        PdfwDictEntry e;
        for (std::string_view key : {"/ProcSet", "/Font", "/Resources", "/Contents"})
            if (pdfw_dict_lookup(bytes, pos, key, e) == 1) {
                PdfwDictEntry value;
                (void)pdfw_value_locate(bytes, e.value_begin, value);
            }
        CheckDropOverridden(bytes, pos);
    }
    CheckValueLocate(bytes, 0);
    // Each element of an array the text begins with, as the page walk reads /Kids.
    PdfwDictEntry value;
    for (std::size_t at = 1; at <= bytes.size() && pdfw_value_locate(bytes, at, value) == 1;
         at = value.value_end)
        CheckValueLocate(bytes, at);

    FuzzMemoryFile served{"7 0 obj [ /PDF /Text ] endobj "};
    PdfwScanHooks hooks = served.Hooks(OffsetHook);
    hooks.rewrite_object = RewriteHook;
    std::string text(bytes);
    (void)pdfw_procset_merge_resources(&hooks, 15, text, 0);
    text.assign(bytes);
    (void)pdfw_procset_merge_array(15, text);
    CheckNamesSettle(&hooks, bytes);

    return 0;
}

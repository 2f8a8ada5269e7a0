// The token-level reader of dictionary texts: key lookup, value location and
// the /ProcSet merge that edits a resource dictionary text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/memory_file.h"
#include "pdfw/lex/scan.h"

namespace {

// A referenced /ProcSet array, object 7, is served from memory.
std::int64_t OffsetHook(void*, std::int64_t number) { return number == 7 ? 0 : -1; }

int RewriteHook(void*, std::int64_t, std::string_view) { return 1; }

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
    }
    PdfwDictEntry value;
    (void)pdfw_value_locate(bytes, 0, value);

    FuzzMemoryFile served{"7 0 obj [ /PDF /Text ] endobj "};
    PdfwScanHooks hooks = served.Hooks(OffsetHook);
    hooks.rewrite_object = RewriteHook;
    std::string text(bytes);
    (void)pdfw_procset_merge_resources(&hooks, 15, text, 0);
    text.assign(bytes);
    (void)pdfw_procset_merge_array(15, text);

    return 0;
}

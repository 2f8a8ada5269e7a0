// Stamp texts with macros of any content, expanded with all values set,
// with none set, and under a short output limit.
#include <cstdint>
#include <string>
#include <string_view>

#include "stamp/stamp_macros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    StampMacroContext full;
    full.page_number = 7;
    full.page_count = 2147483647;
    full.title = "Title \xE6\xA0\x87\xE9\xA2\x98";
    full.author = "Author";
    full.subject = std::string(300, 'S');
    full.file_name = "/tmp/some folder/file.pdf";
    full.local_time = StampLocalTime{2026, 12, 31, 23, 59, 59};
    StampMacroContext empty;
    empty.local_time = StampLocalTime{};
    std::string out;
    (void)pdfw_stamp_expand_macros(full, source, stamp_macro_output_limit(size), out);
    (void)pdfw_stamp_expand_macros(empty, source, stamp_macro_output_limit(size), out);
    (void)pdfw_stamp_expand_macros(full, source, 17, out);
    return 0;
}

// The text-file loader: any bytes, as 8-bit, UTF-8 or UTF-16 text, split
// into 8-bit and into UTF-8 lines with the tab and form-feed settings of
// the first byte.
#include <cstdint>
#include <string_view>

#include "pdfw/pdfw_unicode.h"
#include "stamp/text_file_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    StampTextFileElement e;
    e.tab_width = static_cast<int8_t>(data[0]) / 4;
    e.paginate = data[0] & 1;
    e.fit_height = (data[0] >> 1) & 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    StampTextFileLines lines;
    stamp_split_text_file(bytes, e, lines);
    for (const std::string& line : lines)
        if (line.empty() || line.size() > 16 * bytes.size())
            __builtin_trap();
    // As UTF-8 for fonts that show Unicode text: well-formed, every line too.
    const std::string text = stamp_text_file_utf8(bytes);
    stamp_split_text_file_utf8(text, e, lines);
    for (const std::string& line : lines) {
        if (line.empty() || line.size() > 64 * bytes.size())
            __builtin_trap();
        for (size_t at = 0; at < line.size();)
            if (!pdfw_utf8_next(line, at))
                __builtin_trap();
    }
    return 0;
}

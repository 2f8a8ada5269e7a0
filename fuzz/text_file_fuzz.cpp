// The text-file loader: any bytes, as 8-bit, UTF-8 or UTF-16 text, split
// into lines with the tab and form-feed settings of the first byte.
#include <cstdint>
#include <string_view>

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
    return 0;
}

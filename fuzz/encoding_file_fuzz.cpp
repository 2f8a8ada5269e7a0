// The encoding file reader: both forms over any text.
#include <cstdint>
#include <string_view>

#include "pdfw/core/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PdfwEncodingFile parsed;
    return pdfw_parse_encoding_text(std::string_view(reinterpret_cast<const char*>(data), size),
                                    parsed) < 0
        ? 1
        : 0;
}

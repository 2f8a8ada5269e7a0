// Collection members rebuilt as standalone fonts, then read as fonts.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdfw/fonts/sfnt.h"
#include "pdfw/fonts/sfnt_collection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const int64_t members = pdfw_collection_member_count(bytes);
    for (int64_t i = 0; i < members && i < 4; ++i) {
        std::vector<uint8_t> member;
        std::string error;
        if (!pdfw_collection_extract(bytes, static_cast<uint32_t>(i), member, error))
            continue;
        PdfwHostFont font;
        (void)pdfw_sfnt_read(member, font, error);
    }
    return 0;
}

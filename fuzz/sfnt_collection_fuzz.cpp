// Collection members read where they stand in the collection, and rebuilt
// as standalone fonts and read again.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pdfw/fonts/sfnt.h"
#include "pdfw/fonts/sfnt_collection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // At most 4 members are visited, however large the count; a negative count runs no round.
    const int64_t members = pdfw_collection_member_count(bytes);
    for (int64_t i = 0; i < members && i < 4; ++i) {
        const auto index = static_cast<uint32_t>(i);
        std::string error;
        const int64_t directory = pdfw_collection_member_offset(bytes, index, error);
        // A negative offset means the lookup failed; the offset is passed on only when it fits the
        // uint32_t directory argument.
        if (directory >= 0 && directory <= UINT32_MAX) {
            PdfwHostFont in_place;
            (void)pdfw_sfnt_read(bytes, in_place, error, static_cast<uint32_t>(directory), index);
        }
        std::vector<uint8_t> member;
        // When extraction fails, the reparse is skipped; otherwise the member's own bytes are read
        // as a standalone font.
        if (!pdfw_collection_extract(bytes, index, member, error))
            continue;
        PdfwHostFont font;
        (void)pdfw_sfnt_read(member, font, error);
    }
    return 0;
}

// The sfnt reader: tables, cmap lookups, widths and the character set of a
// face over any font bytes.
#include <cstdint>
#include <span>
#include <string>

#include "pdfw/fonts/host_fonts.h"
#include "pdfw/fonts/sfnt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    PdfwHostFont font;
    std::string error;
    // The lookups run only on a font that the reader accepted.
    if (!pdfw_sfnt_read(bytes, font, error))
        return 0;
    // Every result is added to `sum` with unsigned wraparound, and the return compares it, so each
    // call's value feeds the result.
    uint32_t sum = 0;
    // The code points include 0, 0xFFFF and 0x10000, the first past 16 bits.
    for (uint32_t c : {0u, 0x20u, 0x41u, 0xFFu, 0x4E2Du, 0xF020u, 0xFFFFu, 0x10000u})
        sum += pdfw_sfnt_width(font, pdfw_sfnt_glyph_for(font, c));
    for (unsigned code = 0; code < 256; ++code)
        sum += pdfw_sfnt_mac_glyph(font, static_cast<uint8_t>(code));
    // The advance lookup is given 70000, above 65535.
    sum += pdfw_sfnt_scale(font, font.head.x_min) + pdfw_sfnt_advance(font, 70000);
    sum += pdfw_host_charset(font, "zh_CN") + (pdfw_sfnt_embeddable(font) ? 1 : 0);
    sum += static_cast<uint32_t>(pdfw_sfnt_table(font, bytes, "glyf").size());
    return sum == 0xFFFFFFFFu ? 1 : 0;
}

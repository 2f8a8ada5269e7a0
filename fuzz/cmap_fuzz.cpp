// The Windows cmap reader and lookup over any "cmap" table: the first two
// bytes give the font's glyph count, the rest is the table. A lookup never
// gives a glyph the font does not have.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "pdfw/fonts/sfnt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    PdfwHostFont font;
    font.maxp.num_glyphs = static_cast<uint16_t>(data[0] << 8 | data[1]);
    std::string error;
    if (!pdfw_sfnt_read_cmap(std::span<const uint8_t>(data + 2, size - 2), font, error))
        return 0;
    for (uint32_t c = 0; c <= 0x10000; ++c) {
        const uint16_t g = pdfw_sfnt_glyph_for(font, c);
        if (g != 0 && g >= font.maxp.num_glyphs)
            std::abort();
    }
    for (unsigned code = 0; code < 256; ++code)
        (void)pdfw_sfnt_mac_glyph(font, static_cast<uint8_t>(code));
    return 0;
}

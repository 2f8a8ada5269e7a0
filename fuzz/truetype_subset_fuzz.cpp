// The TrueType subsetter over any font bytes: the glyphs of a few characters
// and of glyph ids taken from the input. A subset that is built must read
// back as a sound font with the glyph count it was built with.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pdfw/fonts/sfnt.h"
#include "pdfw/fonts/truetype_subset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    PdfwHostFont font;
    std::string error;
    if (!pdfw_sfnt_read(bytes, font, error))
        return 0;
    std::vector<uint16_t> glyphs = {0};
    std::vector<uint32_t> chars = {0};
    for (uint32_t c : {0x20u, 0x41u, 0x42u, 0x43u, 0x44u, 0x45u, 0x4E2Du, 0xF021u}) {
        glyphs.push_back(pdfw_sfnt_glyph_for(font, c));
        chars.push_back(c);
    }
    // A glyph id from the last bytes, any value (ids past the font are refused).
    if (size >= 2 && (data[size - 1] & 1))
        glyphs.push_back(static_cast<uint16_t>(data[size - 2] << 8 | data[size - 1]));
    PdfwSubset subset;
    if (!pdfw_truetype_subset(font, bytes, glyphs, chars, subset, error))
        return 0;
    PdfwHostFont again;
    if (!pdfw_sfnt_read(subset.bytes, again, error) ||
        again.maxp.num_glyphs != subset.glyphs.size())
        std::abort();
    return static_cast<int>(pdfw_subset_tag(font.names[6], subset.glyphs).size()) == 6 ? 0 : 1;
}

// Type 1 font programs of any content, read as PFB segments or PFA text.
#include <cstdint>
#include <span>
#include <string>

#include "pdfw/fonts/font.h"
#include "pdfw/fonts/type1_embed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    std::string detail;
    PdfwType1Program program;
    (void)pdfw_fontfile_parse(bytes, program, detail);
    PdfwType1Program pfa;
    (void)pdfw_fontfile_read_pfa(bytes, pfa, detail);
    PdfwType1Program pfb;
    (void)pdfw_fontfile_read_pfb(bytes, pfb, detail);
    return 0;
}

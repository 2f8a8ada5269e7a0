// PFM font metrics files of any content.
#include <cstdint>
#include <span>
#include <string>

#include "pdfw/fonts/pfm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PdfwFontMetrics rec;
    pdfw_font_metrics_defaults(rec);
    std::string detail;
    (void)pdfw_pfm_parse(std::span<const std::uint8_t>(data, size), rec, &detail);
    return 0;
}

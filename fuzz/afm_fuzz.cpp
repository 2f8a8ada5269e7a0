// AFM font metrics files of any content, with widths set through the
// standard encoding's glyph names.
#include <cstdint>
#include <string_view>

#include "pdfw/fonts/afm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PdfwFontMetrics rec;
    pdfw_font_metrics_defaults(rec);
    std::string detail;
    if (pdfw_afm_parse(std::string_view(reinterpret_cast<const char*>(data), size), rec, &detail) >=
        0)
        pdfw_afm_set_widths(rec, nullptr);
    return 0;
}

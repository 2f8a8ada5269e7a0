#include "pdfw/fonts/font_metrics.h"

void pdfw_font_metrics_defaults(PdfwFontMetrics& rec) { rec = PdfwFontMetrics{}; }

void pdfw_font_compute_flags(PdfwFontMetrics& rec)
{
    if (rec.font_type < 0 || rec.font_type > 3)
        return;
    std::uint32_t flags = rec.descriptor_flags;
    if (rec.fixed_pitch)
        flags |= kPdfwFlagFixedPitch;
    flags |=
        rec.encoding_name == "AdobeStandardEncoding" ? kPdfwFlagNonsymbolic : kPdfwFlagSymbolic;
    if (rec.italic_angle < 0)
        flags |= kPdfwFlagItalic;
    const std::string_view name = rec.name;
    if (name.find("Caps") != std::string_view::npos || (name.size() >= 2 && name.ends_with("SC")))
        flags |= kPdfwFlagSmallCap;
    if (name.find("Bold") != std::string_view::npos || rec.std_vw > 135)
        flags |= kPdfwFlagForceBold;
    rec.descriptor_flags = flags;
}

#include <cstdio>
#include <memory>

int pdfw_font_read_file(const std::string& path, std::size_t max_size, std::string& out)
{
    out.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return 0;
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (n > max_size - out.size())
            return -1;
        out.append(chunk.data(), n);
        if (n < chunk.size())
            break;
    }
    return std::ferror(file.get()) ? -1 : 1;
}

/*
 * Resets font metric records to their defaults and derives descriptor flag bits from a record's
 * encoding, italic angle, name and stem width, or-ing them into the bits already set; records
 * whose font type is outside 0 to 3 keep their flags unchanged.
 */
#include "pdfw/fonts/font_metrics.h"

void pdfw_font_metrics_defaults(PdfwFontMetrics& rec) { rec = PdfwFontMetrics{}; }

void pdfw_font_compute_flags(PdfwFontMetrics& rec)
{
    if (rec.font_type < 0 || rec.font_type > 3)
        return;
    std::uint32_t flags = rec.descriptor_flags;
    if (rec.fixed_pitch)
        flags |= kPdfwFlagFixedPitch;
    // Only the exact encoding name AdobeStandardEncoding counts as nonsymbolic; any other name, or
    // none, sets the symbolic bit.
    flags |=
        rec.encoding_name == "AdobeStandardEncoding" ? kPdfwFlagNonsymbolic : kPdfwFlagSymbolic;
    if (rec.italic_angle < 0)
        flags |= kPdfwFlagItalic;
    const std::string_view name = rec.name;
    if (name.find("Caps") != std::string_view::npos || (name.size() >= 2 && name.ends_with("SC")))
        flags |= kPdfwFlagSmallCap;
    // A vertical stem width above 135, say 140, sets force-bold even when the name has no "Bold".
    if (name.find("Bold") != std::string_view::npos || rec.std_vw > 135)
        flags |= kPdfwFlagForceBold;
    rec.descriptor_flags = flags;
}

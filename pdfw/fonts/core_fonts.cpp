/*
 * Finds a core font record by exact name in the fixed table and copies it into a font metrics
 * record. The copy happens only when the requested encoding key equals the record's own key, so a
 * core font loads only in the encoding its widths are set by.
 */
#include "pdfw/fonts/core_fonts.h"

const PdfwCoreFont* pdfw_core_font_find(std::string_view name)
{
    for (const PdfwCoreFont& font : pdfw_core_font_table())
        if (font.name == name)
            return &font;
    return nullptr;
}

int pdfw_font_load_core(PdfwFontMetrics& rec, std::string_view name, std::int32_t encoding_key)
{
    const PdfwCoreFont* core = pdfw_core_font_find(name);
    // Both failure cases return before any field is written, so on 0 the caller's record stays as
    // it was.
    if (!core || core->encoding_key != encoding_key)
        return 0;
    pdfw_font_metrics_defaults(rec);
    rec.name = std::string(core->name);
    rec.encoding_key = core->encoding_key;
    rec.encoding_name = std::string(core->encoding_name);
    rec.descriptor_flags = core->descriptor_flags;
    rec.font_type = core->font_type;
    rec.fixed_pitch = core->fixed_pitch;
    rec.italic_angle = core->italic_angle;
    rec.underline_position = core->underline_position;
    rec.underline_thickness = core->underline_thickness;
    pdfw_font_copy_descriptor_metrics(rec, *core);
    rec.widths = core->widths;
    return 1;
}

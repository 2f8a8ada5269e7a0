/*
 * Computes a line's length from the displayed page size and strokes it into the page being
 * written. A box as long as the line and line_width high is placed by stamp_place_box like every
 * element box. The stream count is read before drawing so that pdfw_stamp_end_element can mark the
 * element's streams.
 */
#include "stamp/line_element.h"

#include <algorithm>
#include <cstdint>

#include "pdfw/pdfw.h"
#include "stamp/element_paint.h"

std::int32_t stamp_line_length(const StampPageGeometry& page, const StampLineElement& e)
{
    // A page turned 90 or 270 degrees shows its box sideways; for example, a 595 by 842 box at 90
    // has a shown width of 842, and length_percent_height 50 gives 0.5 * 595 = 297.5, stored as
    // 297.
    const bool turned = page.rotation == 90 || page.rotation == 270;
    const double shown_width = turned ? page.box.height : page.box.width;
    const double shown_height = turned ? page.box.width : page.box.height;
    // A height share of 1 or more wins over a width share; with neither set, the full shown width
    // is used.
    double length = shown_width;
    if (e.length_percent_height >= 1)
        length = e.length_percent_height * 0.01 * shown_height;
    else if (e.length_percent_width >= 1)
        length = e.length_percent_width * 0.01 * shown_width;
    // Shares far above 100% stay within 32 bits.
    return static_cast<std::int32_t>(std::min(length, 14400.0 * 100));
}

int stamp_draw_line_element(PdfwDoc* doc, const StampLineElement& e)
{
    const int first_stream = pdfw_stamp_stream_count(doc);
    if (first_stream < 0)
        return 0;
    const StampPageGeometry page = stamp_current_geometry(doc);
    const std::int32_t length = stamp_line_length(page, e);
    const StampPlacement at =
        stamp_place_box(page, length, e.line_width, e.x, e.y, e.offset_x, e.offset_y, e.rotation);
    bool ok = pdfw_save(doc) == 1;
    ok = stamp_set_rgb(doc, "stroke", e.color) == 1 && ok;
    ok = pdfw_setlinewidth(doc, static_cast<float>(e.line_width)) == 1 && ok;
    float x1 = 0, y1 = 0;
    // A rotated line runs from -length/2 to +length/2 along y 0 in the rotated frame, so it passes
    // through the box centre. An unrotated line starts at the box's lower-left corner.
    if (at.total_rotation != 0) {
        ok = pdfw_translate(doc, static_cast<float>(at.pdf_cx), static_cast<float>(at.pdf_cy)) ==
                1 &&
            ok;
        ok = pdfw_rotate(doc, static_cast<float>(at.total_rotation)) == 1 && ok;
        x1 = static_cast<float>(-(length / 2));
    } else {
        x1 = static_cast<float>(at.llx);
        y1 = static_cast<float>(at.lly);
    }
    // Each result is ANDed into ok after the call, so the restore and the stream end still run
    // after a failure; any failure gives -1.
    ok = pdfw_moveto(doc, x1, y1) == 1 && ok;
    ok = pdfw_lineto(doc, x1 + static_cast<float>(length), y1) == 1 && ok;
    ok = pdfw_stroke(doc) == 1 && ok;
    ok = pdfw_restore(doc) == 1 && ok;
    ok = pdfw_stamp_end_element(doc, first_stream > 0 ? first_stream - 1 : 0, e.background) == 1 &&
        ok;
    return ok ? 1 : -1;
}

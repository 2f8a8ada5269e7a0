/*
 * Reads the writer's current page box and rotation into a StampPageGeometry, and sets a colour
 * from a packed 0x00BBGGRR value by scaling each byte to 0..1, so 0x0000FF gives pure red.
 */
#include "stamp/element_paint.h"

#include "pdfw/pdfw.h"

StampPageGeometry stamp_current_geometry(PdfwDoc* doc)
{
    PdfwStampPage p{};
    pdfw_stamp_get_page(doc, &p);
    StampPageGeometry g;
    g.box = {p.x0, p.y0, p.width, p.height};
    g.rotation = p.rotation;
    return g;
}

int stamp_set_rgb(PdfwDoc* doc, const char* which, std::int32_t color)
{
    const float red = static_cast<float>(color & 0xFF) / 255.0f;
    const float green = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    const float blue = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    return pdfw_setcolor(doc, which, "rgb", red, green, blue, 0);
}

#include "stamp/anchor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Sums and differences are taken in 64 bits and saturated, so that extreme
// sizes or offsets cannot overflow.
std::int32_t Sat(std::int64_t v)
{
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

std::int32_t Trunc(float v)
{
    // A NaN compares unequal to itself, so it maps to 0; anything else is clamped to about ±2^31
    // and then truncated toward zero.
    if (!(v == v))
        return 0;                         // NaN
    constexpr float lim = 2147483520.0f;  // largest float below 2^31
    return static_cast<std::int32_t>(std::clamp(v, -lim, lim));
}

}  // namespace

// Codes -1 to -9 are anchors only when both coordinates carry the same code; for example (-3, -3)
// is an anchor, while (-3, 5) or (-10, -10) are plain positions.
bool stamp_is_anchor(std::int32_t x, std::int32_t y) { return x == y && x <= -1 && x >= -9; }

// Turns an anchor code with the page rotation. For 90 degrees, -3 becomes -1 and -1 becomes -7,
// since -1 + 2 = 1 wraps by 8. For 180 degrees, -6 becomes -2, since -10 wraps by 8. Codes outside
// -8..-1, including -9, and rotations other than 90, 180 or 270 come back unchanged.
std::int32_t stamp_turn_anchor(std::int32_t code, std::int32_t page_rotation)
{
    if (code > -1 || code < -8)
        return code;
    std::int32_t turned = code;
    switch (page_rotation) {
    case 90:
        turned = code + 2;
        break;
    case 180:
        turned = code - 4;
        break;
    case 270:
        turned = code - 2;
        break;
    default:
        return code;
    }
    // These two wraps keep the result in -8..-1, so the ring of eight edge positions closes on
    // itself.
    if (turned < -8)
        turned += 8;
    if (turned > -1)
        turned -= 8;
    return turned;
}

void pdfw_stamp_anchor_position(const StampPageGeometry& page, std::int32_t w, std::int32_t h,
                                std::int32_t mx, std::int32_t my, std::int32_t& x, std::int32_t& y,
                                std::int32_t& cx, std::int32_t& cy)
{
    // All arithmetic here is in 64 bits, and each output is saturated only at the end. Halves use
    // integer division, so an odd width of 101 gives hw = 50.
    const std::int64_t W = page.box.width;
    const std::int64_t H = page.box.height;
    const std::int64_t bw = w;
    const std::int64_t bh = h;
    const std::int64_t hw = bw / 2;
    const std::int64_t hh = bh / 2;
    std::int64_t nx = x;
    std::int64_t ny = y;
    std::int64_t ncx = 0;
    std::int64_t ncy = 0;
    // Non-anchor coordinates take the default case: the position stays as given and the centre is
    // position plus half size.
    const std::int32_t code = stamp_is_anchor(x, y) ? stamp_turn_anchor(x, page.rotation) : 0;
    // Columns and rows shared by the codes.
    const std::int64_t left = mx, hcentre = (W - bw) / 2, right = W - bw - mx;
    const std::int64_t top = my, vcentre = (H - bh) / 2, bottom = H - bh - my;
    switch (code) {
    case -1:
        nx = left;
        ny = top;
        ncx = mx + hw;
        ncy = my + hh;
        break;
    case -2:
        nx = hcentre;
        ny = top;
        ncx = W / 2;
        ncy = my + hh;
        break;
    case -3:
        nx = right;
        ny = top;
        ncx = W - hw - mx;
        ncy = my + hh;
        break;
    case -4:
        nx = right;
        ny = vcentre;
        ncx = W - mx - hw;
        ncy = H / 2;
        break;
    case -5:
        nx = right;
        ny = bottom;
        ncx = W - mx - hw;
        ncy = H - hh - my;
        break;
    case -6:
        nx = hcentre;
        ny = bottom;
        ncx = W / 2;
        ncy = H - my - hh;
        break;
    case -7:
        nx = left;
        ny = bottom;
        ncx = mx + hw;
        ncy = H - my - hh;
        break;
    case -8:
        nx = left;
        ny = vcentre;
        ncx = mx + hw;
        ncy = H / 2;
        break;
    case -9:
        nx = hcentre;
        ny = vcentre;
        ncx = W / 2;
        ncy = H / 2;
        break;
    default:
        ncx = nx + hw;
        ncy = ny + hh;
        break;
    }
    x = Sat(nx);
    y = Sat(ny);
    cx = Sat(ncx);
    cy = Sat(ncy);
}

// Maps a display offset into PDF axes for the page rotation. With no rotation, x is kept and y is
// negated because the display y axis points down. The other rotations swap or negate the axes as
// listed. The function returns ry as well as setting it.
std::int32_t pdfw_stamp_rotate_offset(const StampPageGeometry& page, std::int32_t ox,
                                      std::int32_t oy, std::int32_t& rx, std::int32_t& ry)
{
    const std::int64_t x = ox;
    const std::int64_t y = oy;
    switch (page.rotation) {
    case 90:
        rx = Sat(y);
        ry = Sat(x);
        break;
    case 180:
        rx = Sat(-x);
        ry = Sat(y);
        break;
    case 270:
        rx = Sat(-y);
        ry = Sat(-x);
        break;
    default:
        rx = Sat(x);
        ry = Sat(-y);
        break;
    }
    return ry;
}

// The angle is in degrees and converted to radians. The point turns about the origin; with 90
// degrees, (x, y) becomes (y, -x).
void pdfw_stamp_rotate_point(float& x, float& y, float angle)
{
    const float a = angle * 0.017453292f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float nx = x * c + y * s;
    const float ny = y * c - x * s;
    x = nx;
    y = ny;
}

// Rotates the box's corners about its first corner, which stays at the origin, and takes their
// extent. The angle is first brought into 0..359, so -90 becomes 270. For 90 degrees, width and
// height swap.
void pdfw_stamp_rotated_box_size(float& width, float& height, std::int32_t angle)
{
    const float a = static_cast<float>(((angle % 360) + 360) % 360);
    float xs[4] = {0.0f, width, width, 0.0f};
    float ys[4] = {0.0f, 0.0f, height, height};
    for (int i = 1; i < 4; ++i)
        pdfw_stamp_rotate_point(xs[i], ys[i], a);
    const auto [xmin, xmax] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [ymin, ymax] = std::minmax_element(std::begin(ys), std::end(ys));
    width = *xmax - *xmin;
    height = *ymax - *ymin;
}

// Turns top-down display coordinates within the box into PDF coordinates. y0 is made a double
// before the sum, so the addition happens in floating point. Example: y0 = 0, height 800, y = 100
// gives py = 700.
void stamp_display_to_pdf(const StampPageGeometry& page, double x, double y, double& px, double& py)
{
    px = page.box.x0 + x;
    py = static_cast<double>(page.box.y0) + page.box.height - y;
}

// Maps a PDF point to the page as shown under its rotation, relative to the box.
// stamp_shown_to_pdf reverses each case exactly, so a round trip returns the same point.
void stamp_pdf_to_shown(const StampPageGeometry& page, double px, double py, double& sx, double& sy)
{
    const double u = px - page.box.x0;
    const double v = py - page.box.y0;
    const double W = page.box.width;
    const double H = page.box.height;
    switch (page.rotation) {
    case 90:
        sx = v;
        sy = u;
        break;  // turned clockwise: the left edge is on top
    case 180:
        sx = W - u;
        sy = v;
        break;
    case 270:
        sx = H - v;
        sy = W - u;
        break;  // turned anticlockwise: the right edge is on top
    default:
        sx = u;
        sy = H - v;
        break;
    }
}

void stamp_shown_to_pdf(const StampPageGeometry& page, double sx, double sy, double& px, double& py)
{
    const double W = page.box.width;
    const double H = page.box.height;
    double u = 0;
    double v = 0;
    switch (page.rotation) {
    case 90:
        u = sy;
        v = sx;
        break;
    case 180:
        u = W - sx;
        v = sy;
        break;
    case 270:
        u = W - sy;
        v = H - sx;
        break;
    default:
        u = sx;
        v = H - sy;
        break;
    }
    px = page.box.x0 + u;
    py = page.box.y0 + v;
}

// Builds a placement in four steps. First the total rotation, then the box size after that
// rotation, then the anchor position using a margin of 1, then the offset mapped through the page
// rotation. The centre goes to PDF space by adding the offset to the centre measured from the
// box's top edge.
StampPlacement stamp_place_box(const StampPageGeometry& page, std::int32_t w, std::int32_t h,
                               std::int32_t x, std::int32_t y, std::int32_t offset_x,
                               std::int32_t offset_y, std::int32_t rotation)
{
    StampPlacement p;
    p.total_rotation = Sat(static_cast<std::int64_t>(rotation) + page.rotation);
    p.unrotated_width = w;
    p.unrotated_height = h;
    p.width = w;
    p.height = h;
    if (p.total_rotation != 0) {
        float fw = static_cast<float>(w);
        float fh = static_cast<float>(h);
        pdfw_stamp_rotated_box_size(fw, fh, p.total_rotation);
        p.width = Trunc(fw);
        p.height = Trunc(fh);
    }
    p.x = x;
    p.y = y;
    pdfw_stamp_anchor_position(page, p.width, p.height, 1, 1, p.x, p.y, p.cx, p.cy);
    pdfw_stamp_rotate_offset(page, offset_x, offset_y, p.rx, p.ry);
    const std::int64_t x0 = page.box.x0;
    const std::int64_t top = static_cast<std::int64_t>(page.box.y0) + page.box.height;
    p.pdf_cx = Sat(x0 + p.rx + p.cx);
    p.pdf_cy = Sat(top + p.ry - p.cy);
    // A rotated box is described by its bounding rectangle around the centre, with halves
    // truncated. An unrotated box hangs down from its anchored top-left corner.
    if (p.total_rotation != 0) {
        p.llx = Sat(static_cast<std::int64_t>(p.pdf_cx) - p.width / 2);
        p.lly = Sat(static_cast<std::int64_t>(p.pdf_cy) - p.height / 2);
        p.urx = Sat(static_cast<std::int64_t>(p.pdf_cx) + p.width / 2);
        p.ury = Sat(static_cast<std::int64_t>(p.pdf_cy) + p.height / 2);
    } else {
        p.llx = Sat(x0 + p.rx + p.x);
        p.ury = Sat(top + p.ry - p.y);
        p.urx = Sat(static_cast<std::int64_t>(p.llx) + p.width);
        p.lly = Sat(static_cast<std::int64_t>(p.ury) - p.height);
    }
    return p;
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "stamp/anchor.h"

namespace {

StampPageGeometry Page(std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h,
                       std::int32_t rot)
{
    return StampPageGeometry{StampPageBox{x0, y0, w, h}, rot};
}

struct Rect {
    double left, top, right, bottom;
};

// A box given in display coordinates (corner, size) as a rectangle on the
// page as a viewer shows it.
Rect Shown(const StampPageGeometry& page, double x, double y, double w, double h)
{
    double xs[2] = {x, x + w};
    double ys[2] = {y, y + h};
    Rect r{1e9, 1e9, -1e9, -1e9};
    for (double dx : xs) {
        for (double dy : ys) {
            double px, py, sx, sy;
            stamp_display_to_pdf(page, dx, dy, px, py);
            stamp_pdf_to_shown(page, px, py, sx, sy);
            r.left = std::min(r.left, sx);
            r.right = std::max(r.right, sx);
            r.top = std::min(r.top, sy);
            r.bottom = std::max(r.bottom, sy);
        }
    }
    return r;
}

TEST(Anchor, ShownPageCorners)
{
    // Where the corners of the page box land on the page as shown.
    struct Case {
        std::int32_t rot;
        double px, py;  // PDF point
        double sx, sy;  // shown point
    };
    const auto page = [](std::int32_t rot) { return Page(30, 50, 400, 700, rot); };
    const Case cases[] = {
        {0, 30, 750, 0, 0},      {0, 430, 50, 400, 700},  // top-left, bottom-right
        {90, 30, 50, 0, 0},      {90, 30, 750, 700, 0},  // bottom-left shows top-left; top-left top-right
        {180, 430, 50, 0, 0},    {180, 30, 750, 400, 700}, {270, 430, 750, 0, 0},
        {270, 30, 50, 700, 400},  // top-right shows top-left
    };
    for (const auto& c : cases) {
        double sx, sy;
        stamp_pdf_to_shown(page(c.rot), c.px, c.py, sx, sy);
        EXPECT_DOUBLE_EQ(sx, c.sx) << c.rot;
        EXPECT_DOUBLE_EQ(sy, c.sy) << c.rot;
        double px, py;
        stamp_shown_to_pdf(page(c.rot), c.sx, c.sy, px, py);
        EXPECT_DOUBLE_EQ(px, c.px) << c.rot;
        EXPECT_DOUBLE_EQ(py, c.py) << c.rot;
    }
    // Unrotated, a display point is a shown point.
    double px, py, qx, qy;
    stamp_display_to_pdf(page(0), 12, 34, px, py);
    stamp_shown_to_pdf(page(0), 12, 34, qx, qy);
    EXPECT_DOUBLE_EQ(px, 42);
    EXPECT_DOUBLE_EQ(py, 50 + 700 - 34);
    EXPECT_DOUBLE_EQ(qx, px);
    EXPECT_DOUBLE_EQ(qy, py);
}

TEST(Anchor, CodesTurnWithThePage)
{
    // turned[rotation index][code - 1] for rotations 0, 90, 180, 270
    const std::int32_t turned[4][9] = {
        {-1, -2, -3, -4, -5, -6, -7, -8, -9},
        {-7, -8, -1, -2, -3, -4, -5, -6, -9},
        {-5, -6, -7, -8, -1, -2, -3, -4, -9},
        {-3, -4, -5, -6, -7, -8, -1, -2, -9},
    };
    const std::int32_t rots[4] = {0, 90, 180, 270};
    for (int r = 0; r < 4; ++r) {
        for (int k = 1; k <= 9; ++k)
            EXPECT_EQ(stamp_turn_anchor(-k, rots[r]), turned[r][k - 1]) << rots[r] << " " << -k;
    }
    EXPECT_EQ(stamp_turn_anchor(-1, 45), -1);  // no right angle: unchanged
    EXPECT_EQ(stamp_turn_anchor(64, 90), 64);  // a coordinate
    EXPECT_EQ(stamp_turn_anchor(-10, 90), -10);
}

// Every code on every rotation lands where the shown page has it: one point
// off the shown edges, or centred.
TEST(Anchor, AllCodesOnAllRotationsLandOnTheShownPage)
{
    const std::int32_t rots[4] = {0, 90, 180, 270};
    // Horizontal and vertical place of each code on the shown page: -1 low
    // edge, 0 centre, 1 high edge.
    const int col[9] = {-1, 0, 1, 1, 1, 0, -1, -1, 0};
    const int row[9] = {-1, -1, -1, 0, 1, 1, 1, 0, 0};
    const std::int32_t w = 61, h = 21;  // odd sizes, in unrotated terms
    for (std::int32_t rot : rots) {
        const StampPageGeometry page = Page(37, 53, 500, 801, rot);
        const bool sideways = rot == 90 || rot == 270;
        const double shown_w = sideways ? 801 : 500;
        const double shown_h = sideways ? 500 : 801;
        for (int k = 1; k <= 9; ++k) {
            SCOPED_TRACE(::testing::Message() << "rotation " << rot << " code " << -k);
            std::int32_t x = -k, y = -k, cx = 0, cy = 0;
            pdfw_stamp_anchor_position(page, w, h, 1, 1, x, y, cx, cy);
            const Rect r = Shown(page, x, y, w, h);
            const double box_w = r.right - r.left, box_h = r.bottom - r.top;
            EXPECT_DOUBLE_EQ(box_w, sideways ? h : w);
            switch (col[k - 1]) {
            case -1:
                EXPECT_DOUBLE_EQ(r.left, 1);
                break;
            case 1:
                EXPECT_DOUBLE_EQ(r.right, shown_w - 1);
                break;
            default:
                EXPECT_NEAR(r.left + box_w / 2, shown_w / 2, 1.0);
                break;
            }
            switch (row[k - 1]) {
            case -1:
                EXPECT_DOUBLE_EQ(r.top, 1);
                break;
            case 1:
                EXPECT_DOUBLE_EQ(r.bottom, shown_h - 1);
                break;
            default:
                EXPECT_NEAR(r.top + box_h / 2, shown_h / 2, 1.0);
                break;
            }
            // The centre lies at the box's middle (integer halves).
            EXPECT_NEAR(cx, x + w / 2.0, 1.0);
            EXPECT_NEAR(cy, y + h / 2.0, 1.0);
        }
    }
}

TEST(Anchor, CornerAndCentreTable)
{
    struct Case {
        std::int32_t W, H, rot, w, h, x, y;
        std::int32_t want_x, want_y, want_cx, want_cy;
    };
    const Case cases[] = {
        {612, 792, 0, 100, 20, -9, -9, 256, 386, 306, 396},
        {612, 792, 0, 100, 20, -3, -3, 511, 1, 561, 11},
        {612, 792, 0, 100, 20, -1, -1, 1, 1, 51, 11},
        {612, 792, 0, 100, 20, -5, -5, 511, 771, 561, 781},
        {612, 792, 0, 100, 20, -4, -4, 511, 386, 561, 396},
        {612, 792, 0, 100, 20, -6, -6, 256, 771, 306, 781},
        {612, 792, 90, 100, 20, -1, -1, 1, 771, 51, 781},      // placed as -7
        {612, 792, 270, 100, 20, -5, -5, 1, 771, 51, 781},     // placed as -7
        {612, 792, 180, 100, 20, -8, -8, 511, 386, 561, 396},  // placed as -4
        {612, 792, 90, 100, 20, -9, -9, 256, 386, 306, 396},
        {612, 792, 180, 100, 20, 50, 60, 50, 60, 100, 70},  // coordinates stay
        {612, 792, 90, 101, 21, 50, 60, 50, 60, 100, 70},   // odd halves truncate
        {612, 792, 0, 101, 20, -1, -1, 1, 1, 51, 11},
        {612, 792, 0, 701, 20, -2, -2, -44, 1, 306, 11},  // wider than the page
        {612, 792, 0, 100, 20, -3, -5, -3, -5, 47, 5},    // two codes: coordinates
    };
    for (const auto& c : cases) {
        std::int32_t x = c.x, y = c.y, cx = 0, cy = 0;
        pdfw_stamp_anchor_position(Page(0, 0, c.W, c.H, c.rot), c.w, c.h, 1, 1, x, y, cx, cy);
        EXPECT_EQ(x, c.want_x) << c.rot << " " << c.x;
        EXPECT_EQ(y, c.want_y) << c.rot << " " << c.x;
        EXPECT_EQ(cx, c.want_cx) << c.rot << " " << c.x;
        EXPECT_EQ(cy, c.want_cy) << c.rot << " " << c.x;
    }
}

TEST(Anchor, ExtremeValuesSaturate)
{
    std::int32_t x = -9, y = -9, cx = 0, cy = 0;
    pdfw_stamp_anchor_position(Page(0, 0, 2147483647, 2147483647, 0), -2147483647, -2147483647, 1,
                               1, x, y, cx, cy);
    EXPECT_EQ(x, 2147483647);
    std::int32_t rx = 0, ry = 0;
    pdfw_stamp_rotate_offset(Page(0, 0, 1, 1, 0), 0, -2147483647 - 1, rx, ry);
    EXPECT_EQ(ry, 2147483647);
}

TEST(Anchor, OffsetsFollowTheShownPage)
{
    struct Case {
        std::int32_t rot, ox, oy, rx, ry;
    };
    const Case cases[] = {
        {0, 10, 5, 10, -5},    {90, 10, 5, 5, 10},  {180, 10, 5, -10, 5},
        {270, 10, 5, -5, -10}, {45, 10, 5, 10, -5},
    };
    for (const auto& c : cases) {
        const StampPageGeometry page = Page(37, 53, 500, 801, c.rot);
        std::int32_t rx = 0, ry = 0;
        EXPECT_EQ(pdfw_stamp_rotate_offset(page, c.ox, c.oy, rx, ry), c.ry);
        EXPECT_EQ(rx, c.rx) << c.rot;
        EXPECT_EQ(ry, c.ry) << c.rot;
        if (c.rot % 90 != 0)
            continue;
        // Moving a point by (rx, ry) moves it right by ox and down by oy on the shown page.
        double sx0, sy0, sx1, sy1;
        stamp_pdf_to_shown(page, 200, 300, sx0, sy0);
        stamp_pdf_to_shown(page, 200 + rx, 300 + ry, sx1, sy1);
        EXPECT_DOUBLE_EQ(sx1 - sx0, c.ox) << c.rot;
        EXPECT_DOUBLE_EQ(sy1 - sy0, c.oy) << c.rot;
    }
}

TEST(Anchor, PointRotation)
{
    float x = 1, y = 0;
    pdfw_stamp_rotate_point(x, y, 90);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, -1, 1e-6);  // clockwise in a y-up system
    x = 3, y = 4;
    pdfw_stamp_rotate_point(x, y, 0);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(y, 4);
}

TEST(Anchor, RotatedBoxSize)
{
    struct Case {
        std::int32_t angle;
        float w, h;
    };
    const Case cases[] = {{0, 100, 20},
                          {90, 20, 100},
                          {-90, 20, 100},
                          {180, 100, 20},
                          {270, 20, 100},
                          {360, 100, 20},
                          {45, 84.8528f, 84.8528f},
                          {-315, 84.8528f, 84.8528f},
                          {135, 84.8528f, 84.8528f},
                          {30, 96.6025f, 67.3205f}};
    for (const auto& c : cases) {
        float w = 100, h = 20;
        pdfw_stamp_rotated_box_size(w, h, c.angle);
        EXPECT_NEAR(w, c.w, 1e-3) << c.angle;
        EXPECT_NEAR(h, c.h, 1e-3) << c.angle;
    }
}

TEST(Anchor, PlaceUnturnedBox)
{
    // Red "WATERMARK" of 104 x 18 at the centre of a 612 x 792 page, box at (10, 20).
    const StampPlacement p = stamp_place_box(Page(10, 20, 612, 792, 0), 104, 18, -9, -9, 10, 5, 0);
    EXPECT_EQ(p.total_rotation, 0);
    EXPECT_EQ(p.width, 104);
    EXPECT_EQ(p.height, 18);
    EXPECT_EQ(p.x, 254);
    EXPECT_EQ(p.y, 387);
    EXPECT_EQ(p.rx, 10);
    EXPECT_EQ(p.ry, -5);
    EXPECT_EQ(p.llx, 10 + 10 + 254);
    EXPECT_EQ(p.ury, 20 + 792 - 5 - 387);
    EXPECT_EQ(p.urx, p.llx + 104);
    EXPECT_EQ(p.lly, p.ury - 18);
}

// A box turned with the page (element rotation 0 on a rotated page) is
// upright and at its anchor on the shown page.
TEST(Anchor, PlaceBoxOnRotatedPages)
{
    const std::int32_t rots[3] = {90, 180, 270};
    for (std::int32_t rot : rots) {
        SCOPED_TRACE(rot);
        const StampPageGeometry page = Page(37, 53, 500, 801, rot);
        const StampPlacement p = stamp_place_box(page, 100, 20, -1, -1, 0, 0, 0);
        EXPECT_EQ(p.total_rotation, rot);
        const bool sideways = rot != 180;
        EXPECT_EQ(p.width, sideways ? 20 : 100);
        EXPECT_EQ(p.height, sideways ? 100 : 20);
        // The rectangle in PDF terms, as seen on the shown page.
        double l, t, r, b;
        stamp_pdf_to_shown(page, p.llx, p.lly, l, t);
        stamp_pdf_to_shown(page, p.urx, p.ury, r, b);
        EXPECT_DOUBLE_EQ(std::min(l, r), 1);
        EXPECT_DOUBLE_EQ(std::min(t, b), 1);
        EXPECT_DOUBLE_EQ(std::abs(r - l), 100);
        EXPECT_DOUBLE_EQ(std::abs(b - t), 20);
    }
}

}  // namespace

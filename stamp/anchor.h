// Placement geometry of stamp elements: anchors, offsets, rotated boxes.
//
// Element positions are display coordinates of the page before its own
// /Rotate is applied: origin at the top-left corner of the page box, x to
// the right, y downwards, in points. The page's rotation turns anchor codes
// and offsets so that they mean the same place and direction on the page as
// a viewer shows it.
#pragma once

#include <cstdint>

// The current page's box: lower-left corner (x0, y0) and size, in whole
// points (what the writer keeps as `stamp_page_box`).
struct StampPageBox {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t width = 594;
    std::int32_t height = 792;
};

// The page values the placement reads: the box and the page rotation (0, 90,
// 180 or 270; what the writer keeps as `stamp_page_rotation`).
struct StampPageGeometry {
    StampPageBox box;
    std::int32_t rotation = 0;
};

// Anchor codes: x and y both holding one of them place the box there.
enum : std::int32_t {
    kStampAnchorTopLeft = -1,
    kStampAnchorTopCentre = -2,
    kStampAnchorTopRight = -3,
    kStampAnchorRightCentre = -4,
    kStampAnchorBottomRight = -5,
    kStampAnchorBottomCentre = -6,
    kStampAnchorBottomLeft = -7,
    kStampAnchorLeftCentre = -8,
    kStampAnchorCentre = -9,
};

// True when (x, y) is an anchor: both hold the same code -1..-9.
bool stamp_is_anchor(std::int32_t x, std::int32_t y);

// The code that names, on the unrotated page, the place that `code` names on
// the page shown with `page_rotation` (90: +2, 270: -2, 180: -4, wrapped into
// -1..-8). Code -9, other values and other rotations are returned unchanged.
std::int32_t stamp_turn_anchor(std::int32_t code, std::int32_t page_rotation);

// Replaces an anchor in (x, y) by the top-left corner of a w x h box and
// gives the box's centre (cx, cy); coordinates stay and get the centre
// (x + w/2, y + h/2). Halves are integer divisions towards zero. Margins mx
// and my keep the box off the page's edges (the drawers pass 1 and 1).
void pdfw_stamp_anchor_position(const StampPageGeometry& page, std::int32_t w, std::int32_t h,
                                std::int32_t mx, std::int32_t my, std::int32_t& x, std::int32_t& y,
                                std::int32_t& cx, std::int32_t& cy);

// Turns an offset given in display terms of the shown page (ox rightwards,
// oy downwards) into page terms: rx is added to an x and ry to a y measured
// upwards from the bottom of the page box. Returns ry.
std::int32_t pdfw_stamp_rotate_offset(const StampPageGeometry& page, std::int32_t ox,
                                      std::int32_t oy, std::int32_t& rx, std::int32_t& ry);

// Rotates (x, y) by `angle` degrees in single precision: x' = x c + y s,
// y' = y c - x s (clockwise in a y-up system).
void pdfw_stamp_rotate_point(float& x, float& y, float angle);

// Replaces width and height by those of the axis-parallel bounding box of
// the box turned by `angle` degrees (reduced into 0..359 first).
void pdfw_stamp_rotated_box_size(float& width, float& height, std::int32_t angle);

// A display point (x, y) of the page as PDF user-space coordinates:
// (x0 + x, y0 + H - y).
void stamp_display_to_pdf(const StampPageGeometry& page, double x, double y, double& px,
                          double& py);

// A PDF point as coordinates on the page as a viewer shows it after the
// page's rotation: origin at the top left of the shown page, y downwards.
// The shown page is H wide and W high for rotations 90 and 270.
void stamp_pdf_to_shown(const StampPageGeometry& page, double px, double py, double& sx,
                        double& sy);

// The reverse: a point of the shown page as PDF coordinates.
void stamp_shown_to_pdf(const StampPageGeometry& page, double sx, double sy, double& px,
                        double& py);

// Where an element box goes, as the text, image and line drawers place it.
struct StampPlacement {
    std::int32_t total_rotation = 0;   // element rotation + page rotation
    std::int32_t unrotated_width = 0;  // the box before turning (uw, uh)
    std::int32_t unrotated_height = 0;
    std::int32_t width = 0;  // bounding box after turning, truncated (bw, bh)
    std::int32_t height = 0;
    std::int32_t x = 0;  // top-left corner, display coordinates
    std::int32_t y = 0;
    std::int32_t cx = 0;  // centre, display coordinates
    std::int32_t cy = 0;
    std::int32_t rx = 0;  // offset in page terms
    std::int32_t ry = 0;
    // PDF coordinates: the centre that a turned box is drawn about
    // (x0 + rx + cx, y0 + H + ry - cy), and the box's rectangle (for a turned
    // box centred there with integer halves; else from the corner).
    std::int32_t pdf_cx = 0;
    std::int32_t pdf_cy = 0;
    std::int32_t llx = 0;
    std::int32_t lly = 0;
    std::int32_t urx = 0;
    std::int32_t ury = 0;
};

// Places a w x h box (before its own turn) at anchor or coordinates (x, y)
// with offsets in display terms and its own rotation, margins 1 and 1. A box
// whose total rotation is not 0 is placed by its bounding box. The drawers'
// own rule that a coordinate of 0 counts as 1 is theirs to apply first.
StampPlacement stamp_place_box(const StampPageGeometry& page, std::int32_t w, std::int32_t h,
                               std::int32_t x, std::int32_t y, std::int32_t offset_x,
                               std::int32_t offset_y, std::int32_t rotation);

/*
 * Draws one queued image element into the page being written. SniffFile reads the file's first ten
 * bytes to pick the writer's image type, and OpenImage opens the file under the side limit.
 * stamp_draw_image_element then takes its size from explicit width or height first, else from the
 * percentages, else from the image itself. The box is placed by stamp_place_box like every element
 * box, and the image is drawn between pdfw_save and pdfw_restore, with scaling applied after any
 * translation and rotation. The stream count is read before anything is written, and
 * pdfw_stamp_end_element receives an index derived from it.
 */
#include "stamp/image_element.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pdfw/pdfw.h"
#include "stamp/anchor.h"
#include "stamp/element_paint.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file's type by its first ten bytes; 0 when it has fewer or none fits.
int SniffFile(const char* path)
{
    if (path == nullptr)
        return 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return 0;
    std::array<unsigned char, 10> head{};
    // A file shorter than ten bytes gives 0 even when a shorter signature such as "GIF" would
    // match.
    if (std::fread(head.data(), 1, head.size(), file.get()) != head.size())
        return 0;
    return stamp_image_type(head);
}

// Opens the image with the side limit in force; the limit is lifted on
// every way out.
int OpenImage(PdfwDoc* doc, int type, const StampImageElement& e)
{
    // If the limit cannot be set, nothing is opened and -1 makes the caller return 0.
    if (pdfw_set_image_side_limit(doc, kStampImageSideLimit) != 1)
        return -1;
    // Only TIFF (type 1) is opened at a chosen page, e.tiff_page; the other types are opened by
    // type alone.
    const int image = type == 1 ? pdfw_open_image_page(doc, 1, e.image_file, e.tiff_page)
                                : pdfw_open_image_by_type(doc, type, e.image_file);
    // The limit is lifted whether or not the open succeeded, so later images on the same context
    // are not limited by it.
    pdfw_set_image_side_limit(doc, 0);
    return image;
}

}  // namespace

int stamp_image_type(std::span<const unsigned char> head)
{
    const auto starts = [head](const char* bytes, std::size_t n) {
        return head.size() >= n && std::memcmp(head.data(), bytes, n) == 0;
    };
    if (starts("II", 2) || starts("MM", 2))
        return 1;
    if (starts("\xFF\xD8", 2))
        return 2;
    if (starts("GIF", 3))
        return 3;
    if (starts("\x89PNG", 4))
        return 4;
    return 0;
}

int stamp_draw_image_element(PdfwDoc* doc, const StampImageElement& e, StampLinkAdder add_link,
                             std::int32_t page_count)
{
    const int type = SniffFile(e.image_file);
    if (type == 0)
        return 0;
    const int first_stream = pdfw_stamp_stream_count(doc);
    if (first_stream < 0)
        return 0;
    const int image = OpenImage(doc, type, e);
    if (image < 0)
        return 0;

    const double iw = pdfw_get_image_size(doc, 1, image);
    const double ih = pdfw_get_image_size(doc, 2, image);
    // Written as a negated test so that a NaN size is refused too; a refused image is closed
    // before returning.
    if (!(iw >= 1 && ih >= 1 && iw < kStampImageSideLimit && ih < kStampImageSideLimit)) {
        pdfw_close_image(doc, image);
        return 0;
    }
    double sx = 1, sy = 1;
    std::int32_t bw = static_cast<std::int32_t>(iw);
    std::int32_t bh = static_cast<std::int32_t>(ih);
    // Explicit sizes set the factor as the target over the image size; for example, an image 200
    // wide with e.width 400 gives sx 2 and bw 400.
    if (e.width != 0) {
        sx = e.width / iw;
        bw = e.width;
    }
    if (e.height != 0) {
        sy = e.height / ih;
        bh = e.height;
    }
    // A percentage applies only to an axis whose factor is still 1; for example, height 0 with
    // scale_percent_y 50 on an image 100 high gives sy 0.5 and bh 50.
    if (e.scale_percent_x > 0 && sx == 1) {
        sx = e.scale_percent_x * 0.01;
        bw = static_cast<std::int32_t>(sx * bw);
    }
    if (e.scale_percent_y > 0 && sy == 1) {
        sy = e.scale_percent_y * 0.01;
        bh = static_cast<std::int32_t>(sy * bh);
    }
    const std::int32_t x = e.x == 0 ? 1 : e.x;
    const std::int32_t y = e.y == 0 ? 1 : e.y;
    const StampPlacement at = stamp_place_box(stamp_current_geometry(doc), bw, bh, x, y, e.offset_x,
                                              e.offset_y, e.rotation);

    bool ok = pdfw_save(doc) == 1;
    double ix = 0, iy = 0;
    // When rotated, the origin moves to the box centre and turns, so the image starts half the
    // unrotated box back from the centre.
    if (at.total_rotation != 0) {
        ok = pdfw_translate(doc, static_cast<float>(at.pdf_cx), static_cast<float>(at.pdf_cy)) ==
                1 &&
            ok;
        ok = pdfw_rotate(doc, static_cast<float>(at.total_rotation)) == 1 && ok;
        ix = -(at.unrotated_width / 2) / sx;
        iy = -(at.unrotated_height / 2) / sy;
    } else {
        // Coordinates are divided by the factors because pdfw_scale, applied next, also scales
        // where the image is placed; for example, llx 100 with sx 2 gives ix 50, drawn at 100.
        ix = at.llx / sx;
        iy = at.lly / sy;
    }
    ok = pdfw_scale(doc, static_cast<float>(sx), static_cast<float>(sy)) == 1 && ok;
    // The link covers the placed box in page coordinates, at.llx..at.ury.
    if (add_link != nullptr && e.link_kind != kStampLinkNone) {
        const StampLinkRect rect{static_cast<float>(at.llx), static_cast<float>(at.lly),
                                 static_cast<float>(at.urx), static_cast<float>(at.ury)};
        ok = add_link(doc, rect, e.link_kind, e.link_target, e.link_page, page_count) >= 0 && ok;
    }
    // Each step is ANDed into ok after its call, so a failure does not skip the restore, the image
    // close or the stream end; any failure gives -1.
    ok = pdfw_place_image(doc, image, static_cast<float>(ix), static_cast<float>(iy), 1) == 1 && ok;
    ok = pdfw_restore(doc) == 1 && ok;
    ok = pdfw_close_image(doc, image) == 1 && ok;
    ok = pdfw_stamp_end_element(doc, first_stream > 0 ? first_stream - 1 : 0, e.background) == 1 &&
        ok;
    return ok ? 1 : -1;
}

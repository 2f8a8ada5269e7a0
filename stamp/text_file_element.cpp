/*
 * Draws the contents of a text file as lines of text, possibly over several pages.
 * stamp_draw_text_file_element reads and converts the file, picks a font with SelectStampFont, and
 * splits the lines as UTF-8 or as raw bytes to match that font. It wraps and paginates the lines
 * with widths from LineWidths, then walks them: a "\f" line starts a new page, and any other line
 * is drawn at the next position, with an optional background box from DrawRectangle and an
 * optional rotation. Positions are counted from the page top and turned into PDF coordinates with
 * the current page height.
 */
#include "stamp/text_file_element.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_unicode.h"
#include "stamp/anchor.h"
#include "stamp/element_paint.h"
#include "stamp/text_element.h"
#include "stamp/text_encoding.h"
#include "stamp/text_file_layout.h"
#include "stamp/text_file_lines.h"

namespace {

StampCharWidths CharWidths(PdfwDoc* doc, int font, float size)
{
    // Byte 0 keeps width 0. Each other byte is measured alone, and a negative width counts as 0.
    StampCharWidths widths{};
    for (int c = 1; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        widths[static_cast<std::size_t>(c)] =
            std::max(0.0f, pdfw_stringwidth2(doc, &ch, 1, font, size));
    }
    return widths;
}

// The text of a line as a font for Unicode text shows it.
std::string UnicodeText(std::string_view utf8)
{
    // No character is replaced for lacking a glyph; control characters and malformed sequences
    // still become '?'.
    return stamp_to_utf16_text(utf8, [](char32_t) { return true; });
}

StampLineWidths LineWidths(PdfwDoc* doc, const StampTextFileFont& chosen, float size)
{
    // Simple fonts measure raw bytes from a table. Unicode fonts measure each code point by
    // encoding it alone, as the text would be shown.
    if (!chosen.unicode)
        return StampLineWidths(CharWidths(doc, chosen.font, size));
    return StampLineWidths([doc, font = chosen.font, size](char32_t c) -> double {
        std::array<char, 4> unit{};
        const std::string shown =
            UnicodeText(std::string_view(unit.data(), pdfw_utf8_encode(c, unit)));
        return std::max(0.0f, pdfw_stringwidth2(doc, shown.data(), shown.size(), font, size));
    });
}

}  // namespace

StampTextFileFont SelectStampFont(PdfwDoc* doc, const StampTextFileElement& e,
                                  std::string_view text)
{
    int font = -1;
    const char* name = e.font_name;
    // The core lookup is used when there is no name, the name is a core font, or WinAnsi covers
    // the text and the face is not reported as CJK. Otherwise the installed face is tried as a
    // Unicode font first, then as a simple one.
    if (name == nullptr || stamp_core_font_name(name) != nullptr ||
        (stamp_winansi_shows_all(text) && pdfw_host_face_is_cjk(doc, name) != 1)) {
        font = stamp_find_font(doc, name);
    } else {
        font = pdfw_findfont_host_unicode(doc, name);
        if (font < 0)
            font = pdfw_findfont_host(doc, name, 0);
    }
    // The font is set here at the element's size, and a failure to set it counts as having no
    // font.
    if (font < 0 || pdfw_setfont(doc, font, static_cast<float>(e.font_size)) != 1)
        return {};
    return {font, pdfw_font_shows_unicode(doc, font) == 1};
}

int DrawRectangle(PdfwDoc* doc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                  std::int32_t line_width, std::int32_t stroke_color, bool fill,
                  std::int32_t fill_color)
{
    // Each corner must lie in [0, kStampMaxPageSide), and a box of zero width or height draws
    // nothing; both cases give 0.
    for (std::int32_t v : {x1, y1, x2, y2})
        if (v < 0 || v >= kStampMaxPageSide)
            return 0;
    if (x1 == x2 || y1 == y2)
        return 0;
    const double H = stamp_current_geometry(doc).box.height;
    // The line width is clamped to 1..1000.
    const float width = static_cast<float>(std::clamp(line_width, 1, 1000));
    bool ok = pdfw_save(doc) == 1;
    ok = stamp_set_rgb(doc, "stroke", stroke_color) == 1 && ok;
    if (fill)
        ok = stamp_set_rgb(doc, "fill", fill_color) == 1 && ok;
    ok = pdfw_setlinewidth(doc, width) == 1 && ok;
    // Corners are counted from the top, while the PDF rectangle starts at the lower left. Example:
    // page height 792 and y from 100 to 112 give bottom 680 and height 12.
    const double left = std::min(x1, x2);
    const double bottom = H - std::max(y1, y2);
    ok = pdfw_rect(doc, static_cast<float>(left), static_cast<float>(bottom),
                   static_cast<float>(std::abs(x2 - x1)),
                   static_cast<float>(std::abs(y2 - y1))) == 1 &&
        ok;
    ok = (fill ? pdfw_fill_stroke(doc) : pdfw_stroke(doc)) == 1 && ok;
    ok = pdfw_restore(doc) == 1 && ok;
    return ok ? 1 : -1;
}

int stamp_draw_text_file_element(PdfwDoc* doc, const StampTextFileElement& e,
                                 const StampTextFilePage& page, int& pages_added)
{
    pages_added = 0;
    if (pdfw_stamp_stream_count(doc) < 0)
        return 0;
    try {
        std::string bytes;
        if (ReadTextFile(e, bytes) != 1)
            return 0;
        const std::string text = stamp_text_file_utf8(bytes);
        const StampTextFileFont chosen = SelectStampFont(doc, e, text);
        if (chosen.font < 0)
            return 0;
        StampTextFileLines lines;
        // Lines come from the UTF-8 text for a Unicode font and from the file's own bytes
        // otherwise, so a simple font shows the file's bytes unconverted.
        if (chosen.unicode)
            stamp_split_text_file_utf8(text, e, lines);
        else
            stamp_split_text_file(bytes, e, lines);
        bool ok = pdfw_set_page_rotation(doc, page.rotation) == 1;
        const float size = static_cast<float>(e.font_size);
        const StampLineWidths widths = LineWidths(doc, chosen, size);
        // Reverses the direction of the element's rotation and brings it into 0..359. Example: 30
        // gives 330, and -90 gives 90.
        const std::int32_t angle = ((360 - e.rotation % 360) % 360 + 360) % 360;

        double shown_width = page.width;
        // Wrapping can widen shown_width, and a positive height from pagination resizes the first
        // page to it.
        WrapTextFileLines(widths, e, shown_width, lines);
        if (const std::int64_t height = PaginateTextFileLines(e, page.height, lines); height > 0)
            ok = pdfw_stamp_set_page_size(doc, shown_width, static_cast<double>(height)) == 1;
        const std::string rendering(pdfw_stamp_textrendering_key());

        std::int64_t y = e.margin_top;
        std::int64_t on_page = 0;
        for (const std::string& line : lines) {
            // A form-feed line ends the page and opens a new one at the original size. The font
            // must be set again on the new page, and placement restarts at the top margin.
            if (line == "\f") {
                ok = pdfw_end_page(doc) == 1 && ok;
                if (pdfw_begin_page(doc, page.width, page.height, 0) != 1)
                    return -1;
                ++pages_added;
                if (pdfw_setfont(doc, chosen.font, size) != 1)
                    return -1;
                on_page = 0;
                shown_width = page.width;
                continue;
            }
            const std::int64_t x = e.margin_left;
            // The first line of a page sits at the top margin, and each later line sits font_size
            // further down.
            y = on_page == 0 ? e.margin_top : y + e.font_size;
            const std::int64_t w = stamp_text_width(widths, line);
            // With grow_width, the page widens to fit the line plus both margins, up to
            // kStampMaxPageSide, and keeps its height.
            if (e.grow_width != 0) {
                const std::int64_t need = w + e.margin_right + e.margin_left;
                if (static_cast<double>(need) > shown_width) {
                    shown_width =
                        static_cast<double>(std::min<std::int64_t>(need, kStampMaxPageSide));
                    ok = pdfw_stamp_set_page_size(doc, shown_width,
                                                  stamp_current_geometry(doc).box.height) == 1 &&
                        ok;
                }
            }
            // Coordinates outside the page become -1 or the maximum, which DrawRectangle rejects.
            // The box is then skipped, and that 0 is not counted as a failure.
            const auto clamp32 = [](std::int64_t v) {
                return static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(v, -1, kStampMaxPageSide));
            };
            // The background spans the line's measured width, from y - 2 down to y + font_size - 2
            // in top-down units.
            if (e.background_color != -1)
                ok = DrawRectangle(doc, clamp32(x), clamp32(y - 2), clamp32(x + w),
                                   clamp32(y + e.font_size - 2), 1, e.background_color, true,
                                   e.background_color) >= 0 &&
                    ok;
            if (e.outline != 0)
                ok = pdfw_set_value(doc, rendering.c_str(), 1) == 1 && ok;
            const double H = stamp_current_geometry(doc).box.height;
            double tx = static_cast<double>(x);
            // Baseline in PDF coordinates. Example: a line at y 72 on a 792-point page with size
            // 12 gets ty 708.
            double ty = H - static_cast<double>(y) - size;
            // Rotated lines turn about the centre of their rotated box: the origin moves there,
            // the axes turn, and the text starts half a width left and half a size down.
            if (angle != 0) {
                float rw = static_cast<float>(w);
                float rh = size;
                pdfw_stamp_rotated_box_size(rw, rh, angle);
                ok = pdfw_save(doc) == 1 && ok;
                ok = pdfw_translate(doc, static_cast<float>(x + rw / 2),
                                    static_cast<float>(H - rh / 2 - y)) == 1 &&
                    ok;
                ok = pdfw_rotate(doc, static_cast<float>(angle)) == 1 && ok;
                tx = -static_cast<double>(w) / 2;
                ty = -size / 2;
            }
            ok = pdfw_set_text_pos(doc, static_cast<float>(tx), static_cast<float>(ty)) == 1 && ok;
            ok = stamp_set_rgb(doc, "both", e.color) == 1 && ok;
            // Unicode fonts get UTF-16BE; simple fonts get the line's bytes as split from the
            // file.
            const std::string shown = chosen.unicode ? UnicodeText(line) : std::string();
            const std::string_view bytes_shown = chosen.unicode ? shown : line;
            ok = pdfw_show2(doc, bytes_shown.data(), bytes_shown.size()) == 1 && ok;
            ok = pdfw_continue_text(doc, "") >= 0 && ok;
            if (angle != 0)
                ok = pdfw_restore(doc) == 1 && ok;
            if (e.outline != 0)
                ok = pdfw_set_value(doc, rendering.c_str(), 0) == 1 && ok;
            ++on_page;
        }
        return ok ? 1 : -1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

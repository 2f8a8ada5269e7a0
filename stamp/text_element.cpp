/*
 * Chooses a font for a stamp text element and draws the element on the current page.
 * stamp_draw_text_element expands the macros, then asks stamp_element_font for a face; that
 * function may swap in an installed face that covers characters WinAnsi lacks. It breaks and
 * aligns the lines or takes them from a layout cache, places the box, shows each line inside a
 * saved graphics state and closes the element. Writer calls keep running after a failure, and
 * their results fold into one flag that decides between 1 and -1.
 */
#include "stamp/text_element.h"

#include <algorithm>
#include <array>
#include <string>
#include <strings.h>

#include "pdfw/pdfw.h"
#include "stamp/anchor.h"
#include "stamp/element_paint.h"
#include "stamp/text_encoding.h"
#include "stamp/text_layout.h"

namespace {

// The fourteen standard PDF font names in their canonical spelling; stamp_core_font_name returns
// pointers into this table.
constexpr std::array<const char*, 14> kCoreFonts = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",      "ZapfDingbats"};

}  // namespace

int stamp_find_font(PdfwDoc* doc, const char* name)
{
    if (name == nullptr)
        return -1;
    // Core names are turned into their canonical spelling before the lookup, so "helvetica" finds
    // Helvetica.
    if (const char* core = stamp_core_font_name(name))
        return pdfw_findfont(doc, core, kStampCoreEncoding, 0);
    return pdfw_findfont_host(doc, name, 0);
}

StampElementFont stamp_element_font(PdfwDoc* doc, const char* name, std::string_view text,
                                    StampFontLookup lookup)
{
    if (name == nullptr)
        return {};
    // Text a simple font cannot show goes to an installed face that covers it.
    const auto covering = [doc, text]() -> StampElementFont {
        if (stamp_winansi_shows_all(text))
            return {};
        const int font = pdfw_findfont_unicode(doc, std::string(text).c_str());
        return {font, font >= 0};
    };
    // Only the element lookup treats core names specially here; the writer lookup resolves them
    // itself below.
    const char* core = lookup == StampFontLookup::element ? stamp_core_font_name(name) : nullptr;
    int font = -1;
    if (core != nullptr) {
        // The core font is not loaded when the text goes elsewhere.
        if (const StampElementFont other = covering(); other.substitute)
            return other;
        return {pdfw_findfont(doc, core, kStampCoreEncoding, 0), false};
    }
    if (lookup == StampFontLookup::writer) {
        // Core font names match without regard to case, as everywhere else.
        const char* canonical = stamp_core_font_name(name);
        font = pdfw_findfont(doc, canonical != nullptr ? canonical : name, kStampCoreEncoding, 0);
    } else {
        // An installed face shows the text through its CID font; a face that
        // cannot (a symbol face, or one whose licence forbids embedding) is a
        // simple font in WinAnsi.
        font = pdfw_findfont_host_unicode(doc, name);
        // Falls back to the simple-font lookup of the same installed face.
        if (font < 0)
            font = pdfw_findfont_host(doc, name, 0);
    }
    // A found font that cannot show Unicode is replaced only when a covering face exists. A name
    // that finds no font returns -1 without any substitute being tried.
    if (font >= 0 && pdfw_font_shows_unicode(doc, font) != 1) {
        if (const StampElementFont other = covering(); other.substitute)
            return other;
    }
    return {font, false};
}

const char* stamp_core_font_name(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // A linear, case-insensitive scan over the 14 names.
    for (const char* core : kCoreFonts)
        if (::strcasecmp(core, name) == 0)
            return core;
    return nullptr;
}

int stamp_draw_text_element(PdfwDoc* doc, const StampTextElement& e,
                            const StampMacroContext& macros, StampLinkAdder add_link,
                            std::int32_t page_count, StampFontLookup lookup,
                            StampLayoutCache* layouts)
{
    // The stream count before this element draws. A negative count means no page is being written;
    // otherwise it is passed, less one and floored at 0, to pdfw_stamp_end_element.
    const int first_stream = pdfw_stamp_stream_count(doc);
    if (first_stream < 0)
        return 0;
    try {
        const std::string_view source =
            e.text != nullptr ? std::string_view(e.text) : std::string_view();
        std::string expanded;
        // Output is limited to the source length plus 10239 bytes; a result of -1 means memory ran
        // short.
        if (pdfw_stamp_expand_macros(macros, source, stamp_macro_output_limit(source.size()),
                                     expanded) < 0)
            return 0;
        const StampElementFont chosen = stamp_element_font(doc, e.font_name, expanded, lookup);
        const int font = chosen.font;
        if (font < 0)
            return 0;
        const bool unicode = pdfw_font_shows_unicode(doc, font) == 1;
        const bool substitute = chosen.substitute;
        // Simple fonts get WinAnsi bytes. Unicode fonts get UTF-16BE, with '?' only for characters
        // a substitute face lacks.
        const auto encode = [doc, font, unicode, substitute](std::string_view s) {
            if (!unicode)
                return stamp_to_winansi(s);
            // A face chosen for what it covers shows '?' for what it lacks; a
            // face named by the user gets the text as it is (what it lacks
            // is drawn as its .notdef glyph and still extracts).
            return stamp_to_utf16_text(s, [doc, font, substitute](char32_t c) {
                return !substitute || pdfw_font_has_char(doc, font, c) == 1;
            });
        };
        const std::int32_t size = stamp_effective_font_size(e.font_size);
        const float fsize = static_cast<float>(size);
        // The font is set before measuring, and its result is kept in ok rather than returned at
        // once.
        bool ok = pdfw_setfont(doc, font, fsize) == 1;

        // A zero coordinate becomes 1 before placement.
        const std::int32_t x = e.x == 0 ? 1 : e.x;
        const std::int32_t y = e.y == 0 ? 1 : e.y;
        const StampPageGeometry page = stamp_current_geometry(doc);
        const StampTextWidth width = [doc, font, fsize, unicode,
                                      &encode](std::string_view s) -> double {
            if (s.empty())
                return 0;
            // Printable ASCII is its own WinAnsi encoding: measured as it is.
            if (!unicode &&
                std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
                return pdfw_stringwidth2(doc, s.data(), s.size(), font, fsize);
            // Non-ASCII text, or any text for a Unicode font, is measured in the bytes it will be
            // shown as; an empty encoding measures 0.
            const std::string bytes = encode(s);
            if (bytes.empty())
                return 0;
            return pdfw_stringwidth2(doc, bytes.data(), bytes.size(), font, fsize);
        };
        // The key holds everything the line breaks depend on. The expanded text is moved into it,
        // so key.text is the text from here on.
        StampLayoutKey key{doc,
                           font,
                           size,
                           e.max_width,
                           e.max_height,
                           e.wrap_at_space,
                           page.box.width,
                           e.alignment,
                           std::move(expanded)};
        const StampLineList* kept = layouts != nullptr ? layouts->Find(key) : nullptr;
        StampLineList lines;
        if (kept != nullptr) {
            // A cache hit copies the kept lines. On a miss, the new layout is stored after
            // aligning, so later draws of the same key skip breaking.
            lines = *kept;
        } else {
            BreakTextIntoLines(width, size, e.max_width, e.max_height, e.wrap_at_space,
                               page.box.width, key.text, lines);
            // Lines are aligned within the box width when one is set, and within the widest line
            // otherwise.
            AlignTextLines(width, e.max_width >= 1 ? e.max_width : lines.widest,
                           e.alignment == kStampAlignCentre, e.alignment == kStampAlignRight,
                           lines);
            if (layouts != nullptr)
                layouts->Keep(std::move(key), lines);
        }

        const std::int32_t bw = e.max_width >= 1 ? e.max_width : lines.widest;
        // Without a set height, each line takes the font size plus 2. Example: size 12 and three
        // lines give 42.
        const std::int32_t bh = e.max_height >= 1
            ? e.max_height
            : static_cast<std::int32_t>((size + 2) * lines.lines.size());
        const StampPlacement at =
            stamp_place_box(page, bw, bh, x, y, e.offset_x, e.offset_y, e.rotation);

        // Save and restore bracket the colour, rendering mode and transformation, so they end with
        // the element. The font is set again inside the saved state.
        ok = pdfw_save(doc) == 1 && ok;
        ok = pdfw_setfont(doc, font, fsize) == 1 && ok;
        ok = stamp_set_rgb(doc, "both", e.color) == 1 && ok;
        const std::string rendering(pdfw_stamp_textrendering_key());
        // Outline rendering is switched on only for this element and switched off again after the
        // lines.
        if (e.outline != 0)
            ok = pdfw_set_value(doc, rendering.c_str(), 1) == 1 && ok;

        StampLinkRect rect;
        // Rotated: the origin moves to the box centre and the axes turn. The first line starts at
        // the unrotated box's left edge, one font size below its top. The link covers the placed
        // box's corners.
        if (at.total_rotation != 0) {
            ok = pdfw_translate(doc, static_cast<float>(at.pdf_cx),
                                static_cast<float>(at.pdf_cy)) == 1 &&
                ok;
            ok = pdfw_rotate(doc, static_cast<float>(at.total_rotation)) == 1 && ok;
            ok = pdfw_set_text_pos(doc, static_cast<float>(-(at.unrotated_width / 2)),
                                   static_cast<float>(at.unrotated_height / 2 - size)) == 1 &&
                ok;
            rect = {static_cast<float>(at.llx), static_cast<float>(at.lly),
                    static_cast<float>(at.urx), static_cast<float>(at.ury)};
        } else {
            const float tx = static_cast<float>(at.llx);
            // Unrotated: the first baseline sits size - 2 below the box top. Example: ury 700 and
            // size 12 give ty 690, and a box height of 42 makes the link span y 660 to 702 from
            // tx.
            const float ty = static_cast<float>(static_cast<std::int64_t>(at.ury) - size + 2);
            ok = pdfw_set_text_pos(doc, tx, ty) == 1 && ok;
            rect = {tx, ty + fsize - static_cast<float>(bh), tx + static_cast<float>(bw),
                    ty + fsize};
        }
        // A refused link (-1) counts as a writer failure; 0, nothing to add, does not.
        if (add_link != nullptr && e.link_kind != kStampLinkNone)
            ok =
                add_link(doc, rect, e.link_kind, e.link_target, e.link_page, page_count) >= 0 && ok;

        for (const std::string& line : lines.lines) {
            // Empty lines show nothing, but every line is followed by a continue_text call.
            const std::string bytes = line.empty() ? std::string() : encode(line);
            if (!bytes.empty())
                ok = pdfw_show2(doc, bytes.data(), bytes.size()) == 1 && ok;
            ok = pdfw_continue_text(doc, "") >= 0 && ok;
        }
        if (e.outline != 0)
            ok = pdfw_set_value(doc, rendering.c_str(), 0) == 1 && ok;
        ok = pdfw_restore(doc) == 1 && ok;
        // The element is closed even after earlier failures.
        ok = pdfw_stamp_end_element(doc, first_stream > 0 ? first_stream - 1 : 0, e.background) ==
                1 &&
            ok;
        return ok ? 1 : -1;
    } catch (...) {
        return 0;
    }
}

// Graphics state: save and restore, transformations and line parameters,
// each written only when it differs from the current level's shadow.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <cmath>

PdfwGState& pdfw_gstate(PdfwDoc* doc)
{
    // save_level stays within 0 to 9 through the checks in save and restore, so the index is
    // inside the ten records.
    return pdfw_content_state(doc).gstates[static_cast<size_t>(doc->save_level)];
}

void pdfw_gstate_reset(PdfwDoc* doc)
{
    // Returns the current level's record to its defaults but keeps the start point, and also
    // resets the fill rule to non-zero winding.
    PdfwGState& g = pdfw_gstate(doc);
    const float start_x = g.start_x;
    const float start_y = g.start_y;
    g = PdfwGState{};
    g.start_x = start_x;
    g.start_y = start_y;
    pdfw_content_state(doc).fill_rule = 0;
}

void pdfw_gstate_save(PdfwDoc* doc)
{
    // Level 9 is the last record, so a save there would index past the array; a save at level 8 is
    // the last that succeeds.
    if (doc->save_level >= kPdfwSaveLevels - 1)
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "pdfw_save");
    // q is not allowed inside a text object in PDF, so an open text object is ended first.
    pdfw_text_end(doc);
    pdfw_out_puts(doc, "q ");
    const auto from = static_cast<size_t>(doc->save_level);
    doc->save_level += 1;
    auto& content = pdfw_content_state(doc);
    // The new level starts from a copy of the current shadows, so the setters keep comparing
    // against the values actually in force.
    content.gstates[from + 1] = content.gstates[from];
    content.text_states[from + 1] = content.text_states[from];
    content.color_states[from + 1] = content.color_states[from];
}

void pdfw_gstate_restore(PdfwDoc* doc)
{
    if (doc->save_level <= 0)
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "pdfw_restore");
    pdfw_text_end(doc);
    pdfw_out_puts(doc, "Q ");
    // Only the level drops: the record below still holds the values from before the save, just as
    // Q restores them.
    doc->save_level -= 1;
}

int pdfw_matrix_is_identity(const PdfwMatrix& m)
{
    return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0 ? 1 : 0;
}

void pdfw_matrix_concat(const PdfwMatrix& m, PdfwMatrix& n)
{
    // Computes m × n with PDF's row-vector matrices, e.g. the translation (1, 0, 0, 1, 10, 20)
    // times the identity gives (1, 0, 0, 1, 10, 20).
    const PdfwMatrix r{m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],
                       m[2] * n[0] + m[3] * n[2],        m[2] * n[1] + m[3] * n[3],
                       m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
    n = r;
}

void pdfw_gstate_concat(PdfwDoc* doc, const PdfwMatrix& m)
{
    if (pdfw_matrix_is_identity(m))
        return;
    const std::string text =
        pdfw_sprintf(doc, "%f %f %f %f %f %f cm ", m[0], m[1], m[2], m[3], m[4], m[5]);
    // cm is not allowed inside a text object, so the text object ends before the operator is
    // written.
    pdfw_text_end(doc);
    pdfw_out_puts(doc, text);
    // Keeps the shadow CTM as m × CTM, which is how cm changes the current matrix.
    pdfw_matrix_concat(m, pdfw_gstate(doc).ctm);
}

void pdfw_gstate_set_dash(PdfwDoc* doc, float on, float off)
{
    // Negative or NaN lengths are ignored; (0, 0) means a solid line and is written only when a
    // dash is in force.
    if (!(on >= 0) || !(off >= 0))
        return;
    PdfwGState& g = pdfw_gstate(doc);
    if (on == 0 && off == 0) {
        if (g.dashed == 0)
            return;
        pdfw_out_puts(doc, "[] 0 d ");
        g.dashed = 0;
        return;
    }
    // The dash lengths are not shadowed, so each call with non-zero lengths writes the operator
    // again, even with the same values.
    pdfw_out_printf(doc, "[%f %f] 0 d ", on, off);
    g.dashed = 1;
}

void pdfw_gstate_set_flat(PdfwDoc* doc, float flatness)
{
    PdfwGState& g = pdfw_gstate(doc);
    // The shadow's -1 is outside 0 to 100, so the first valid value on a page is always written;
    // NaN fails the range test.
    if (!(flatness >= 0 && flatness <= 100) || flatness == g.flatness)
        return;
    pdfw_out_printf(doc, "%f i ", flatness);
    g.flatness = flatness;
}

void pdfw_gstate_set_line_join(PdfwDoc* doc, int join)
{
    PdfwGState& g = pdfw_gstate(doc);
    if (join < 0 || join > 2 || join == g.line_join)
        return;
    pdfw_out_printf(doc, "%d j ", join);
    g.line_join = join;
}

void pdfw_gstate_set_line_cap(PdfwDoc* doc, int cap)
{
    PdfwGState& g = pdfw_gstate(doc);
    if (cap < 0 || cap > 2 || cap == g.line_cap)
        return;
    pdfw_out_printf(doc, "%d J ", cap);
    g.line_cap = cap;
}

void pdfw_gstate_set_miter_limit(PdfwDoc* doc, float limit)
{
    PdfwGState& g = pdfw_gstate(doc);
    // Values below 1, NaN and infinity are ignored.
    if (!(limit >= 1) || !std::isfinite(limit) || limit == g.miter_limit)
        return;
    pdfw_out_printf(doc, "%f M ", limit);
    g.miter_limit = limit;
}

void pdfw_gstate_set_line_width(PdfwDoc* doc, float width)
{
    PdfwGState& g = pdfw_gstate(doc);
    // Zero, negative and non-finite widths are ignored.
    if (!(width > 0) || !std::isfinite(width) || width == g.line_width)
        return;
    pdfw_out_printf(doc, "%f w ", width);
    g.line_width = width;
}

void pdfw_gstate_write_defaults(PdfwDoc* doc)
{
    // Each setter compares with the shadow, so only values that differ from the defaults are
    // written.
    pdfw_color_set(doc, "both", "gray", 0, 0, 0, 0);
    pdfw_gstate_set_line_width(doc, 1);
    pdfw_gstate_set_line_cap(doc, 0);
    pdfw_gstate_set_line_join(doc, 0);
    pdfw_gstate_set_miter_limit(doc, 10);
    pdfw_gstate_set_dash(doc, 0, 0);
    // Flatness is written back only if it was set on this page; otherwise the shadow stays -1.
    if (pdfw_gstate(doc).flatness != -1)
        pdfw_gstate_set_flat(doc, 1);
}

// ---------------------------------------------------------------------------
// Public calls

namespace {

// Drawing calls are allowed on a page, in a pattern and in a template.
constexpr int kDrawing = PDFW_STATE_PAGE | PDFW_STATE_PATTERN | PDFW_STATE_TEMPLATE;

template <class F>
int drawing_call(PdfwDoc* doc, const char* name, F&& body)
{
    // The scope check and the body run inside pdfw_guard; the body's result is 1 when nothing is
    // reported.
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, kDrawing, name);
        body();
        return 1;
    });
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

int pdfw_save(PdfwDoc* doc)
{
    return drawing_call(doc, "pdfw_save", [&] { pdfw_gstate_save(doc); });
}

int pdfw_restore(PdfwDoc* doc)
{
    return drawing_call(doc, "pdfw_restore", [&] { pdfw_gstate_restore(doc); });
}

int pdfw_translate(PdfwDoc* doc, float tx, float ty)
{
    return drawing_call(doc, "pdfw_translate", [&] {
        if (!finite(tx) || !finite(ty))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pdfw_translate");
        pdfw_gstate_concat(doc, {1, 0, 0, 1, tx, ty});
    });
}

int pdfw_scale(PdfwDoc* doc, float sx, float sy)
{
    return drawing_call(doc, "pdfw_scale", [&] {
        if (sx == 0 || sy == 0 || !finite(sx) || !finite(sy))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%f %f", finite(sx) ? sx : 0.0f,
                              finite(sy) ? sy : 0.0f);
        pdfw_gstate_concat(doc, {sx, 0, 0, sy, 0, 0});
    });
}

int pdfw_rotate(PdfwDoc* doc, float degrees)
{
    return drawing_call(doc, "pdfw_rotate", [&] {
        if (!finite(degrees))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pdfw_rotate");
        if (degrees == 0)
            return;
        // Converts degrees to radians; 90 degrees gives c ≈ 0 and s = 1, so the matrix is (0, 1,
        // -1, 0, 0, 0).
        const double r = degrees * 0.017453292519943295;
        const auto c = static_cast<float>(std::cos(r));
        const auto s = static_cast<float>(std::sin(r));
        pdfw_gstate_concat(doc, {c, s, -s, c, 0, 0});
    });
}

int pdfw_setdash(PdfwDoc* doc, float on, float off)
{
    return drawing_call(doc, "pdfw_setdash", [&] {
        // Non-finite dash lengths are skipped without any report, unlike in pdfw_translate.
        if (finite(on) && finite(off))
            pdfw_gstate_set_dash(doc, on, off);
    });
}

int pdfw_setflat(PdfwDoc* doc, float flatness)
{
    return drawing_call(doc, "pdfw_setflat", [&] { pdfw_gstate_set_flat(doc, flatness); });
}

int pdfw_setlinejoin(PdfwDoc* doc, int join)
{
    return drawing_call(doc, "pdfw_setlinejoin", [&] { pdfw_gstate_set_line_join(doc, join); });
}

int pdfw_setlinecap(PdfwDoc* doc, int cap)
{
    return drawing_call(doc, "pdfw_setlinecap", [&] { pdfw_gstate_set_line_cap(doc, cap); });
}

int pdfw_setmiterlimit(PdfwDoc* doc, float limit)
{
    return drawing_call(doc, "pdfw_setmiterlimit",
                        [&] { pdfw_gstate_set_miter_limit(doc, limit); });
}

int pdfw_setlinewidth(PdfwDoc* doc, float width)
{
    return drawing_call(doc, "pdfw_setlinewidth", [&] { pdfw_gstate_set_line_width(doc, width); });
}

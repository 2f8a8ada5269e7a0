// Paths: move-to, line-to and rectangles, stroked or filled. A path lives in
// the path state, from its first move-to or rectangle to its painting.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <cmath>

// Entering is idempotent once in the path state. Otherwise any open text object is ended first,
// and stream_open is set to 2, which pdfw_path_leave sets back to 1.
void pdfw_path_enter(PdfwDoc* doc)
{
    if (doc->current_state() == PDFW_STATE_PATH)
        return;
    // A path is admitted only while state_index is below 3.
    if (doc->state_index >= 3)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "path state");
    pdfw_text_end(doc);
    doc->stream_open = 2;
    pdfw_state_push(doc, PDFW_STATE_PATH);
}

// Painting closes the path: the state is popped and the current point returns to the origin.
void pdfw_path_leave(PdfwDoc* doc)
{
    doc->stream_open = 1;
    pdfw_state_pop(doc);
    PdfwGState& g = pdfw_gstate(doc);
    g.current_x = 0;
    g.current_y = 0;
}

// moveto and rect may start a path, so both enter the path state before writing. Each records the
// point both as the path start and as the current point.
void pdfw_path_moveto(PdfwDoc* doc, float x, float y)
{
    const std::string text = pdfw_sprintf(doc, "%f %f m ", x, y);
    pdfw_path_enter(doc);
    PdfwGState& g = pdfw_gstate(doc);
    g.current_x = g.start_x = x;
    g.current_y = g.start_y = y;
    pdfw_out_puts(doc, text);
}

void pdfw_path_rect(PdfwDoc* doc, float x, float y, float width, float height)
{
    const std::string text = pdfw_sprintf(doc, "%f %f %f %f re ", x, y, width, height);
    pdfw_path_enter(doc);
    PdfwGState& g = pdfw_gstate(doc);
    g.current_x = g.start_x = x;
    g.current_y = g.start_y = y;
    pdfw_out_puts(doc, text);
}

// Does not enter the path state; the public pdfw_lineto allows it only inside a path.
void pdfw_path_lineto(PdfwDoc* doc, float x, float y)
{
    pdfw_out_printf(doc, "%f %f l ", x, y);
    PdfwGState& g = pdfw_gstate(doc);
    g.current_x = x;
    g.current_y = y;
}

void pdfw_path_stroke(PdfwDoc* doc)
{
    pdfw_out_puts(doc, "S ");
    pdfw_path_leave(doc);
}

void pdfw_path_fill_stroke(PdfwDoc* doc)
{
    // fill_rule 1 selects the even-odd B* operator; any other value selects the nonzero B.
    pdfw_out_puts(doc, pdfw_content_state(doc).fill_rule == 1 ? "B* " : "B ");
    pdfw_path_leave(doc);
}

// ---------------------------------------------------------------------------
// Public calls

namespace {

// These are the states where a path may begin. The path state itself is included so that further
// moveto and rect calls extend the open path.
constexpr int kBegin = PDFW_STATE_PAGE | PDFW_STATE_PATTERN | PDFW_STATE_TEMPLATE | PDFW_STATE_PATH;

// Runs the scope check and then the body inside pdfw_guard, returning 1 on success and passing -1
// as the guard's failure value.
template <class F>
int path_call(PdfwDoc* doc, int scope, const char* name, F&& body)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, scope, name);
        body();
        return 1;
    });
}

// Reports the call's name for the first NaN or infinite argument.
void check_finite(PdfwDoc* doc, const char* name, std::initializer_list<float> values)
{
    for (float v : values)
        if (!std::isfinite(v))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, name);
}

}  // namespace

int pdfw_moveto(PdfwDoc* doc, float x, float y)
{
    return path_call(doc, kBegin, "pdfw_moveto", [&] {
        check_finite(doc, "pdfw_moveto", {x, y});
        pdfw_path_moveto(doc, x, y);
    });
}

int pdfw_rect(PdfwDoc* doc, float x, float y, float width, float height)
{
    return path_call(doc, kBegin, "pdfw_rect", [&] {
        check_finite(doc, "pdfw_rect", {x, y, width, height});
        pdfw_path_rect(doc, x, y, width, height);
    });
}

int pdfw_lineto(PdfwDoc* doc, float x, float y)
{
    return path_call(doc, PDFW_STATE_PATH, "pdfw_lineto", [&] {
        check_finite(doc, "pdfw_lineto", {x, y});
        pdfw_path_lineto(doc, x, y);
    });
}

int pdfw_stroke(PdfwDoc* doc)
{
    return path_call(doc, PDFW_STATE_PATH, "pdfw_stroke", [&] { pdfw_path_stroke(doc); });
}

int pdfw_fill_stroke(PdfwDoc* doc)
{
    return path_call(doc, PDFW_STATE_PATH, "pdfw_fill_stroke", [&] { pdfw_path_fill_stroke(doc); });
}

// Text objects, the text state (font, spacing, scaling, leading, rendering,
// rise), showing strings with their decorations, and string widths.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <bit>
#include <cmath>
#include <optional>

#include "pdfw/fonts/cid_text.h"

namespace {

// These are the states in which the text calls below may run; pdfw_stringwidth2 adds the document
// and path states.
constexpr int kDrawing = PDFW_STATE_PAGE | PDFW_STATE_PATTERN | PDFW_STATE_TEMPLATE;
// Font widths and metrics are in thousandths of the font size, so each is multiplied by this.
constexpr float kThousandth = 0.001f;

bool in_document_state(const PdfwDoc* doc) { return doc->current_state() == PDFW_STATE_DOCUMENT; }

bool font_valid(const PdfwDoc* doc, int font)
{
    return font >= 0 && static_cast<size_t>(font) < pdfw_font_state(doc).fonts.size();
}

// A null text reads as empty, and a length of 0 means the length comes from pdfw_text_length
// instead.
std::string_view bytes_of(const char* text, size_t length)
{
    if (text == nullptr)
        return {};
    return std::string_view(text, length != 0 ? length : pdfw_text_length(text));
}

// Leading and non-zero spacings, once per text object.
std::string first_time_parameters(PdfwDoc* doc)
{
    // text_state_written is cleared when a text object opens and by the leading and spacing
    // setters, so these operators are repeated after any such change. Zero spacings are left out
    // here; the spacing setters write a zero themselves.
    if (pdfw_content_state(doc).text_state_written)
        return {};
    const PdfwTextState& ts = pdfw_text_state(doc);
    std::string text = pdfw_sprintf(doc, "%f TL ", ts.leading);
    if (ts.word_spacing != 0)
        text += pdfw_sprintf(doc, "%f Tw ", ts.word_spacing);
    if (ts.char_spacing != 0)
        text += pdfw_sprintf(doc, "%f Tc ", ts.char_spacing);
    pdfw_content_state(doc).text_state_written = 1;
    return text;
}

// Lines are drawn before the string is shown. Each one goes through the path state, which ends any
// open text object, so the show that follows opens a new one and writes Tm.
void decorate(PdfwDoc* doc, std::string_view text, float x, float y)
{
    auto& content = pdfw_content_state(doc);
    if (content.underline)
        pdfw_text_draw_underline(doc, text.data(), text.size(), x, y);
    if (content.overline)
        pdfw_text_draw_overline(doc, text.data(), text.size(), x, y);
    if (content.strikeout)
        pdfw_text_draw_strikeout(doc, text.data(), text.size(), x, y);
}

// The string, its operator, the clipping close and the advance.
void show_string(PdfwDoc* doc, std::string_view text, std::string_view op)
{
    // The one-time leading and spacing operators precede the first string of a text object.
    const std::string parameters = first_time_parameters(doc);
    if (!parameters.empty())
        pdfw_out_puts(doc, parameters);
    PdfwFont& font = pdfw_font_state(doc).fonts[static_cast<size_t>(pdfw_text_state(doc).font)];
    // A font of a CID kind gets its bytes converted by pdfw_font_show_bytes; other fonts are
    // written as given.
    if (pdfw_font_cid_kind(font) != PdfwCidKind::none) {
        pdfw_put_literal(doc, pdfw_font_show_bytes(font, text));
    } else {
        pdfw_put_literal(doc, text);
    }
    pdfw_out_puts(doc, op);
    PdfwTextState& ts = pdfw_text_state(doc);
    // Rendering modes 4 and above add the text to the clipping path, so the text object is closed
    // right after the show.
    if (ts.rendering >= 4)
        pdfw_text_end(doc);
    // text_matrix keeps a shadow of the position: x advances by the string's width as
    // pdfw_text_width measures it.
    ts.text_matrix[4] += pdfw_text_width(doc, text.data(), text.size(), ts.font, ts.font_size);
}

// A font of -1 means none has been chosen.
void require_font(PdfwDoc* doc)
{
    if (pdfw_text_state(doc).font == -1)
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "no font selected");
}

// The text-state setters store only in the document state.
bool store_only(const PdfwDoc* doc) { return in_document_state(doc); }

}  // namespace

// There is one text state per save level, indexed by save_level, so each level keeps its own
// values.
PdfwTextState& pdfw_text_state(PdfwDoc* doc)
{
    return pdfw_content_state(doc).text_states[static_cast<size_t>(doc->save_level)];
}

// Clears only the current level's text state, together with the decoration flags and the written
// and pending markers.
void pdfw_text_state_reset(PdfwDoc* doc)
{
    pdfw_text_state(doc) = PdfwTextState{};
    auto& content = pdfw_content_state(doc);
    content.underline = content.overline = content.strikeout = 0;
    content.text_state_written = 0;
    content.text_matrix_pending = false;
}

// stream_open 3 marks an open text object. With with_matrix, the full text matrix is written as
// Tm, preceded by BT when opening. Without it, BT is written only when opening, and an object that
// is already open is left as it is.
void pdfw_text_begin(PdfwDoc* doc, int with_matrix)
{
    const PdfwTextState& ts = pdfw_text_state(doc);
    const bool opening = doc->stream_open != 3;
    if (with_matrix) {
        pdfw_out_numbers(doc, opening ? "BT " : "", ts.text_matrix, "Tm ");
    } else if (opening) {
        pdfw_out_puts(doc, "BT ");
    }
    if (opening) {
        // Opening sets bit 8 of procset_flags and clears the written marker, so the next show
        // repeats the leading and spacings. It also puts the current point at the origin.
        doc->procset_flags |= 8;
        doc->stream_open = 3;
        pdfw_content_state(doc).text_state_written = 0;
        PdfwGState& g = pdfw_gstate(doc);
        g.current_x = 0;
        g.current_y = 0;
        // A new text object starts at the origin: when the shadow position is
        // elsewhere, the next show must write it.
        pdfw_content_state(doc).text_matrix_pending =
            !with_matrix && !pdfw_matrix_is_identity(ts.text_matrix);
    }
    // A written Tm brings the output in step with the shadow matrix, so nothing is pending.
    if (with_matrix)
        pdfw_content_state(doc).text_matrix_pending = false;
}

// Writes ET only when a text object is open, so a second call writes nothing; stream_open goes
// back to 1.
void pdfw_text_end(PdfwDoc* doc)
{
    if (doc->stream_open != 3)
        return;
    pdfw_out_puts(doc, "ET ");
    doc->stream_open = 1;
    pdfw_content_state(doc).text_matrix_pending = false;
}

void pdfw_text_set_charspacing(PdfwDoc* doc, float value)
{
    // Outside the document state, a zero spacing is written at once, because first_time_parameters
    // leaves zeros out. A nonzero spacing waits for the next show, which clearing
    // text_state_written arranges.
    if (!store_only(doc) && value == 0) {
        pdfw_text_begin(doc, 0);
        pdfw_out_printf(doc, "%f Tc ", value);
    }
    pdfw_text_state(doc).char_spacing = value;
    pdfw_content_state(doc).text_state_written = 0;
}

void pdfw_text_set_wordspacing(PdfwDoc* doc, float value)
{
    if (!store_only(doc) && value == 0) {
        pdfw_text_begin(doc, 0);
        pdfw_out_printf(doc, "%f Tw ", value);
    }
    pdfw_text_state(doc).word_spacing = value;
    pdfw_content_state(doc).text_state_written = 0;
}

// percent is stored as a fraction, so 80 becomes 0.8. Zero is rejected, and an unchanged value
// writes nothing.
void pdfw_text_set_horizscaling(PdfwDoc* doc, float percent)
{
    if (percent == 0)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "horizscaling");
    PdfwTextState& ts = pdfw_text_state(doc);
    if (store_only(doc)) {
        ts.horiz_scaling = percent * 0.01f;
        return;
    }
    if (percent == 100 * ts.horiz_scaling)
        return;
    pdfw_text_begin(doc, 0);
    pdfw_out_printf(doc, "%f Tz ", percent);
    ts.horiz_scaling = percent * 0.01f;
}

// Leading is only stored; first_time_parameters writes it as TL at the next show.
void pdfw_text_set_leading(PdfwDoc* doc, float value)
{
    PdfwTextState& ts = pdfw_text_state(doc);
    if (value == ts.leading)
        return;
    ts.leading = value;
    pdfw_content_state(doc).text_state_written = 0;
}

// Accepts modes 0 to 7 only. An unchanged mode writes nothing; outside the document state, a
// change is written as Tr inside a text object that is opened when needed.
void pdfw_text_set_rendering(PdfwDoc* doc, int mode)
{
    if (mode < 0 || mode > 7)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "textrendering %d", mode);
    PdfwTextState& ts = pdfw_text_state(doc);
    if (mode == ts.rendering)
        return;
    if (!store_only(doc)) {
        pdfw_text_begin(doc, 0);
        pdfw_out_printf(doc, "%d Tr ", mode);
    }
    ts.rendering = mode;
}

void pdfw_text_set_rise(PdfwDoc* doc, float value)
{
    PdfwTextState& ts = pdfw_text_state(doc);
    if (value == ts.rise)
        return;
    if (!store_only(doc)) {
        pdfw_text_begin(doc, 0);
        pdfw_out_printf(doc, "%f Ts ", value);
    }
    ts.rise = value;
}

namespace {

// The total of the widths of the codes when every width is not negative and
// the total stays below 65536 (two running totals, neither of which wraps,
// and the bits of every width seen); none otherwise.
std::optional<uint32_t> plain_width_total(const PdfwFont& f, std::string_view bytes)
{
    // Capping the byte count at 65536 leaves at most 32768 codes per running total. While every
    // width stays below 65536, each total stays below 2^32 and cannot wrap. A negative width turns
    // into a huge unsigned value, which sets high bits in seen.
    if (bytes.size() > 65536)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    uint32_t even = 0;
    uint32_t odd = 0;
    uint32_t seen = 0;
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        // Codes are split between two totals by position: even-indexed bytes go to one total and
        // odd-indexed bytes to the other.
        const auto a = static_cast<uint32_t>(f.widths[p[i]]);
        const auto b = static_cast<uint32_t>(f.widths[p[i + 1]]);
        even += a;
        odd += b;
        seen |= a | b;
    }
    if (i < n) {
        const auto a = static_cast<uint32_t>(f.widths[p[i]]);
        even += a;
        seen |= a;
    }
    // Example: widths 500 and 600 for a two-byte string give even 500, odd 600 and total 1100,
    // which is returned.
    const uint64_t total = uint64_t{even} + odd;
    if (seen >= 65536 || total >= 65536)
        return std::nullopt;
    return static_cast<uint32_t>(total);
}

// Without spacings each term is widths[c] × size × 0.001. For a plain total
// every term and every partial sum is exact in long double, so the total
// times size × 0.001 is the very value that adding term by term gives; so is
// the total times (size × 0.001), itself exact.
bool plain_width_sum(const PdfwFont& f, std::string_view bytes, float size, long double& sum)
{
    const std::optional<uint32_t> total = plain_width_total(f, bytes);
    if (!total)
        return false;
    // sum is left untouched when false is returned; the caller resets it before summing byte by
    // byte.
    sum = static_cast<long double>(*total) * (static_cast<long double>(size) * kThousandth);
    return true;
}

// Bits between the highest and the lowest set bit of m, both included.
int significant_bits(uint64_t m)
{
    // Example: 20 is binary 10100, with 59 leading and 2 trailing zeros, giving 64 - 59 - 2 = 3.
    return m == 0 ? 0 : 64 - std::countl_zero(m) - std::countr_zero(m);
}

// The plain width when the text matrix and the scaling leave it unchanged
// and total × (size × 0.001) is exact in double (size × 0.001 always is):
// then its float is the one that the long double sum rounds to.
std::optional<float> plain_width_in_double(const PdfwFont& f, std::string_view bytes, float size)
{
    // k must be normal so that its significand can take the implicit leading bit added below.
    const double k = static_cast<double>(size) * static_cast<double>(kThousandth);
    if (!std::isnormal(k))
        return std::nullopt;
    const std::optional<uint32_t> total = plain_width_total(f, bytes);
    if (!total)
        return std::nullopt;
    const uint64_t k_significand =
        (std::bit_cast<uint64_t>(k) & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    // A product of integers with a and b significant bits needs at most a + b bits, so a product
    // within 53 bits is exact in double. Example: a total of 1100 has 9 significant bits.
    if (significant_bits(*total) + significant_bits(k_significand) > 53)
        return std::nullopt;
    return static_cast<float>(static_cast<double>(*total) * k);
}

}  // namespace

// Returns the width in text space. The CID path takes unit, code and space counts from
// pdfw_font_measure; other fonts try the exact fast paths and otherwise add up byte by byte. font
// must index a loaded font, since it is not checked here.
float pdfw_text_width(PdfwDoc* doc, const char* text, size_t length, int font, float size)
{
    const std::string_view bytes = bytes_of(text, length);
    const PdfwFont& f = pdfw_font_state(doc).fonts[static_cast<size_t>(font)];
    // A font with encoding_key -2 measures as 0.
    if (f.encoding_key == -2)
        return 0;
    const PdfwTextState& ts = pdfw_text_state(doc);
    if (pdfw_font_cid_kind(f) != PdfwCidKind::none) {
        const PdfwTextMeasure m = pdfw_font_measure(f, bytes);
        const long double total = static_cast<long double>(m.units) * size * kThousandth +
            static_cast<long double>(m.codes) * ts.char_spacing +
            static_cast<long double>(m.spaces) * ts.word_spacing;
        return static_cast<float>(total * ts.horiz_scaling * ts.text_matrix[0]);
    }
    // The fast path applies only when the spacings are zero and neither the scaling nor the
    // matrix's first entry changes the width.
    if (ts.word_spacing == 0 && ts.char_spacing == 0 && ts.horiz_scaling == 1 &&
        ts.text_matrix[0] == 1) {
        if (const std::optional<float> w = plain_width_in_double(f, bytes, size))
            return *w;
    }
    long double sum = 0;
    const bool plain =
        ts.word_spacing == 0 && ts.char_spacing == 0 && plain_width_sum(f, bytes, size, sum);
    // Byte 32 gets word_spacing on top of its width and char_spacing. Example: size 10, width 500
    // for a and 250 for the space, char_spacing 1, word_spacing 2. Then "a a" sums 6, then 5.5,
    // then 6, about 17.5 before scaling.
    if (!plain) {
        sum = 0;
        for (char ch : bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == 32)
                sum += ts.word_spacing;
            sum += static_cast<long double>(f.widths[c]) * size * kThousandth + ts.char_spacing;
        }
    }
    // Horizontal scaling and the matrix's first entry scale the whole sum.
    return static_cast<float>(sum * ts.horiz_scaling * ts.text_matrix[0]);
}

namespace {

enum class Line { under, over, strike };

// Draws one decoration line across the string's width as a stroked path under a saved graphics
// state. The text state is copied, so the values read stay fixed while the line is drawn.
void draw_line(PdfwDoc* doc, const char* text, size_t length, float x, float y, Line kind)
{
    const PdfwTextState ts = pdfw_text_state(doc);
    // No valid font, an encoding_key of -2, or a zero width draws nothing.
    if (!font_valid(doc, ts.font))
        return;
    const PdfwFont& f = pdfw_font_state(doc).fonts[static_cast<size_t>(ts.font)];
    if (f.encoding_key == -2)
        return;
    const float s = ts.font_size;
    const float h = ts.horiz_scaling;
    // Thickness follows the larger of the matrix's two diagonal entries.
    const float m = std::max(std::fabs(ts.text_matrix[0]), std::fabs(ts.text_matrix[3]));
    const auto thickness =
        static_cast<float>(std::fabs(f.underline_thickness * s * h * m * kThousandth));
    const float w = pdfw_text_width(doc, text, length, ts.font, s);
    if (w == 0)
        return;
    // Example: size 10, underline_position -100, ascender 700, rise 0, and h and m both 1. Then p
    // is -1 and a is 7, so the underline lies at y - 1, the overline at y + 8 and the strikeout at
    // y + 2.5.
    const float p = (f.underline_position * s * kThousandth + ts.rise) * std::fabs(h) * m;
    const float a = f.ascender * s * kThousandth;
    float line_y = y + p;
    if (kind == Line::over)
        line_y = y + a - p;
    if (kind == Line::strike)
        line_y = y + a * 0.5f + p;
    // Saving and restoring keeps the width, cap and dash set for the line out of later drawing.
    pdfw_gstate_save(doc);
    pdfw_gstate_set_line_width(doc, thickness);
    pdfw_gstate_set_line_cap(doc, 0);
    pdfw_gstate_set_dash(doc, 0, 0);
    pdfw_path_moveto(doc, x, line_y);
    pdfw_path_lineto(doc, x + w, line_y);
    pdfw_path_stroke(doc);
    pdfw_gstate_restore(doc);
}

}  // namespace

void pdfw_text_draw_underline(PdfwDoc* doc, const char* text, size_t length, float x, float y)
{
    draw_line(doc, text, length, x, y, Line::under);
}

void pdfw_text_draw_overline(PdfwDoc* doc, const char* text, size_t length, float x, float y)
{
    draw_line(doc, text, length, x, y, Line::over);
}

void pdfw_text_draw_strikeout(PdfwDoc* doc, const char* text, size_t length, float x, float y)
{
    draw_line(doc, text, length, x, y, Line::strike);
}

// ---------------------------------------------------------------------------
// Public calls

namespace {

// Runs the scope check against kDrawing and then returns the body's own result, inside pdfw_guard
// with -1 as the failure value.
template <class F>
int text_call(PdfwDoc* doc, const char* name, F&& body)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, kDrawing, name);
        return body();
    });
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

// Sets both the text and line matrix positions and writes them at once as Tm, opening a text
// object when none is open.
int pdfw_set_text_pos(PdfwDoc* doc, float x, float y)
{
    return text_call(doc, "pdfw_set_text_pos", [&] {
        if (!finite(x) || !finite(y))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pdfw_set_text_pos");
        PdfwTextState& ts = pdfw_text_state(doc);
        ts.text_matrix[4] = ts.line_matrix[4] = x;
        ts.text_matrix[5] = ts.line_matrix[5] = y;
        pdfw_text_begin(doc, 1);
        return 1;
    });
}

// Marks the font as used on the page, writes Tf with the resource prefix, and sets leading to the
// font size.
int pdfw_setfont(PdfwDoc* doc, int font, float size)
{
    return text_call(doc, "pdfw_setfont", [&] {
        if (!font_valid(doc, font) || size == 0 || !finite(size))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "font %d", font);
        const std::string op =
            pdfw_sprintf(doc, "/F%s%d %f Tf ", doc->resource_prefix.data(), font, size);
        pdfw_font_state(doc).fonts[static_cast<size_t>(font)].used_on_page = 1;
        PdfwTextState& ts = pdfw_text_state(doc);
        ts.font_size = size;
        ts.font = font;
        pdfw_text_begin(doc, 0);
        pdfw_out_puts(doc, op);
        pdfw_text_set_leading(doc, size);
        return 1;
    });
}

// Empty text returns 0 after the font check. Otherwise, decorations are drawn at the shadow
// position, and Tm is written when the text object is new or pending.
int pdfw_show2(PdfwDoc* doc, const char* text, size_t length)
{
    return text_call(doc, "pdfw_show2", [&] {
        require_font(doc);
        const std::string_view bytes = bytes_of(text, length);
        if (bytes.empty())
            return 0;
        const PdfwTextState& ts = pdfw_text_state(doc);
        decorate(doc, bytes, ts.text_matrix[4], ts.text_matrix[5]);
        pdfw_text_begin(
            doc, doc->stream_open != 3 || pdfw_content_state(doc).text_matrix_pending ? 1 : 0);
        show_string(doc, bytes, "Tj ");
        return 1;
    });
}

int pdfw_show(PdfwDoc* doc, const char* text) { return pdfw_show2(doc, text, 0); }

int pdfw_show_xy2(PdfwDoc* doc, const char* text, size_t length, float x, float y)
{
    return text_call(doc, "pdfw_show_xy2", [&] {
        if (!finite(x) || !finite(y))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pdfw_show_xy2");
        PdfwTextState& ts = pdfw_text_state(doc);
        // A null text only moves the position.
        if (text == nullptr) {
            ts.text_matrix[4] = ts.line_matrix[4] = x;
            ts.text_matrix[5] = ts.line_matrix[5] = y;
            // Nothing is written: an open text object is no longer where the
            // shadow says, so the next show writes the position.
            if (doc->stream_open == 3)
                pdfw_content_state(doc).text_matrix_pending = true;
            return 1;
        }
        const std::string_view bytes = bytes_of(text, length);
        // Empty text returns 0 before the font check, unlike pdfw_show2.
        if (bytes.empty())
            return 0;
        require_font(doc);
        decorate(doc, bytes, x, y);
        PdfwTextState& now = pdfw_text_state(doc);
        now.text_matrix[4] = now.line_matrix[4] = x;
        now.text_matrix[5] = now.line_matrix[5] = y;
        pdfw_text_begin(doc, 1);
        show_string(doc, bytes, "Tj ");
        return 1;
    });
}

int pdfw_show_xy(PdfwDoc* doc, const char* text, float x, float y)
{
    return pdfw_show_xy2(doc, text, 0, x, y);
}

// Moves to the start of the next line: x returns to the line matrix and y drops by the leading.
// Example: leading 14 at y 700 gives 686.
int pdfw_continue_text2(PdfwDoc* doc, const char* text, size_t length)
{
    return text_call(doc, "pdfw_continue_text2", [&] {
        PdfwTextState& ts = pdfw_text_state(doc);
        ts.text_matrix[4] = ts.line_matrix[4];
        ts.text_matrix[5] -= ts.leading;
        // A null text shows an empty string but still advances the line.
        const std::string_view bytes =
            text == nullptr ? std::string_view() : bytes_of(text, length);
        require_font(doc);
        decorate(doc, bytes, ts.text_matrix[4], ts.text_matrix[5]);
        // A new or pending text object gets Tm and Tj. An open object that is in step uses the '
        // operator, which itself moves to the next line before showing.
        if (doc->stream_open != 3 || pdfw_content_state(doc).text_matrix_pending) {
            pdfw_text_begin(doc, 1);
            show_string(doc, bytes, "Tj ");
        } else {
            show_string(doc, bytes, "'\n");
        }
        return 1;
    });
}

int pdfw_continue_text(PdfwDoc* doc, const char* text) { return pdfw_continue_text2(doc, text, 0); }

// Also allowed in the document and path states; empty text returns 0 before the font is checked.
float pdfw_stringwidth2(PdfwDoc* doc, const char* text, size_t length, int font, float size)
{
    return pdfw_guard(doc, 0.0f, 0.0f, [&] {
        pdfw_scope_check(doc, PDFW_STATE_DOCUMENT | kDrawing | PDFW_STATE_PATH,
                         "pdfw_stringwidth2");
        const std::string_view bytes = bytes_of(text, length);
        if (bytes.empty())
            return 0.0f;
        if (!font_valid(doc, font) || size == 0 || !finite(size))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "font %d", font);
        return pdfw_text_width(doc, bytes.data(), bytes.size(), font, size);
    });
}

float pdfw_stringwidth(PdfwDoc* doc, const char* text, int font, float size)
{
    return pdfw_stringwidth2(doc, text, 0, font, size);
}

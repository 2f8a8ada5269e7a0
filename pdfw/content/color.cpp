// Fill and stroke colours: gray, RGB, CMYK, spot (Separation) and pattern
// colours, written only when they differ from the current level's colours.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <cstring>

const std::array<std::string_view, 10> pdfw_colorspace_names{
    "DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",    "CalRGB",
    "Lab",        "Indexed",   "Pattern",    "Separation", "Invalid_CS"};

namespace {

// These are bit flags. A call for "both" passes kFill | kStroke, which is 3.
constexpr int kFill = 1;
constexpr int kStroke = 2;
// Components are accepted up to 1.000015, slightly above 1. NaN fails both comparisons.
constexpr double kMaxComponent = 1.000015;

bool component_ok(float v) { return v >= 0 && v <= kMaxComponent; }

// A table index given as a real, truncated; -1 for values no table reaches.
int to_index(float v) { return v > -1e9f && v < 1e9f ? static_cast<int>(v) : -1; }

// In document scope the colour is only stored. It is written once a page, pattern or template is
// being drawn.
bool writing(const PdfwDoc* doc) { return doc->current_state() != PDFW_STATE_DOCUMENT; }

// Sets one side to `color`, writing `op` (already formatted) when it differs.
void apply(PdfwDoc* doc, PdfwColor& stored, const PdfwColor& color, const std::string& op)
{
    // When the side already holds an equal colour, nothing is written, so repeated calls add no
    // operators.
    if (stored == color)
        return;
    if (writing(doc))
        pdfw_out_puts(doc, op);
    stored = color;
}

// Both sides in order, fill first; `fill_op` and `stroke_op` are the
// operator texts of each side.
void apply_sides(PdfwDoc* doc, int which, const PdfwColor& color, const std::string& fill_op,
                 const std::string& stroke_op)
{
    PdfwColorState& cs = pdfw_color_state(doc);
    if (which & kFill)
        apply(doc, cs.fill, color, fill_op);
    if (which & kStroke)
        apply(doc, cs.stroke, color, stroke_op);
}

}  // namespace

PdfwColorState& pdfw_color_state(PdfwDoc* doc)
{
    // Each save level keeps its own colours. This reads the slot at doc->save_level, which must
    // lie within color_states.
    return pdfw_content_state(doc).color_states[static_cast<size_t>(doc->save_level)];
}

void pdfw_color_reset(PdfwDoc* doc) { pdfw_color_state(doc) = PdfwColorState{}; }

void pdfw_color_set_gray(PdfwDoc* doc, int which, float g)
{
    // The error is reported before either side changes.
    if (!component_ok(g))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "gray");
    PdfwColor c;
    c.space = PDFW_CS_DEVICE_GRAY;
    c.value[0] = g;
    apply_sides(doc, which, c, pdfw_sprintf(doc, "%f g ", g), pdfw_sprintf(doc, "%f G ", g));
}

void pdfw_color_set_rgb(PdfwDoc* doc, int which, float r, float g, float b)
{
    for (float v : {r, g, b})
        if (!component_ok(v))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "rgb");
    // Equal components are written as gray. For example, 0.5 0.5 0.5 becomes "0.5 g" and is stored
    // as DeviceGray, so later RGB and gray calls with the same value compare equal.
    if (r == g && g == b) {
        pdfw_color_set_gray(doc, which, r);
        return;
    }
    PdfwColor c;
    c.space = PDFW_CS_DEVICE_RGB;
    c.value = {r, g, b, 0};
    apply_sides(doc, which, c, pdfw_sprintf(doc, "%f %f %f rg ", r, g, b),
                pdfw_sprintf(doc, "%f %f %f RG ", r, g, b));
}

void pdfw_color_set_cmyk(PdfwDoc* doc, int which, float c, float m, float y, float k)
{
    for (float v : {c, m, y, k})
        if (!component_ok(v))
            return;
    PdfwColor color;
    color.space = PDFW_CS_DEVICE_CMYK;
    color.value = {c, m, y, k};
    apply_sides(doc, which, color, pdfw_sprintf(doc, "%f %f %f %f k ", c, m, y, k),
                pdfw_sprintf(doc, "%f %f %f %f K ", c, m, y, k));
}

void pdfw_color_set_spot(PdfwDoc* doc, int which, int index, float tint)
{
    auto& content = pdfw_content_state(doc);
    const auto count = static_cast<int>(content.colorspaces.size());
    // Only a Separation entry can be selected with a tint; a Pattern entry
    // would give an operator that no reader accepts.
    if (index < 0 || index >= count || !component_ok(tint) ||
        content.colorspaces[static_cast<size_t>(index)].type != PDFW_CS_SEPARATION)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "spot %d", index);
    PdfwColor c;
    c.space = PDFW_CS_SEPARATION;
    c.value[0] = tint;
    c.index = index;
    const char* prefix = doc->resource_prefix.data();
    apply_sides(doc, which, c, pdfw_sprintf(doc, "/CS%s%d cs %f scn ", prefix, index, tint),
                pdfw_sprintf(doc, "/CS%s%d CS %f SCN ", prefix, index, tint));
    // The entry is marked used only after both sides were applied without error.
    content.colorspaces[static_cast<size_t>(index)].used = 1;
}

std::string pdfw_pattern_base_color_text(PdfwDoc* doc, int which)
{
    const PdfwColorState& cs = pdfw_color_state(doc);
    // A `which` of 1 selects the fill side; any other value selects the stroke side.
    const PdfwColor& c = which == 1 ? cs.fill : cs.stroke;
    switch (c.space) {
    case PDFW_CS_DEVICE_GRAY:
    case PDFW_CS_SEPARATION:
        return pdfw_sprintf(doc, "%f", c.value[0]);
    case PDFW_CS_DEVICE_RGB:
        return pdfw_sprintf(doc, "%f %f %f", c.value[0], c.value[1], c.value[2]);
    case PDFW_CS_DEVICE_CMYK:
        return pdfw_sprintf(doc, "%f %f %f %f", c.value[0], c.value[1], c.value[2], c.value[3]);
    default:
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "pattern base %d", c.space);
    }
}

namespace {

// An uncoloured pattern is painted in the side's colour, which must be a
// device colour: a spot colour is refused, and so is a pattern colour, whose
// values cannot be written.
void check_pattern_base(PdfwDoc* doc, const PdfwColor& side)
{
    // A spot base is refused with its own message. Any other space outside gray, RGB and CMYK, a
    // pattern included, gets the generic message.
    if (side.space == PDFW_CS_SEPARATION)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pattern over spot");
    if (side.space != PDFW_CS_DEVICE_GRAY && side.space != PDFW_CS_DEVICE_RGB &&
        side.space != PDFW_CS_DEVICE_CMYK)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pattern base %d", side.space);
}

// One side of a pattern colour. Everything is checked and formatted before
// an entry is added or anything is written.
void pattern_side(PdfwDoc* doc, bool fill, int index)
{
    const PdfwPattern& pattern = pdfw_content_state(doc).patterns[static_cast<size_t>(index)];
    PdfwColorState& cs = pdfw_color_state(doc);
    PdfwColor& side = fill ? cs.fill : cs.stroke;
    const char* prefix = doc->resource_prefix.data();
    // A coloured pattern (paint type 1) needs no base values. Its side is stored as a pattern
    // colour, so a later device colour call always writes its operator.
    if (pattern.paint_type == 1) {
        const std::string op = pdfw_sprintf(
            doc, fill ? "/Pattern cs /P%s%d scn " : "/Pattern CS /P%s%d SCN ", prefix, index);
        if (writing(doc))
            pdfw_out_puts(doc, op);
        PdfwColor c;
        c.space = PDFW_CS_PATTERN;
        c.index = index;
        side = c;
        return;
    }
    // The base values are formatted before pdfw_colorspace_add adds the entry, so a failure here
    // adds no colour space.
    const std::string values = pdfw_pattern_base_color_text(doc, fill ? 1 : 0);
    const int entry = pdfw_colorspace_add(doc, PDFW_CS_PATTERN, {}, side);
    std::string op = pdfw_sprintf(doc, fill ? "/CS%s%d cs " : "/CS%s%d CS ", prefix, entry);
    op += values;
    op += pdfw_sprintf(doc, fill ? "/P%s%d scn " : "/P%s%d SCN ", prefix, index);
    if (writing(doc))
        pdfw_out_puts(doc, op);
}

}  // namespace

void pdfw_setcolor_pattern(PdfwDoc* doc, int which, int index)
{
    auto& content = pdfw_content_state(doc);
    const auto count = static_cast<int>(content.patterns.size());
    if (index < 0 || index >= count)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pattern %d", index);
    // While a pattern is being defined, the newest pattern in the table cannot be selected.
    if (doc->current_state() == PDFW_STATE_PATTERN && index == count - 1)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "pattern %d", index);
    // For an uncoloured pattern, the bases of both requested sides are checked before either side
    // is changed, so a "both" call fails as a whole.
    if (content.patterns[static_cast<size_t>(index)].paint_type != 1) {
        const PdfwColorState& cs = pdfw_color_state(doc);
        if (which & kFill)
            check_pattern_base(doc, cs.fill);
        if (which & kStroke)
            check_pattern_base(doc, cs.stroke);
    }
    if (which & kFill)
        pattern_side(doc, true, index);
    if (which & kStroke)
        pattern_side(doc, false, index);
    content.patterns[static_cast<size_t>(index)].used = 1;
}

void pdfw_color_set(PdfwDoc* doc, const char* type, const char* space, float c1, float c2, float c3,
                    float c4)
{
    int which = 0;
    // A type that is null or is not "fill", "stroke" or "both" is an argument error.
    if (type != nullptr && std::strcmp(type, "fill") == 0)
        which = kFill;
    else if (type != nullptr && std::strcmp(type, "stroke") == 0)
        which = kStroke;
    else if (type != nullptr && std::strcmp(type, "both") == 0)
        which = kFill | kStroke;
    else
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", type != nullptr ? type : "");
    // The space name is required and compared exactly, so "RGB" is refused.
    if (space == nullptr || *space == 0)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "color space");
    const std::string_view s(space);
    if (s == "gray")
        pdfw_color_set_gray(doc, which, c1);
    else if (s == "rgb")
        pdfw_color_set_rgb(doc, which, c1, c2, c3);
    else if (s == "cmyk")
        pdfw_color_set_cmyk(doc, which, c1, c2, c3, c4);
    else if (s == "spot")
        pdfw_color_set_spot(doc, which, to_index(c1), c2);
    else if (s == "pattern")
        pdfw_setcolor_pattern(doc, which, to_index(c1));
    else
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", s);
}

int pdfw_setcolor(PdfwDoc* doc, const char* type, const char* space, float c1, float c2, float c3,
                  float c4)
{
    return pdfw_guard(doc, -1, 0, [&] {
        // Colours may be set in document, page, pattern and template scope. In document scope they
        // are stored without being written.
        pdfw_scope_check(
            doc, PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE | PDFW_STATE_PATTERN | PDFW_STATE_TEMPLATE,
            "pdfw_setcolor");
        pdfw_color_set(doc, type, space, c1, c2, c3, c4);
        return 1;
    });
}

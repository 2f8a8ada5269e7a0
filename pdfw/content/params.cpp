// Parameters by keyword: one table of every keyword with its modifier flag
// and scope, the setter and the getter.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/format.h"
#include "pdfw/core/pages.h"

#include <cmath>
#include <cstring>

namespace {

// One row per keyword; the index of a row in kRows is what pdfw_param_find returns, so checked_row
// goes from a keyword straight to its flags.
struct ParamRow {
    std::string_view keyword;
    int no_modifier;  // 1: takes no modifier; 0: a font or image index
    // get_scope and set_scope are bit masks handed to pdfw_scope_check, naming the states in which
    // the keyword may be read or written.
    int get_scope;
    int set_scope;
};

// Scope masks for the rows below; a keyword is usable in a state only when pdfw_scope_check finds
// that state in the row's mask.
constexpr int kObject = 0x01;
constexpr int kPage = 0x04;
constexpr int kText = 0x1c;
constexpr int kDocText = 0x1e;
constexpr int kAll = 0x3f;
constexpr int kImage = 0x3e;

// Lookup is linear and stops at the first equal keyword, so each keyword must appear once. Several
// rows, such as debug and prefix, have no branch in either pdfw_set_value or pdfw_get_value, so
// they pass the scope check only to be reported as bad arguments there.
constexpr ParamRow kRows[] = {
    {"compress", 1, kAll, kAll},
    {"flush", 1, kAll, kAll},
    {"resourcefile", 1, kAll, kAll},
    {"debug", 1, kAll, kAll},
    {"nodebug", 1, kAll, kAll},
    {"compatibility", 1, kObject, kObject},
    {"prefix", 1, kAll, kAll},
    {"warning", 1, kAll, kAll},
    {"binding", 1, kAll, kAll},
    {"inerror", 1, kAll, kAll},
    {"floatdigits", 1, kAll, kAll},
    {"major", 1, kAll, kAll},
    {"minor", 1, kAll, kAll},
    {"revision", 1, kAll, kAll},
    {"version", 1, kAll, kAll},
    {"pagewidth", 1, kPage, kPage},
    {"pageheight", 1, kPage, kPage},
    {"CropBox.llx", 1, kPage, kPage},
    {"CropBox.lly", 1, kPage, kPage},
    {"CropBox.urx", 1, kPage, kPage},
    {"CropBox.ury", 1, kPage, kPage},
    {"BleedBox.llx", 1, kPage, kPage},
    {"BleedBox.lly", 1, kPage, kPage},
    {"BleedBox.urx", 1, kPage, kPage},
    {"BleedBox.ury", 1, kPage, kPage},
    {"TrimBox.llx", 1, kPage, kPage},
    {"TrimBox.lly", 1, kPage, kPage},
    {"TrimBox.urx", 1, kPage, kPage},
    {"TrimBox.ury", 1, kPage, kPage},
    {"ArtBox.llx", 1, kPage, kPage},
    {"ArtBox.lly", 1, kPage, kPage},
    {"ArtBox.urx", 1, kPage, kPage},
    {"ArtBox.ury", 1, kPage, kPage},
    {"FontAFM", 1, kAll, kAll},
    {"FontPFM", 1, kAll, kAll},
    {"FontOutline", 1, kAll, kAll},
    {"Encoding", 1, kAll, kAll},
    {"textx", 1, kText, kText},
    {"texty", 1, kText, kText},
    {"font", 1, kText, kText},
    {"fontsize", 1, kText, kText},
    {"leading", 1, kText, kText},
    {"textrise", 1, kText, kText},
    {"horizscaling", 1, kDocText, kDocText},
    {"textrendering", 1, kText, kText},
    {"charspacing", 1, kDocText, kDocText},
    {"wordspacing", 1, kDocText, kDocText},
    {"underline", 1, kText, kText},
    {"overline", 1, kText, kText},
    {"strikeout", 1, kText, kText},
    {"fontname", 1, kText, kText},
    {"fontencoding", 1, kText, kText},
    {"capheight", 0, kAll, kAll},
    {"ascender", 0, kAll, kAll},
    {"descender", 0, kAll, kAll},
    {"nativeunicode", 1, kAll, kAll},
    {"fontwarning", 1, kAll, kAll},
    {"currentx", 1, kText, kText},
    {"currenty", 1, kText, kText},
    {"fillrule", 1, kText, kText},
    {"imagewarning", 1, kAll, kAll},
    {"inheritgstate", 1, kAll, kAll},
    {"passthrough", 1, kAll, kAll},
    {"imagewidth", 0, kImage, kImage},
    {"imageheight", 0, kImage, kImage},
    {"resx", 0, kImage, kImage},
    {"resy", 0, kImage, kImage},
    {"openaction", 1, kDocText, kDocText},
    {"openmode", 1, kDocText, kDocText},
    {"bookmarkdest", 1, kDocText, kDocText},
    {"transition", 1, kAll, kAll},
    {"duration", 1, kAll, kAll},
    {"base", 1, kDocText, kDocText},
};

// A real truncated toward zero, or nullopt when no integer holds it.
std::optional<int64_t> truncated(double v)
{
    // The range test is negated so that NaN, which fails every comparison, is rejected along with
    // the infinities and magnitudes beyond 9e18; those bounds stay inside the int64_t range.
    // Example: 3.9 gives 3 and -2.7 gives -2.
    if (!(v > -9.0e18 && v < 9.0e18))
        return std::nullopt;
    return static_cast<int64_t>(v);
}

// Looks up a keyword and checks the current state against the row's set_scope when setting, or its
// get_scope when reading. A null or empty keyword, and a keyword absent from kRows, is reported
// before the lookup result is used.
const ParamRow& checked_row(PdfwDoc* doc, const char* keyword, bool setting)
{
    if (keyword == nullptr || *keyword == 0)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "keyword");
    const int row = pdfw_param_find(keyword);
    if (row < 0)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", keyword);
    const ParamRow& r = kRows[row];
    pdfw_scope_check(doc, setting ? r.set_scope : r.get_scope, keyword);
    return r;
}

// Box keyword "XBox.abc" -> the box and the coordinate index.
bool box_target(PdfwDoc* doc, std::string_view key, std::array<double, 4>*& box, size_t& index,
                int& minimum)
{
    // Each box names its member of PdfwDoc and the lowest compatibility value that may set it. The
    // minimum goes to pdfw_param_check_box_value, which prints 13 as "1 3" through minimum / 10
    // and minimum % 10.
    struct Box {
        std::string_view prefix;
        std::array<double, 4> PdfwDoc::*field;
        int minimum;
    };
    static constexpr Box kBoxes[] = {{"CropBox.", &PdfwDoc::crop_box, 12},
                                     {"BleedBox.", &PdfwDoc::bleed_box, 13},
                                     {"TrimBox.", &PdfwDoc::trim_box, 13},
                                     {"ArtBox.", &PdfwDoc::art_box, 13}};
    static constexpr std::string_view kCoords[] = {"llx", "lly", "urx", "ury"};
    // The prefix must match and the rest must be exactly one of the four coordinates. Example:
    // "TrimBox.urx" selects trim_box, index 2, minimum 13; "TrimBox.top" or "MediaBox.llx" leave
    // the outputs untouched and return false.
    for (const Box& b : kBoxes) {
        if (key.substr(0, b.prefix.size()) != b.prefix)
            continue;
        const std::string_view coord = key.substr(b.prefix.size());
        for (size_t i = 0; i < 4; ++i) {
            if (coord != kCoords[i])
                continue;
            box = &(doc->*b.field);
            index = i;
            minimum = b.minimum;
            return true;
        }
    }
    return false;
}

// Accepts levels 0 to 9 after truncation toward zero, so 6.8 sets level 6 and -0.5 sets level 0.
void set_compress(PdfwDoc* doc, float value)
{
    const auto n = truncated(value);
    if (!n || *n < 0 || *n > 9)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%f", std::isfinite(value) ? value : 0.0f);
    // On a page, the open content stream is ended under the old level before the new level is
    // stored, and a new stream is begun afterwards; in other states only the field changes.
    if (doc->current_state() == PDFW_STATE_PAGE) {
        pdfw_content_end(doc);
        doc->compress_level = static_cast<int32_t>(*n);
        pdfw_content_begin(doc);
    } else {
        doc->compress_level = static_cast<int32_t>(*n);
    }
}

// The allowed range depends on compatibility. At 13 and above it is 3 to 14400, reported as a
// limit error; at exactly 12 it is 72 to 3240, reported as a sequence error; below 12 there is no
// range check here. The box check after it rejects compatibility below 12 and any value not above
// zero.
void set_page_size(PdfwDoc* doc, const char* keyword, float value)
{
    if (doc->compatibility >= 13) {
        if (!(value >= 3 && value <= 14400))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s", keyword);
    } else if (doc->compatibility == 12) {
        if (!(value >= 72 && value <= 3240))
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "%s", keyword);
    }
    const double v = pdfw_param_check_box_value(doc, keyword, value, 12);
    // Only called with pagewidth or pageheight, so any keyword other than pagewidth sets the
    // height.
    if (std::strcmp(keyword, "pagewidth") == 0)
        doc->page_width = v;
    else
        doc->page_height = v;
}

}  // namespace

// Compares whole keywords over kRows in order and returns the first matching index, or -1, which
// checked_row reports.
int pdfw_param_find(std::string_view keyword)
{
    for (size_t i = 0; i < std::size(kRows); ++i)
        if (kRows[i].keyword == keyword)
            return static_cast<int>(i);
    return -1;
}

// Only checks and returns value unchanged; the negated test also reports NaN. Example: with
// minimum 13 and compatibility 12 the message carries "1 3".
double pdfw_param_check_box_value(PdfwDoc* doc, const char* keyword, double value, int minimum)
{
    if (doc->compatibility < minimum)
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "%s %d %d", keyword, minimum / 10, minimum % 10);
    if (!(value > 0) || !std::isfinite(value))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", keyword);
    return value;
}

// The body returns 1, and -1 is the failure value passed to pdfw_guard. The keyword is scope
// checked for setting first, and the value must then be finite. The branches route each settable
// keyword to its setter, and any other keyword in kRows ends in the argument error.
int pdfw_set_value(PdfwDoc* doc, const char* keyword, float value)
{
    return pdfw_guard(doc, -1, 0, [&] {
        checked_row(doc, keyword, true);
        const std::string_view key(keyword);
        if (!std::isfinite(value))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", keyword);
        // These are the outputs of box_target and are read only when it returns true.
        std::array<double, 4>* box = nullptr;
        size_t index = 0;
        int minimum = 0;
        if (key == "compress") {
            set_compress(doc, value);
        } else if (key == "floatdigits") {
            // The digit count must truncate into 3 to 6.
            const auto n = truncated(value);
            if (!n || *n < 3 || *n > 6)
                pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%f", value);
            doc->float_digits = static_cast<int32_t>(*n);
        } else if (key == "pagewidth" || key == "pageheight") {
            set_page_size(doc, keyword, value);
        } else if (box_target(doc, key, box, index, minimum)) {
            (*box)[index] = pdfw_param_check_box_value(doc, keyword, value, minimum);
        } else if (key == "leading") {
            pdfw_text_set_leading(doc, value);
        } else if (key == "textrise") {
            pdfw_text_set_rise(doc, value);
        } else if (key == "horizscaling") {
            pdfw_text_set_horizscaling(doc, value);
        } else if (key == "charspacing") {
            pdfw_text_set_charspacing(doc, value);
        } else if (key == "wordspacing") {
            pdfw_text_set_wordspacing(doc, value);
        } else if (key == "textrendering") {
            // Values that do not truncate into -1 to 8 become -1. pdfw_text_set_rendering rejects
            // -1, and it also rejects 8. Example: 2.7 gives mode 2, and 9.5 gives -1.
            const auto n = truncated(value);
            pdfw_text_set_rendering(doc, !n || *n < -1 || *n > 8 ? -1 : static_cast<int>(*n));
        } else if (key == "duration") {
            doc->duration = value;
        } else {
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", keyword);
        }
        return 1;
    });
}

namespace {

// The modifier m must index a loaded font. The stored metric is scaled by 0.001, so a cap_height
// of 718 is returned as 0.718.
float font_metric(PdfwDoc* doc, std::string_view key, int64_t m)
{
    if (m < 0 || static_cast<uint64_t>(m) >= pdfw_font_state(doc).fonts.size())
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, key == "capheight" ? "%d%s" : "%d %s", m, key);
    const PdfwFont& f = pdfw_font_state(doc).fonts[static_cast<size_t>(m)];
    const int32_t v = key == "capheight" ? f.cap_height
        : key == "ascender"              ? f.ascender
                                         : f.descender;
    return static_cast<float>(v * 0.001);
}

float image_param(PdfwDoc* doc, std::string_view key, int64_t m)
{
    // Maps the keyword to the layer's parameter selector: imagewidth gives 0, imageheight 1, resx
    // 2, and anything else 3.
    const int which = key == "imagewidth" ? 0 : key == "imageheight" ? 1 : key == "resx" ? 2 : 3;
    double value = 0;
    const auto image_get_param = doc->layers->image_get_param;
    // A negative index, an absent image layer hook, or a hook that reports failure each ends in
    // the argument error; value stays 0 unless the hook fills it.
    if (m < 0 || image_get_param == nullptr || !image_get_param(doc, m, which, value))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, which == 3 ? "%d " : "%d %s", m, key);
    return static_cast<float>(value);
}

}  // namespace

float pdfw_get_value(PdfwDoc* doc, const char* keyword, float modifier)
{
    // major, minor and revision answer 0 before the guard runs, with no scope check and no check
    // of doc.
    if (keyword != nullptr &&
        (std::strcmp(keyword, "major") == 0 || std::strcmp(keyword, "minor") == 0 ||
         std::strcmp(keyword, "revision") == 0))
        return 0;
    return pdfw_guard(doc, 0.0f, 0.0f, [&]() -> float {
        const ParamRow& row = checked_row(doc, keyword, false);
        const std::string_view key(keyword);
        // m is the modifier truncated toward zero, so 2.9 selects font or image 2.
        const auto m = truncated(modifier);
        // A keyword flagged as taking no modifier accepts only 0. A modifier that no integer can
        // hold is reported as well.
        if (row.no_modifier == 1 && modifier != 0)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%f %s",
                              std::isfinite(modifier) ? modifier : 0.0f, key);
        if (!m)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", key);
        const PdfwTextState& ts = pdfw_text_state(doc);
        const PdfwGState& g = pdfw_gstate(doc);
        if (key == "textx")
            return ts.text_matrix[4];
        if (key == "texty")
            return ts.text_matrix[5];
        if (key == "currentx")
            return g.current_x;
        if (key == "currenty")
            return g.current_y;
        if (key == "leading")
            return ts.leading;
        if (key == "textrise")
            return ts.rise;
        if (key == "charspacing")
            return ts.char_spacing;
        if (key == "wordspacing")
            return ts.word_spacing;
        // Scaling is kept as a fraction, so 0.9 reads back as 90.
        if (key == "horizscaling")
            return ts.horiz_scaling * 100;
        if (key == "textrendering")
            return static_cast<float>(ts.rendering);
        if (key == "font")
            return static_cast<float>(ts.font);
        if (key == "fontsize")
            return ts.font_size;
        if (key == "capheight" || key == "ascender" || key == "descender")
            return font_metric(doc, key, *m);
        if (key == "imagewidth" || key == "imageheight" || key == "resx" || key == "resy")
            return image_param(doc, key, *m);
        // Listed keywords that have no branch above, such as compress or pagewidth, end here.
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", key);
    });
}

// which 1 reads the width of image and which 2 its height; any other value of which returns -1
// without touching doc.
float pdfw_get_image_size(PdfwDoc* doc, int which, int image)
{
    if (which == 1)
        return pdfw_get_value(doc, "imagewidth", static_cast<float>(image));
    if (which == 2)
        return pdfw_get_value(doc, "imageheight", static_cast<float>(image));
    return -1;
}

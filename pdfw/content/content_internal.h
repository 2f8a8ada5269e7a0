// Page content, private to its layer: records of the graphics, text and
// colour state kept per save level, colour-space and pattern table entries,
// the document's content record, the layer entries it fills in and the
// internal operations shared by the content files and the update.
//
// Internal operations throw through pdfw_report_error like the rest of the
// writer; only the public calls in pdfw.h catch.
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/fonts/font_manager.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>

struct PdfwScanHooks;

// Ten save levels, 0 to 9.
inline constexpr int kPdfwSaveLevels = 10;

using PdfwMatrix = std::array<float, 6>;  // a b c d e f
inline constexpr PdfwMatrix kPdfwIdentity{1, 0, 0, 1, 0, 0};

// Graphics state of one save level: the values last written.
struct PdfwGState {
    PdfwMatrix ctm = kPdfwIdentity;
    float current_x = 0, current_y = 0;
    float start_x = 0, start_y = 0;
    float line_width = 1;
    int32_t line_cap = 0;
    int32_t line_join = 0;
    float miter_limit = 10;
    float flatness = -1;  // -1: never written on this page
    int32_t dashed = 0;   // a dash pattern other than solid is in force
};

// Text state of one save level.
struct PdfwTextState {
    float char_spacing = 0;
    float word_spacing = 0;
    float horiz_scaling = 1;  // factor; 1 = 100 percent
    float leading = 0;
    int32_t font = -1;  // index in the font table; -1 none
    float font_size = 0;
    PdfwMatrix text_matrix = kPdfwIdentity;  // e, f: current text position
    int32_t rendering = 0;
    float rise = 0;
    PdfwMatrix line_matrix = kPdfwIdentity;  // e, f: start of the current line
};

// Colour-space codes.
enum PdfwColorSpaceCode : int32_t {
    PDFW_CS_DEVICE_GRAY = 0,
    PDFW_CS_DEVICE_RGB = 1,
    PDFW_CS_DEVICE_CMYK = 2,
    PDFW_CS_PATTERN = 7,
    PDFW_CS_SEPARATION = 8,
};

// Names of the colour-space codes 0 to 9.
extern const std::array<std::string_view, 10> pdfw_colorspace_names;

// One colour. Gray in value[0]; RGB in 0..2; CMYK in 0..3; Separation: tint
// in value[0], colour-space table index in `index`; Pattern: pattern table
// index in `index`. Unused values stay 0, so that equal colours compare equal.
struct PdfwColor {
    int32_t space = PDFW_CS_DEVICE_GRAY;
    std::array<float, 4> value{};
    int32_t index = 0;
    bool operator==(const PdfwColor&) const = default;
};

struct PdfwColorState {
    PdfwColor fill;
    PdfwColor stroke;
};

// Colour-space table entry: a Separation (spot colour) or a Pattern space.
struct PdfwColorSpace {
    int32_t id = 0;    // object id, allocated when the entry is added
    int32_t used = 0;  // named by the current page
    std::string name;  // spot colour name (Separation); empty for Pattern
    int32_t type = 0;  // 8 Separation, 7 Pattern
    PdfwColor base;    // alternate colour (Separation) or underlying colour (Pattern)
};

// Pattern table entry.
struct PdfwPattern {
    int32_t id = -1;
    int32_t paint_type = 1;  // 1 coloured, 2 uncoloured
    int32_t used = 0;
};

// Link kinds of a page's annotations.
enum PdfwAnnotType : int32_t {
    PDFW_ANNOT_LOCAL = 1,   // a page of this document
    PDFW_ANNOT_REMOTE = 2,  // a page of another PDF file
    PDFW_ANNOT_WEB = 3,     // a URL
    PDFW_ANNOT_LAUNCH = 4,  // a file to launch
};

// Border of a link: the context's current style, copied into each link.
struct PdfwBorderStyle {
    int32_t style = 0;  // 0 solid, 1 dashed
    float width = 1;
    std::array<float, 3> color{0, 0, 0};
    float dash_on = 3;
    float dash_off = 3;
    bool operator==(const PdfwBorderStyle&) const = default;
};

// One annotation of the current page.
struct PdfwAnnot {
    int32_t type = 0;             // PdfwAnnotType
    std::array<float, 4> rect{};  // llx lly urx ury, default user space
    int32_t id = 0;               // object id; 0 until numbered into /Annots
    std::string target;           // file name (remote, launch) or URL (web)
    int32_t dest = 0;             // 0 retain, 1 fit page, 2 fit width, 3 fit height, 4 fit bbox
    int32_t page = 0;             // 1-based target page (local, remote)
    PdfwBorderStyle border;
};

// --- The document's content record (page_state.cpp) ---------------------------

// Graphics, text and colour state per save level (PdfwDoc::save_level is the
// index), the text-object flags, the colour-space and pattern tables (entries
// are never removed during a document), and the current page's links in the
// order added with the border style that new links copy.
struct PdfwContentState {
    explicit PdfwContentState(PdfwDoc* doc)
        : colorspaces(PdfwDocAllocator<PdfwColorSpace>(doc)),
          patterns(PdfwDocAllocator<PdfwPattern>(doc)), annot_list(PdfwDocAllocator<PdfwAnnot>(doc))
    { }

    std::array<PdfwGState, kPdfwSaveLevels> gstates{};
    std::array<PdfwTextState, kPdfwSaveLevels> text_states{};
    std::array<PdfwColorState, kPdfwSaveLevels> color_states{};
    int32_t fill_rule = 0;           // 0 non-zero winding, 1 even-odd
    int32_t text_state_written = 0;  // leading and spacings written in this text object
    int32_t underline = 0, overline = 0, strikeout = 0;
    // The open text object was begun without a text matrix while the shadow
    // position was elsewhere: the next show writes the matrix first.
    bool text_matrix_pending = false;
    PdfwTable<PdfwColorSpace> colorspaces;
    PdfwTable<PdfwPattern> patterns;
    PdfwTable<PdfwAnnot> annot_list;
    PdfwBorderStyle border_style;
    // The page the stamping layer places elements on: origin and size in
    // whole points, rotation 0, 90, 180 or 270. Set when a page or an
    // overlay begins, read through pdfw_stamp_get_page.
    std::array<int32_t, 4> stamp_page_box{};
    int32_t stamp_page_rotation = 0;
};

// The context's content record, made when it is first asked for.
PdfwContentState& pdfw_content_state(PdfwDoc* doc);

// The stamping page of an overlay or an edited page (after the page began).
void pdfw_stamp_set_page(PdfwDoc* doc, const std::array<int32_t, 4>& box, int32_t rotation);

// Fills in the content entries of the layer table: the document and page
// resets, the text object before a stream ends, links, and the colour-space
// and pattern resources and objects.
void pdfw_content_layer_hooks(PdfwLayerHooks& layers);

void pdfw_content_reset_document(PdfwDoc* doc);    // tables and states at begin document
void pdfw_content_release_document(PdfwDoc* doc);  // release those tables
void pdfw_content_reset_page(PdfwDoc* doc);  // annotations, text, graphics, colour at begin page
void pdfw_content_end_text_object(PdfwDoc* doc);  // close an open text object before a stream ends
void pdfw_content_reset_page_end(PdfwDoc* doc);   // text and colour state at end page
// The /Annots entry of a new page's dictionary text; numbers the links.
void pdfw_annot_write_page_array(PdfwDoc* doc, std::string& page_text);
// The link annotation objects of the page's numbered links.
void pdfw_annot_write_all(PdfwDoc* doc);
void pdfw_colorspace_write_resources(PdfwDoc* doc);
void pdfw_pattern_write_resources(PdfwDoc* doc);
void pdfw_colorspace_write_all(PdfwDoc* doc);  // colour-space objects at the document's end

// --- Graphics state and paths (gstate.cpp, path.cpp) ------------------------

PdfwGState& pdfw_gstate(PdfwDoc* doc);  // the current level's record
void pdfw_gstate_reset(PdfwDoc* doc);
void pdfw_gstate_save(PdfwDoc* doc);
void pdfw_gstate_restore(PdfwDoc* doc);
void pdfw_gstate_concat(PdfwDoc* doc, const PdfwMatrix& m);
int pdfw_matrix_is_identity(const PdfwMatrix& m);
void pdfw_matrix_concat(const PdfwMatrix& m, PdfwMatrix& n);  // n := m x n
void pdfw_gstate_set_dash(PdfwDoc* doc, float on, float off);
void pdfw_gstate_set_flat(PdfwDoc* doc, float flatness);
void pdfw_gstate_set_line_join(PdfwDoc* doc, int join);
void pdfw_gstate_set_line_cap(PdfwDoc* doc, int cap);
void pdfw_gstate_set_miter_limit(PdfwDoc* doc, float limit);
void pdfw_gstate_set_line_width(PdfwDoc* doc, float width);
// Brings the drawing state back to the defaults before a template is placed.
void pdfw_gstate_write_defaults(PdfwDoc* doc);
void pdfw_path_enter(PdfwDoc* doc);
void pdfw_path_leave(PdfwDoc* doc);
void pdfw_path_moveto(PdfwDoc* doc, float x, float y);
void pdfw_path_rect(PdfwDoc* doc, float x, float y, float width, float height);
void pdfw_path_lineto(PdfwDoc* doc, float x, float y);
void pdfw_path_stroke(PdfwDoc* doc);
void pdfw_path_fill_stroke(PdfwDoc* doc);

// --- Colour (color.cpp) ------------------------------------------------------

PdfwColorState& pdfw_color_state(PdfwDoc* doc);  // the current level's record
void pdfw_color_reset(PdfwDoc* doc);
// The whole colour operation behind pdfw_setcolor.
void pdfw_color_set(PdfwDoc* doc, const char* type, const char* space, float c1, float c2, float c3,
                    float c4);
// The cases; `which`: bit 1 fill, bit 2 stroke.
void pdfw_color_set_gray(PdfwDoc* doc, int which, float g);
void pdfw_color_set_rgb(PdfwDoc* doc, int which, float r, float g, float b);
void pdfw_color_set_cmyk(PdfwDoc* doc, int which, float c, float m, float y, float k);
void pdfw_color_set_spot(PdfwDoc* doc, int which, int index, float tint);
void pdfw_setcolor_pattern(PdfwDoc* doc, int which, int index);
// The values of the fill (which 1) or stroke (which 0) colour, no blank after.
std::string pdfw_pattern_base_color_text(PdfwDoc* doc, int which);

// --- Colour spaces and patterns (colorspace.cpp, pattern.cpp) ---------------

// Appends a Separation (type 8, `name` the spot colour) or Pattern (type 7)
// entry with a fresh object id; returns its index.
int pdfw_colorspace_add(PdfwDoc* doc, int type, std::string_view name, const PdfwColor& base);
void pdfw_colorspace_table_init(PdfwDoc* doc);
void pdfw_colorspace_table_free(PdfwDoc* doc);
void pdfw_pattern_table_init(PdfwDoc* doc);
void pdfw_pattern_table_free(PdfwDoc* doc);
// Merges the page's used entries into the resource dictionary that `text`
// begins with at `from` (a page text from its "/Resources" key, a dictionary
// from its "<<", or a whole object text), in place. Keys are matched whole at
// the dictionary's own level; an entry already there is not added again.
// - key absent: "/ColorSpace << entries >> " right after the dictionary's "<<";
// - a dictionary: the missing entries before its own closing ">>";
// - a reference: the referenced dictionary object is read through `hooks`,
//   merged and, when it changed, written again through hooks->rewrite_object;
//   the text stays as it is.
// 1 done (the used flags are then cleared); -1 malformed or unreadable input,
// or the object could not be written; -3 the key has a value of another
// kind. On failure the text and the flags are unchanged.
int pdfw_colorspace_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                                    std::size_t from = 0);
int pdfw_pattern_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                                 std::size_t from = 0);
// Adds the used entries missing from the dictionary that `text` holds
// ("<<...>>" or a whole object "n g obj <<...>> endobj"), before its closing
// ">>". 1 changed, 0 nothing missing, -1 malformed (text unchanged). Flags stay.
int pdfw_colorspace_merge_dict(PdfwDoc* doc, std::string& text);
int pdfw_pattern_merge_dict(PdfwDoc* doc, std::string& text);

// --- Text (text.cpp) -----------------------------------------------------------

PdfwTextState& pdfw_text_state(PdfwDoc* doc);  // the current level's record
void pdfw_text_state_reset(PdfwDoc* doc);
void pdfw_text_begin(PdfwDoc* doc, int with_matrix);
void pdfw_text_end(PdfwDoc* doc);
void pdfw_text_set_charspacing(PdfwDoc* doc, float value);
void pdfw_text_set_wordspacing(PdfwDoc* doc, float value);
void pdfw_text_set_horizscaling(PdfwDoc* doc, float percent);
void pdfw_text_set_leading(PdfwDoc* doc, float value);
void pdfw_text_set_rendering(PdfwDoc* doc, int mode);
void pdfw_text_set_rise(PdfwDoc* doc, float value);
// Width of `length` bytes of `text` in font `font` at `size`, with the
// current level's spacing, scaling and text matrix.
float pdfw_text_width(PdfwDoc* doc, const char* text, std::size_t length, int font, float size);
void pdfw_text_draw_underline(PdfwDoc* doc, const char* text, std::size_t length, float x, float y);
void pdfw_text_draw_overline(PdfwDoc* doc, const char* text, std::size_t length, float x, float y);
void pdfw_text_draw_strikeout(PdfwDoc* doc, const char* text, std::size_t length, float x, float y);

// --- Parameters by keyword (params.cpp) ---------------------------------------

// Row index of `keyword` in the parameter table, -1 when unknown.
int pdfw_param_find(std::string_view keyword);
// The check of the page size and box keywords; returns the value.
double pdfw_param_check_box_value(PdfwDoc* doc, const char* keyword, double value, int minimum);

// --- Annotations and links (annot.cpp, annot_merge.cpp) ----------------------

void pdfw_annot_border_defaults(PdfwDoc* doc);
// Copies the current border style into `node`, then appends it to the page's list.
void pdfw_annot_append(PdfwDoc* doc, PdfwAnnot node);
// Empties the page's list (page begin); pdfw_annot_list_free also gives its memory back.
void pdfw_annot_list_reset(PdfwDoc* doc);
void pdfw_annot_list_free(PdfwDoc* doc);
// Appends the border entries of `node` to `text`; nothing for the default border.
void pdfw_annot_write_border(PdfwDoc* doc, const PdfwAnnot& node, std::string& text);

// Fetches the /Annots array object of an existing page for the merges:
// `text` gets the object's text ("n g obj [...] endobj") or its value alone
// ("[...]"), as it is to stand inside the page object (strings, if any,
// already encrypted for the page object). 1 found, else 0.
struct PdfwAnnotMergeHooks {
    void* user = nullptr;
    int (*fetch_array)(void* user, std::int64_t number, std::int64_t generation,
                       std::string& text) = nullptr;
};

// Adds the references `numbers` ("n 0 R" each, in order) to the /Annots
// entry of the page object text `page_text` ("n g obj <<...>> endobj" or the
// dictionary alone); `out` receives the result. Keys are matched whole at
// the page dictionary's own level and values are passed over with their
// nesting:
// - no /Annots: " /Annots [ n 0 R ... ] " before the dictionary's closing ">>";
// - an array: the references before its own closing "]";
// - a reference: the array object is fetched through `hooks` and the
//   reference replaced by "[ " its elements, the new references "] ";
// - null: "[ n 0 R ... ] " in its place.
// 1 done (also with no numbers); -1 malformed page text, or the referenced
// object cannot be fetched or is no array; -3 /Annots holds a value of
// another kind. On failure `out` is the page text unchanged.
int pdfw_annot_merge_text(const PdfwAnnotMergeHooks* hooks, std::string_view page_text,
                          std::span<const std::int64_t> numbers, std::string& out);
// Merges the current page's annotations into an existing page's object
// text, in place, and numbers them (ids in list order) when the merge
// succeeds; then pdfw_annot_write_all writes them. Results as at
// pdfw_annot_merge_text; on failure no annotation is numbered, none is
// written and the text is unchanged.
// - a page edited at text level: a referenced array is read from the input
//   file through the scanner's hooks (its text as stored);
int pdfw_annot_merge_into_page(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& page_text);
// - a page copied through the reading library: the overlay fetches it.
int pdfw_annot_merge_into_copied_page(PdfwDoc* doc, const PdfwAnnotMergeHooks* hooks,
                                      std::string& page_text);

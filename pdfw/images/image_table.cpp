// Image slots and the XObject table: opening images by type, placing and
// closing them, the image getters and the page's /XObject resources.
#include "pdfw/images/image.h"
#include "pdfw/core/pages.h"

#include <cmath>
#include <strings.h>

namespace {

// Deleter for the table pointer, whose type carries a plain function deleter.
void delete_state(PdfwImageState* state) { delete state; }

// Takes int64 so that any index from the public calls or the getters is range-checked before
// narrowing. False when the tables were never made, the index is outside them or the slot is free.
bool slot_in_use(PdfwDoc* doc, int64_t n)
{
    if (!doc->images)
        return false;
    const auto& images = doc->images->images;
    return n >= 0 && static_cast<uint64_t>(n) < images.size() &&
        images[static_cast<size_t>(n)].in_use;
}

// One resource entry for each XObject marked as on the page. The name uses the table index, as
// write_do does, and the reference adds object_base to the id: entry 3 with id 40 and base 0 gives
// "/I<prefix>3" and "40 0 R".
std::vector<PdfwResourceEntry> used_entries(PdfwDoc* doc)
{
    std::vector<PdfwResourceEntry> out;
    if (!doc->images)
        return out;
    const PdfwImageState& st = *doc->images;
    for (int32_t i = 0; i < st.xobject_count; ++i) {
        const PdfwXObject& x = st.xobjects[static_cast<size_t>(i)];
        if (!(x.flags & PDFW_XOBJECT_ON_PAGE))
            continue;
        out.push_back({pdfw_sprintf(doc, "/I%s%d", doc->resource_prefix.data(), i),
                       pdfw_sprintf(doc, "%ld 0 R", int64_t{x.id} + doc->object_base)});
    }
    return out;
}

// Clears the on-page mark on every entry, so the next page lists only what it places.
void clear_used(PdfwDoc* doc)
{
    if (!doc->images)
        return;
    for (PdfwXObject& x : doc->images->xobjects)
        x.flags &= ~uint32_t{PDFW_XOBJECT_ON_PAGE};
}

// The index is checked against xobject_count, not the allocated size, so entries never allocated
// cannot be marked.
void mark_used(PdfwDoc* doc, int32_t k)
{
    PdfwImageState& st = pdfw_image_state(doc);
    if (k < 0 || k >= st.xobject_count)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "XObject %d", k);
    st.xobjects[static_cast<size_t>(k)].flags |= PDFW_XOBJECT_ON_PAGE;
}

void write_do(PdfwDoc* doc, int32_t k)
{
    pdfw_out_printf(doc, "/I%s%d Do ", doc->resource_prefix.data(), k);
}

// A template is drawn at its own size times `scale`, moved to (x, y), inside a save and restore so
// the matrix does not leak. With inherit_gstate 0 the default state is written first, so the
// template does not pick up the page's current state.
void place_template(PdfwDoc* doc, int32_t k, float x, float y, float scale)
{
    pdfw_text_end(doc);
    if (doc->current_state() == PDFW_STATE_PAGE)
        pdfw_content_begin(doc);
    pdfw_gstate_save(doc);
    pdfw_gstate_concat(doc, PdfwMatrix{scale, 0, 0, scale, x, y});
    if (pdfw_image_state(doc).inherit_gstate == 0)
        pdfw_gstate_write_defaults(doc);
    write_do(doc, k);
    mark_used(doc, k);
    pdfw_gstate_restore(doc);
}

// Type numbers of the by-type calls: 1 tiff, 2 jpeg, 3 gif, 4 png; other numbers give null.
const char* type_word(int type)
{
    switch (type) {
    case 1:
        return "tiff";
    case 2:
        return "jpeg";
    case 3:
        return "gif";
    case 4:
        return "png";
    default:
        return nullptr;
    }
}

// A null or empty type or file name gives -1 without taking a slot. The type word is matched
// ignoring case.
int32_t open_image(PdfwDoc* doc, const char* type, const char* file_name, const char* options,
                   int number)
{
    pdfw_scope_check(doc, PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE, "pdfw_open_image_file");
    if (type == nullptr || *type == 0 || file_name == nullptr || *file_name == 0)
        return -1;
    const std::string_view opts = options != nullptr ? options : "";
    if (opts == "masked" && doc->compatibility == 12)
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "masked %s", file_name);
    using Importer = int32_t (*)(PdfwDoc*, int32_t, const std::string&, std::string_view, int32_t);
    Importer importer = nullptr;
    if (strcasecmp(type, "png") == 0)
        importer = pdfw_image_open_png;
    else if (strcasecmp(type, "gif") == 0)
        importer = pdfw_image_open_gif;
    else if (strcasecmp(type, "tiff") == 0)
        importer = pdfw_image_open_tiff;
    else if (strcasecmp(type, "jpeg") == 0)
        importer = pdfw_image_open_jpeg;
    else
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s %s", type, file_name);
    // The slot is only found here, not reserved; an importer sets in_use itself, and a negative
    // result resets the slot so it stays free.
    const int32_t slot = pdfw_image_table_take_slot(doc);
    try {
        const int32_t result = importer(doc, slot, std::string(file_name), opts, number);
        if (result < 0)
            pdfw_image_slot_reset(doc, slot);
        return result;
    } catch (...) {
        // The slot is reset on any exception, and if the import ended the page's content stream, a
        // new one is begun. A failure while beginning it is swallowed, so the importer's own
        // exception is the one rethrown.
        pdfw_image_slot_reset(doc, slot);
        // A page whose stream was ended for the image gets a new one.
        if (doc->current_state() == PDFW_STATE_PAGE && doc->stream_open == 0 &&
            !doc->output.failed) {
            try {
                pdfw_content_begin(doc);
            } catch (...) { }
        }
        throw;
    }
}

}  // namespace

// Both tables are made on first use with 128 entries each, so callers may index up to that size
// straight away.
PdfwImageState& pdfw_image_state(PdfwDoc* doc)
{
    if (!doc->images) {
        doc->images = std::unique_ptr<PdfwImageState, void (*)(PdfwImageState*)>(
            new PdfwImageState(), delete_state);
        doc->images->images.resize(kPdfwImageCapacity);
        doc->images->xobjects.resize(kPdfwXObjectCapacity);
    }
    return *doc->images;
}

// Range-checked against the table size only; a free slot is returned too.
PdfwImage& pdfw_image_slot(PdfwDoc* doc, int32_t slot)
{
    PdfwImageState& st = pdfw_image_state(doc);
    if (slot < 0 || static_cast<size_t>(slot) >= st.images.size())
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "image %d", slot);
    return st.images[static_cast<size_t>(slot)];
}

// Returns the first free slot. When all are in use the table doubles and the first new index is
// returned: 128 slots in use give 256 slots and slot 128. The INT32_MAX / 2 bound keeps the
// doubled size within int32 indices.
int32_t pdfw_image_table_take_slot(PdfwDoc* doc)
{
    PdfwImageState& st = pdfw_image_state(doc);
    for (size_t i = 0; i < st.images.size(); ++i)
        if (!st.images[i].in_use)
            return static_cast<int32_t>(i);
    const size_t first_new = st.images.size();
    if (first_new >= static_cast<size_t>(INT32_MAX / 2))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "images");
    st.images.resize(first_new * 2);
    return static_cast<int32_t>(first_new);
}

// A default slot is free, has no XObject (-1) and no mask.
void pdfw_image_slot_reset(PdfwDoc* doc, int32_t slot) { pdfw_image_slot(doc, slot) = PdfwImage{}; }

void pdfw_image_slot_free(PdfwDoc* doc, int32_t slot) { pdfw_image_slot_reset(doc, slot); }

// Entries are appended in order and never removed, so an index stays valid for the whole document.
// When full, the table doubles before the new entry is written.
int32_t pdfw_xobject_alloc(PdfwDoc* doc, int32_t kind, int32_t id)
{
    PdfwImageState& st = pdfw_image_state(doc);
    const int32_t index = st.xobject_count;
    if (index == INT32_MAX)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "XObjects");
    if (static_cast<size_t>(index) >= st.xobjects.size())
        st.xobjects.resize(st.xobjects.size() * 2);
    if (id == 0)
        id = pdfw_obj_begin(doc, 0);
    st.xobjects[static_cast<size_t>(index)] = PdfwXObject{id, PDFW_XOBJECT_IN_USE, kind};
    st.xobject_count = index + 1;
    return index;
}

void pdfw_image_place(PdfwDoc* doc, int32_t n, float x, float y, float scale)
{
    pdfw_scope_check(doc, PDFW_STATE_PAGE | PDFW_STATE_PATTERN | PDFW_STATE_TEMPLATE,
                     "pdfw_place_image");
    if (!slot_in_use(doc, n))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d", n);
    PdfwImageState& st = pdfw_image_state(doc);
    PdfwImage& img = st.images[static_cast<size_t>(n)];
    // The negated test also refuses a NaN scale; magnitudes below 0.000015 are refused.
    if (!(std::fabs(scale) >= 0.000015f) || !std::isfinite(x) || !std::isfinite(y))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", img.file_name);
    if (img.xobject < 0 || img.xobject >= st.xobject_count)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "image %d", n);
    if (st.xobjects[static_cast<size_t>(img.xobject)].kind == PDFW_XOBJECT_TEMPLATE) {
        place_template(doc, img.xobject, x, y, scale);
        return;
    }
    // Procset bits: 1 for gray and masks, 2 for RGB and CMYK, 6 for indexed; other colour spaces
    // add none.
    if (img.colorspace == PDFW_IMAGE_GRAY || img.colorspace == PDFW_IMAGE_MASK)
        doc->procset_flags |= 1;
    else if (img.colorspace == PDFW_IMAGE_RGB || img.colorspace == PDFW_IMAGE_CMYK)
        doc->procset_flags |= 2;
    else if (img.colorspace == PDFW_IMAGE_INDEXED)
        doc->procset_flags |= 6;
    pdfw_text_end(doc);
    if (doc->current_state() == PDFW_STATE_PAGE)
        pdfw_content_begin(doc);
    // A single-strip image is placed as one piece of its full height.
    const int64_t strip_rows = img.strip_count == 1 ? img.height : img.strip_rows;
    if (strip_rows < 1)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "image %d", n);
    int32_t k = img.xobject;
    // Strips are consecutive XObjects from img.xobject, each scaled to its own rows and stacked
    // from the top. Height 100 with 40-row strips gives rows 40, 40 and 20 at offsets 60, 20 and 0
    // (times scale) above y.
    for (int64_t r = 0; r < img.height; r += strip_rows, ++k) {
        const int64_t rows = std::min(strip_rows, img.height - r);
        pdfw_gstate_save(doc);
        const PdfwMatrix m{static_cast<float>(img.width) * scale,
                           0,
                           0,
                           static_cast<float>(rows) * scale,
                           x,
                           static_cast<float>(img.height - r - rows) * scale + y};
        pdfw_gstate_concat(doc, m);
        write_do(doc, k);
        mark_used(doc, k);
        // The mask's XObject is marked too, so it is listed with the page's XObjects.
        if (img.mask_image != -1 && slot_in_use(doc, img.mask_image))
            mark_used(doc, st.images[static_cast<size_t>(img.mask_image)].xobject);
        pdfw_gstate_restore(doc);
    }
}

void pdfw_image_close(PdfwDoc* doc, int32_t n)
{
    pdfw_scope_check(doc, PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE, "pdfw_close_image");
    if (!slot_in_use(doc, n))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d", n);
    // Only the slot is freed; its XObjects stay in the table, already written.
    pdfw_image_slot_free(doc, n);
}

// ---------------------------------------------------------------------------
// Options

PdfwImageOptions pdfw_image_parse_options(PdfwDoc* doc, std::string_view options, int32_t number,
                                          unsigned accepted, const std::string& file_name)
{
    PdfwImageOptions opt;
    opt.number = number;
    // No option word leaves every flag false.
    if (options.empty())
        return opt;
    struct Word {
        std::string_view word;
        unsigned bit;
        bool PdfwImageOptions::*flag;
    };
    static constexpr Word kWords[] = {
        {"colorize", PDFW_OPT_COLORIZE, &PdfwImageOptions::colorize},
        {"mask", PDFW_OPT_MASK, &PdfwImageOptions::mask},
        {"masked", PDFW_OPT_MASKED, &PdfwImageOptions::masked},
        {"invert", PDFW_OPT_INVERT, &PdfwImageOptions::invert},
        {"ignoremask", PDFW_OPT_IGNOREMASK, &PdfwImageOptions::ignoremask},
        {"page", PDFW_OPT_PAGE, &PdfwImageOptions::page},
    };
    // The whole string must equal one word. A listed word this importer does not accept, or any
    // unlisted string, falls through to the error.
    for (const Word& w : kWords) {
        if (options != w.word)
            continue;
        if (!(accepted & w.bit))
            break;
        opt.*(w.flag) = true;
        return opt;
    }
    pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s %s", options, file_name);
}

void pdfw_image_apply_options(PdfwDoc* doc, PdfwImage& img, const PdfwImageOptions& opt,
                              bool negative_masked_is_none)
{
    // colorize needs a one-component image and an existing colour-space entry; entry 2 gives
    // colour space 12.
    if (opt.colorize) {
        if (img.components != 1 || opt.number < 0 ||
            static_cast<size_t>(opt.number) >= pdfw_content_state(doc).colorspaces.size())
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d %s", opt.number, img.file_name);
        img.colorspace = PDFW_IMAGE_SPACE_ENTRY + opt.number;
    }
    if (opt.mask) {
        // A mask must be one component at one bit.
        if (img.components != 1 || img.bits != 1)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "mask %s", img.file_name);
        img.colorspace = PDFW_IMAGE_MASK;
    }
    // The mask slot must be open, written as a single strip and made with "mask". A negative
    // number means no mask only when the caller allows it.
    if (opt.masked) {
        if (opt.number < 0 && negative_masked_is_none)
            return;
        const bool fits = slot_in_use(doc, opt.number) && [&] {
            const PdfwImage& m = doc->images->images[static_cast<size_t>(opt.number)];
            return m.strip_count == 1 && m.colorspace == PDFW_IMAGE_MASK;
        }();
        if (!fits)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d %s", opt.number, img.file_name);
        img.mask_image = opt.number;
    }
}

void pdfw_image_check_size(PdfwDoc* doc, int64_t width, int64_t height,
                           const std::string& file_name)
{
    // Each side and the product are capped at 2^28 pixels, so 16384 x 16384 passes and 16384 x
    // 16385 is refused.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) > kPdfwImageMaxPixels ||
        static_cast<uint64_t>(height) > kPdfwImageMaxPixels ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kPdfwImageMaxPixels)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "image size %s", file_name);
    const int32_t limit = doc->images ? doc->images->side_limit : 0;
    // The side limit refuses sides equal to it as well: with limit 1000, a width of 1000 is
    // refused.
    if (limit > 0 && (width >= limit || height >= limit))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "image size %s", file_name);
}

uint64_t pdfw_image_checked_size(PdfwDoc* doc, uint64_t a, uint64_t b, uint64_t c, uint64_t limit)
{
    uint64_t ab = 0, abc = 0;
    // Both products are checked for overflow before the limit is compared.
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc) || abc > limit)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "image size");
    return abc;
}

// ---------------------------------------------------------------------------
// Entries of the writer core's layer table

void pdfw_image_layer_hooks(PdfwLayerHooks& layers)
{
    layers.xobject_write_resources = pdfw_xobject_write_resources;
    layers.image_get_param = pdfw_image_get_param;
}

void pdfw_xobject_write_resources(PdfwDoc* doc)
{
    // The marks are cleared only when the resources were written.
    if (pdfw_resource_write(doc, "/XObject", used_entries(doc)))
        clear_used(doc);
}

int pdfw_xobject_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                                 size_t from)
{
    const std::vector<PdfwResourceEntry> entries = used_entries(doc);
    // Nothing used leaves the text untouched and counts as success.
    if (entries.empty())
        return 1;
    const int result = pdfw_resource_merge(hooks, text, from, "/XObject", entries);
    if (result == 1)
        clear_used(doc);
    return result;
}

int pdfw_xobject_merge_dict(PdfwDoc* doc, std::string& text)
{
    const std::vector<PdfwResourceEntry> entries = used_entries(doc);
    if (entries.empty())
        return 0;
    const int result = pdfw_resource_merge_dict(text, entries);
    // The marks are cleared for any non-negative result.
    if (result >= 0)
        clear_used(doc);
    return result;
}

bool pdfw_image_get_param(PdfwDoc* doc, int64_t index, int which, double& value)
{
    if (!slot_in_use(doc, index))
        return false;
    const PdfwImage& img = doc->images->images[static_cast<size_t>(index)];
    switch (which) {
    case 0:
        value = static_cast<double>(img.width);
        return true;
    case 1:
        value = static_cast<double>(img.height);
        return true;
    // The resolutions may be negative, giving only the aspect ratio, or 0 when the file gave none.
    case 2:
        value = img.res_x;
        return true;
    case 3:
        value = img.res_y;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Public calls

int pdfw_open_image_file(PdfwDoc* doc, const char* type, const char* file_name, const char* options,
                         int number)
{
    return pdfw_guard(doc, -1, -1,
                      [&] { return open_image(doc, type, file_name, options, number); });
}

int pdfw_open_image_by_type(PdfwDoc* doc, int type, const char* file_name)
{
    return pdfw_guard(doc, -1, -1, [&] {
        const char* word = type_word(type);
        if (word == nullptr)
            return -1;
        // With mask_next_image set, every open by type asks for mask slot 0.
        const bool masked = doc->images && doc->images->mask_next_image != 0;
        return open_image(doc, word, file_name, masked ? "masked" : "", 0);
    });
}

int pdfw_open_image_page(PdfwDoc* doc, int type, const char* file_name, int page)
{
    return pdfw_guard(doc, -1, -1, [&] {
        const char* word = type_word(type);
        if (word == nullptr)
            return -1;
        // Only TIFF uses the page number; other types ignore it.
        return type == 1 ? open_image(doc, word, file_name, "page", page)
                         : open_image(doc, word, file_name, "", 0);
    });
}

int pdfw_set_image_side_limit(PdfwDoc* doc, int limit)
{
    return pdfw_guard(doc, 0, 0, [&] {
        // A zero or negative limit turns the check off.
        pdfw_image_state(doc).side_limit = limit > 0 ? limit : 0;
        return 1;
    });
}

int pdfw_place_image(PdfwDoc* doc, int image, float x, float y, float scale)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_image_place(doc, image, x, y, scale);
        return 1;
    });
}

int pdfw_close_image(PdfwDoc* doc, int image)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_image_close(doc, image);
        return 1;
    });
}

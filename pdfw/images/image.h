// Images and XObjects: image slots, the XObject table, the image XObject
// writer and the importers (JPEG, PNG, TIFF, GIF). Private to the writer
// library; tests may include it.
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/lex/resource_merge.h"
#include "pdfw/lex/scan.h"
#include "pdfw/content/content_internal.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Filter codes of image data.
enum PdfwImageFilter : int32_t {
    PDFW_FILTER_NONE = 0,
    PDFW_FILTER_LZW = 1,
    PDFW_FILTER_RUNLENGTH = 2,
    PDFW_FILTER_CCITT = 3,
    PDFW_FILTER_DCT = 4,
    PDFW_FILTER_FLATE = 5,
};

// Colour-space codes of an image (10 + n: colour-space table entry n).
enum PdfwImageSpace : int32_t {
    PDFW_IMAGE_GRAY = 0,
    PDFW_IMAGE_RGB = 1,
    PDFW_IMAGE_CMYK = 2,
    PDFW_IMAGE_INDEXED = 6,
    PDFW_IMAGE_MASK = 9,
    PDFW_IMAGE_SPACE_ENTRY = 10,
};

// Largest image accepted, in pixels (width x height).
inline constexpr uint64_t kPdfwImageMaxPixels = uint64_t{1} << 28;

// Delivers an image's data to the XObject writer piece by piece. A data
// error does not throw: the reader records it and ends the data, so that the
// stream is completed; the importer then refuses the image.
class PdfwImageReader {
public:
    virtual ~PdfwImageReader() = default;
    // Called once before the first piece of each XObject.
    virtual void start(PdfwDoc* /*doc*/) { }
    // The next bytes; empty at the end of the data.
    virtual std::span<const uint8_t> next(PdfwDoc* doc) = 0;
    void fail(std::string why)
    {
        if (!failed)
            failure = std::move(why);
        failed = true;
    }
    bool failed = false;
    std::string failure;
};

// One image slot.
struct PdfwImage {
    std::string file_name;  // the file (or URL) the image came from
    int32_t reference = 0;  // 0 embedded; 1 external file `file_name`; 2 URL `file_name`
    int64_t width = 0;      // pixels
    int64_t height = 0;     // pixels, the whole image
    int32_t bits = 0;       // bits per component
    int32_t components = 0;
    int32_t filter = PDFW_FILTER_NONE;  // of the data the reader delivers
    int32_t colorspace = PDFW_IMAGE_GRAY;
    int32_t invert = 0;     // 1: /Decode inverts every component
    int32_t color_key = 0;  // 1: `key` is a colour-key mask
    std::array<uint8_t, 4> key{};
    int32_t mask_image = -1;       // slot whose XObject is this image's mask
    int32_t predictor = 1;         // predictor of LZW and Flate data passed through
    std::vector<uint8_t> palette;  // Indexed: three bytes per entry
    double res_x = 0, res_y = 0;   // pixels per inch; negative: aspect ratio only
    bool in_use = false;
    std::string decode_parms;  // entries inside /DecodeParms
    int32_t strip_count = 1;   // XObjects the image is written as
    int64_t strip_rows = 1;    // rows per strip (the last may have fewer)
    int32_t palette_id = -1;
    int32_t pass_through = 0;  // 1: data already encoded with `filter`
    int32_t xobject = -1;      // first XObject; the strips follow in order

    int32_t palette_size() const { return static_cast<int32_t>(palette.size() / 3); }
};

// An XObject table entry.
enum PdfwXObjectFlag : uint32_t { PDFW_XOBJECT_IN_USE = 1, PDFW_XOBJECT_ON_PAGE = 2 };
enum PdfwXObjectKind : int32_t { PDFW_XOBJECT_IMAGE = 1, PDFW_XOBJECT_TEMPLATE = 2 };

struct PdfwXObject {
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t kind = PDFW_XOBJECT_IMAGE;
};

// The image and XObject tables of one document (PdfwDoc::images).
struct PdfwImageState {
    std::vector<PdfwImage> images;      // 128 slots at first, doubling; reused once closed
    std::vector<PdfwXObject> xobjects;  // 128 entries at first, doubling; never reused
    int32_t xobject_count = 0;
    int32_t mask_next_image = 0;  // the next open by type number uses "masked"
    int32_t inherit_gstate = 1;   // 0: placing a template first writes the default state
    int32_t side_limit = 0;       // above 0: images this wide or high are refused
};

inline constexpr size_t kPdfwImageCapacity = 128;
inline constexpr size_t kPdfwXObjectCapacity = 128;

// The document's tables, made on first use.
PdfwImageState& pdfw_image_state(PdfwDoc* doc);
PdfwImage& pdfw_image_slot(PdfwDoc* doc, int32_t slot);

// Tables (image_table.cpp).
int32_t pdfw_image_table_take_slot(PdfwDoc* doc);
void pdfw_image_slot_reset(PdfwDoc* doc, int32_t slot);
void pdfw_image_slot_free(PdfwDoc* doc, int32_t slot);
// A new XObject entry; with id 0 a new object is begun ("N 0 obj ").
int32_t pdfw_xobject_alloc(PdfwDoc* doc, int32_t kind, int32_t id);
void pdfw_image_place(PdfwDoc* doc, int32_t n, float x, float y, float scale);
void pdfw_image_close(PdfwDoc* doc, int32_t n);
// Adds the used XObjects to the dictionary text (before its first ">>").
int pdfw_xobject_merge_dict(PdfwDoc* doc, std::string& text);
// The page's used XObjects written as its /XObject resources, or merged into
// an existing page's resource text as the colour-space merge does.
void pdfw_xobject_write_resources(PdfwDoc* doc);
int pdfw_xobject_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                                 std::size_t from);
// Width (0), height (1) or resolution (2, 3) of slot `index`.
bool pdfw_image_get_param(PdfwDoc* doc, int64_t index, int which, double& value);
// The image entries of the writer core's layer table.
void pdfw_image_layer_hooks(PdfwLayerHooks& layers);

// The image XObject of `slot` with `rows` rows (a strip, or the whole
// image); `first` for the image's first XObject. Data from `reader`.
void pdfw_image_write_xobject(PdfwDoc* doc, int32_t slot, bool first, int64_t rows,
                              PdfwImageReader* reader);

// Option words shared by the importers. Each checks the word against what
// the importer accepts and reports code 9 for anything else.
struct PdfwImageOptions {
    bool colorize = false;
    bool mask = false;
    bool masked = false;
    bool invert = false;
    bool ignoremask = false;
    bool page = false;
    int32_t number = 0;
};
enum PdfwImageOptionSet : unsigned {
    PDFW_OPT_COLORIZE = 1,
    PDFW_OPT_MASK = 2,
    PDFW_OPT_MASKED = 4,
    PDFW_OPT_INVERT = 8,
    PDFW_OPT_IGNOREMASK = 16,
    PDFW_OPT_PAGE = 32,
};
PdfwImageOptions pdfw_image_parse_options(PdfwDoc* doc, std::string_view options, int32_t number,
                                          unsigned accepted, const std::string& file_name);
// Applies "colorize", "mask" and "masked" to a filled slot; `negative_masked_is_none`
// lets a negative mask index mean no mask.
void pdfw_image_apply_options(PdfwDoc* doc, PdfwImage& img, const PdfwImageOptions& opt,
                              bool negative_masked_is_none);
// Checks a size against zero and the pixel cap; code 11 when refused.
void pdfw_image_check_size(PdfwDoc* doc, int64_t width, int64_t height,
                           const std::string& file_name);
// a x b x c, code 11 when it does not fit in `limit`.
uint64_t pdfw_image_checked_size(PdfwDoc* doc, uint64_t a, uint64_t b, uint64_t c, uint64_t limit);

// Importers: slot index, or throw (the opener resets the slot).
int32_t pdfw_image_open_jpeg(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                             std::string_view options, int32_t number);
int32_t pdfw_image_open_png(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                            std::string_view options, int32_t number);
int32_t pdfw_image_open_tiff(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                             std::string_view options, int32_t number);
int32_t pdfw_image_open_gif(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                            std::string_view options, int32_t number);

// Parsers, exposed for tests and fuzzing.
struct PdfwJpegInfo {
    int64_t soi_offset = 0;
    int32_t width = 0, height = 0, precision = 0, components = 0;
    bool adobe = false;
    bool progressive = false;
    double res_x = 0, res_y = 0;
    bool has_resolution = false;
};
// Walks the markers of a JPEG file: 1 a usable frame, 0 refused.
int pdfw_jpeg_scan(std::FILE* file, int compatibility, PdfwJpegInfo& info);
// Resolution from an APP13 Photoshop segment body; false when none.
bool pdfw_jpeg_photoshop_resolution(std::span<const uint8_t> segment, double& res_x, double& res_y);

// GIF LZW codes: checks that `blocks` (sub-block payloads concatenated)
// hold codes that LZWDecode with /EarlyChange 0 accepts; repacks them MSB
// first into `out` when given. False when the codes do not fit.
class PdfwGifRecoder {
public:
    // Feeds bytes; false once the codes are invalid. Output appended to `out`.
    bool feed(std::span<const uint8_t> bytes, std::vector<uint8_t>* out);
    // Flushes the pending bits (at end of information or end of data).
    void finish(std::vector<uint8_t>* out);
    bool ended() const { return ended_; }

private:
    bool code(uint32_t c, std::vector<uint8_t>* out);
    uint32_t width_ = 9;
    uint32_t counter_ = 257;
    uint64_t in_bits_ = 0;
    uint32_t in_count_ = 0;
    uint32_t out_byte_ = 0;
    uint32_t out_count_ = 0;
    bool full_ = false;
    bool ended_ = false;
    bool flushed_ = false;
    bool fresh_ = true;  // no code since the start or the last clear
};

// Positions a PNG file at its first IDAT chunk's data: 0 done (with
// `pass_through` telling whether that data can be passed through), 1 no PNG
// signature, 2 a malformed IHDR or no IDAT.
int pdfw_png_check_passthrough(std::FILE* file, bool& pass_through, uint32_t& idat_length);

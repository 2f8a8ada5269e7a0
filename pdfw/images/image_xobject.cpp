// The image XObject writer: dictionary, data stream, length and palette.
#include "pdfw/images/image.h"
#include "pdfw/core/output.h"
#include "pdfw/core/data_source.h"
#include "pdfw/core/pages.h"

namespace {

// A data source that hands over what an image reader delivers.
struct ReaderSource : PdfwDataSource {
    // Set by the caller before the copy starts; init and fill forward to this reader.
    PdfwImageReader* reader = nullptr;
};

// Clears `next` and `available` before starting the reader, so that nothing is copied before the
// first fill.
void reader_init(PdfwDoc* doc, PdfwDataSource* src)
{
    auto* s = static_cast<ReaderSource*>(src);
    s->next = nullptr;
    s->available = 0;
    s->reader->start(doc);
}

// Exposes the reader's next span as the source's window. An empty span returns 0, which ends the
// copy.
int reader_fill(PdfwDoc* doc, PdfwDataSource* src)
{
    auto* s = static_cast<ReaderSource*>(src);
    const std::span<const uint8_t> bytes = s->reader->next(doc);
    s->next = bytes.data();
    s->available = bytes.size();
    return bytes.empty() ? 0 : 1;
}

// Maps a filter code to its PDF filter name. PDFW_FILTER_NONE and any other unlisted code give
// nullptr, so callers only use it once a filter is set.
const char* filter_name(int32_t filter)
{
    switch (filter) {
    case PDFW_FILTER_LZW:
        return "LZWDecode";
    case PDFW_FILTER_RUNLENGTH:
        return "RunLengthDecode";
    case PDFW_FILTER_CCITT:
        return "CCITTFaxDecode";
    case PDFW_FILTER_DCT:
        return "DCTDecode";
    case PDFW_FILTER_FLATE:
        return "FlateDecode";
    default:
        return nullptr;
    }
}

// A color-key mask wins: for gray, indexed, RGB and CMYK it writes a min/max pair per component
// with both ends equal and returns. For example, key {10,20,30} on RGB gives /Mask[10 10 20 20 30
// 30]. Any other color space falls through to the explicit mask image.
void write_mask(PdfwDoc* doc, const PdfwImage& img)
{
    if (img.color_key == 1) {
        const auto& k = img.key;
        switch (img.colorspace) {
        case PDFW_IMAGE_GRAY:
        case PDFW_IMAGE_INDEXED:
            pdfw_out_printf(doc, "/Mask[%d %d] ", k[0], k[0]);
            return;
        case PDFW_IMAGE_RGB:
            pdfw_out_printf(doc, "/Mask[%d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2], k[2]);
            return;
        case PDFW_IMAGE_CMYK:
            pdfw_out_printf(doc, "/Mask[%d %d %d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2],
                            k[2], k[3], k[3]);
            return;
        default:
            break;
        }
    }
    // -1 means no mask image. Any other value must name an in-use image slot whose XObject index
    // lies below xobject_count. The reference is written with object_base added to the stored id.
    if (img.mask_image != -1) {
        PdfwImageState& st = pdfw_image_state(doc);
        if (img.mask_image < 0 || static_cast<size_t>(img.mask_image) >= st.images.size() ||
            !st.images[static_cast<size_t>(img.mask_image)].in_use)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d %s", img.mask_image, img.file_name);
        const int32_t k = st.images[static_cast<size_t>(img.mask_image)].xobject;
        if (k < 0 || k >= st.xobject_count)
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "mask %d", img.mask_image);
        pdfw_out_printf(doc, "/Mask %ld 0 R ",
                        int64_t{st.xobjects[static_cast<size_t>(k)].id} + doc->object_base);
    }
}

// `first` marks the first write of this image. Only then is the palette id allocated and `invert`
// toggled, so later writes reuse the id and keep the toggle.
void write_colorspace(PdfwDoc* doc, PdfwImage& img, bool first)
{
    switch (img.colorspace) {
    case PDFW_IMAGE_INDEXED:
        if (img.palette.empty())
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "palette %s", img.file_name);
        if (first)
            img.palette_id = pdfw_obj_alloc_id(doc);
        pdfw_out_puts(doc, "/ColorSpace[/Indexed/DeviceRGB ");
        // The highest palette index is the entry count minus one, so 16 entries give 15. The
        // palette object itself is written later by write_palette.
        pdfw_out_printf(doc, "%d %ld 0 R] ", img.palette_size() - 1,
                        int64_t{img.palette_id} + doc->object_base);
        return;
    case PDFW_IMAGE_MASK:
        pdfw_out_puts(doc, "/ImageMask true ");
        return;
    case PDFW_IMAGE_GRAY:
    case PDFW_IMAGE_RGB:
    case PDFW_IMAGE_CMYK:
        pdfw_out_printf(doc, "/ColorSpace/%s ",
                        pdfw_colorspace_names[static_cast<size_t>(img.colorspace)]);
        return;
    default:
        break;
    }
    // Values past the three device spaces select a document color space, counted from
    // PDFW_IMAGE_SPACE_ENTRY. That space is marked used, so it is referenced as an object.
    const int64_t n = int64_t{img.colorspace} - PDFW_IMAGE_SPACE_ENTRY;
    if (n < 0 || static_cast<uint64_t>(n) >= pdfw_content_state(doc).colorspaces.size())
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d %s", static_cast<int>(n), img.file_name);
    PdfwColorSpace& cs = pdfw_content_state(doc).colorspaces[static_cast<size_t>(n)];
    cs.used = 1;
    pdfw_out_printf(doc, "/ColorSpace %ld 0 R ", int64_t{cs.id} + doc->object_base);
    if (first)
        img.invert ^= 1;  // a tint of 1 is full ink
}

// Columns is written only when the width differs from 1728, the CCITT default. Rows is always
// written.
std::string ccitt_parms(PdfwDoc* doc, const PdfwImage& img, int64_t rows)
{
    std::string text;
    if (img.width != 1728)
        text += pdfw_sprintf(doc, "/Columns %ld", img.width);
    text += pdfw_sprintf(doc, "/Rows %ld", rows);
    return text;
}

// Images referenced by file (reference 1) or by URL (reference 2) get an empty stream with /Length
// 0. Their filter goes to /FFilter and /FDecodeParms, which describe the external data.
void write_external(PdfwDoc* doc, const PdfwImage& img, int64_t rows)
{
    if (img.filter != PDFW_FILTER_NONE) {
        pdfw_out_printf(doc, "/FFilter[/%s] ", filter_name(img.filter));
        if (img.filter == PDFW_FILTER_CCITT)
            pdfw_out_printf(doc, "/FDecodeParms[<<%s%s>>] ", ccitt_parms(doc, img, rows),
                            img.decode_parms);
    }
    const std::string name = pdfw_literal_text(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(img.file_name.data()), img.file_name.size()));
    if (img.reference == 1)
        pdfw_out_printf(doc, "/F%s/Length 0", name);
    else
        pdfw_out_printf(doc, "/F<</FS/URL/F%s>>/Length 0", name);
    pdfw_out_puts(doc, ">> ");
    pdfw_out_puts(doc, kPdfwStreamKeyword);
    pdfw_out_puts(doc, "\rendstream endobj ");
}

// Writes the caller's decode parameters first. Predictor entries are added only for LZW or Flate
// with a predictor other than 1. For example, an 8-bit RGB image of width 100 with predictor 15
// gives /Predictor 15/Columns 100/Colors 3.
void write_decode_parms(PdfwDoc* doc, const PdfwImage& img, int64_t rows)
{
    std::string text = "/DecodeParms[<<";
    text += img.decode_parms;
    if ((img.filter == PDFW_FILTER_LZW || img.filter == PDFW_FILTER_FLATE) && img.predictor != 1) {
        text += pdfw_sprintf(doc, "/Predictor %d/Columns %ld", img.predictor, img.width);
        if (img.bits != 8)
            text += pdfw_sprintf(doc, "/BitsPerComponent %d", img.bits);
        if (img.colorspace == PDFW_IMAGE_RGB)
            text += "/Colors 3";
        else if (img.colorspace == PDFW_IMAGE_CMYK)
            text += "/Colors 4";
    }
    if (img.filter == PDFW_FILTER_CCITT)
        text += ccitt_parms(doc, img, rows);
    text += ">>] ";
    pdfw_out_puts(doc, text);
}

// The length goes in its own object, because it is known only after the stream body has been
// written.
void write_length(PdfwDoc* doc, int32_t id, int64_t length)
{
    pdfw_obj_begin(doc, id);
    pdfw_out_printf(doc, "%ld endobj ", length);
}

// The data of `src` as the stream body of object `id`; returns its length.
int64_t write_body(PdfwDoc* doc, PdfwDataSource* src, int32_t id, bool raw)
{
    const int64_t start = pdfw_out_tell(doc);
    if (raw) {
        pdfw_copy_source_compressed(doc, src, id, 0);
    } else if (pdfw_crypt_mode(doc) != 0) {
        pdfw_copy_source_encrypted(doc, src, id, 0);
    } else {
        pdfw_copy_source(doc, src);
    }
    return pdfw_out_tell(doc) - start;
}

// Writes the palette as its own stream, under the id reserved in write_colorspace. Its length is
// an indirect object, like the image's, and the data goes through the compressing copy.
void write_palette(PdfwDoc* doc, const PdfwImage& img)
{
    pdfw_obj_begin(doc, img.palette_id);
    pdfw_out_puts(doc, " <<");
    if (doc->compress_level != 0)
        pdfw_out_puts(doc, "/Filter[/FlateDecode] ");
    const int32_t length_id = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, "/Length %ld 0 R ", int64_t{length_id} + doc->object_base);
    pdfw_out_puts(doc, ">> ");
    pdfw_out_puts(doc, kPdfwStreamKeyword);
    PdfwDataSource src;
    pdfw_make_memory_source(src, img.palette);
    const int64_t length = write_body(doc, &src, img.palette_id, true);
    pdfw_out_puts(doc, "\rendstream endobj ");
    write_length(doc, length_id, length);
}

// Reopens the page content that pdfw_image_write_xobject closed. Bit 2 of flush_mode forces a
// flush. Clears the mask-next-image flag for the following image.
void finish(PdfwDoc* doc)
{
    if (doc->current_state() == PDFW_STATE_PAGE)
        pdfw_content_begin(doc);
    if (doc->flush_mode & 2)
        pdfw_out_flush(doc);
    pdfw_image_state(doc).mask_next_image = 0;
}

}  // namespace

void pdfw_image_write_xobject(PdfwDoc* doc, int32_t slot, bool first, int64_t rows,
                              PdfwImageReader* reader)
{
    PdfwImage& img = pdfw_image_slot(doc, slot);
    // Both sides must be positive and fit in 32 bits. Otherwise a limit error is reported.
    if (img.width <= 0 || rows <= 0 || img.width > INT32_MAX || rows > INT32_MAX)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "image size %s", img.file_name);
    // The object is written straight to the output, so an open page content stream is ended first;
    // finish reopens it.
    if (doc->current_state() == PDFW_STATE_PAGE)
        pdfw_content_end(doc);
    // Every call allocates a new XObject. Only the first write records its index in the image
    // slot, which write_mask then uses for /Mask references.
    const int32_t index = pdfw_xobject_alloc(doc, PDFW_XOBJECT_IMAGE, 0);
    if (first)
        img.xobject = index;
    const int32_t id = pdfw_image_state(doc).xobjects[static_cast<size_t>(index)].id;
    pdfw_out_puts(doc, " <<");
    pdfw_out_printf(doc,
                    "/Width %ld /Height %ld /BitsPerComponent %d /Subtype /Image /Type /XObject ",
                    img.width, rows, img.bits);
    write_mask(doc, img);
    write_colorspace(doc, img, first);
    if (img.reference == 1 || img.reference == 2) {
        write_external(doc, img, rows);
        finish(doc);
        return;
    }
    const int32_t length_id = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, "/Length %ld 0 R ", int64_t{length_id} + doc->object_base);
    // Data not passed through gets Flate when the document compresses, and no filter otherwise.
    if (img.pass_through == 0)
        img.filter = doc->compress_level != 0 ? PDFW_FILTER_FLATE : PDFW_FILTER_NONE;
    if (img.filter != PDFW_FILTER_NONE)
        pdfw_out_printf(doc, "/Filter[/%s] ", filter_name(img.filter));
    if (img.pass_through == 1)
        write_decode_parms(doc, img, rows);
    // One "1 0" pair per component, so four components give /Decode[1 0 1 0 1 0 1 0].
    if (img.invert == 1) {
        std::string decode = "/Decode[1 0";
        for (int32_t c = 1; c < img.components; ++c)
            decode += " 1 0";
        pdfw_out_puts(doc, decode + "] ");
    }
    pdfw_out_puts(doc, ">> ");
    pdfw_out_puts(doc, kPdfwStreamKeyword);
    ReaderSource src;
    src.init = reader_init;
    src.fill = reader_fill;
    src.terminate = pdfw_noop_source_step;
    src.reader = reader;
    const int64_t length = write_body(doc, &src, id, img.pass_through == 0);
    pdfw_out_puts(doc, "\rendstream endobj ");
    write_length(doc, length_id, length);
    if (doc->flush_mode & 2)
        pdfw_out_flush(doc);
    // The palette is written only once, after the first image object that refers to it.
    if (first && img.colorspace == PDFW_IMAGE_INDEXED)
        write_palette(doc, img);
    finish(doc);
}

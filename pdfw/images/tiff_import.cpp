// TIFF import through libtiff. Strips whose coding PDF can decode (CCITT
// fax, LZW, Deflate, PackBits) are copied as they are, one image XObject per
// strip; any other image is decoded band by band (RGBA, or scanlines for
// CMYK) and compressed by the output.
//
// Each file is opened with its own error and warning handlers (messages are
// dropped) and a cap on single allocations; the process-wide handlers of
// libtiff are never touched.
#include "pdfw/images/image.h"

#include <tiffio.h>

#include <array>
#include <cstdarg>
#include <cstring>
#include <filesystem>

namespace {

// Target byte size of one band of decoded output. The rows per band come from this value, so a
// wider image gets fewer rows per band.
constexpr size_t kBand = 65536;
// The largest single allocation libtiff may make for this file: 256 << 20, which is 268435456
// bytes.
constexpr tmsize_t kMaxSingleAlloc = tmsize_t{256} << 20;

// Error and warning handler for each file. It ignores the message, and returning 1 marks it
// handled, so libtiff's process-wide handlers are not called.
int drop_message(TIFF* /*tif*/, void* /*user*/, const char* /*module*/, const char* /*fmt*/,
                 va_list /*ap*/)
{
    return 1;
}

// Closes the handle when the owning pointer goes away, so every early return in
// pdfw_image_open_tiff closes the file.
struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Returns null when the options cannot be allocated or the open fails. The options are freed on
// return, after TIFFOpenExt has used them.
TiffPtr open_tiff(const std::string& file_name)
{
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> opts(TIFFOpenOptionsAlloc(),
                                                                      TIFFOpenOptionsFree);
    if (!opts)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), drop_message, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), drop_message, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), kMaxSingleAlloc);
    return TiffPtr(TIFFOpenExt(file_name.c_str(), "r", opts.get()));
}

// Returns -1 when the size cannot be read. The caller treats any size of 0 or less as a failed
// open and uses the size as the cap on strip byte counts.
int64_t file_size(const std::string& file_name)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_name, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

template <class T>
bool get_field(TIFF* tif, uint32_t tag, T& value)
{
    return TIFFGetField(tif, tag, &value) == 1;
}
// Gives libtiff's default for an absent tag; the value-initialised zero stays when libtiff has no
// default either.
template <class T>
T get_defaulted(TIFF* tif, uint32_t tag)
{
    T value{};
    TIFFGetFieldDefaulted(tif, tag, &value);
    return value;
}

// Resolution in pixels per inch from the file's tags (0 when none).
void read_resolution(TIFF* tif, PdfwImage& img)
{
    // Both tags must be present and positive, and `!(x > 0)` also turns away NaN. For example,
    // 118.11 per centimetre becomes 118.11 * 2.54 = 300 per inch. Any other unit leaves the
    // resolution as it was.
    float x = 0, y = 0;
    if (!get_field(tif, TIFFTAG_XRESOLUTION, x) || !get_field(tif, TIFFTAG_YRESOLUTION, y) ||
        !(x > 0) || !(y > 0))
        return;
    switch (get_defaulted<uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT)) {
    case RESUNIT_INCH:
        img.res_x = x;
        img.res_y = y;
        break;
    case RESUNIT_CENTIMETER:
        img.res_x = x * 2.54;
        img.res_y = y * 2.54;
        break;
    case RESUNIT_NONE:
        img.res_x = -x;
        img.res_y = -y;
        break;
    default:
        break;
    }
}

// One raw strip, capped by the file size; the bytes actually read.
bool read_raw_strip(TIFF* tif, uint32_t strip, int64_t size_cap, std::vector<uint8_t>& buffer)
{
    // A count of zero, or one larger than the whole file, cannot be real and is refused before
    // anything is allocated.
    const uint64_t count = TIFFGetStrileByteCount(tif, strip);
    if (count == 0 || count > static_cast<uint64_t>(size_cap))
        return false;
    buffer.resize(static_cast<size_t>(count));
    const tmsize_t got = TIFFReadRawStrip(tif, strip, buffer.data(), static_cast<tmsize_t>(count));
    if (got <= 0)
        return false;
    // Shrinks the buffer to the bytes libtiff actually returned, which may be fewer than the
    // count.
    buffer.resize(static_cast<size_t>(got));
    // Strips stored least significant bit first are bit-reversed, so the passed-through bytes are
    // always most significant bit first.
    if (get_defaulted<uint16_t>(tif, TIFFTAG_FILLORDER) == FILLORDER_LSB2MSB)
        TIFFReverseBits(buffer.data(), static_cast<tmsize_t>(buffer.size()));
    return true;
}

// PackBits strips that hold the no-op header 128 (which ends RunLengthDecode).
bool packbits_has_noop(std::span<const uint8_t> data)
{
    // Walks the PackBits headers. After a header n below 128, the next n + 1 bytes are literals.
    // After a header above 128, one byte is repeated, so one byte is skipped. For example, header
    // 2 skips 3 bytes. A truncated run simply ends the walk.
    size_t i = 0;
    while (i < data.size()) {
        const uint8_t n = data[i++];
        if (n == 128)
            return true;
        i += n < 128 ? size_t{n} + 1 : 1;
    }
    return false;
}

// One strip of a pass-through image.
class TiffStripReader : public PdfwImageReader {
public:
    // The caller sets `strip` before each call to start.
    TiffStripReader(TIFF* tif, int64_t size_cap) : tif_(tif), size_cap_(size_cap) { }
    uint32_t strip = 0;
    void start(PdfwDoc* /*doc*/) override
    {
        // Resetting this lets the same reader hand out each strip once in turn.
        given_ = false;
        if (!read_raw_strip(tif_, strip, size_cap_, buffer_)) {
            buffer_.clear();
            fail("TIFF strip");
        }
    }
    std::span<const uint8_t> next(PdfwDoc* /*doc*/) override
    {
        // Hands out the whole strip on the first call and an empty span on every later call or
        // after a failure.
        if (given_ || failed)
            return {};
        given_ = true;
        return {buffer_.data(), buffer_.size()};
    }

private:
    TIFF* tif_;
    int64_t size_cap_;
    bool given_ = false;
    std::vector<uint8_t> buffer_;
};

// Rows decoded to RGBA by libtiff, a band at a time, as 1 or 3 components.
class TiffRgbaReader : public PdfwImageReader {
public:
    TiffRgbaReader(TIFF* tif, uint32_t width, uint32_t height, int components)
        : tif_(tif), width_(width), height_(height), components_(components)
    { }
    // Ends the RGBA state only when TIFFRGBAImageBegin succeeded.
    ~TiffRgbaReader() override
    {
        if (begun_)
            TIFFRGBAImageEnd(&rgba_);
    }
    void start(PdfwDoc* /*doc*/) override
    {
        // Buffer for the reason libtiff gives when it refuses or cannot begin the image.
        std::array<char, 1024> message{};
        if (!TIFFRGBAImageOK(tif_, message.data()) ||
            !TIFFRGBAImageBegin(&rgba_, tif_, 1, message.data())) {
            fail("TIFF image");
            return;
        }
        begun_ = true;
        // Requests top-left orientation, so bands come out top row first whatever orientation the
        // file declares.
        rgba_.req_orientation = ORIENTATION_TOPLEFT;
    }
    std::span<const uint8_t> next(PdfwDoc* /*doc*/) override
    {
        if (failed || !begun_ || row_ >= height_)
            return {};
        // Rows per band are kBand / (width * 4 + 1), at least 1 and at most the rows left. For
        // width 1000 that is 65536 / 4001 = 16 rows.
        const uint32_t rows =
            std::min<uint32_t>(height_ - row_, std::max<uint32_t>(1, kBand / (width_ * 4u + 1)));
        raster_.assign(size_t{width_} * rows, 0);
        // Selects the first row of this band inside the image.
        rgba_.row_offset = static_cast<int>(row_);
        rgba_.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba_, raster_.data(), width_, rows)) {
            fail("TIFF data");
            return {};
        }
        row_ += rows;
        // For one component only the red byte is kept as the grey value. Green and blue are kept
        // for three components, and alpha is always dropped.
        out_.resize(raster_.size() * static_cast<size_t>(components_));
        uint8_t* o = out_.data();
        for (uint32_t p : raster_) {
            *o++ = static_cast<uint8_t>(TIFFGetR(p));
            if (components_ == 3) {
                *o++ = static_cast<uint8_t>(TIFFGetG(p));
                *o++ = static_cast<uint8_t>(TIFFGetB(p));
            }
        }
        return {out_.data(), out_.size()};
    }

private:
    TIFF* tif_;
    uint32_t width_, height_;
    int components_;
    TIFFRGBAImage rgba_{};
    bool begun_ = false;
    uint32_t row_ = 0;
    std::vector<uint32_t> raster_;
    std::vector<uint8_t> out_;
};

// CMYK rows read as scanlines, each checked against the row size.
class TiffCmykReader : public PdfwImageReader {
public:
    TiffCmykReader(TIFF* tif, uint32_t width, uint32_t height)
        : tif_(tif), width_(width), height_(height)
    { }
    std::span<const uint8_t> next(PdfwDoc* /*doc*/) override
    {
        if (failed || row_ >= height_)
            return {};
        // Eight-bit interleaved CMYK is 4 bytes per pixel. The caller allows only that layout on
        // this path.
        const size_t row_bytes = size_t{width_} * 4;
        // For width 1000, a row is 4000 bytes, so 65536 / 4000 gives 16 rows per band.
        const uint32_t rows =
            std::min<uint32_t>(height_ - row_, std::max<size_t>(1, kBand / row_bytes));
        out_.assign(row_bytes * rows, 0);
        // A scanline of zero bytes, or one longer than a row, fails the read. A shorter scanline
        // leaves the zeros that `assign` wrote at the end of the row.
        scan_.resize(static_cast<size_t>(TIFFScanlineSize(tif_)));
        // `row_` advances with each scanline, so the rows are read in order from the top, band
        // after band.
        for (uint32_t i = 0; i < rows; ++i, ++row_) {
            if (scan_.empty() || scan_.size() > row_bytes ||
                TIFFReadScanline(tif_, scan_.data(), row_, 0) < 0) {
                fail("TIFF data");
                return {};
            }
            std::memcpy(out_.data() + i * row_bytes, scan_.data(), scan_.size());
        }
        return {out_.data(), out_.size()};
    }

private:
    TIFF* tif_;
    uint32_t width_, height_;
    uint32_t row_ = 0;
    std::vector<uint8_t> scan_;
    std::vector<uint8_t> out_;
};

// Palette of 2^bits entries from the colour map; 16-bit maps scaled to 8.
bool read_palette(TIFF* tif, int bits, std::vector<uint8_t>& palette)
{
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // All three channel pointers must be present. The map is read as 2^bits entries per channel.
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue)
        return false;
    // bits is 1, 2, 4 or 8 (checked by the caller), so there are at most 256 entries.
    const size_t n = size_t{1} << bits;
    // If any entry is 256 or more, the map is taken as 16-bit and scaled, for example 65535 to 255
    // and 32768 to 127. Otherwise the low byte is used as it is.
    bool wide = false;
    for (size_t i = 0; i < n; ++i)
        wide = wide || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    palette.resize(n * 3);
    for (size_t i = 0; i < n; ++i) {
        const uint16_t v[3] = {red[i], green[i], blue[i]};
        for (int c = 0; c < 3; ++c)
            palette[i * 3 + static_cast<size_t>(c)] =
                static_cast<uint8_t>(wide ? v[c] * 255u / 65535u : v[c] & 0xFF);
    }
    return true;
}

// Tag values collected by pdfw_image_open_tiff. The defaults apply only to fields the caller does
// not fill in.
struct TiffLayout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, compression = 1, planar = 1, photometric = 0, inkset = 1,
             predictor = 1;
    uint16_t extra = 0;
    bool has_photometric = false;
    bool tiled = false;
    bool has_colormap = false;
};

// Filter, parameters and bits of strips passed through, or none when the
// image has to be decoded; refused (false) for codings neither path takes.
bool choose_path(TIFF* tif, const TiffLayout& t, int64_t size_cap, PdfwImage& img)
{
    // Strips with interleaved samples and no extra samples, the only layout LZW, Deflate and
    // PackBits are passed through for.
    const bool plain_layout =
        !t.tiled && t.extra == 0 && !(t.planar == PLANARCONFIG_SEPARATE && t.samples > 1);
    // One-sample bilevel strips, the only images passed through as CCITT fax.
    const bool fax = !t.tiled && t.samples == 1 && t.bits == 1;
    // CCITTFaxDecode takes 0 bits as black by default, so /BlackIs1 true is added for MinIsBlack
    // images.
    const std::string black = t.photometric == PHOTOMETRIC_MINISBLACK ? "/BlackIs1 true" : "";
    std::vector<uint8_t> strip;
    switch (t.compression) {
    case COMPRESSION_CCITTRLE:
        // Returning true without setting pass_through sends the image down the decode path.
        if (!fax)
            return true;
        img.filter = PDFW_FILTER_CCITT;
        // Modified Huffman rows are byte-aligned and have no end-of-block code. /K keeps its
        // default 0.
        img.decode_parms = "/EndOfBlock false/EncodedByteAlign true" + black;
        break;
    case COMPRESSION_CCITTFAX3: {
        if (!fax)
            return true;
        img.filter = PDFW_FILTER_CCITT;
        const uint32_t options = get_defaulted<uint32_t>(tif, TIFFTAG_GROUP3OPTIONS);
        // Two-dimensional Group 3 coding needs /K 1; one-dimensional coding keeps the default /K
        // 0.
        img.decode_parms = ((options & GROUP3OPT_2DENCODING) ? "/K 1" : "") + black;
        break;
    }
    case COMPRESSION_CCITTFAX4:
        if (!fax)
            return true;
        img.filter = PDFW_FILTER_CCITT;
        img.decode_parms = "/K -1" + black;
        break;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        // A predictor other than none (1) or horizontal differencing (2) refuses the whole image.
        if (t.predictor != 1 && t.predictor != 2)
            return false;
        if (!plain_layout)
            return false;
        // Only the first strip is probed. Old-style data starting with a zero byte and an odd
        // second byte goes to the decode path.
        if (t.compression == COMPRESSION_LZW) {
            // Old-style LZW (codes least significant bit first) is decoded.
            if (!read_raw_strip(tif, 0, size_cap, strip))
                return false;
            if (strip.size() >= 2 && strip[0] == 0 && (strip[1] & 1))
                return true;
        }
        img.filter = t.compression == COMPRESSION_LZW ? PDFW_FILTER_LZW : PDFW_FILTER_FLATE;
        img.predictor = t.predictor;
        break;
    case COMPRESSION_PACKBITS:
        if (!plain_layout)
            return true;
        // Every strip is scanned, and a single no-op header in any of them sends the image to
        // decoding.
        for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
            if (!read_raw_strip(tif, s, size_cap, strip))
                return false;
            if (packbits_has_noop(strip))
                return true;
        }
        img.filter = PDFW_FILTER_RUNLENGTH;
        break;
    case COMPRESSION_JPEG:
        return false;
    default:
        return true;
    }
    // Only the cases that break out of the switch reach here and mark the image for pass-through.
    img.pass_through = 1;
    img.bits = img.filter == PDFW_FILTER_CCITT ? 1 : t.bits;
    // CCITT polarity is already handled by /BlackIs1. Other MinIsWhite data flips `invert`, and
    // the XOR lets the user's invert option combine with it later.
    if (img.filter != PDFW_FILTER_CCITT && t.photometric == PHOTOMETRIC_MINISWHITE)
        img.invert ^= 1;
    return true;
}

// Writes one XObject per strip, with only the first call flagged as the first. For height 100 and
// 32 rows per strip, the four strips hold 32, 32, 32 and 4 rows.
int32_t write_strips(PdfwDoc* doc, int32_t slot, TIFF* tif, int64_t size_cap)
{
    PdfwImage& img = pdfw_image_slot(doc, slot);
    TiffStripReader reader(tif, size_cap);
    const int64_t height = img.height;
    for (int32_t k = 0; k < img.strip_count; ++k) {
        const int64_t rows =
            std::min<int64_t>(img.strip_rows, height - int64_t{k} * img.strip_rows);
        reader.strip = static_cast<uint32_t>(k);
        pdfw_image_write_xobject(doc, slot, k == 0, rows, &reader);
        if (reader.failed)
            break;
    }
    // The palette is released once every strip has been written.
    img.palette = std::vector<uint8_t>();
    // A failed strip stops the loop, and the failure is reported once, with its file name.
    if (reader.failed)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s %s", reader.failure, img.file_name);
    return slot;
}

}  // namespace

int32_t pdfw_image_open_tiff(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                             std::string_view options, int32_t number)
{
    PdfwImage& img = pdfw_image_slot(doc, slot);
    img.file_name = file_name;
    const PdfwImageOptions opt = pdfw_image_parse_options(
        doc, options, number,
        PDFW_OPT_COLORIZE | PDFW_OPT_MASK | PDFW_OPT_MASKED | PDFW_OPT_INVERT | PDFW_OPT_PAGE,
        file_name);
    TiffPtr tif = open_tiff(file_name);
    const int64_t size_cap = file_size(file_name);
    // A file that cannot be opened, or whose size is 0 or unknown, is refused.
    if (!tif || size_cap <= 0)
        return -1;
    // The page option is one-based, so directory number - 1 is read. A number below 1 is refused.
    if (opt.page &&
        (opt.number < 1 || !TIFFSetDirectory(tif.get(), static_cast<tdir_t>(opt.number - 1))))
        return -1;
    TIFF* t_ = tif.get();
    TiffLayout t;
    t.has_photometric = get_field(t_, TIFFTAG_PHOTOMETRIC, t.photometric);
    // These photometric interpretations are refused on both paths.
    if (t.has_photometric &&
        (t.photometric == PHOTOMETRIC_MASK || t.photometric == PHOTOMETRIC_YCBCR ||
         t.photometric == PHOTOMETRIC_CIELAB))
        return -1;
    if (!get_field(t_, TIFFTAG_IMAGEWIDTH, t.width) ||
        !get_field(t_, TIFFTAG_IMAGELENGTH, t.height))
        return -1;
    t.bits = get_defaulted<uint16_t>(t_, TIFFTAG_BITSPERSAMPLE);
    t.samples = get_defaulted<uint16_t>(t_, TIFFTAG_SAMPLESPERPIXEL);
    t.compression = get_defaulted<uint16_t>(t_, TIFFTAG_COMPRESSION);
    t.planar = get_defaulted<uint16_t>(t_, TIFFTAG_PLANARCONFIG);
    t.predictor = get_defaulted<uint16_t>(t_, TIFFTAG_PREDICTOR);
    t.inkset = get_defaulted<uint16_t>(t_, TIFFTAG_INKSET);
    uint16_t* extra_types = nullptr;
    TIFFGetFieldDefaulted(t_, TIFFTAG_EXTRASAMPLES, &t.extra, &extra_types);
    t.tiled = TIFFIsTiled(t_) != 0;
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    t.has_colormap = TIFFGetField(t_, TIFFTAG_COLORMAP, &r, &g, &b) == 1;
    // Only 1, 2, 4 and 8 bits per sample are taken.
    if (t.bits != 1 && t.bits != 2 && t.bits != 4 && t.bits != 8)
        return -1;
    img.width = t.width;
    img.height = t.height;
    img.components = t.samples;
    img.bits = t.bits;
    // The decode path writes a single XObject. Pass-through may raise this count below.
    img.strip_count = 1;
    pdfw_image_check_size(doc, img.width, img.height, file_name);
    read_resolution(t_, img);

    if (!choose_path(t_, t, size_cap, img))
        return -1;
    if (img.pass_through == 1) {
        // Rows per strip from 1 to the height; the strips must cover the image
        // exactly, one XObject each.
        uint32_t rows = get_defaulted<uint32_t>(t_, TIFFTAG_ROWSPERSTRIP);
        // A rows-per-strip value of 0, or one above the height, means a single strip of the whole
        // height.
        if (rows == 0 || rows > t.height)
            rows = t.height;
        const uint64_t strips = TIFFNumberOfStrips(t_);
        // The strip count must equal ceil(height / rows), for example 4 for height 100 and 32
        // rows. Otherwise the slot starts over from a default image carrying only the size,
        // components and resolution.
        if (strips != (uint64_t{t.height} + rows - 1) / rows) {
            img = PdfwImage{};
            img.file_name = file_name;
            img.width = t.width;
            img.height = t.height;
            img.components = t.samples;
            read_resolution(t_, img);
        } else {
            img.strip_rows = rows;
            img.strip_count = static_cast<int32_t>(strips);
        }
    }
    const bool decoded = img.pass_through == 0;
    // Decoded data is always 8 bits with no filter. A one-sample palette image comes out of the
    // RGBA reader as three components.
    if (decoded) {
        img.bits = 8;
        img.filter = PDFW_FILTER_NONE;
        if (img.components == 1 && t.has_colormap)
            img.components = 3;
    }
    if (opt.invert)
        img.invert ^= 1;
    const bool cmyk_tags = t.photometric == PHOTOMETRIC_SEPARATED;
    // The colour space follows the component count. Counts other than 1, 3 and 4 are refused.
    switch (img.components) {
    case 1:
        img.colorspace = PDFW_IMAGE_GRAY;
        break;
    case 3:
        img.colorspace = PDFW_IMAGE_RGB;
        break;
    case 4:
        // Four separated samples must use the CMYK ink set. Decoded CMYK must also be 8-bit and
        // interleaved, since TiffCmykReader copies 4 bytes per pixel.
        if (cmyk_tags && t.inkset != INKSET_CMYK)
            return -1;
        if (cmyk_tags) {
            img.colorspace = PDFW_IMAGE_CMYK;
            if (decoded && (t.bits != 8 || t.planar == PLANARCONFIG_SEPARATE))
                return -1;
        } else {
            // Four samples that are not CMYK cannot be passed through. When decoded they go
            // through RGBA and lose the fourth sample.
            if (!decoded)
                return -1;
            img.components = 3;
            img.colorspace = PDFW_IMAGE_RGB;
        }
        break;
    default:
        return -1;
    }
    // A passed-through palette image keeps its indices and uses the colour map as an indexed space
    // with one component.
    if (!decoded && t.photometric == PHOTOMETRIC_PALETTE) {
        if (!read_palette(t_, t.bits, img.palette))
            return -1;
        img.colorspace = PDFW_IMAGE_INDEXED;
        img.components = 1;
    }
    pdfw_image_apply_options(doc, img, opt, true);
    // A masked image spread over several strips is reported, and the import still goes on.
    if (opt.masked && img.mask_image != -1 && img.strip_count > 1)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d %s", opt.number, file_name);
    img.in_use = true;
    if (!decoded)
        return write_strips(doc, slot, t_, size_cap);

    std::unique_ptr<PdfwImageReader> reader;
    // CMYK is read as raw scanlines. Every other decoded image goes through libtiff's RGBA
    // conversion with 1 or 3 components.
    if (img.colorspace == PDFW_IMAGE_CMYK)
        reader = std::make_unique<TiffCmykReader>(t_, t.width, t.height);
    else
        reader =
            std::make_unique<TiffRgbaReader>(t_, t.width, t.height, img.components == 1 ? 1 : 3);
    pdfw_image_write_xobject(doc, slot, true, img.height, reader.get());
    // The reader's failure is reported once, after the single XObject has been written.
    if (reader->failed)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s %s", reader->failure, file_name);
    return slot;
}

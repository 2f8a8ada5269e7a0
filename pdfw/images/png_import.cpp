// PNG import through libpng. Non-interlaced images of at most 8 bits per
// sample without alpha pass their IDAT data through (FlateDecode with the PNG
// predictors); any other image is decoded by libpng, band by band where the
// file is not interlaced.
//
// libpng reports errors by longjmp: every call into it is made from the
// C-style functions below, whose frames hold no C++ object, and the reader
// object releases the structures explicitly.
#include "pdfw/images/image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBand = 65536;
constexpr uint32_t kMaxChunk = 0x7FFFFFFFu;
constexpr uint32_t kMaxSide = 1u << 24;
const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
// Bytes read from the file at a time: photographs are megabytes long.
constexpr size_t kReadBuffer = size_t{256} << 10;

// Opens the file to read through `buffer`, which must outlive it.
std::FILE* open_for_reading(const std::string& file_name, std::vector<char>& buffer)
{
    std::FILE* f = std::fopen(file_name.c_str(), "rb");
    if (f != nullptr) {
        buffer.resize(kReadBuffer);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    }
    return f;
}

// Everything libpng touches: a plain record, no destructors.
struct PngJob {
    PdfwDoc* doc;
    std::FILE* file;
    png_structp png;
    png_infop info;
    png_uint_32 width, height;
    int bit_depth, color_type, interlace;
    int passes;
    size_t row_bytes;
    int palette_count;
    uint8_t palette[256 * 3];
    int has_trns;
    int trns_index;  // palette: first index with alpha below 128, -1 none
    uint8_t trns_key[3];
    double res_x, res_y;
};

[[noreturn]] void png_error_fn(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}
void png_warning_fn(png_structp /*png*/, png_const_charp /*message*/) { }

png_voidp png_malloc_fn(png_structp png, png_alloc_size_t size)
{
    auto* doc = static_cast<PdfwDoc*>(png_get_mem_ptr(png));
    return doc->allocate(doc, size, "png");
}
void png_free_fn(png_structp png, png_voidp block)
{
    auto* doc = static_cast<PdfwDoc*>(png_get_mem_ptr(png));
    if (block != nullptr)
        doc->release(doc, block);
}

// Creates the structures and reads the header; 1 done, 0 failed (the
// caller then releases what was made).
int png_read_header(PngJob* job)
{
    job->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, job, png_error_fn, png_warning_fn,
                                        job->doc, png_malloc_fn, png_free_fn);
    if (job->png == nullptr)
        return 0;
    job->info = png_create_info_struct(job->png);
    if (job->info == nullptr)
        return 0;
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    png_set_user_limits(job->png, kMaxSide, kMaxSide);
    // Of the ancillary chunks only tRNS and pHYs are used: the others are
    // skipped unread, so that no chunk is held at the length it claims.
    static const png_byte kUsed[] = "pHYs";
    png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_AS_DEFAULT, kUsed, 1);
    png_init_io(job->png, job->file);
    png_set_sig_bytes(job->png, 8);
    png_read_info(job->png, job->info);
    int compression = 0, filter = 0;
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bit_depth, &job->color_type,
                 &job->interlace, &compression, &filter);
    if (job->bit_depth == 16)
        png_set_strip_16(job->png);
    if (job->color_type & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(job->png);
    job->palette_count = 0;
    if (job->color_type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(job->png, job->info, &entries, &count) == 0 || count <= 0 || count > 256)
            return 0;
        for (int i = 0; i < count; ++i) {
            job->palette[3 * i] = entries[i].red;
            job->palette[3 * i + 1] = entries[i].green;
            job->palette[3 * i + 2] = entries[i].blue;
        }
        job->palette_count = count;
    }
    job->has_trns = 0;
    job->trns_index = -1;
    if (png_get_valid(job->png, job->info, PNG_INFO_tRNS)) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p color = nullptr;
        png_get_tRNS(job->png, job->info, &alpha, &count, &color);
        const int shift = job->bit_depth == 16 ? 8 : 0;
        if (job->color_type == PNG_COLOR_TYPE_GRAY && color != nullptr) {
            job->has_trns = 1;
            job->trns_key[0] = static_cast<uint8_t>(color->gray >> shift);
        } else if (job->color_type == PNG_COLOR_TYPE_RGB && color != nullptr) {
            job->has_trns = 1;
            job->trns_key[0] = static_cast<uint8_t>(color->red >> shift);
            job->trns_key[1] = static_cast<uint8_t>(color->green >> shift);
            job->trns_key[2] = static_cast<uint8_t>(color->blue >> shift);
        } else if (job->color_type == PNG_COLOR_TYPE_PALETTE && alpha != nullptr && count > 0) {
            for (int i = 0; i < count && i < 256; ++i) {
                if (alpha[i] < 128) {
                    job->has_trns = 1;
                    job->trns_index = i;
                    break;
                }
            }
        }
    }
    const png_uint_32 xppm = png_get_x_pixels_per_meter(job->png, job->info);
    const png_uint_32 yppm = png_get_y_pixels_per_meter(job->png, job->info);
    if (xppm != 0 && yppm != 0) {
        job->res_x = xppm * 0.0254;
        job->res_y = yppm * 0.0254;
    } else {
        const float aspect = png_get_pixel_aspect_ratio(job->png, job->info);
        job->res_x = aspect != 0 ? -1 : 0;
        job->res_y = aspect != 0 ? -static_cast<double>(aspect) : 0;
    }
    job->passes = png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    job->row_bytes = png_get_rowbytes(job->png, job->info);
    return 1;
}

// Reads `count` rows of a non-interlaced image into `rows`; 1 done, 0 failed.
int png_read_rows_into(PngJob* job, uint8_t* rows, size_t count)
{
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    for (size_t i = 0; i < count; ++i)
        png_read_row(job->png, rows + i * job->row_bytes, nullptr);
    return 1;
}

// Reads a whole (interlaced) image through `pointers`; 1 done, 0 failed.
int png_read_whole(PngJob* job, png_bytepp pointers)
{
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    png_read_image(job->png, pointers);
    return 1;
}

void png_release(PngJob* job)
{
    if (job->png != nullptr)
        png_destroy_read_struct(&job->png, job->info != nullptr ? &job->info : nullptr, nullptr);
    job->png = nullptr;
    job->info = nullptr;
    if (job->file != nullptr)
        std::fclose(job->file);
    job->file = nullptr;
}

// Owns the job; releases libpng's structures and the file.
struct PngJobOwner {
    std::vector<char> buffer;  // the file's read buffer
    PngJob job{};
    ~PngJobOwner() { png_release(&job); }
};

bool read_u32(std::FILE* f, uint32_t& value)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return true;
}

// IDAT payloads of a file positioned at the first IDAT chunk's data.
class PngPassReader : public PdfwImageReader {
public:
    PngPassReader(std::FILE* file, uint32_t first_length)
        : file_(file), remaining_(first_length) { }
    ~PngPassReader() override { std::fclose(file_); }
    std::span<const uint8_t> next(PdfwDoc* /*doc*/) override
    {
        buffer_.resize(kBand);
        size_t used = 0;
        while (!done_ && !failed && used < buffer_.size()) {
            if (remaining_ > 0) {
                const size_t want = std::min<size_t>(remaining_, buffer_.size() - used);
                const size_t got = std::fread(buffer_.data() + used, 1, want, file_);
                used += got;
                remaining_ -= static_cast<uint32_t>(got);
                if (got < want)
                    fail("IDAT data cut short");
                continue;
            }
            uint32_t crc = 0, length = 0, type = 0;
            if (!read_u32(file_, crc) || !read_u32(file_, length) || !read_u32(file_, type)) {
                fail("no IEND");
            } else if (type == 0x49444154u) {  // "IDAT"
                if (length > kMaxChunk)
                    fail("chunk length");
                remaining_ = length;
            } else {
                done_ = true;
            }
        }
        return {buffer_.data(), used};
    }

private:
    std::FILE* file_;
    uint32_t remaining_;
    bool done_ = false;
    std::vector<uint8_t> buffer_;
};

// Rows decoded by libpng: a band at a time, or the whole image when it is
// interlaced.
class PngDecodeReader : public PdfwImageReader {
public:
    PngDecodeReader(PngJob& job, size_t band_rows) : job_(job), band_rows_(band_rows) { }
    std::span<const uint8_t> next(PdfwDoc* /*doc*/) override
    {
        if (failed || row_ >= job_.height)
            return {};
        if (job_.passes > 1)
            return whole();
        const size_t count = std::min<size_t>(band_rows_, job_.height - row_);
        buffer_.resize(count * job_.row_bytes);
        if (png_read_rows_into(&job_, buffer_.data(), count) == 0) {
            fail("PNG data");
            return {};
        }
        row_ += count;
        return {buffer_.data(), buffer_.size()};
    }

private:
    std::span<const uint8_t> whole()
    {
        buffer_.resize(job_.row_bytes * job_.height);
        std::vector<png_bytep> pointers(job_.height);
        for (size_t i = 0; i < job_.height; ++i)
            pointers[i] = buffer_.data() + i * job_.row_bytes;
        row_ = job_.height;
        if (png_read_whole(&job_, pointers.data()) == 0) {
            fail("PNG data");
            return {};
        }
        return {buffer_.data(), buffer_.size()};
    }
    PngJob& job_;
    size_t band_rows_;
    size_t row_ = 0;
    std::vector<uint8_t> buffer_;
};

}  // namespace

// Positions `f` at the first IDAT chunk's data: 0 done (with `pass_through`
// telling whether the data can be passed through), 1 no PNG signature, 2 a
// malformed IHDR or no IDAT.
int pdfw_png_check_passthrough(std::FILE* f, bool& pass_through, uint32_t& idat_length)
{
    pass_through = false;
    uint8_t sig[8];
    if (std::fread(sig, 1, 8, f) != 8 || std::memcmp(sig, kSignature, 8) != 0)
        return 1;
    uint32_t length = 0, type = 0;
    uint8_t ihdr[13 + 4];
    if (!read_u32(f, length) || !read_u32(f, type) || length != 13 || type != 0x49484452u ||
        std::fread(ihdr, 1, sizeof ihdr, f) != sizeof ihdr)
        return 2;
    const int depth = ihdr[8], color = ihdr[9], interlace = ihdr[12];
    if (depth > 8 || color > 3 || interlace != 0)
        return 0;
    for (;;) {
        if (!read_u32(f, length) || !read_u32(f, type) || length > kMaxChunk)
            return 2;
        if (type == 0x49444154u)
            break;
        if (fseeko(f, static_cast<off_t>(length) + 4, SEEK_CUR) != 0)
            return 2;
    }
    pass_through = true;
    idat_length = length;
    return 0;
}

int32_t pdfw_image_open_png(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                            std::string_view options, int32_t number)
{
    PngJobOwner owner;
    PngJob& job = owner.job;
    job.doc = doc;
    job.file = open_for_reading(file_name, owner.buffer);
    if (job.file == nullptr)
        return -1;
    uint8_t sig[8];
    if (std::fread(sig, 1, 8, job.file) != 8 || png_sig_cmp(sig, 0, 8) != 0)
        return -1;
    if (png_read_header(&job) == 0)
        return -1;
    PdfwImage& img = pdfw_image_slot(doc, slot);
    img.file_name = file_name;
    img.width = job.width;
    img.height = job.height;
    img.bits = job.bit_depth == 16 ? 8 : job.bit_depth;
    switch (job.color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        img.colorspace = PDFW_IMAGE_GRAY;
        img.components = 1;
        break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        img.colorspace = PDFW_IMAGE_RGB;
        img.components = 3;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        img.colorspace = PDFW_IMAGE_INDEXED;
        img.components = 1;
        img.palette.assign(job.palette, job.palette + 3 * job.palette_count);
        break;
    default:
        return -1;
    }
    pdfw_image_check_size(doc, img.width, img.height, file_name);
    const PdfwImageOptions opt = pdfw_image_parse_options(
        doc, options, number,
        PDFW_OPT_COLORIZE | PDFW_OPT_MASK | PDFW_OPT_MASKED | PDFW_OPT_IGNOREMASK, file_name);
    pdfw_image_apply_options(doc, img, opt, true);
    img.res_x = job.res_x;
    img.res_y = job.res_y;
    if (opt.ignoremask)
        img.color_key = 1;
    if (job.has_trns) {
        img.color_key ^= 1;
        if (job.color_type == PNG_COLOR_TYPE_PALETTE)
            img.key[0] = static_cast<uint8_t>(job.trns_index);
        else
            std::copy(job.trns_key, job.trns_key + 3, img.key.begin());
    }
    // Row length as libpng gives it, checked against the size computed in 64 bits.
    const uint64_t row_bytes =
        (pdfw_image_checked_size(doc, static_cast<uint64_t>(img.width),
                                 static_cast<uint64_t>(img.components),
                                 static_cast<uint64_t>(img.bits), UINT64_MAX / 2) +
         7) /
        8;
    if (job.row_bytes != row_bytes)
        return -1;
    pdfw_image_checked_size(doc, row_bytes, static_cast<uint64_t>(img.height), 1, SIZE_MAX / 2);
    img.in_use = true;

    std::vector<char> second_buffer;
    std::FILE* second = open_for_reading(file_name, second_buffer);
    bool pass = false;
    uint32_t idat_length = 0;
    if (second != nullptr && pdfw_png_check_passthrough(second, pass, idat_length) == 0 && pass) {
        png_release(&job);
        img.pass_through = 1;
        img.filter = PDFW_FILTER_FLATE;
        img.predictor = 15;
        PngPassReader reader(second, idat_length);
        pdfw_image_write_xobject(doc, slot, true, img.height, &reader);
        if (reader.failed)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s %s", reader.failure, file_name);
        return slot;
    }
    if (second != nullptr)
        std::fclose(second);
    PngDecodeReader reader(job, std::max<size_t>(1, kBand / std::max<size_t>(1, job.row_bytes)));
    pdfw_image_write_xobject(doc, slot, true, img.height, &reader);
    if (reader.failed)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s %s", reader.failure, file_name);
    return slot;
}

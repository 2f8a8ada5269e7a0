// JPEG import: the markers are walked up to the frame header and the file's
// bytes from the start-of-image marker on are passed through as DCTDecode.
#include "pdfw/images/image.h"

#include <cstring>

namespace {

// Lies outside the byte range, so it cannot clash with a real marker code.
constexpr int kEndOfFile = 256;
// The start-of-image marker must begin at or before this offset. find_image_start reads two bytes
// beyond it plus one more.
constexpr int64_t kLastImageStart = 768;
constexpr size_t kCopyChunk = 65536;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Next marker code: bytes up to a 0xFF are skipped, fill bytes 0xFF too, and
// a stuffed 0x00 is no marker; kEndOfFile at the end of the file.
int next_marker(std::FILE* f)
{
    // Skips bytes up to a 0xFF, then any further 0xFF fill bytes. For example, FF FF D8 gives
    // 0xD8, while FF 00 is stuffed data and the search goes on.
    for (;;) {
        int c = std::fgetc(f);
        while (c != EOF && c != 0xFF)
            c = std::fgetc(f);
        while (c == 0xFF)
            c = std::fgetc(f);
        if (c == EOF)
            return kEndOfFile;
        if (c != 0)
            return c;
    }
}

// A big-endian 16-bit value, -1 at the end of the file.
int read_u16(std::FILE* f)
{
    const int a = std::fgetc(f);
    const int b = std::fgetc(f);
    if (a == EOF || b == EOF)
        return -1;
    return a * 256 + b;
}

uint32_t be32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The offset of the start-of-image marker (its last 0xFF), -1 when there is
// none within the first bytes.
int64_t find_image_start(std::FILE* f)
{
    // Reads 771 bytes and searches for FF D8. A pair found beyond offset 768 counts as absent.
    std::vector<uint8_t> head(static_cast<size_t>(kLastImageStart) + 2 + 1);
    const size_t got = std::fread(head.data(), 1, head.size(), f);
    for (size_t i = 0; i + 1 < got; ++i)
        if (head[i] == 0xFF && head[i + 1] == 0xD8)
            return static_cast<int64_t>(i) <= kLastImageStart ? static_cast<int64_t>(i) : -1;
    return -1;
}

// The body of a segment (after its length), or false when the length is
// below 2 or the file ends inside it.
bool read_segment(std::FILE* f, std::vector<uint8_t>& body)
{
    // The length counts its own two bytes, so a length of 16 reads a 14-byte body.
    const int length = read_u16(f);
    if (length < 2)
        return false;
    body.resize(static_cast<size_t>(length - 2));
    return std::fread(body.data(), 1, body.size(), f) == body.size();
}

// Checks the segment end against the file size before seeking, so a length that runs past the end
// fails rather than seeking beyond it.
bool skip_segment(std::FILE* f, int64_t file_size)
{
    const int length = read_u16(f);
    if (length < 2)
        return false;
    const int64_t at = ftello(f);
    if (at < 0 || at + length - 2 > file_size)
        return false;
    return fseeko(f, static_cast<off_t>(at + length - 2), SEEK_SET) == 0;
}

// The body starts after the length bytes: units at 7, X density at 8–9, Y density at 10–11. A zero
// density clears both values. Units 0 stores the densities negated. Units 2 (per centimetre) is
// scaled by 2.54, so 118 becomes 299.72.
void read_jfif(std::span<const uint8_t> body, PdfwJpegInfo& info)
{
    if (body.size() + 2 < 14 || body.size() < 12 || std::memcmp(body.data(), "JFIF", 4) != 0)
        return;
    const int units = body[7];
    double x = body[8] * 256 + body[9];
    double y = body[10] * 256 + body[11];
    if (!(x > 0) || !(y > 0))
        x = y = 0;
    if (units == 0) {
        x = -x;
        y = -y;
    } else if (units == 2) {
        x *= 2.54;
        y *= 2.54;
    }
    info.res_x = x;
    info.res_y = y;
    info.has_resolution = true;
}

// Skips the frame header's length, then reads precision, height, width and component count. Any
// end of file fails.
bool read_frame(std::FILE* f, PdfwJpegInfo& info)
{
    if (read_u16(f) < 0)
        return false;
    const int precision = std::fgetc(f);
    const int height = read_u16(f);
    const int width = read_u16(f);
    const int components = std::fgetc(f);
    if (precision == EOF || height < 0 || width < 0 || components == EOF)
        return false;
    info.precision = precision;
    info.height = height;
    info.width = width;
    info.components = components;
    return true;
}

// Copies the file from the start-of-image offset to its end in 64 KiB chunks. A read error marks
// the reader failed, and end of file yields the empty span that ends the copy.
class JpegReader : public PdfwImageReader {
public:
    JpegReader(FilePtr file, int64_t start) : file_(std::move(file)), start_(start) { }
    void start(PdfwDoc* /*doc*/) override
    {
        if (fseeko(file_.get(), static_cast<off_t>(start_), SEEK_SET) != 0)
            fail("seek");
        buffer_.resize(kCopyChunk);
    }
    std::span<const uint8_t> next(PdfwDoc* /*doc*/) override
    {
        if (failed)
            return {};
        const size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
        if (got == 0 && std::ferror(file_.get()))
            fail("read");
        return {buffer_.data(), got};
    }

private:
    FilePtr file_;
    int64_t start_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

// Resource blocks start at offset 14. Each has "8BIM", a 2-byte id, a name (length byte plus
// characters, padded to even, so an empty name takes 2 bytes), a 4-byte size and data padded to
// even. Every step is bounds-checked, and truncation returns false.
bool pdfw_jpeg_photoshop_resolution(std::span<const uint8_t> seg, double& res_x, double& res_y)
{
    if (seg.size() < 9 || std::memcmp(seg.data(), "Photoshop", 9) != 0)
        return false;
    size_t pos = 14;
    const size_t len = seg.size();
    while (pos <= len && len - pos >= 4 && std::memcmp(seg.data() + pos, "8BIM", 4) == 0) {
        pos += 4;
        if (len - pos < 3)
            return false;
        const unsigned id = seg[pos] * 256u + seg[pos + 1];
        pos += 2;
        size_t name = 1 + size_t{seg[pos]};
        name += name & 1;
        if (len - pos < name)
            return false;
        pos += name;
        if (len - pos < 4)
            return false;
        const uint64_t size = be32(seg.data() + pos);
        pos += 4;
        if (size > len - pos)
            return false;
        // Resource 0x03ED holds 16.16 fixed-point resolutions at offsets 0 and 8. For example,
        // 0x012C0000 / 65536 gives 300.
        if (id == 0x03ED && size >= 16) {
            res_x = be32(seg.data() + pos) / 65536.0;
            res_y = be32(seg.data() + pos + 8) / 65536.0;
            return true;
        }
        pos += static_cast<size_t>(size + (size & 1));
    }
    return false;
}

// Walks markers from just after the start-of-image marker. It returns 1 only at a frame of types
// C0, C1, C2 or CA with 8-bit precision and nonzero sizes, and 0 otherwise.
int pdfw_jpeg_scan(std::FILE* f, int compatibility, PdfwJpegInfo& info)
{
    info = PdfwJpegInfo{};
    if (fseeko(f, 0, SEEK_END) != 0)
        return 0;
    const int64_t file_size = ftello(f);
    if (file_size < 0 || fseeko(f, 0, SEEK_SET) != 0)
        return 0;
    info.soi_offset = find_image_start(f);
    if (info.soi_offset < 0 || fseeko(f, static_cast<off_t>(info.soi_offset + 2), SEEK_SET) != 0)
        return 0;
    std::vector<uint8_t> body;
    for (;;) {
        const int marker = next_marker(f);
        switch (marker) {
        // Start-of-image, restart and TEM markers carry no length and are skipped bare.
        case 0xD8:
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
        case 0x01:
            continue;
        case 0xE0:
            if (!read_segment(f, body))
                return 0;
            read_jfif(body, info);
            continue;
        case 0xED:
            if (!read_segment(f, body))
                return 0;
            if (pdfw_jpeg_photoshop_resolution(body, info.res_x, info.res_y))
                info.has_resolution = true;
            continue;
        case 0xEE:
            if (!read_segment(f, body))
                return 0;
            if (body.size() >= 10 && std::memcmp(body.data(), "Adobe", 5) == 0)
                info.adobe = true;
            continue;
        case 0xC2:
        case 0xCA:
            // Progressive frames are refused when the document's compatibility is 12.
            if (compatibility == 12)
                return 0;
            info.progressive = true;
            [[fallthrough]];
        case 0xC0:
        case 0xC1:
            if (!read_frame(f, info))
                return 0;
            return info.height > 0 && info.width > 0 && info.components > 0 && info.precision == 8
                ? 1
                : 0;
        // The other frame types, end-of-image and end of file all reject the file.
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC9:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF:
        case 0xD9:
        case kEndOfFile:
            return 0;
        // Any other marker is taken to carry a length and is skipped.
        default:
            if (!skip_segment(f, file_size))
                return 0;
            continue;
        }
    }
}

// Returns -1 when the file cannot be opened or scanned, or when its component count is not 1, 3 or
// 4. Otherwise it writes the XObject and returns the slot.
int32_t pdfw_image_open_jpeg(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                             std::string_view options, int32_t number)
{
    FilePtr file(std::fopen(file_name.c_str(), "rb"), &std::fclose);
    if (!file)
        return -1;
    PdfwJpegInfo info;
    if (pdfw_jpeg_scan(file.get(), doc->compatibility, info) != 1)
        return -1;
    PdfwImage& img = pdfw_image_slot(doc, slot);
    img.file_name = file_name;
    const PdfwImageOptions opt = pdfw_image_parse_options(
        doc, options, number, PDFW_OPT_COLORIZE | PDFW_OPT_MASKED, file_name);
    img.width = info.width;
    img.height = info.height;
    img.bits = 8;
    img.components = info.components;
    img.filter = PDFW_FILTER_DCT;
    img.pass_through = 1;
    if (info.has_resolution) {
        img.res_x = info.res_x;
        img.res_y = info.res_y;
    }
    switch (info.components) {
    case 1:
        img.colorspace = PDFW_IMAGE_GRAY;
        break;
    case 3:
        img.colorspace = PDFW_IMAGE_RGB;
        break;
    case 4:
        img.colorspace = PDFW_IMAGE_CMYK;
        // An Adobe segment on a four-component image sets `invert`, which makes the writer emit a
        // reversed Decode array.
        img.invert = info.adobe ? 1 : 0;
        break;
    default:
        return -1;
    }
    pdfw_image_check_size(doc, img.width, img.height, file_name);
    pdfw_image_apply_options(doc, img, opt, true);
    img.in_use = true;
    // The reader takes the file and streams it from the start-of-image offset. A read failure is
    // reported only after the XObject has been written.
    JpegReader reader(std::move(file), info.soi_offset);
    pdfw_image_write_xobject(doc, slot, true, img.height, &reader);
    if (reader.failed)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s %s", reader.failure, file_name);
    return slot;
}

// GIF import: the first image's LZW codes are read from the data sub-blocks
// and written again, most significant bit first, for LZWDecode with
// /EarlyChange 0; nothing is decompressed.
#include "pdfw/images/image.h"

#include <cstring>

namespace {

// Target size of one piece handed to the XObject writer; pump checks it only between sub-blocks,
// so a piece can pass it by one sub-block's repacked codes.
constexpr size_t kBand = 65536;
// Clear and end-of-information codes for an 8-bit minimum code size, the only size the import
// accepts.
constexpr uint32_t kClear = 256;
constexpr uint32_t kEnd = 257;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool read_bytes(std::FILE* f, uint8_t* into, size_t n) { return std::fread(into, 1, n, f) == n; }

// One data sub-block: its length (0 the terminator), -1 at the end of the file.
int read_block(std::FILE* f, std::vector<uint8_t>& block)
{
    // fgetc gives 0 to 255 here, so a sub-block holds at most 255 bytes, and the terminator block
    // has length 0.
    const int length = std::fgetc(f);
    if (length == EOF)
        return -1;
    block.resize(static_cast<size_t>(length));
    if (length > 0 && !read_bytes(f, block.data(), block.size()))
        return -1;
    return length;
}

// Reads an extension's sub-blocks (label read); a graphic control extension
// with its transparency flag toggles the colour key. False at the end of the file.
bool skip_extension(std::FILE* f, int label, PdfwImage& img)
{
    std::vector<uint8_t> block;
    int length = read_block(f, block);
    if (length < 0)
        return false;
    // Only the first sub-block is looked at: bit 0 of byte 0 is the transparency flag and byte 3
    // the transparent colour index, which becomes the key.
    if (label == 0xF9 && length >= 4 && (block[0] & 1)) {
        img.color_key ^= 1;
        img.key[0] = block[3];
    }
    // The rest of the extension is skipped; true only when its terminator block is reached.
    while (length > 0)
        length = read_block(f, block);
    return length == 0;
}

// The codes of the image data from the current position, through `recoder`:
// true when they are complete and valid. Output goes to `out` when given,
// up to about `band` bytes per call (`done` tells whether the data ended).
bool pump(std::FILE* f, PdfwGifRecoder& recoder, std::vector<uint8_t>* out, size_t band, bool& done)
{
    std::vector<uint8_t> block;
    // With no output the size test never stops the loop, so a null `out` reads every sub-block up
    // to the terminator or end code in one call; with output it stops once `band` bytes are
    // collected, and the next call resumes at the following sub-block.
    while (!done && (out == nullptr || out->size() < band)) {
        const int length = read_block(f, block);
        if (length < 0)
            return false;
        if (length == 0) {
            // The terminator flushes any pending bits even when no end code came.
            recoder.finish(out);
            done = true;
            break;
        }
        if (!recoder.feed(block, out))
            return false;
        // After the end code, the remaining sub-blocks are left unread.
        if (recoder.ended())
            done = true;
    }
    return true;
}

// Streams the repacked codes from the file, which pdfw_image_open_gif has already checked once;
// each XObject reads again from data_start_.
class GifReader : public PdfwImageReader {
public:
    GifReader(FilePtr file, int64_t data_start)
        : file_(std::move(file)), data_start_(data_start) { }
    void start(PdfwDoc* /*doc*/) override
    {
        // A fresh recoder and file position for each XObject, so every stream begins with the
        // first code at 9 bits.
        recoder_ = PdfwGifRecoder{};
        done_ = false;
        if (fseeko(file_.get(), static_cast<off_t>(data_start_), SEEK_SET) != 0)
            fail("seek");
    }
    std::span<const uint8_t> next(PdfwDoc* /*doc*/) override
    {
        out_.clear();
        // After a failure each call returns nothing, which ends the stream.
        if (failed)
            return {};
        if (!pump(file_.get(), recoder_, &out_, kBand, done_)) {
            fail("GIF data");
            return {};
        }
        // The span points into out_ and is valid until the next call clears it; once done_ is set
        // the pump loop does not run, and the empty span ends the data.
        return {out_.data(), out_.size()};
    }

private:
    FilePtr file_;
    int64_t data_start_;
    PdfwGifRecoder recoder_;
    bool done_ = false;
    std::vector<uint8_t> out_;
};

// Little-endian 16-bit field, as GIF stores sizes: bytes 0x40 0x01 give 320.
uint32_t le16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }

}  // namespace

bool PdfwGifRecoder::feed(std::span<const uint8_t> bytes, std::vector<uint8_t>* out)
{
    for (uint8_t b : bytes) {
        // Bytes after the end code are ignored.
        if (ended_)
            return true;
        // GIF packs codes from the least significant bit: each byte goes above the bits held, and
        // codes are taken from the bottom. Fewer than width_ bits (at most 12) are held before a
        // byte is added, so in_bits_ never holds more than 19.
        in_bits_ |= uint64_t{b} << in_count_;
        in_count_ += 8;
        while (in_count_ >= width_ && !ended_) {
            const auto c = static_cast<uint32_t>(in_bits_ & ((uint64_t{1} << width_) - 1));
            in_bits_ >>= width_;
            in_count_ -= width_;
            if (!code(c, out))
                return false;
        }
    }
    return true;
}

bool PdfwGifRecoder::code(uint32_t c, std::vector<uint8_t>* out)
{
    if (c != kClear && c != kEnd) {
        // After a full table only a clear or the end may follow; a code may name
        // an entry already made or the one being made.
        if (full_ || (fresh_ ? c >= kClear : c > counter_))
            return false;
    }
    // Every code, clear and end included, is written at the width it was read with, before a clear
    // resets the width. out_byte_ holds fewer than 8 leftover bits plus at most 12 new ones, and
    // the top 8 leave first, so output is most significant bit first.
    out_byte_ = (out_byte_ << width_) | c;
    out_count_ += width_;
    while (out_count_ >= 8) {
        if (out != nullptr)
            out->push_back(static_cast<uint8_t>(out_byte_ >> (out_count_ - 8)));
        out_count_ -= 8;
    }
    // Only the bits not yet emitted stay; with out_count_ at 0 the mask is 0.
    out_byte_ &= (1u << out_count_) - 1;
    // A clear restarts the table: codes are 9 bits again and nothing is full.
    if (c == kClear) {
        width_ = 9;
        counter_ = 257;
        full_ = false;
        fresh_ = true;
        return true;
    }
    if (c == kEnd) {
        finish(out);
        ended_ = true;
        return true;
    }
    // counter_ is the entry the next code makes. The first code after a clear makes none and only
    // moves counter_ from 257 to 258. Once the code that makes entry 511 is read, counter_ reaches
    // 512 and the next code is 10 bits wide. At 4096 the width stays 12 and the table counts as
    // full.
    fresh_ = false;
    counter_ += 1;
    if (counter_ == (1u << width_)) {
        if (width_ < 12)
            width_ += 1;
        else
            full_ = true;
    }
    return true;
}

void PdfwGifRecoder::finish(std::vector<uint8_t>* out)
{
    // Both the end code and the terminator block call finish; flushed_ keeps the last byte from
    // being written twice.
    if (flushed_)
        return;
    flushed_ = true;
    if (out_count_ > 0 && out != nullptr)
        out->push_back(static_cast<uint8_t>(out_byte_ << (8 - out_count_)));
    out_count_ = 0;
    out_byte_ = 0;
}

int32_t pdfw_image_open_gif(PdfwDoc* doc, int32_t slot, const std::string& file_name,
                            std::string_view options, int32_t number)
{
    PdfwImage& img = pdfw_image_slot(doc, slot);
    img.file_name = file_name;
    // Of the option words, GIF accepts only masked and ignoremask.
    const PdfwImageOptions opt = pdfw_image_parse_options(
        doc, options, number, PDFW_OPT_MASKED | PDFW_OPT_IGNOREMASK, file_name);
    if (opt.masked && opt.number < 0)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d %s", opt.number, file_name);
    if (opt.ignoremask)
        img.color_key = 1;
    FilePtr file(std::fopen(file_name.c_str(), "rb"), &std::fclose);
    if (!file)
        return -1;
    std::FILE* f = file.get();
    // Six signature bytes, then the seven-byte logical screen descriptor: byte 10 holds the global
    // table flags and byte 12 the pixel aspect ratio.
    uint8_t header[6 + 7];
    if (!read_bytes(f, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0 ||
        (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0))
        return -1;
    std::vector<uint8_t> palette(256 * 3, 0);
    const uint8_t screen = header[10];
    // The low three bits give the table size: 7 gives 2 << 7 = 256 entries, 768 bytes, the whole
    // of palette.
    size_t entries = size_t{2} << (screen & 7);
    if ((screen & 0x80) && !read_bytes(f, palette.data(), entries * 3))
        return -1;
    if (header[12] != 0) {
        // GIF's aspect byte N stands for a ratio of (N + 15) / 64, kept negative as a ratio only;
        // N = 49 gives -1.
        img.res_x = -(header[12] + 15) / 64.0;
        img.res_y = -1;
    }
    // Blocks are read until the first image descriptor. A trailer or end of file before one means
    // no image; any other byte is passed over.
    for (;;) {
        const int c = std::fgetc(f);
        if (c == EOF || c == 0x3B)
            return -1;
        if (c == 0x21) {
            const int label = std::fgetc(f);
            if (label == EOF || !skip_extension(f, label, img))
                return -1;
        } else if (c == 0x2C) {
            uint8_t desc[9];
            if (!read_bytes(f, desc, sizeof desc))
                return -1;
            img.width = le16(desc + 4);
            img.height = le16(desc + 6);
            // Interlaced images (flag 0x40) are refused.
            if (desc[8] & 0x40)
                return -1;
            // A local table replaces the global one, and the rest of palette is zeroed.
            if (desc[8] & 0x80) {
                entries = size_t{2} << (desc[8] & 7);
                std::fill(palette.begin(), palette.end(), 0);
                if (!read_bytes(f, palette.data(), entries * 3))
                    return -1;
            }
            // The LZW minimum code size must be 8, matching kClear, kEnd and the 9-bit start.
            if (std::fgetc(f) != 8)
                return -1;
            break;
        }
    }
    pdfw_image_check_size(doc, img.width, img.height, file_name);
    // data_start is the first sub-block's length byte, where every GifReader pass begins.
    const int64_t data_start = ftello(f);
    // The codes are checked before anything is written.
    PdfwGifRecoder check;
    bool done = false;
    // A separate recoder checks every code with no output; this leaves the file past the data, and
    // the reader's start seeks back.
    if (data_start < 0 || !pump(f, check, nullptr, 0, done))
        return -1;
    img.colorspace = PDFW_IMAGE_INDEXED;
    img.components = 1;
    img.bits = 8;
    // Only the entries in use are kept: a 16-entry table gives 48 bytes.
    img.palette.assign(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(entries * 3));
    img.filter = PDFW_FILTER_LZW;
    img.decode_parms = "/EarlyChange 0";
    img.pass_through = 1;
    pdfw_image_apply_options(doc, img, opt, false);
    img.in_use = true;
    GifReader reader(std::move(file), data_start);
    // Written as a single XObject holding all rows.
    pdfw_image_write_xobject(doc, slot, true, img.height, &reader);
    if (reader.failed)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s %s", reader.failure, file_name);
    return slot;
}

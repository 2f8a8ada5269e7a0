// The output stream: a growing buffer handed to the write callback, with
// Flate sections for stream data.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kLargeBuffer = 0x500000;
// Section bytes are collected and handed to deflate in pieces of this size:
// fewer, larger deflate calls give the same compressed bytes.
constexpr size_t kDeflateChunk = 0x10000;
// Longest section whose compressed bytes are kept for an equal next one.
constexpr size_t kRepeatSection = 0x1000;

void release_buffer(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    if (out.buffer != nullptr)
        doc->release(doc, out.buffer);
    out.buffer = nullptr;
    out.used = 0;
    out.capacity = 0;
}

[[noreturn]] void report_unusable(const PdfwDoc* doc)
{
    if (doc->output.failed)
        pdfw_throw(PDFW_ERR_IO, "output failed earlier");
    pdfw_throw(PDFW_ERR_SEQUENCE, "no output open");
}

inline void check_usable(const PdfwDoc* doc)
{
    if (doc->output.failed || doc->output.buffer == nullptr)
        report_unusable(doc);
}

void* zalloc(void* opaque, unsigned items, unsigned size)
{
    auto* doc = static_cast<PdfwDoc*>(opaque);
    return doc->allocate(doc, static_cast<size_t>(items) * size, " ");
}

void zfree(void* opaque, void* block)
{
    auto* doc = static_cast<PdfwDoc*>(opaque);
    if (block != nullptr)
        doc->release(doc, block);
}

thread_local std::unique_ptr<PdfwDeflater, PdfwDeflaterDelete> t_spare_deflater;

bool default_hooks(const PdfwDoc* doc)
{
    return doc->allocate == pdfw_default_malloc && doc->release == pdfw_default_free;
}

// The document's deflate stream, the thread's kept one when it may be used.
PdfwDeflater& deflater(PdfwDoc* doc)
{
    auto& d = doc->output.deflater;
    if (d)
        return *d;
    if (default_hooks(doc) && t_spare_deflater) {
        d = std::move(t_spare_deflater);
        return *d;
    }
    d.reset(new PdfwDeflater);
    if (!default_hooks(doc)) {
        d->zs.zalloc = zalloc;
        d->zs.zfree = zfree;
        d->zs.opaque = doc;
        d->doc_hooks = true;
    }
    return *d;
}

// Gives up the document's deflate stream: kept for the thread's next
// document, or released.
void end_deflate(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    if (out.deflater && !out.deflater->doc_hooks && !t_spare_deflater)
        t_spare_deflater = std::move(out.deflater);
    out.deflater.reset();
    out.compressing = false;
    out.deflate_pending = 0;
    out.deflate_waiting = false;
}

// Deflate runs without its own wrapper: the section's two header bytes and
// its Adler-32 are written here (the checksum through libdeflate's much
// faster routine); the bytes are those of a zlib stream at the same level.
constexpr int kDefaultMemLevel = 8;

std::array<uint8_t, 2> zlib_header(int32_t level)
{
    if (level == Z_DEFAULT_COMPRESSION)
        level = 6;
    const unsigned flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = ((Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8) | (flags << 6);
    header += 31 - header % 31;
    return {static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header & 0xff)};
}

// Appends bytes of the section's wrapper, encrypted as deflate's own are.
void put_wrapper_bytes(PdfwDoc* doc, std::span<const uint8_t> bytes)
{
    PdfwOutput& out = doc->output;
    pdfw_out_reserve(doc, bytes.size());
    std::memcpy(out.buffer + out.used, bytes.data(), bytes.size());
    if (doc->crypt && doc->crypt->mode() != 3)
        doc->crypt->encrypt_chunk(doc, std::span<uint8_t>(out.buffer + out.used, bytes.size()));
    out.used += bytes.size();
}

// Makes the deflate stream ready for a new section at `level`.
void start_deflate(PdfwDoc* doc, int32_t level)
{
    PdfwDeflater& d = deflater(doc);
    if (d.ready && d.level == level) {
        if (deflateReset(&d.zs) != Z_OK)
            pdfw_throw(PDFW_ERR_INTERNAL, "deflateReset");
        return;
    }
    // The section's collected bytes stay: only the deflate state is replaced.
    if (d.ready)
        deflateEnd(&d.zs);
    d.ready = false;
    d.zs.next_in = nullptr;
    d.zs.avail_in = 0;
    if (deflateInit2(&d.zs, level, Z_DEFLATED, -MAX_WBITS, kDefaultMemLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        pdfw_throw(PDFW_ERR_INTERNAL, "deflateInit");
    d.ready = true;
    d.level = level;
}

// The section's deflate stream is made ready when its first bytes reach
// deflate: a section that stays empty until it is taken back costs no
// reset (which clears zlib's whole hash table).
void ready_deflate(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    if (!out.deflate_waiting)
        return;
    start_deflate(doc, out.deflate_section_level);
    out.deflate_waiting = false;
    out.deflate_check = 1;
    put_wrapper_bytes(doc, zlib_header(out.deflate_section_level));
}

// Gives deflate its next input, counted into the section's checksum.
void feed_deflate(PdfwDoc* doc, const uint8_t* data, size_t size)
{
    PdfwOutput& out = doc->output;
    out.deflate_check = libdeflate_adler32(out.deflate_check, data, size);
    out.deflater->zs.next_in = const_cast<Bytef*>(data);
    out.deflater->zs.avail_in = static_cast<uInt>(size);
}

// The section's checksum, high byte first, after deflate's last bytes.
void put_check(PdfwDoc* doc)
{
    const uint32_t c = doc->output.deflate_check;
    const std::array<uint8_t, 4> bytes = {static_cast<uint8_t>(c >> 24),
                                          static_cast<uint8_t>(c >> 16),
                                          static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
    put_wrapper_bytes(doc, bytes);
}

}  // namespace

void PdfwDeflaterDelete::operator()(PdfwDeflater* d) const noexcept
{
    if (d != nullptr && d->ready)
        deflateEnd(&d->zs);
    delete d;
}

void pdfw_out_open(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    end_deflate(doc);
    release_buffer(doc);
    out.buffer = static_cast<uint8_t*>(pdfw_hook_allocate(doc, kPdfwOutputBufferSize));
    out.capacity = kPdfwOutputBufferSize;
    out.used = 0;
    out.flushed = 0;
    out.compressing = false;
    out.sealing = false;
    out.hold_flush = 0;
    out.failed = false;
    out.taken = false;
    out.repeat_level = -1;
}

void pdfw_out_close(PdfwDoc* doc)
{
    end_deflate(doc);
    doc->output.sealing = false;
    release_buffer(doc);
}

void pdfw_out_flush(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    if (doc->write_cb == nullptr || out.compressing || out.hold_flush > 0)
        return;
    if (out.buffer == nullptr || out.used == 0)
        return;
    const size_t written = doc->write_cb(doc, out.buffer, out.used);
    if (written < out.used) {
        release_buffer(doc);
        out.failed = true;
        pdfw_throw(PDFW_ERR_IO, "write failed");
    }
    out.flushed += static_cast<int64_t>(out.used);
    out.used = 0;
}

void pdfw_out_reserve(PdfwDoc* doc, size_t n)
{
    check_usable(doc);
    PdfwOutput& out = doc->output;
    while (out.capacity - out.used < n) {
        if (doc->flush_mode & 0x10) {
            pdfw_out_flush(doc);
            if (out.capacity - out.used >= n)
                break;
        }
        if ((doc->flush_mode & 0x20) && out.capacity > kLargeBuffer) {
            pdfw_out_flush(doc);
            if (out.capacity - out.used >= n)
                break;
        }
        const size_t bigger = out.capacity * 2;
        void* block = doc->reallocate(doc, out.buffer, bigger, " ");
        if (block == nullptr)
            pdfw_throw(PDFW_ERR_MEMORY, " ");
        out.buffer = static_cast<uint8_t*>(block);
        out.capacity = bigger;
    }
}

int64_t pdfw_out_tell(const PdfwDoc* doc)
{
    return doc->output.flushed + static_cast<int64_t>(doc->output.used);
}

bool pdfw_out_has_unwritten(const PdfwDoc* doc)
{
    return doc->write_cb == nullptr && doc->output.buffer != nullptr && doc->output.used > 0 &&
        !doc->output.taken;
}

namespace {

// Uncompressed stream data that is encrypted all the same: RC4 as it is
// written, AES over the whole body held in the buffer.
void begin_sealing(PdfwDoc* doc, int32_t id, int32_t generation)
{
    PdfwOutput& out = doc->output;
    pdfw_crypt_begin_object(doc, id, generation);
    if (pdfw_crypt_mode(doc) == 3)
        pdfw_out_hold_body(doc);
    out.body_start = out.used;
    out.sealing = true;
}

void end_sealing(PdfwDoc* doc)
{
    doc->output.sealing = false;
    if (pdfw_crypt_mode(doc) != 3)
        return;
    struct Release {
        PdfwDoc* doc;
        ~Release() { pdfw_out_release_body(doc); }
    } release{doc};
    pdfw_out_encrypt_body(doc);
}

}  // namespace

void pdfw_out_begin_compress(PdfwDoc* doc, int32_t id, int32_t generation)
{
    check_usable(doc);
    PdfwOutput& out = doc->output;
    if (out.compressing || out.sealing)
        pdfw_throw(PDFW_ERR_INTERNAL, "stream section already open");
    if (doc->compress_level == 0) {
        if (doc->crypt)
            begin_sealing(doc, id, generation);
        return;
    }
    out.deflate_waiting = true;
    out.deflate_section_level = doc->compress_level;
    out.deflate_input.resize(kDeflateChunk);
    out.deflate_pending = 0;
    out.compressing = true;
    out.body_start = out.used;
    pdfw_crypt_begin_object(doc, id, generation);
}

namespace {

// Runs deflate into the free part of the buffer until it wants no more room.
void deflate_into_buffer(PdfwDoc* doc, int flush)
{
    PdfwOutput& out = doc->output;
    for (;;) {
        if (out.capacity - out.used < 16 || flush == Z_FINISH)
            pdfw_out_reserve(doc, flush == Z_FINISH ? 128 : out.deflater->zs.avail_in / 4 + 16);
        const size_t room = out.capacity - out.used;
        out.deflater->zs.next_out = out.buffer + out.used;
        out.deflater->zs.avail_out = static_cast<uInt>(room);
        const int rc = deflate(&out.deflater->zs, flush);
        const size_t produced = room - out.deflater->zs.avail_out;
        if (doc->crypt && doc->crypt->mode() != 3 && produced > 0)
            doc->crypt->encrypt_chunk(doc, std::span<uint8_t>(out.buffer + out.used, produced));
        out.used += produced;
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END)
                return;
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                pdfw_throw(PDFW_ERR_INTERNAL, "deflate");
            continue;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            pdfw_throw(PDFW_ERR_INTERNAL, "deflate");
        if (out.deflater->zs.avail_in == 0 && out.deflater->zs.avail_out > 0)
            return;
    }
}

// Hands the collected section bytes to deflate.
void deflate_collected(PdfwDoc* doc, int flush)
{
    PdfwOutput& out = doc->output;
    ready_deflate(doc);
    feed_deflate(doc, out.deflate_input.data(), out.deflate_pending);
    deflate_into_buffer(doc, flush);
    out.deflate_pending = 0;
    if (flush == Z_FINISH)
        put_check(doc);
}

}  // namespace

namespace {

// A short section whose bytes all wait in the room (none went to deflate)
// and that is not encrypted: the same bytes at the same level compress to
// the same output, so the last one is kept and reused (a stamp drawn alike
// on every page is compressed once).
bool repeatable_section(const PdfwDoc* doc)
{
    const PdfwOutput& out = doc->output;
    return !doc->crypt && out.deflate_waiting && out.deflate_pending <= kRepeatSection;
}

bool reuse_section(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    if (!repeatable_section(doc) || out.repeat_level != out.deflate_section_level)
        return false;
    const std::span<const uint8_t> in(out.deflate_input.data(), out.deflate_pending);
    if (!std::equal(in.begin(), in.end(), out.repeat_input.begin(), out.repeat_input.end()))
        return false;
    pdfw_out_reserve(doc, out.repeat_output.size());
    if (!out.repeat_output.empty())
        std::memcpy(out.buffer + out.used, out.repeat_output.data(), out.repeat_output.size());
    out.used += out.repeat_output.size();
    out.deflate_pending = 0;
    out.deflate_waiting = false;
    return true;
}

}  // namespace

void pdfw_out_end_compress(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    if (out.sealing) {
        check_usable(doc);
        end_sealing(doc);
        return;
    }
    if (!out.compressing)
        return;
    check_usable(doc);
    if (reuse_section(doc)) {
        out.compressing = false;
        return;
    }
    const bool keep = repeatable_section(doc);
    if (keep)
        out.repeat_input.assign(out.deflate_input.begin(),
                                out.deflate_input.begin() +
                                    static_cast<std::ptrdiff_t>(out.deflate_pending));
    const int32_t level = out.deflate_section_level;
    deflate_collected(doc, Z_FINISH);
    if (keep) {
        out.repeat_output.assign(out.buffer + out.body_start, out.buffer + out.used);
        out.repeat_level = level;
    }
    if (pdfw_crypt_mode(doc) == 3)
        pdfw_out_encrypt_body(doc);
    out.compressing = false;
}

void pdfw_out_encrypt_body(PdfwDoc* doc)
{
    PdfwOutput& out = doc->output;
    const std::span<const uint8_t> body(out.buffer + out.body_start, out.used - out.body_start);
    const std::vector<uint8_t> sealed = doc->crypt->encrypt_body(doc, body);
    if (sealed.size() > body.size())
        pdfw_out_reserve(doc, sealed.size() - body.size());
    std::memcpy(out.buffer + out.body_start, sealed.data(), sealed.size());
    out.used = out.body_start + sealed.size();
}

void pdfw_out_hold_body(PdfwDoc* doc)
{
    check_usable(doc);
    doc->output.hold_flush += 1;
    doc->output.body_start = doc->output.used;
}

void pdfw_out_release_body(PdfwDoc* doc)
{
    if (doc->output.hold_flush > 0)
        doc->output.hold_flush -= 1;
}

size_t pdfw_out_write(PdfwDoc* doc, std::span<const uint8_t> data)
{
    check_usable(doc);
    PdfwOutput& out = doc->output;
    if (out.capture_plain && !out.capture_overflow) {
        if (out.captured.size() + data.size() <= kPdfwCaptureLimit)
            out.captured.append(reinterpret_cast<const char*>(data.data()), data.size());
        else
            out.capture_overflow = true;
    }
    if (!out.compressing) {
        pdfw_out_reserve(doc, data.size());
        if (!data.empty())
            std::memcpy(out.buffer + out.used, data.data(), data.size());
        if (out.sealing && pdfw_crypt_mode(doc) != 3 && !data.empty())
            doc->crypt->encrypt_chunk(doc, std::span<uint8_t>(out.buffer + out.used, data.size()));
        out.used += data.size();
        return data.size();
    }
    // Writes are collected and deflated when the room is full; a block larger
    // than the room goes to deflate as it is, in parts that zlib's 32-bit
    // counts can take.
    if (out.deflate_pending + data.size() > out.deflate_input.size() && out.deflate_pending > 0)
        deflate_collected(doc, Z_NO_FLUSH);
    if (data.size() <= out.deflate_input.size()) {
        if (!data.empty())
            std::memcpy(out.deflate_input.data() + out.deflate_pending, data.data(), data.size());
        out.deflate_pending += data.size();
        return 0;
    }
    ready_deflate(doc);
    size_t rest = data.size();
    const uint8_t* p = data.data();
    while (rest > 0) {
        const size_t chunk = rest > 0x40000000 ? 0x40000000 : rest;
        feed_deflate(doc, p, chunk);
        deflate_into_buffer(doc, Z_NO_FLUSH);
        p += chunk;
        rest -= chunk;
    }
    return 0;
}

void pdfw_out_puts(PdfwDoc* doc, std::string_view text)
{
    pdfw_out_write(
        doc, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void pdfw_out_putc(PdfwDoc* doc, char c) { pdfw_out_puts(doc, std::string_view(&c, 1)); }

int pdfw_crypt_mode(const PdfwDoc* doc) { return doc->crypt ? doc->crypt->mode() : 0; }

void pdfw_crypt_begin_object(PdfwDoc* doc, int32_t id, int32_t generation)
{
    if (!doc->crypt)
        return;
    doc->output.crypt_number = id + doc->object_base;
    doc->output.crypt_generation = generation;
    doc->crypt->begin_object(doc, doc->output.crypt_number, generation);
}

std::vector<uint8_t> pdfw_crypt_string(PdfwDoc* doc, int32_t id, int32_t generation,
                                       std::span<const uint8_t> bytes)
{
    if (!doc->crypt)
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    doc->output.crypt_number = id + doc->object_base;
    doc->output.crypt_generation = generation;
    return doc->crypt->encrypt_string(doc, doc->output.crypt_number, generation, bytes);
}

const uint8_t* pdfw_get_buffer(PdfwDoc* doc, size_t* size)
{
    if (size != nullptr)
        *size = 0;
    return pdfw_guard<const uint8_t*>(doc, nullptr, nullptr, [&]() -> const uint8_t* {
        pdfw_scope_check(doc, PDFW_STATE_OBJECT, "pdfw_get_buffer");
        if (doc->write_cb != nullptr || doc->output.buffer == nullptr)
            return nullptr;
        doc->output.taken = true;
        if (size != nullptr)
            *size = doc->output.used;
        return doc->output.buffer;
    });
}

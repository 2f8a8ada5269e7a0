// Data sources (file and memory) and the ways of copying them into the output.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/data_source.h"

namespace {

constexpr size_t kFileWindow = 1024;

// Closes a source's file when a copy ends by an error.
struct SourceGuard {
    PdfwDataSource* src;
    bool done = false;
    ~SourceGuard()
    {
        // Only the file is closed here: terminate is skipped, so an unfinished copy reports no
        // length mismatch of its own.
        if (!done)
            src->file.reset();
    }
};

std::span<const uint8_t> current(const PdfwDataSource* src)
{
    return std::span<const uint8_t>(src->next, src->available);
}

}  // namespace

void pdfw_file_source_init(PdfwDoc* doc, PdfwDataSource* src)
{
    // Each fill reads at most this one fixed window.
    src->window.assign(kFileWindow, 0);
    src->file.reset(std::fopen(src->file_name.c_str(), "rb"));
    if (!src->file)
        pdfw_report_error(doc, PDFW_ERR_IO, "%s", src->file_name);
    // A start of 0 needs no seek.
    if (src->start != 0 && fseeko(src->file.get(), static_cast<off_t>(src->start), SEEK_SET) != 0)
        pdfw_report_error(doc, PDFW_ERR_IO, "%s", src->file_name);
    src->read = 0;
    src->next = nullptr;
    src->available = 0;
}

int pdfw_file_source_fill(PdfwDoc* doc, PdfwDataSource* src)
{
    if (!src->file)
        return 0;
    size_t want = kFileWindow;
    // With a length of 0 the file is read to its end. With a length of 2500, the fills bring 1024,
    // 1024 and 452 bytes, and the fourth fill returns 0.
    if (src->length > 0) {
        const int64_t rest = src->length - src->read;
        if (rest <= 0)
            return 0;
        if (rest < static_cast<int64_t>(want))
            want = static_cast<size_t>(rest);
    }
    const size_t got = std::fread(src->window.data(), 1, want, src->file.get());
    // A read error is not the end of the data.
    if (got < want && std::ferror(src->file.get()))
        pdfw_report_error(doc, PDFW_ERR_IO, "%s", src->file_name);
    src->next = src->window.data();
    src->available = got;
    src->read += static_cast<int64_t>(got);
    // At end of file a short read is handed on as it is; a fill that brings no bytes ends the
    // copy.
    return got > 0 ? 1 : 0;
}

void pdfw_file_source_terminate(PdfwDoc* doc, PdfwDataSource* src)
{
    src->file.reset();
    src->window = std::vector<uint8_t>();
    // The file is closed before the check. If it held fewer bytes than start plus length, the copy
    // is reported as an I/O error.
    if (src->length > 0 && src->read != src->length)
        pdfw_report_error(doc, PDFW_ERR_IO, "%s", src->file_name);
}

int pdfw_memory_source_fill(PdfwDoc* /*doc*/, PdfwDataSource* src)
{
    // The block is handed over once; an empty block ends at once.
    if (src->delivered)
        return 0;
    src->delivered = true;
    if (src->memory.empty())
        return 0;
    src->next = src->memory.data();
    src->available = src->memory.size();
    return 1;
}

void pdfw_noop_source_step(PdfwDoc* /*doc*/, PdfwDataSource* /*src*/) { }

namespace {

void memory_source_init(PdfwDoc* /*doc*/, PdfwDataSource* src)
{
    src->delivered = false;
    src->next = nullptr;
    src->available = 0;
}

}  // namespace

// Nothing is opened here; init opens the file when a copy starts, so a missing file is reported
// then.
void pdfw_make_file_source(PdfwDataSource& src, std::string file_name, int64_t start,
                           int64_t length)
{
    src.init = pdfw_file_source_init;
    src.fill = pdfw_file_source_fill;
    src.terminate = pdfw_file_source_terminate;
    src.file_name = std::move(file_name);
    src.start = start;
    src.length = length;
    src.read = 0;
}

// The span does not own the block, so the caller's bytes must stay alive until the copy is done.
void pdfw_make_memory_source(PdfwDataSource& src, std::span<const uint8_t> block)
{
    src.init = memory_source_init;
    src.fill = pdfw_memory_source_fill;
    src.terminate = pdfw_noop_source_step;
    src.memory = block;
    src.delivered = false;
    src.next = nullptr;
    src.available = 0;
}

// The steps are init, then fills until one returns 0, then terminate. If init, a fill or a write
// throws, the guard still closes the file.
void pdfw_copy_source(PdfwDoc* doc, PdfwDataSource* src)
{
    SourceGuard guard{src};
    src->init(doc, src);
    while (src->fill(doc, src) != 0)
        pdfw_out_write(doc, current(src));
    guard.done = true;
    src->terminate(doc, src);
}

void pdfw_copy_source_compressed(PdfwDoc* doc, PdfwDataSource* src, int32_t id, int32_t generation)
{
    pdfw_out_begin_compress(doc, id, generation);
    pdfw_copy_source(doc, src);
    pdfw_out_end_compress(doc);
}

void pdfw_copy_source_encrypted(PdfwDoc* doc, PdfwDataSource* src, int32_t id, int32_t generation)
{
    SourceGuard guard{src};
    src->init(doc, src);
    pdfw_crypt_begin_object(doc, id, generation);
    const int mode = pdfw_crypt_mode(doc);
    // The body stays in the buffer until it is complete (AES seals it whole).
    pdfw_out_hold_body(doc);
    try {
        std::vector<uint8_t> scratch;
        while (src->fill(doc, src) != 0) {
            // RC4 modes encrypt a copy of each chunk, because the source bytes are const. The key
            // stream runs on across chunks. In mode 3 the plain body is written and then sealed
            // whole once the source is drained.
            if (mode == 1 || mode == 2) {
                scratch.assign(src->next, src->next + src->available);
                doc->crypt->encrypt_chunk(doc, scratch);
                pdfw_out_write(doc, scratch);
            } else {
                pdfw_out_write(doc, current(src));
            }
        }
        if (mode == 3)
            pdfw_out_encrypt_body(doc);
    } catch (...) {
        pdfw_out_release_body(doc);
        throw;
    }
    pdfw_out_release_body(doc);
    guard.done = true;
    src->terminate(doc, src);
}

void pdfw_put_ascii_hex(PdfwDoc* doc, PdfwDataSource* src)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    SourceGuard guard{src};
    src->init(doc, src);
    size_t digits = 0;
    std::string text;
    // The digit count runs across fills, so line breaks do not depend on chunk size. For 40 bytes
    // there are 80 digits, with a CR after digit 64.
    while (src->fill(doc, src) != 0) {
        text.clear();
        for (uint8_t b : current(src)) {
            text += kDigits[b >> 4];
            text += kDigits[b & 15];
            digits += 2;
            if (digits % 64 == 0)
                text += '\r';
        }
        pdfw_out_puts(doc, text);
    }
    guard.done = true;
    src->terminate(doc, src);
    // Only the closing bracket and a space are written here.
    pdfw_out_puts(doc, "> ");
}

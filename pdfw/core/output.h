// The output stream of a context: its buffer, Flate sections, encryption of
// stream bodies, and the calls that write through it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct PdfwDoc;

// A deflate stream. One that allocates with the default hooks is kept by the
// thread when its document ends and taken by the next document: setting one
// up costs more than compressing a small document.
struct PdfwDeflater {
    z_stream zs{};
    bool ready = false;  // zs initialised, at level
    int level = 0;
    bool doc_hooks = false;  // allocates through its document's hooks: never kept
};

struct PdfwDeflaterDelete {
    void operator()(PdfwDeflater* d) const noexcept;
};

struct PdfwOutput {
    int32_t crypt_number = 0;  // object being encrypted, object_base included
    int32_t crypt_generation = 0;
    uint8_t* buffer = nullptr;  // from the context's hooks; null before pdfw_out_open
    size_t used = 0;            // bytes in the buffer
    size_t capacity = 0;
    int64_t flushed = 0;       // bytes already handed to the write callback
    bool compressing = false;  // a Flate section is open
    bool sealing = false;      // an uncompressed stream body is being encrypted
    int hold_flush = 0;        // > 0 while a stream body must stay in the buffer
    size_t body_start = 0;     // buffer index where the held stream body begins
    bool failed = false;       // the write callback failed; output refused
    bool taken = false;        // memory output handed to the caller
    // One deflate stream per document, reset for each Flate section.
    std::unique_ptr<PdfwDeflater, PdfwDeflaterDelete> deflater;
    bool deflate_waiting = false;       // the open section's deflate is not reset yet
    int32_t deflate_section_level = 0;  // level of the open section
    uint32_t deflate_check = 1;         // Adler-32 of the section's bytes given to deflate
    // The last short section and what it compressed to, at repeat_level (-1: none).
    std::vector<uint8_t> repeat_input;
    std::vector<uint8_t> repeat_output;
    int32_t repeat_level = -1;
    std::vector<uint8_t> deflate_input;  // room for section bytes not yet given to deflate
    size_t deflate_pending = 0;          // bytes collected there
    std::string compose_text;            // text composed for one write, kept for reuse
    // Plain bytes of the open stream section, collected while capture_plain is
    // set (at most kPdfwCaptureLimit; capture_overflow when there were more).
    bool capture_plain = false;
    bool capture_overflow = false;
    std::string captured;
};

// Longest stream section whose plain bytes are collected for sharing.
inline constexpr size_t kPdfwCaptureLimit = 0x10000;

void pdfw_out_open(PdfwDoc* doc);
void pdfw_out_close(PdfwDoc* doc);
void pdfw_out_reserve(PdfwDoc* doc, size_t n);
void pdfw_out_flush(PdfwDoc* doc);
int64_t pdfw_out_tell(const PdfwDoc* doc);
bool pdfw_out_has_unwritten(const PdfwDoc* doc);
// Stream data of object `id` begins and ends. With compress_level 0 no Flate
// section is opened, but with encryption on the data is still encrypted.
void pdfw_out_begin_compress(PdfwDoc* doc, int32_t id, int32_t generation);
void pdfw_out_end_compress(PdfwDoc* doc);
size_t pdfw_out_write(PdfwDoc* doc, std::span<const uint8_t> data);
void pdfw_out_puts(PdfwDoc* doc, std::string_view text);
void pdfw_out_putc(PdfwDoc* doc, char c);
// Keeps the stream body written from now on in the buffer (no flush) until
// pdfw_out_release_body; used around data that is encrypted as a whole.
void pdfw_out_hold_body(PdfwDoc* doc);
void pdfw_out_release_body(PdfwDoc* doc);
// AES: replaces the held body by its encryption.
void pdfw_out_encrypt_body(PdfwDoc* doc);

// Encryption steps; no-ops while doc->crypt is null.
int pdfw_crypt_mode(const PdfwDoc* doc);
void pdfw_crypt_begin_object(PdfwDoc* doc, int32_t id, int32_t generation);
std::vector<uint8_t> pdfw_crypt_string(PdfwDoc* doc, int32_t id, int32_t generation,
                                       std::span<const uint8_t> bytes);

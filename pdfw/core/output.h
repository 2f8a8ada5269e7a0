// The calls that write through a context's output stream: its buffer, Flate
// sections and the encryption of stream bodies (output.cpp).
#pragma once

#include "pdfw/core/context.h"

#include <span>
#include <string_view>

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

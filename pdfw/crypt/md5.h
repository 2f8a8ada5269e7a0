// MD5 message digest (RFC 1321).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Digest state: four chaining words, the message length in bits (low word
// first) and the bytes of an unfinished 64-byte block.
struct PdfwMd5 {
    uint32_t state[4];
    uint32_t count[2];
    uint8_t buffer[64];
};

void pdfw_md5_init(PdfwMd5* ctx);
void pdfw_md5_update(PdfwMd5* ctx, const uint8_t* data, size_t length);
// Pads, writes the 16-byte digest and clears the whole context.
void pdfw_md5_final(uint8_t digest[16], PdfwMd5* ctx);

// Internal steps, exposed for the tests.
void pdfw_md5_transform(uint32_t state[4], const uint8_t block[64]);
void pdfw_md5_encode(uint8_t* out, const uint32_t* in, size_t length);
void pdfw_md5_decode(uint32_t* out, const uint8_t* in, size_t length);

// One-shot digest of a byte range.
void pdfw_md5(const uint8_t* data, size_t length, uint8_t digest[16]);
std::array<uint8_t, 16> pdfw_md5(std::span<const uint8_t> data);

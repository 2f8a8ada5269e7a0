// RC4 stream cipher.
#pragma once

#include <cstddef>
#include <cstdint>

// Cipher state: the two indices and the permutation in 32-bit entries.
struct PdfwRc4 {
    uint32_t x;
    uint32_t y;
    uint32_t state[256];
};

void pdfw_rc4_set_key(PdfwRc4* rc4, size_t key_length, const uint8_t* key);
// Input and output may be the same buffer; consecutive calls continue one
// key stream.
void pdfw_rc4_crypt(PdfwRc4* rc4, size_t length, const uint8_t* input, uint8_t* output);

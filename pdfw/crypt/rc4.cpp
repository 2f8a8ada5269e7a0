/*
 * Implements RC4. set_key builds the byte permutation from the key, and crypt XORs data with the
 * key stream, saving both indices so later calls continue the same stream.
 */
#include "pdfw/crypt/rc4.h"

void pdfw_rc4_set_key(PdfwRc4* rc4, size_t key_length, const uint8_t* key)
{
    uint32_t* s = rc4->state;
    for (uint32_t i = 0; i < 256; ++i)
        s[i] = i;
    rc4->x = rc4->y = 0;
    // An empty key leaves the identity permutation and never reads key[0].
    if (key_length == 0)
        return;
    uint32_t j = 0;
    size_t k = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t t = s[i];
        j = (j + t + key[k]) & 0xff;
        s[i] = s[j];
        s[j] = t;
        if (++k == key_length)
            k = 0;
    }
}

void pdfw_rc4_crypt(PdfwRc4* rc4, size_t length, const uint8_t* input, uint8_t* output)
{
    uint32_t* s = rc4->state;
    uint32_t x = rc4->x;
    uint32_t y = rc4->y;
    for (size_t i = 0; i < length; ++i) {
        x = (x + 1) & 0xff;
        uint32_t a = s[x];
        y = (y + a) & 0xff;
        uint32_t b = s[y];
        s[x] = b;
        s[y] = a;
        output[i] = uint8_t(input[i] ^ s[(a + b) & 0xff]);
    }
    rc4->x = x;
    rc4->y = y;
}

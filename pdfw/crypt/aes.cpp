/*
 * Implements Rijndael encryption, with no decryption, for 16-, 24- and 32-byte keys and blocks.
 * The S-box and round tables are built at compile time. MakeKey expands the key into
 * key_schedule_; for 16-byte blocks on x86 processors with AES and SSE4.1, it also fills byte
 * round keys for the AES instructions. EncryptBlock and Encrypt then take the instruction path if
 * use_hw_ was set at MakeKey, else the table path. chain_ carries CBC or CFB state across Encrypt
 * calls, and a process-wide setting, detected lazily, decides what new keys use.
 */
#include "pdfw/crypt/aes.h"

#include <array>
#include <atomic>
#include <cstring>

#include "pdfw/core/secure.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PDFW_AES_X86 1
#endif

namespace {

// Multiplies by 2 in GF(2^8), reducing by 0x1b when the top bit falls off. 0x80 gives 0x1b, and
// 0x57 gives 0xae.
constexpr uint8_t xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Shift-and-add product: each set bit of b adds the matching doubling of a, so gf_mul(0x57, 0x13)
// = 0xfe.
constexpr uint8_t gf_mul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr std::array<uint8_t, 256> make_sbox()
{
    // Inverses through powers of the generator 3, then the affine map.
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};
    uint8_t p = 1;
    for (int i = 0; i < 255; ++i) {
        exp[i] = p;
        log[p] = uint8_t(i);
        // p * 3 = p ^ 2p. Repeating this runs exp through all 255 nonzero bytes, and log inverts
        // it.
        p = uint8_t(p ^ xtime(p));
    }
    std::array<uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        // x^-1 = 3^(255 - log x). 0 has no inverse and maps to 0, so kSbox[0] is 0x63.
        uint8_t inv = x ? exp[(255 - log[x]) % 255] : 0;
        uint8_t s = inv;
        uint8_t r = inv;
        for (int i = 0; i < 4; ++i) {
            // XORing inv with its left rotations by 1 to 4 bits, then with 0x63, is the affine
            // step.
            r = uint8_t((r << 1) | (r >> 7));
            s ^= r;
        }
        box[x] = uint8_t(s ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> kSbox = make_sbox();

constexpr uint32_t rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

constexpr std::array<std::array<uint32_t, 256>, 4> make_tables()
{
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = kSbox[x];
        // Each word holds MixColumns of the S-box byte entering row 0: bytes 2s, s, s, 3s. T1–T3
        // are the same rotated for rows 1–3, so a round is four lookups and XORs per column.
        uint32_t w = uint32_t(gf_mul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 |
            uint32_t(gf_mul(s, 3));
        t[0][x] = w;
        t[1][x] = rotr32(w, 8);
        t[2][x] = rotr32(w, 16);
        t[3][x] = rotr32(w, 24);
    }
    return t;
}

constexpr auto kTables = make_tables();
constexpr const auto& T0 = kTables[0];
constexpr const auto& T1 = kTables[1];
constexpr const auto& T2 = kTables[2];
constexpr const auto& T3 = kTables[3];

inline uint32_t load_be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store_be32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Applies the S-box to each byte of a word, for the key expansion.
inline uint32_t sub_word(uint32_t w)
{
    return uint32_t(kSbox[w >> 24]) << 24 | uint32_t(kSbox[(w >> 16) & 0xff]) << 16 |
        uint32_t(kSbox[(w >> 8) & 0xff]) << 8 | uint32_t(kSbox[w & 0xff]);
}

// False off x86. On x86 both AES and SSE4.1 are required, since the instruction code is compiled
// for both.
bool detect_hardware()
{
#ifdef PDFW_AES_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}

// -1 means not yet detected, 0 tables, 1 instructions. Relaxed order suffices: two first uses at
// once only repeat detection, which stores the same value.
std::atomic<int> g_use_hw{-1};

bool hardware_on()
{
    int v = g_use_hw.load(std::memory_order_relaxed);
    if (v < 0) {
        v = detect_hardware() ? 1 : 0;
        g_use_hw.store(v, std::memory_order_relaxed);
    }
    return v == 1;
}

#ifdef PDFW_AES_X86
// Encrypts whole 16-byte blocks with the AES instructions in the given mode.
template <int Rounds>
__attribute__((target("aes,sse4.1"))) void aesni_crypt(const uint8_t (*keys)[16], const uint8_t* in,
                                                       uint8_t* out, size_t blocks, uint8_t* chain,
                                                       int mode)
{
    // Each row of keys is 16-byte aligned through alignas(16) on hw_keys_, as _mm_load_si128
    // requires.
    __m128i k[Rounds + 1];
    for (int r = 0; r <= Rounds; ++r)
        k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(keys[r]));

    // Whitens with k[0], runs Rounds-1 full rounds, then a last round without MixColumns.
    auto encrypt = [&k](__m128i b) __attribute__((target("aes,sse4.1")))
    {
        b = _mm_xor_si128(b, k[0]);
        for (int r = 1; r < Rounds; ++r)
            b = _mm_aesenc_si128(b, k[r]);
        return _mm_aesenclast_si128(b, k[Rounds]);
    };

    // CBC: each plaintext block is XORed with the previous ciphertext before encryption. The last
    // ciphertext goes back to chain for the next call.
    if (mode == PdfwRijndael::CBC) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
        for (size_t i = 0; i < blocks; ++i) {
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
            c = encrypt(_mm_xor_si128(c, p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), c);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
        return;
    }
    // CFB: the previous ciphertext is encrypted and XORed with the plaintext, and the result
    // becomes the next chaining value.
    if (mode == PdfwRijndael::CFB) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
        for (size_t i = 0; i < blocks; ++i) {
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
            c = _mm_xor_si128(encrypt(c), p);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), c);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), c);
        return;
    }
    // ECB: four blocks at a time keep the AES unit busy.
    size_t i = 0;
    // For example, 6 blocks run one group of 4 here and 2 in the single-block loop below.
    for (; i + 4 <= blocks; i += 4) {
        __m128i b0 =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), k[0]);
        __m128i b1 = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i + 16)), k[0]);
        __m128i b2 = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i + 32)), k[0]);
        __m128i b3 = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i + 48)), k[0]);
        for (int r = 1; r < Rounds; ++r) {
            b0 = _mm_aesenc_si128(b0, k[r]);
            b1 = _mm_aesenc_si128(b1, k[r]);
            b2 = _mm_aesenc_si128(b2, k[r]);
            b3 = _mm_aesenc_si128(b3, k[r]);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i),
                         _mm_aesenclast_si128(b0, k[Rounds]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i + 16),
                         _mm_aesenclast_si128(b1, k[Rounds]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i + 32),
                         _mm_aesenclast_si128(b2, k[Rounds]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i + 48),
                         _mm_aesenclast_si128(b3, k[Rounds]));
    }
    for (; i < blocks; ++i) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), encrypt(b));
    }
}

// Rounds for 16-byte blocks are 10, 12 or 14, for 16-, 24- or 32-byte keys; any other value takes
// the 14-round body.
void aesni_dispatch(int rounds, const uint8_t (*keys)[16], const uint8_t* in, uint8_t* out,
                    size_t blocks, uint8_t* chain, int mode)
{
    switch (rounds) {
    case 10:
        aesni_crypt<10>(keys, in, out, blocks, chain, mode);
        break;
    case 12:
        aesni_crypt<12>(keys, in, out, blocks, chain, mode);
        break;
    default:
        aesni_crypt<14>(keys, in, out, blocks, chain, mode);
        break;
    }
}
#endif

}  // namespace

// Reports what the processor supports, whatever the current setting.
bool pdfw_aes_hardware_available() { return detect_hardware(); }

// Turning the instructions on still depends on detection, so the result is true only where they
// exist. Keys already made keep the choice taken at their MakeKey.
bool pdfw_aes_use_hardware(bool on)
{
    g_use_hw.store(on && detect_hardware() ? 1 : 0, std::memory_order_relaxed);
    return hardware_on();
}

PdfwRijndael::~PdfwRijndael()
{
    pdfw_wipe(key_schedule_, sizeof key_schedule_);
    pdfw_wipe(hw_keys_, sizeof hw_keys_);
    pdfw_wipe(chain_, sizeof chain_);
    pdfw_wipe(initial_chain_, sizeof initial_chain_);
    pdfw_wipe(work_, sizeof work_);
}

void PdfwRijndael::MakeKey(const uint8_t* key, const uint8_t* chain, int key_length,
                           int block_length)
{
    auto valid = [](int n) { return n == 16 || n == 24 || n == 32; };
    if (!key || !valid(key_length) || !valid(block_length))
        return;

    const int nk = key_length / 4;
    const int nb = block_length / 4;
    // Rounds follow the larger of key and block words. A 16-byte key and block give 10; a 32-byte
    // key with a 16-byte block, or a 16-byte key with a 32-byte block, gives 14.
    const int nr = (nk > nb ? nk : nb) + 6;
    // The expansion has nb words per round key and nr+1 round keys, at most 8 * 15 = 120, the size
    // of w.
    const int total = nb * (nr + 1);

    // Expanded key words, then cut into round keys of nb words.
    uint32_t w[15 * 8];
    for (int i = 0; i < nk; ++i)
        w[i] = load_be32(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        // Every nk-th word is rotated, substituted and XORed with rcon, which runs 1, 2, 4, ... by
        // doubling in GF(2^8).
        if (i % nk == 0) {
            t = sub_word((t << 8) | (t >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            t = sub_word(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    // Wiped first so words from a longer earlier schedule do not stay beyond the new rounds_.
    pdfw_wipe(key_schedule_, sizeof key_schedule_);
    for (int r = 0; r <= nr; ++r)
        for (int j = 0; j < nb; ++j)
            key_schedule_[r][j] = w[r * nb + j];
    // The local expansion holds key material, so it is cleared before returning.
    pdfw_wipe(w, sizeof w);

    key_length_ = key_length;
    block_length_ = block_length;
    rounds_ = nr;
    if (chain)
        std::memcpy(chain_, chain, size_t(block_length));
    else
        std::memset(chain_, 0, sizeof chain_);
    std::memcpy(initial_chain_, chain_, sizeof chain_);

    // The instruction path is fixed here per key: only for 16-byte blocks, and only by the global
    // setting at this call.
    use_hw_ = block_length == 16 && hardware_on();
    // Round-key words are stored big-endian so their bytes line up with the state bytes as the
    // instructions load them from memory.
    if (use_hw_)
        for (int r = 0; r <= nr; ++r)
            for (int j = 0; j < 4; ++j)
                store_be32(hw_keys_[r] + 4 * j, key_schedule_[r][j]);
    ready_ = 1;
}

void PdfwRijndael::EncryptBlock(const uint8_t* in, uint8_t* out)
{
    if (!ready_)
        return;
    if (block_length_ == 16)
        EncryptBlock128(in, out);
    else
        EncryptBlockGeneric(in, out);
}

void PdfwRijndael::EncryptBlock128(const uint8_t* in, uint8_t* out)
{
#ifdef PDFW_AES_X86
    if (use_hw_) {
        aesni_dispatch(rounds_, hw_keys_, in, out, 1, nullptr, ECB);
        return;
    }
#endif
    // The table path holds the state as four big-endian column words. Each round does SubBytes,
    // ShiftRows and MixColumns through T0–T3, taking row i from column j+i.
    const uint32_t(*k)[8] = key_schedule_;
    uint32_t s0 = load_be32(in) ^ k[0][0];
    uint32_t s1 = load_be32(in + 4) ^ k[0][1];
    uint32_t s2 = load_be32(in + 8) ^ k[0][2];
    uint32_t s3 = load_be32(in + 12) ^ k[0][3];
    for (int r = 1; r < rounds_; ++r) {
        uint32_t t0 =
            T0[s0 >> 24] ^ T1[(s1 >> 16) & 0xff] ^ T2[(s2 >> 8) & 0xff] ^ T3[s3 & 0xff] ^ k[r][0];
        uint32_t t1 =
            T0[s1 >> 24] ^ T1[(s2 >> 16) & 0xff] ^ T2[(s3 >> 8) & 0xff] ^ T3[s0 & 0xff] ^ k[r][1];
        uint32_t t2 =
            T0[s2 >> 24] ^ T1[(s3 >> 16) & 0xff] ^ T2[(s0 >> 8) & 0xff] ^ T3[s1 & 0xff] ^ k[r][2];
        uint32_t t3 =
            T0[s3 >> 24] ^ T1[(s0 >> 16) & 0xff] ^ T2[(s1 >> 8) & 0xff] ^ T3[s2 & 0xff] ^ k[r][3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // The last round has no MixColumns, so it uses plain S-box bytes with the same row shifts.
    auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return uint32_t(kSbox[a >> 24]) << 24 | uint32_t(kSbox[(b >> 16) & 0xff]) << 16 |
            uint32_t(kSbox[(c >> 8) & 0xff]) << 8 | uint32_t(kSbox[d & 0xff]);
    };
    const uint32_t* f = k[rounds_];
    store_be32(out, last(s0, s1, s2, s3) ^ f[0]);
    store_be32(out + 4, last(s1, s2, s3, s0) ^ f[1]);
    store_be32(out + 8, last(s2, s3, s0, s1) ^ f[2]);
    store_be32(out + 12, last(s3, s0, s1, s2) ^ f[3]);
}

void PdfwRijndael::EncryptBlockGeneric(const uint8_t* in, uint8_t* out)
{
    // Rijndael with 24- or 32-byte blocks: row shifts 1, 2, 3 for six
    // columns and 1, 3, 4 for eight.
    const int nb = block_length_ / 4;
    const int c1 = 1;
    const int c2 = nb == 8 ? 3 : 2;
    const int c3 = nb == 8 ? 4 : 3;
    uint32_t s[8];
    uint32_t t[8];
    for (int j = 0; j < nb; ++j)
        s[j] = load_be32(in + 4 * j) ^ key_schedule_[0][j];
    for (int r = 1; r < rounds_; ++r) {
        for (int j = 0; j < nb; ++j)
            t[j] = T0[s[j] >> 24] ^ T1[(s[(j + c1) % nb] >> 16) & 0xff] ^
                T2[(s[(j + c2) % nb] >> 8) & 0xff] ^ T3[s[(j + c3) % nb] & 0xff] ^
                key_schedule_[r][j];
        // The new state is built in t so every column reads the previous round's values.
        std::memcpy(s, t, sizeof s);
    }
    for (int j = 0; j < nb; ++j) {
        uint32_t v = uint32_t(kSbox[s[j] >> 24]) << 24 |
            uint32_t(kSbox[(s[(j + c1) % nb] >> 16) & 0xff]) << 16 |
            uint32_t(kSbox[(s[(j + c2) % nb] >> 8) & 0xff]) << 8 |
            uint32_t(kSbox[s[(j + c3) % nb] & 0xff]);
        store_be32(out + 4 * j, v ^ key_schedule_[rounds_][j]);
    }
    pdfw_wipe(s, sizeof s);
    pdfw_wipe(t, sizeof t);
}

void PdfwRijndael::Encrypt(const uint8_t* in, uint8_t* out, size_t length, int mode)
{
    const size_t bl = size_t(block_length_);
    // Partial or empty input returns without error and leaves out and chain_ untouched.
    if (!ready_ || length == 0 || length % bl != 0)
        return;
#ifdef PDFW_AES_X86
    if (use_hw_) {
        // use_hw_ implies 16-byte blocks, so length / 16 is the block count.
        aesni_dispatch(rounds_, hw_keys_, in, out, length / 16, chain_, mode);
        return;
    }
#endif
    for (size_t pos = 0; pos < length; pos += bl) {
        // In-place use works because each input block is read before its output is written.
        if (mode == CBC) {
            for (size_t i = 0; i < bl; ++i)
                chain_[i] ^= in[pos + i];
            EncryptBlock(chain_, out + pos);
            std::memcpy(chain_, out + pos, bl);
        } else if (mode == CFB) {
            EncryptBlock(chain_, work_);
            for (size_t i = 0; i < bl; ++i)
                out[pos + i] = work_[i] ^ in[pos + i];
            std::memcpy(chain_, out + pos, bl);
        } else {
            EncryptBlock(in + pos, out + pos);
        }
    }
}

// MD5, RC4 and Rijndael against published vectors and OpenSSL.
#include <gtest/gtest.h>

// RC4 is only in the low-level interface, deprecated since OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pdfw/crypt/aes.h"
#include "pdfw/core/md5.h"
#include "pdfw/crypt/rc4.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two hex digits per byte; a lone trailing digit is dropped, and std::stoi throws on a pair
// that is not hex.
Bytes from_hex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes lowercase hex, high nibble first: 0xAB gives "ab".
std::string to_hex(const uint8_t* p, size_t n)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
std::string to_hex(const Bytes& b) { return to_hex(b.data(), b.size()); }

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Keeps the low 8 bits of each generator output; the fixed seeds make every run use the same
// inputs.
Bytes random_bytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

std::string md5_hex(const Bytes& data)
{
    uint8_t d[16];
    pdfw_md5(data.data(), data.size(), d);
    return to_hex(d, 16);
}

// ---- MD5 ----

TEST(Md5, Rfc1321Suite)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The text is printed in quotes, so a failing empty case is still visible.
    for (auto [text, digest] : cases)
        EXPECT_EQ(md5_hex(bytes_of(text)), digest) << '"' << text << '"';
}

TEST(Md5, PiecesGiveTheSameDigestAndFinalClearsTheContext)
{
    std::mt19937 rng(7);
    Bytes data = random_bytes(rng, 1000);
    const std::string whole = md5_hex(data);
    // Steps of 63, 64 and 65 straddle the 64-byte block, and steps of 1 and 3 leave a partial
    // buffer between almost every pair of calls.
    for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
        PdfwMd5 ctx;
        pdfw_md5_init(&ctx);
        for (size_t pos = 0; pos < data.size(); pos += step)
            pdfw_md5_update(&ctx, data.data() + pos, std::min(step, data.size() - pos));
        uint8_t d[16];
        pdfw_md5_final(d, &ctx);
        EXPECT_EQ(to_hex(d, 16), whole) << "step " << step;
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&ctx);
        // Every byte of the context, the buffered input included, must be zero after final.
        EXPECT_TRUE(std::all_of(raw, raw + sizeof ctx, [](uint8_t b) { return b == 0; }));
    }
}

TEST(Md5, AgreesWithOpenSslOnRandomInputs)
{
    std::mt19937 rng(11);
    // MD5 padding needs one 0x80 byte plus an 8-byte length, so 55 bytes still fit in one block
    // while 56 need a second; 119 and 120 are the same edge one block later.
    for (size_t n : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 4097u, 100000u}) {
        Bytes data = random_bytes(rng, n);
        uint8_t ref[16];
        unsigned len = 0;
        ASSERT_EQ(EVP_Digest(data.data(), data.size(), ref, &len, EVP_md5(), nullptr), 1);
        EXPECT_EQ(md5_hex(data), to_hex(ref, 16)) << n << " bytes";
    }
}

// ---- RC4 ----

Bytes rc4(const Bytes& key, const Bytes& in)
{
    // Each call sets up a fresh state, so the keystream always starts at its first byte.
    PdfwRc4 st;
    pdfw_rc4_set_key(&st, key.size(), key.data());
    Bytes out(in.size());
    pdfw_rc4_crypt(&st, in.size(), in.data(), out.data());
    return out;
}

TEST(Rc4, PublishedVectors)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (auto [key, text, cipher] : cases)
        EXPECT_EQ(to_hex(rc4(bytes_of(key), bytes_of(text))), cipher) << key;
}

TEST(Rc4, TwoCallsContinueOneStreamAndInPlaceWorks)
{
    std::mt19937 rng(3);
    Bytes key = random_bytes(rng, 16);
    Bytes text = random_bytes(rng, 777);
    Bytes whole = rc4(key, text);

    PdfwRc4 st;
    pdfw_rc4_set_key(&st, key.size(), key.data());
    Bytes buf = text;
    // In place over 300 bytes, then over the rest: the state carries the keystream across the
    // calls, so the result must equal one call over the whole text.
    pdfw_rc4_crypt(&st, 300, buf.data(), buf.data());
    pdfw_rc4_crypt(&st, buf.size() - 300, buf.data() + 300, buf.data() + 300);
    EXPECT_EQ(buf, whole);
}

TEST(Rc4, AgreesWithOpenSslOnRandomInputs)
{
    std::mt19937 rng(5);
    // Key lengths run from 1 byte up to 256.
    for (size_t keylen : {1u, 5u, 10u, 16u, 32u, 256u}) {
        Bytes key = random_bytes(rng, keylen);
        Bytes text = random_bytes(rng, 5000 + keylen);
        RC4_KEY ref;
        RC4_set_key(&ref, int(key.size()), key.data());
        Bytes expect(text.size());
        RC4(&ref, text.size(), text.data(), expect.data());
        EXPECT_EQ(rc4(key, text), expect) << keylen << "-byte key";
    }
}

// ---- Rijndael ----

// Runs each case with the AES instructions and with the table code.
class RijndaelTest : public ::testing::TestWithParam<bool> {
protected:
    // The parameter true selects the AES instructions, and that case is skipped when the processor
    // lacks them; the choice goes through a free function, so TearDown sets it back to true for
    // the tests that follow.
    void SetUp() override
    {
        if (GetParam() && !pdfw_aes_hardware_available())
            GTEST_SKIP() << "no AES instructions";
        pdfw_aes_use_hardware(GetParam());
    }
    void TearDown() override { pdfw_aes_use_hardware(true); }
};

// An empty chain passes a null IV; the block size defaults to 16 bytes.
Bytes rijndael(const Bytes& key, const Bytes& chain, const Bytes& in, int mode, int block = 16)
{
    PdfwRijndael r;
    r.MakeKey(key.data(), chain.empty() ? nullptr : chain.data(), int(key.size()), block);
    Bytes out(in.size());
    r.Encrypt(in.data(), out.data(), in.size(), mode);
    return out;
}

TEST_P(RijndaelTest, Fips197Vectors)
{
    const Bytes plain = from_hex("00112233445566778899aabbccddeeff");
    const std::pair<const char*, const char*> cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (auto [key, cipher] : cases) {
        Bytes k = from_hex(key);
        PdfwRijndael r;
        r.MakeKey(k.data(), nullptr, int(k.size()), 16);
        // Rounds are key words + 6: 16 bytes give 10, 24 give 12 and 32 give 14.
        EXPECT_EQ(r.rounds(), int(k.size()) / 4 + 6);
        uint8_t out[16];
        r.EncryptBlock(plain.data(), out);
        EXPECT_EQ(to_hex(out, 16), cipher) << key;
    }
}

TEST_P(RijndaelTest, Sp800_38aVectors)
{
    const Bytes plain =
        from_hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes iv = from_hex("000102030405060708090a0b0c0d0e0f");
    const char* k128 = "2b7e151628aed2a6abf7158809cf4f3c";
    const char* k192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
    const char* k256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
    struct Case {
        const char* name;
        const char* key;
        int mode;
        const char* cipher;
    } cases[] = {
        {"ECB-AES128", k128, PdfwRijndael::ECB,
         "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
         "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
        {"CBC-AES128", k128, PdfwRijndael::CBC,
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"CFB128-AES128", k128, PdfwRijndael::CFB,
         "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
         "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
        {"CBC-AES192", k192, PdfwRijndael::CBC,
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"CBC-AES256", k256, PdfwRijndael::CBC,
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
        {"CFB128-AES256", k256, PdfwRijndael::CFB,
         "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
         "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_hex(rijndael(from_hex(c.key), iv, plain, c.mode)), c.cipher) << c.name;

        // The chain carries over: block by block gives the same bytes.
        Bytes key = from_hex(c.key);
        PdfwRijndael r;
        r.MakeKey(key.data(), iv.data(), int(key.size()), 16);
        Bytes out(plain.size());
        // Sixteen bytes per call on one object: the object must keep the CBC or CFB chain between
        // calls.
        for (size_t pos = 0; pos < plain.size(); pos += 16)
            r.Encrypt(plain.data() + pos, out.data() + pos, 16, c.mode);
        EXPECT_EQ(to_hex(out), c.cipher) << c.name << " block by block";

        // In place.
        Bytes buf = plain;
        PdfwRijndael r2;
        r2.MakeKey(key.data(), iv.data(), int(key.size()), 16);
        r2.Encrypt(buf.data(), buf.data(), buf.size(), c.mode);
        EXPECT_EQ(to_hex(buf), c.cipher) << c.name << " in place";
    }
}

// A key length that is neither 16 nor 24 picks the 256-bit cipher, and a mode that is neither CBC
// nor CFB picks ECB.
const EVP_CIPHER* openssl_cipher(size_t key_length, int mode)
{
    switch (mode) {
    case PdfwRijndael::CBC:
        return key_length == 16 ? EVP_aes_128_cbc()
            : key_length == 24  ? EVP_aes_192_cbc()
                                : EVP_aes_256_cbc();
    case PdfwRijndael::CFB:
        return key_length == 16 ? EVP_aes_128_cfb128()
            : key_length == 24  ? EVP_aes_192_cfb128()
                                : EVP_aes_256_cfb128();
    default:
        return key_length == 16 ? EVP_aes_128_ecb()
            : key_length == 24  ? EVP_aes_192_ecb()
                                : EVP_aes_256_ecb();
    }
}

TEST_P(RijndaelTest, AgreesWithOpenSslOnRandomInputs)
{
    std::mt19937 rng(13);
    // 3 key lengths × 3 modes × 6 block counts give 54 comparisons, each with fresh key, IV and
    // text.
    for (size_t keylen : {16u, 24u, 32u})
        for (int mode : {PdfwRijndael::ECB, PdfwRijndael::CBC, PdfwRijndael::CFB})
            for (size_t blocks : {1u, 3u, 4u, 5u, 64u, 257u}) {
                Bytes key = random_bytes(rng, keylen);
                Bytes iv = random_bytes(rng, 16);
                Bytes text = random_bytes(rng, blocks * 16);
                EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
                ASSERT_EQ(EVP_EncryptInit_ex(ctx, openssl_cipher(keylen, mode), nullptr, key.data(),
                                             iv.data()),
                          1);
                // Padding is turned off, so OpenSSL's output has the same length as the
                // whole-block input; the extra 16 bytes only give Final room, and the resize cuts
                // the buffer back to n1 + n2.
                EVP_CIPHER_CTX_set_padding(ctx, 0);
                Bytes expect(text.size() + 16);
                int n1 = 0, n2 = 0;
                ASSERT_EQ(EVP_EncryptUpdate(ctx, expect.data(), &n1, text.data(), int(text.size())),
                          1);
                ASSERT_EQ(EVP_EncryptFinal_ex(ctx, expect.data() + n1, &n2), 1);
                EVP_CIPHER_CTX_free(ctx);
                expect.resize(size_t(n1 + n2));
                EXPECT_EQ(rijndael(key, iv, text, mode), expect)
                    << keylen << "-byte key, mode " << mode << ", " << blocks << " blocks";
            }
}

TEST_P(RijndaelTest, RefusesBadLengths)
{
    Bytes key(32, 1);
    PdfwRijndael r;
    // A 20-byte key is refused, and so is a 20-byte block on the next line.
    r.MakeKey(key.data(), nullptr, 20, 16);
    EXPECT_FALSE(r.ready());
    r.MakeKey(key.data(), nullptr, 16, 20);
    EXPECT_FALSE(r.ready());

    // Not ready: nothing is written.
    Bytes in(16, 7), out(16, 0xEE);
    r.EncryptBlock(in.data(), out.data());
    r.Encrypt(in.data(), out.data(), 16, PdfwRijndael::CBC);
    EXPECT_EQ(out, Bytes(16, 0xEE));

    // Ready, but 20 bytes is not a whole number of blocks; 0 bytes is nothing.
    r.MakeKey(key.data(), nullptr, 16, 16);
    ASSERT_TRUE(r.ready());
    Bytes in20(20, 7), out20(20, 0xEE);
    r.Encrypt(in20.data(), out20.data(), 20, PdfwRijndael::CBC);
    r.Encrypt(in20.data(), out20.data(), 0, PdfwRijndael::CBC);
    EXPECT_EQ(out20, Bytes(20, 0xEE));

    // A bad key length on a ready object leaves it as it was.
    Bytes before(16), after(16);
    // The output under the valid key, taken before the refused MakeKey below.
    r.EncryptBlock(in.data(), before.data());
    Bytes other(32, 9);
    r.MakeKey(other.data(), nullptr, 20, 16);
    r.EncryptBlock(in.data(), after.data());
    EXPECT_EQ(before, after);
}

// Names the cases so that the suite reports a Hardware and a Tables variant of each test.
INSTANTIATE_TEST_SUITE_P(Paths, RijndaelTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Hardware" : "Tables"; });

// Rijndael with 24- and 32-byte blocks against a plain byte-wise model of
// the cipher (SubBytes, ShiftRows, MixColumns, AddRoundKey), itself checked
// on the FIPS-197 vectors.
class RijndaelModel {
public:
    // nk and nb are the key and block lengths in 4-byte words, and the rounds are the larger plus
    // 6: a 16-byte key with a 32-byte block gives nk 4, nb 8, nr 14.
    RijndaelModel(const Bytes& key, int block)
        : nk_(int(key.size()) / 4), nb_(block / 4), nr_(std::max(nk_, nb_) + 6)
    {
        for (int i = 0; i < 256; ++i)
            sbox_[i] = sub(uint8_t(i));
        // The expanded key holds nb × (nr + 1) words, one nb-word key per round plus the initial
        // one; the cipher key fills its first nk words.
        w_.assign(size_t(4 * nb_ * (nr_ + 1)), 0);
        std::copy(key.begin(), key.end(), w_.begin());
        uint8_t rcon = 1;
        for (int i = nk_; i < nb_ * (nr_ + 1); ++i) {
            uint8_t t[4] = {w_[4 * (i - 1)], w_[4 * (i - 1) + 1], w_[4 * (i - 1) + 2],
                            w_[4 * (i - 1) + 3]};
            // Each nk-th word is rotated left by one byte, substituted, and given the round
            // constant in its first byte; the constant doubles in GF(2^8) after each use.
            if (i % nk_ == 0) {
                uint8_t r0 = t[0];
                t[0] = uint8_t(sbox_[t[1]] ^ rcon);
                t[1] = sbox_[t[2]];
                t[2] = sbox_[t[3]];
                t[3] = sbox_[r0];
                rcon = mul(rcon, 2);
            } else if (nk_ > 6 && i % nk_ == 4) {
                for (auto& b : t)
                    b = sbox_[b];
            }
            for (int j = 0; j < 4; ++j)
                w_[4 * i + j] = uint8_t(w_[4 * (i - nk_) + j] ^ t[j]);
        }
    }

    Bytes encrypt(const Bytes& in) const
    {
        // The state is column-major: byte r of column c sits at r + 4c, the same order as the
        // input bytes.
        Bytes s = in;  // s[r + 4c]
        add_key(s, 0);
        // Row r is rotated left by sh[r] columns: by 1, 3 and 4 for 8-column blocks, and by 1, 2
        // and 3 for 4 and 6 columns.
        const int shift8[4] = {0, 1, 3, 4};
        const int shift[4] = {0, 1, 2, 3};
        const int* sh = nb_ == 8 ? shift8 : shift;
        for (int round = 1; round <= nr_; ++round) {
            for (auto& b : s)
                b = sbox_[b];
            Bytes t = s;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < nb_; ++c)
                    t[size_t(r + 4 * c)] = s[size_t(r + 4 * ((c + sh[r]) % nb_))];
            s = t;
            // The last round leaves out MixColumns.
            if (round != nr_)
                for (int c = 0; c < nb_; ++c) {
                    uint8_t* a = &s[size_t(4 * c)];
                    uint8_t b0 = a[0], b1 = a[1], b2 = a[2], b3 = a[3];
                    // Each column is multiplied by the matrix with rows 2 3 1 1, rotated one place
                    // per row.
                    a[0] = uint8_t(mul(b0, 2) ^ mul(b1, 3) ^ b2 ^ b3);
                    a[1] = uint8_t(b0 ^ mul(b1, 2) ^ mul(b2, 3) ^ b3);
                    a[2] = uint8_t(b0 ^ b1 ^ mul(b2, 2) ^ mul(b3, 3));
                    a[3] = uint8_t(mul(b0, 3) ^ b1 ^ b2 ^ mul(b3, 2));
                }
            add_key(s, round);
        }
        return s;
    }

private:
    // Multiplies by shift and add in GF(2^8), reducing by 0x1b whenever the top bit falls off:
    // mul(0x80, 2) = 0x1b.
    static uint8_t mul(uint8_t a, uint8_t b)
    {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i) {
            if (b & (1 << i))
                r ^= a;
            a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
        }
        return r;
    }
    // The inverse is x^254, since x^255 = 1 for any nonzero x; 0 is kept as 0, so sub(0) = 0x63
    // after the affine step, which XORs rotations of the inverse by 4 to 7 bits and adds the
    // constant 0x63.
    static uint8_t sub(uint8_t x)
    {
        uint8_t inv = 0;  // x^254
        if (x) {
            inv = 1;
            for (int i = 0; i < 254; ++i)
                inv = mul(inv, x);
        }
        uint8_t r = 0x63;
        for (int i = 0; i < 8; ++i) {
            int bit = ((inv >> i) ^ (inv >> ((i + 4) % 8)) ^ (inv >> ((i + 5) % 8)) ^
                       (inv >> ((i + 6) % 8)) ^ (inv >> ((i + 7) % 8))) &
                1;
            r = uint8_t(r ^ (bit << i));
        }
        return r;
    }
    // Round r uses the 4 × nb bytes of w_ that start at 4 × nb × r.
    void add_key(Bytes& s, int round) const
    {
        for (size_t i = 0; i < s.size(); ++i)
            s[i] ^= w_[size_t(4 * nb_ * round) + i];
    }

    int nk_, nb_, nr_;
    uint8_t sbox_[256];
    Bytes w_;
};

TEST(RijndaelModelCheck, ModelMatchesFips197)
{
    // The model is checked with the 128- and 256-bit keys at the 16-byte block before it is
    // trusted for wide blocks.
    RijndaelModel m(from_hex("000102030405060708090a0b0c0d0e0f"), 16);
    EXPECT_EQ(to_hex(m.encrypt(from_hex("00112233445566778899aabbccddeeff"))),
              "69c4e0d86a7b0430d8cdb78070b4c55a");
    RijndaelModel m256(from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
                       16);
    EXPECT_EQ(to_hex(m256.encrypt(from_hex("00112233445566778899aabbccddeeff"))),
              "8ea2b7ca516745bfeafc49904b496089");
}

TEST(RijndaelWideBlocks, AgreeWithTheModel)
{
    std::mt19937 rng(17);
    for (int block : {24, 32})
        for (size_t keylen : {16u, 24u, 32u}) {
            Bytes key = random_bytes(rng, keylen);
            Bytes in = random_bytes(rng, size_t(block));
            RijndaelModel model(key, block);
            PdfwRijndael r;
            r.MakeKey(key.data(), nullptr, int(keylen), block);
            ASSERT_TRUE(r.ready());
            // Rounds follow the larger of key and block: a 32-byte block with a 16-byte key gives
            // 32 / 4 + 6 = 14.
            EXPECT_EQ(r.rounds(), int(std::max<size_t>(keylen, size_t(block))) / 4 + 6);
            Bytes out(static_cast<size_t>(block));
            r.EncryptBlock(in.data(), out.data());
            EXPECT_EQ(out, model.encrypt(in)) << block << "-byte block, " << keylen << "-byte key";

            // CBC over three wide blocks against the model chained by hand.
            Bytes iv = random_bytes(rng, size_t(block));
            Bytes text = random_bytes(rng, size_t(3 * block));
            Bytes expect;
            Bytes chain = iv;
            // By hand, CBC XORs each plaintext block into the chain and encrypts it; the
            // ciphertext then becomes the chain for the next block.
            for (int b = 0; b < 3; ++b) {
                for (int i = 0; i < block; ++i)
                    chain[size_t(i)] ^= text[size_t(b * block + i)];
                chain = model.encrypt(chain);
                expect.insert(expect.end(), chain.begin(), chain.end());
            }
            // The block size is passed on, so the IV and the chain are block bytes long, not 16.
            EXPECT_EQ(rijndael(key, iv, text, PdfwRijndael::CBC, block), expect);
        }
}

}  // namespace

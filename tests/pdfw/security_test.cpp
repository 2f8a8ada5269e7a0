// Standard security handler: values, password checks and files that
// independent readers open.
#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "pdfw/crypt/aes.h"
#include "pdfw/crypt/security.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each byte becomes two hex digits, high nibble first. upper picks the digit case, and the
// expected dictionary texts below use uppercase.
std::string to_hex(const uint8_t* p, size_t n, bool upper = false)
{
    const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
// Forwards any container that has data() and size(), such as Bytes or the record's key buffers.
template <typename C>
std::string to_hex(const C& c, bool upper = false)
{
    return to_hex(c.data(), c.size(), upper);
}

// Reads two digits at a time, so an odd trailing digit is dropped. std::stoi throws when a pair
// starts with a character that is not a hex digit.
Bytes from_hex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One-shot MD5 through OpenSSL's EVP digest. MD5 always yields 16 bytes, so the length written to
// n is not looked at.
Bytes openssl_md5(const Bytes& data)
{
    Bytes d(16);
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d.data(), &n, EVP_md5(), nullptr);
    return d;
}

// The object key computed here from the file key, independently of the
// code under test.
Bytes reference_object_key(const PdfwSecurity& sec, int num, int gen, bool aes)
{
    // The input is the file key, then the low three bytes of the object number and the low two
    // bytes of the generation, least significant first. With num 0x123456 and gen 0x0102 this
    // appends 56 34 12 02 01.
    Bytes in(sec.file_key.data(), sec.file_key.data() + sec.file_key.size());
    for (int i = 0; i < 3; ++i)
        in.push_back(uint8_t(num >> (8 * i)));
    in.push_back(uint8_t(gen));
    in.push_back(uint8_t(gen >> 8));
    // AES object keys also take the four literal bytes after the numbers, before hashing.
    if (aes)
        for (char c : std::string("sAlT"))
            in.push_back(uint8_t(c));
    Bytes d = openssl_md5(in);
    // RC4 keeps the key length plus five bytes, capped at 16: a 5-byte file key gives 10 and a
    // 16-byte key gives 16. AES always keeps the whole 16-byte digest.
    d.resize(aes ? 16 : std::min<size_t>(sec.file_key.size() + 5, 16));
    return d;
}

// RC4 is its own inverse, so this helper serves for both directions. The key length comes from the
// vector, so 10- and 16-byte object keys both work.
Bytes openssl_rc4(const Bytes& key, const Bytes& in)
{
    RC4_KEY k;
    RC4_set_key(&k, int(key.size()), key.data());
    Bytes out(in.size());
    RC4(&k, in.size(), in.data(), out.data());
    return out;
}

// AES-128-CBC decryption with PKCS#5 padding; the IV is the first 16 bytes.
bool openssl_aes_decrypt(const Bytes& key, const Bytes& in, Bytes& out)
{
    // Fewer than 32 bytes cannot hold the 16-byte IV plus one padded block, so such input is
    // refused before OpenSSL sees it.
    if (in.size() < 32)
        return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The IV is taken straight from the first block of the input, and the ciphertext proper starts
    // at offset 16.
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), in.data());
    out.assign(in.size(), 0);
    int n1 = 0, n2 = 0;
    bool ok = EVP_DecryptUpdate(ctx, out.data(), &n1, in.data() + 16, int(in.size() - 16)) == 1 &&
        EVP_DecryptFinal_ex(ctx, out.data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // With padding on, the final call strips the pad, so n1 + n2 is the plain length. A bad pad or
    // any other failure empties the output and returns false.
    out.resize(ok ? size_t(n1 + n2) : 0);
    return ok;
}

// Builds a record through security_set and records a non-fatal test failure when the result is not
// kSecurityOn. The two texts are handed to security_set together with the passwords.
PdfwSecurity make_security(int mode, int key_length, int permissions = 0,
                           std::string_view owner = "owner", std::string_view user = "user")
{
    PdfwSecurity sec;
    std::string_view texts[] = {"Keywords", "Title"};
    EXPECT_EQ(security_set(sec, mode, permissions, key_length, owner, user, texts), kSecurityOn);
    return sec;
}

// ---- Values ----

TEST(SecuritySet, DictionaryTextsByMode)
{
    // Each case pairs a mode and key length with the expected start of the encryption dictionary
    // and the revision. The rest of the text is built from the record's own values.
    struct Case {
        int mode, key_length;
        const char* head;
        int revision;
    } cases[] = {
        {1, 5, " <</Filter /Standard /V 2 /Length 40 /R 2 ", 2},
        {2, 16, " <</Filter /Standard /V 2 /Length 128 /R 3 ", 3},
        {1, 16, " <</Filter /Standard /V 2 /Length 128 /R 3 ", 3},
        {3, 16,
         " <</Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length "
         "16/AuthEvent/DocOpen/CFM/AESV2>>>>"
         "/StrF/StdCF/StmF/StdCF ",
         4},
    };
    for (const Case& c : cases) {
        // The user password is empty and the permissions are 0, which maps to -3904, as
        // PermissionValues also checks.
        PdfwSecurity sec = make_security(c.mode, c.key_length, 0, "owner", "");
        // Mode 1 gives revision 2 with a 5-byte key but revision 3 with a 16-byte key, like mode
        // 2. Mode 3 switches to the AES crypt filter at revision 4.
        EXPECT_EQ(sec.revision, c.revision);
        EXPECT_EQ(sec.permissions, -3904);
        EXPECT_EQ(sec.file_id.size(), 16u);
        EXPECT_EQ(sec.file_key.size(), size_t(c.key_length));
        // O and U are spelt in uppercase hex, and the text closes the dictionary and the object
        // with single spaces around each part.
        std::string expect = std::string(c.head) + "/P -3904 /O<" + to_hex(sec.owner_key, true) +
            "> /U<" + to_hex(sec.user_key, true) + "> >> endobj ";
        EXPECT_EQ(security_encrypt_dict_text(sec), expect) << "mode " << c.mode;
        std::string id = to_hex(sec.file_id, true);
        // Both /ID elements carry the same 16-byte identifier.
        EXPECT_EQ(security_id_entry_text(sec), "/ID[<" + id + "><" + id + ">] ");
    }
}

TEST(SecuritySet, RefusesBadArgumentsAndModeZeroTurnsOff)
{
    PdfwSecurity sec;
    // Key length 7 is refused for mode 1, and mode 3 refuses a 5-byte key.
    EXPECT_EQ(security_set(sec, 1, 0, 7, "o", "u", {}), kSecurityBadArgument);
    EXPECT_EQ(security_set(sec, 3, 0, 5, "o", "u", {}), kSecurityBadArgument);
    // After the refusals crypt_mode is still 0, so a refused call leaves the record switched off.
    EXPECT_EQ(sec.crypt_mode, 0);
    EXPECT_EQ(security_set(sec, 1, 0, 5, "o", "u", {}), kSecurityOn);
    // Mode 0 turns off a record that was on and clears crypt_mode again.
    EXPECT_EQ(security_set(sec, 0, 0, 5, "o", "u", {}), kSecurityOff);
    EXPECT_EQ(sec.crypt_mode, 0);
}

TEST(SecuritySet, PermissionValues)
{
    // The cases show that the two lowest bits are dropped: 3 gives the same value as 0, and -1
    // gives -4. For 4 + 16 the result is 20 above the base: -3904 + 20 = -3884.
    const std::pair<int, int> cases[] = {
        {0, -3904}, {4 + 16, -3884}, {3, -3904}, {-1, -4}, {-4, -4}};
    for (auto [perms, p] : cases)
        EXPECT_EQ(security_permission_value(perms), p) << perms;

    // Bits are numbered from 1: bit 3 adds 4, bit 5 adds 16, and together they give 20.
    int32_t word = 0;
    pdfw_permission_add_bit(&word, 3);
    EXPECT_EQ(word, 4);
    pdfw_permission_add_bit(&word, 5);
    EXPECT_EQ(word, 20);
}

// Fault: the bits were added, so a bit given twice spilled into the next one.
TEST(SecuritySet, PermissionBitsAreOredNotAdded)
{
    // Giving bit 3 twice must still leave 4, not 8.
    int32_t word = 0;
    pdfw_permission_add_bit(&word, 3);
    pdfw_permission_add_bit(&word, 3);
    EXPECT_EQ(word, 4);
    word = -3904;  // bit 7 already set
    pdfw_permission_add_bit(&word, 7);
    EXPECT_EQ(word, -3904);
    // Bit 32 is the sign bit, already set in a negative word, so the value must not move.
    pdfw_permission_add_bit(&word, 32);
    EXPECT_EQ(word, -3904);
}

TEST(SecuritySet, EmptyOwnerPasswordGivesTheOfTheUserPassword)
{
    // The two lengths cover revision 2 (5-byte key) and revision 3 (16-byte key).
    for (int key_length : {5, 16}) {
        PdfwSecurity a = make_security(1, key_length, 0, "", "same");
        PdfwSecurity b = make_security(1, key_length, 0, "same", "same");
        EXPECT_EQ(a.owner_key, b.owner_key) << key_length;
    }
}

TEST(SecuritySet, ObjectKeysMatchAnIndependentDigest)
{
    struct Case {
        int mode, key_length;
        size_t expect_length;
    } cases[] = {{1, 5, 10}, {2, 16, 16}, {3, 16, 16}};
    for (const Case& c : cases) {
        PdfwSecurity sec = make_security(c.mode, c.key_length);
        uint8_t key[16];
        // The five bytes 12 34 56 01 02 are all different, so any byte that is swapped or dropped
        // in the derivation changes the key.
        size_t n = security_object_key(sec, 0x123456, 0x0102, key);
        ASSERT_EQ(n, c.expect_length);
        EXPECT_EQ(Bytes(key, key + n), reference_object_key(sec, 0x123456, 0x0102, c.mode == 3));
    }
}

TEST(SecuritySet, EncryptedStringsDecryptWithOpenSsl)
{
    // The text holds parentheses and a backslash, and every byte of it must come back unchanged
    // after decryption.
    const Bytes plain = bytes_of("A string (with parens) and \\ slashes");
    for (int mode : {1, 2, 3}) {
        PdfwSecurity sec = make_security(mode, mode == 1 ? 5 : 16);
        Bytes cipher;
        ASSERT_TRUE(security_encrypt(sec, 12, 0, plain, cipher));
        // The predicted length must equal the real one, so callers can size output before
        // encrypting.
        EXPECT_EQ(cipher.size(), security_encrypted_length(sec, plain.size()));
        EXPECT_NE(cipher, plain);
        // Decryption uses the reference key, so one check covers both the cipher and the key
        // derivation of the code under test.
        Bytes key = reference_object_key(sec, 12, 0, mode == 3);
        Bytes back;
        if (mode == 3)
            ASSERT_TRUE(openssl_aes_decrypt(key, cipher, back));
        else
            back = openssl_rc4(key, cipher);
        EXPECT_EQ(back, plain) << "mode " << mode;
    }
}

TEST(SecuritySet, AesLengthsAndPadding)
{
    PdfwSecurity sec = make_security(3, 16);
    // The output is the 16-byte IV plus the input padded to the next whole block, with at least
    // one pad byte. So 0 and 15 give 16 + 16 = 32, 16 gives 16 + 32 = 48, and 100 gives 16 + 112 =
    // 128.
    const std::pair<size_t, size_t> cases[] = {{0, 32}, {1, 32}, {15, 32}, {16, 48}, {100, 128}};
    for (auto [n, expect] : cases) {
        Bytes cipher;
        ASSERT_TRUE(security_encrypt(sec, 4, 0, Bytes(n, 'x'), cipher));
        EXPECT_EQ(cipher.size(), expect) << n;
        EXPECT_EQ(security_encrypted_length(sec, n), expect);
        // Raw decryption shows the PKCS#5 bytes.
        Bytes key = reference_object_key(sec, 4, 0, true);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), cipher.data());
        // Padding is switched off so the pad bytes stay in the output and can be compared.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        Bytes raw(cipher.size());
        int n1 = 0;
        // No final call is made, because with padding off the update already returns every whole
        // block.
        EVP_DecryptUpdate(ctx, raw.data(), &n1, cipher.data() + 16, int(cipher.size() - 16));
        EVP_CIPHER_CTX_free(ctx);
        raw.resize(size_t(n1));
        Bytes padded(n, 'x');
        // Each pad byte holds the pad count: for n = 100 that is 128 - 16 - 100 = 12 bytes of
        // value 12.
        padded.insert(padded.end(), expect - 16 - n, uint8_t(expect - 16 - n));
        EXPECT_EQ(raw, padded) << n;
    }

    // In place in a caller's buffer: too small a buffer is refused.
    Bytes buf(10 + 31, 'y');
    size_t length = 0;
    // The 10 plain bytes sit at the start of the buffer. The call is refused at 41 bytes and
    // accepted at 42, so it needs the plain length plus 32 (10 + 32 here), even though the result
    // is only 32 bytes long.
    EXPECT_FALSE(security_aes_encrypt_buffer(sec, 4, 0, buf.data(), 10, buf.size(), &length));
    buf.resize(10 + 32);
    EXPECT_TRUE(security_aes_encrypt_buffer(sec, 4, 0, buf.data(), 10, buf.size(), &length));
    EXPECT_EQ(length, 32u);
}

// Fault: one fixed IV for every string and stream.
TEST(SecuritySet, AesIvIsFreshForEveryString)
{
    PdfwSecurity sec = make_security(3, 16);
    const Bytes plain = bytes_of("same text, same object");
    Bytes a, b;
    // Same object, same text, twice: only a new IV can make the two outputs differ.
    ASSERT_TRUE(security_encrypt(sec, 7, 0, plain, a));
    ASSERT_TRUE(security_encrypt(sec, 7, 0, plain, b));
    // The first 16 bytes of each output are its IV.
    EXPECT_NE(Bytes(a.begin(), a.begin() + 16), Bytes(b.begin(), b.begin() + 16));
    EXPECT_NE(a, b);
    Bytes key = reference_object_key(sec, 7, 0, true);
    Bytes back;
    // The second output still decrypts, so the new IV is the one actually used.
    ASSERT_TRUE(openssl_aes_decrypt(key, b, back));
    EXPECT_EQ(back, plain);
}

// Fault: the file identifier hashed the context, passwords included.
TEST(SecuritySet, FileIdComesFromTextsAndRandomBytesOnly)
{
    std::string_view texts[] = {"kw", "Title text"};
    // The digest is MD5 over the texts joined with nothing between them, then the random bytes:
    // "kw" and "Title text" give "kwTitle text".
    const Bytes nonce = from_hex("00112233445566778899aabbccddeeff");
    auto id = security_file_id_digest(texts, nonce);
    Bytes expect_in = bytes_of("kwTitle text");
    expect_in.insert(expect_in.end(), nonce.begin(), nonce.end());
    EXPECT_EQ(Bytes(id.begin(), id.end()), openssl_md5(expect_in));

    // The record's passwords and keys do not enter it.
    PdfwSecurity x = make_security(2, 16, 0, "owner one", "user one");
    PdfwSecurity y = make_security(1, 5, 4, "owner two", "user two");
    // The records differ in mode, key length, permissions and passwords, yet get the same
    // identifier from the same texts and nonce.
    security_make_file_id(x, texts, nonce);
    security_make_file_id(y, texts, nonce);
    EXPECT_EQ(x.file_id, Bytes(id.begin(), id.end()));
    EXPECT_EQ(y.file_id, x.file_id);

    // Same texts and passwords, two identifiers.
    PdfwSecurity a = make_security(2, 16);
    PdfwSecurity b = make_security(2, 16);
    // Identical arguments still give different identifiers, so the identifier does not follow from
    // the arguments alone.
    EXPECT_NE(a.file_id, b.file_id);
}

// ---- Password checks ----

// A record holding only what a reader finds in a file.
PdfwSecurity as_read(const PdfwSecurity& w, std::string_view owner, std::string_view user)
{
    // Copies only the values a file holds: mode, revision, key length, P, O, U and ID. file_key is
    // not copied, so the checks must derive it, and the passwords are the ones a reader would
    // type.
    PdfwSecurity r;
    r.crypt_mode = w.crypt_mode;
    r.revision = w.revision;
    r.key_length = w.key_length;
    r.permissions = w.permissions;
    r.owner_key = w.owner_key;
    r.user_key = w.user_key;
    r.file_id = w.file_id;
    r.owner_password.assign(owner);
    r.user_password.assign(user);
    return r;
}

TEST(SecurityCheck, UserAndOwnerPasswordsByRevision)
{
    // Modes 1 to 3 cover revisions 2, 3 and 4.
    for (int mode : {1, 2, 3}) {
        const int key_length = mode == 1 ? 5 : 16;
        PdfwSecurity w = make_security(mode, key_length, 4, "the owner", "the user");
        const Bytes key(w.file_key.data(), w.file_key.data() + w.file_key.size());
        // Each case gives the expected result of the user check, the owner check and the combined
        // check. The owner password opens the file whatever the user field holds, and swapped
        // passwords open nothing.
        struct Case {
            const char *owner, *user;
            int user_ok, owner_ok, either;
        } cases[] = {
            {"", "the user", 1, 0, 1},          {"the owner", "", 0, 1, 1},
            {"the owner", "wrong", 0, 1, 1},    {"wrong", "the user", 1, 0, 1},
            {"the user", "the owner", 0, 0, 0}, {"wrong", "wrong", 0, 0, 0},
        };
        for (const Case& c : cases) {
            for (int which = 0; which < 3; ++which) {
                PdfwSecurity r = as_read(w, c.owner, c.user);
                // A sentinel: a passing check must replace it with the writer's file key, and a
                // failing one must leave it as it is.
                r.file_key.assign(std::string_view("untouched"));
                int got = which == 0 ? security_check_user_password(r)
                    : which == 1     ? security_check_owner_password(r)
                                     : security_check_password(r);
                int want = which == 0 ? c.user_ok : which == 1 ? c.owner_ok : c.either;
                EXPECT_EQ(got, want) << "mode " << mode << " owner '" << c.owner << "' user '"
                                     << c.user << "' check " << which;
                if (want)
                    EXPECT_EQ(Bytes(r.file_key.data(), r.file_key.data() + r.file_key.size()), key);
                else
                    EXPECT_EQ(std::string(r.file_key.data(), r.file_key.data() + r.file_key.size()),
                              "untouched");
            }
        }
    }
}

// Fault: the revision came from the key length, so revision 3 with a 40-bit
// key could not be opened.
TEST(SecurityCheck, RevisionComesFromTheRecordNotTheKeyLength)
{
    // Built by hand because security_set picks revision 2 for a 5-byte key, while this record
    // pairs revision 3 with a 40-bit key.
    PdfwSecurity w;
    w.crypt_mode = 1;
    w.revision = 3;
    w.key_length = 5;
    w.permissions = -3904;
    w.file_id = Bytes(16, 0x42);
    w.owner_password.assign(std::string_view("o"));
    w.user_password.assign(std::string_view("u"));
    // O is computed first because the standard key derivation behind U takes the O value as input.
    security_compute_owner(w);
    security_compute_user(w);
    PdfwSecurity r = as_read(w, "o", "u");
    EXPECT_EQ(security_check_user_password(r), 1);
    EXPECT_EQ(security_check_owner_password(r), 1);
}

// Fault: the revision 2 check compared only the first five bytes of U.
TEST(SecurityCheck, Revision2ComparesAllOfU)
{
    PdfwSecurity w = make_security(1, 5, 0, "o", "u");
    PdfwSecurity r = as_read(w, "o", "u");
    // Byte 20 lies well inside U. Flipping one bit there must fail the check, and restoring it
    // must pass again.
    r.user_key[20] ^= 1;
    EXPECT_EQ(security_check_user_password(r), 0);
    r.user_key[20] ^= 1;
    EXPECT_EQ(security_check_user_password(r), 1);
}

// ---- Wiping ----

template <typename T, typename Fill>
bool wiped_after_destruction(Fill fill)
{
    // Raw aligned storage lets the bytes be read after the destructor has run, since nothing frees
    // them.
    alignas(T) unsigned char storage[sizeof(T)];
    T* object = new (storage) T();
    fill(*object);
    // After destruction the storage is searched for the eight marker bytes. Finding none means no
    // copy was left inside the object's own storage.
    object->~T();
    // The secret bytes must not be anywhere in the storage.
    return std::search(storage, storage + sizeof storage, (const unsigned char*)"SECRETPW",
                       (const unsigned char*)"SECRETPW" + 8) == storage + sizeof storage;
}

// Fault: passwords and keys stayed in memory after the document was released.
TEST(SecurityWipe, SecretsLeaveNoTrace)
{
    // First a lone PdfwSecret, then the security record holding three of them, then the cipher
    // object after a key schedule and one CBC block.
    EXPECT_TRUE(wiped_after_destruction<PdfwSecret>(
        [](PdfwSecret& s) { s.assign(std::string_view("SECRETPW")); }));
    EXPECT_TRUE(wiped_after_destruction<PdfwSecurity>([](PdfwSecurity& s) {
        s.owner_password.assign(std::string_view("SECRETPW"));
        s.user_password.assign(std::string_view("SECRETPW"));
        s.file_key.assign(std::string_view("SECRETPW"));
    }));
    EXPECT_TRUE(wiped_after_destruction<PdfwRijndael>([](PdfwRijndael& r) {
        // The marker serves as both byte arguments and as the input, so any of them kept unwiped
        // would be found.
        r.MakeKey(reinterpret_cast<const uint8_t*>("SECRETPWSECRETPW"),
                  reinterpret_cast<const uint8_t*>("SECRETPWSECRETPW"), 16, 16);
        uint8_t block[16] = {};
        r.Encrypt(reinterpret_cast<const uint8_t*>("SECRETPWSECRETPW"), block, 16,
                  PdfwRijndael::CBC);
    }));

    PdfwSecurity sec = make_security(2, 16, 0, "owner", "user");
    // Besides the destructor, security_release must turn the record off and leave its buffers
    // empty and zeroed.
    security_release(sec);
    EXPECT_EQ(sec.crypt_mode, 0);
    EXPECT_TRUE(sec.owner_password.empty());
    EXPECT_TRUE(sec.user_password.empty());
    EXPECT_TRUE(sec.file_key.empty());
    // Checks the full capacity, not just the bytes in use, so stale bytes past the current length
    // are caught too.
    auto zero = [](const PdfwSecret& s) {
        return std::all_of(s.data(), s.data() + PdfwSecret::capacity,
                           [](uint8_t b) { return b == 0; });
    };
    EXPECT_TRUE(zero(sec.owner_password) && zero(sec.user_password) && zero(sec.file_key));
}

}  // namespace

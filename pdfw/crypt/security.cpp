/*
 * Derives the Standard security handler's values: padded passwords feed MD5 and RC4 rounds that
 * produce O, the file key and U, and per-object keys come from the file key plus the object and
 * generation numbers. security_set fixes the order of these steps: file identifier, then O, then
 * U, because the file key hashes both the identifier and O. Strings and stream bodies are
 * encrypted with RC4 or with AES-CBC behind a random IV. The dictionary and /ID texts are built in
 * uppercase hexadecimal. Password checks recompute U in a scratch record.
 */
#include "pdfw/crypt/security.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "pdfw/crypt/aes.h"
#include "pdfw/core/md5.h"

namespace {

constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// ORed into every /P value by security_permission_value.
constexpr int32_t kPermissionFixedBits = -3904;

// Wipes a local buffer when it goes out of scope.
template <typename T>
struct WipeOnExit {
    T& object;
    // For an array T, sizeof covers the whole array, e.g. 16 bytes for uint8_t[16].
    ~WipeOnExit() { pdfw_wipe(&object, sizeof object); }
};
// Lets `WipeOnExit wipe{buf}` deduce T, array types included.
template <typename T>
WipeOnExit(T&) -> WipeOnExit<T>;

// Key lengths a record may carry when a password is checked.
bool valid_key_length(int32_t n) { return n >= 5 && n <= 16; }

// MD5 of the first `length` digest bytes, fifty times.
void md5_rounds(uint8_t digest[16], size_t length)
{
    // Each round hashes only the first length bytes but writes all 16 back.
    for (int i = 0; i < 50; ++i)
        pdfw_md5(digest, length, digest);
}

// RC4 over a buffer in place with the key, then, for revision 3 and later,
// nineteen more passes with the key's bytes XOR 1 to 19.
void rc4_passes(const uint8_t* key, size_t key_length, uint8_t* data, size_t length, bool revision3)
{
    PdfwRc4 rc4;
    WipeOnExit wipe_rc4{rc4};
    pdfw_rc4_set_key(&rc4, key_length, key);
    pdfw_rc4_crypt(&rc4, length, data, data);
    if (!revision3)
        return;
    uint8_t k[16];
    WipeOnExit wipe_k{k};
    for (int i = 1; i <= 19; ++i) {
        // Round i's key is the key XOR i; security_user_from_owner runs these rounds backwards to
        // undo them.
        for (size_t j = 0; j < key_length; ++j)
            k[j] = uint8_t(key[j] ^ i);
        pdfw_rc4_set_key(&rc4, key_length, k);
        pdfw_rc4_crypt(&rc4, length, data, data);
    }
}

// Clamped to 1..16 so digest prefixes and the 16-byte key buffers are never overrun: 5 stays 5, 40
// becomes 16.
size_t key_bytes(const PdfwSecurity& sec) { return size_t(std::clamp(sec.key_length, 1, 16)); }

// The RC4 key of the O computation: MD5 of the padded owner password, then
// from revision 3 on fifty more rounds over its first key-length bytes (what
// readers do; it matters only for keys shorter than 16 bytes).
void owner_rc4_key(const PdfwSecurity& sec, std::span<const uint8_t> owner, uint8_t digest[16])
{
    uint8_t padded[32];
    WipeOnExit wipe{padded};
    security_pad_password(owner, padded);
    pdfw_md5(padded, 32, digest);
    if (sec.revision >= 3)
        md5_rounds(digest, key_bytes(sec));
}

void append_hex(std::string& out, std::span<const uint8_t> bytes)
{
    // Uppercase, high nibble first: 0x3A becomes "3A".
    static const char digits[] = "0123456789ABCDEF";
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
}

void append_int(std::string& out, long long value)
{
    // 24 bytes fit the longest long long, 20 characters with its sign.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Compares the U computed from a padded user password with the record's U:
// all 32 bytes for revision 2, the first 16 from revision 3 on.
int check_user_padded(PdfwSecurity& sec, const uint8_t padded[32])
{
    // Out-of-range revisions or key lengths fail before any hashing.
    if (sec.revision < 2 || sec.revision > 4 || !valid_key_length(sec.key_length))
        return 0;
    // U is computed in a scratch record, so a mismatch leaves sec's file key untouched.
    PdfwSecurity scratch;
    scratch.revision = sec.revision;
    scratch.key_length = sec.key_length;
    scratch.permissions = sec.permissions;
    scratch.owner_key = sec.owner_key;
    scratch.file_id = sec.file_id;
    // The 32 padded bytes are stored as the password; padding them again appends nothing, so
    // compute_user hashes exactly these bytes.
    scratch.user_password.assign(std::span<const uint8_t>(padded, 32));
    security_compute_user(scratch);
    // From revision 3 on, only U's first 16 bytes are derived; the rest are zero.
    size_t n = sec.revision == 2 ? 32 : 16;
    if (std::memcmp(scratch.user_key.data(), sec.user_key.data(), n) != 0)
        return 0;
    sec.file_key = scratch.file_key;
    return 1;
}

}  // namespace

PdfwSecurity::~PdfwSecurity() { security_release(*this); }

int32_t security_permission_value(int32_t permissions)
{
    // ~3 clears the two lowest bits before the fixed bits are ORed in.
    return (permissions & ~int32_t(3)) | kPermissionFixedBits;
}

void pdfw_permission_add_bit(int32_t* word, int n)
{
    // Bit n counts from 1, so n = 3 ORs in 4; the shift is unsigned so n = 32 reaches the sign bit
    // without signed overflow. Other n are ignored.
    if (!word || n < 1 || n > 32)
        return;
    *word = int32_t(uint32_t(*word) | (uint32_t(1) << (n - 1)));
}

void security_pad_password(std::span<const uint8_t> password, uint8_t out[32])
{
    // Longer passwords are cut to 32 bytes; an empty one yields the padding alone.
    size_t n = std::min<size_t>(password.size(), 32);
    std::memcpy(out, password.data(), n);
    std::memcpy(out + n, kPadding, 32 - n);
}

std::array<uint8_t, 16> security_file_id_digest(std::span<const std::string_view> id_texts,
                                                std::span<const uint8_t> nonce)
{
    PdfwMd5 md5;
    pdfw_md5_init(&md5);
    // The texts are hashed back to back with no separator, then the nonce.
    for (std::string_view t : id_texts)
        pdfw_md5_update(&md5, reinterpret_cast<const uint8_t*>(t.data()), t.size());
    pdfw_md5_update(&md5, nonce.data(), nonce.size());
    std::array<uint8_t, 16> id;
    pdfw_md5_final(id.data(), &md5);
    return id;
}

bool security_make_file_id(PdfwSecurity& sec, std::span<const std::string_view> id_texts)
{
    uint8_t nonce[16];
    // On failure the record's file_id is left as it was.
    if (!pdfw_random_bytes(nonce, sizeof nonce))
        return false;
    security_make_file_id(sec, id_texts, nonce);
    return true;
}

void security_make_file_id(PdfwSecurity& sec, std::span<const std::string_view> id_texts,
                           std::span<const uint8_t> nonce)
{
    auto id = security_file_id_digest(id_texts, nonce);
    sec.file_id.assign(id.begin(), id.end());
}

void security_compute_owner(PdfwSecurity& sec)
{
    // An empty owner password falls back to the user password.
    const PdfwSecret& owner = sec.owner_password.empty() ? sec.user_password : sec.owner_password;
    uint8_t digest[16];
    WipeOnExit wipe{digest};
    owner_rc4_key(sec, owner.view(), digest);
    uint8_t data[32];
    security_pad_password(sec.user_password.view(), data);
    // The padded user password is RC4-encrypted with the owner key; from revision 3 on, nineteen
    // more passes follow.
    rc4_passes(digest, key_bytes(sec), data, 32, sec.revision >= 3);
    std::memcpy(sec.owner_key.data(), data, 32);
}

void security_compute_key(const PdfwSecurity& sec, const uint8_t padded[32], PdfwSecret& key)
{
    const size_t n = key_bytes(sec);
    uint8_t p[4];
    // P enters the hash low byte first, e.g. -4 as FC FF FF FF.
    uint32_t perm = uint32_t(sec.permissions);
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(perm >> (8 * i));
    PdfwMd5 md5;
    pdfw_md5_init(&md5);
    pdfw_md5_update(&md5, padded, 32);
    pdfw_md5_update(&md5, sec.owner_key.data(), 32);
    pdfw_md5_update(&md5, p, 4);
    pdfw_md5_update(&md5, sec.file_id.data(), sec.file_id.size());
    uint8_t digest[16];
    WipeOnExit wipe{digest};
    pdfw_md5_final(digest, &md5);
    // Only the first n bytes feed each of the fifty rounds, and only n bytes become the key.
    if (sec.revision >= 3)
        md5_rounds(digest, n);
    key.assign(std::span<const uint8_t>(digest, n));
}

void security_compute_user(PdfwSecurity& sec)
{
    uint8_t padded[32];
    WipeOnExit wipe{padded};
    security_pad_password(sec.user_password.view(), padded);
    security_compute_key(sec, padded, sec.file_key);
    const uint8_t* key = sec.file_key.data();
    const size_t n = sec.file_key.size();
    // Revision 2: U is the padding encrypted with the file key, all 32 bytes.
    if (sec.revision < 3) {
        uint8_t data[32];
        std::memcpy(data, kPadding, 32);
        rc4_passes(key, n, data, 32, false);
        std::memcpy(sec.user_key.data(), data, 32);
        return;
    }
    // Revision 3 and later: MD5 of the padding and the file identifier goes through the twenty RC4
    // passes; U keeps those 16 bytes followed by 16 zeros.
    PdfwMd5 md5;
    pdfw_md5_init(&md5);
    pdfw_md5_update(&md5, kPadding, 32);
    pdfw_md5_update(&md5, sec.file_id.data(), sec.file_id.size());
    uint8_t digest[16];
    pdfw_md5_final(digest, &md5);
    rc4_passes(key, n, digest, 16, true);
    sec.user_key.fill(0);
    std::memcpy(sec.user_key.data(), digest, 16);
}

void security_user_from_owner(const PdfwSecurity& sec, uint8_t out[32])
{
    uint8_t digest[16];
    WipeOnExit wipe{digest};
    owner_rc4_key(sec, sec.owner_password.view(), digest);
    const size_t n = key_bytes(sec);
    // Starts from O and undoes compute_owner's passes in reverse, XOR values 19 down to 0. XOR 0
    // is the digest itself, the first pass, and revision 2 runs only that one.
    std::memcpy(out, sec.owner_key.data(), 32);
    PdfwRc4 rc4;
    WipeOnExit wipe_rc4{rc4};
    uint8_t k[16];
    WipeOnExit wipe_k{k};
    const int first = sec.revision >= 3 ? 19 : 0;
    for (int i = first; i >= 0; --i) {
        for (size_t j = 0; j < n; ++j)
            k[j] = uint8_t(digest[j] ^ i);
        pdfw_rc4_set_key(&rc4, n, k);
        pdfw_rc4_crypt(&rc4, 32, out, out);
    }
}

int security_check_user_password(PdfwSecurity& sec)
{
    uint8_t padded[32];
    WipeOnExit wipe{padded};
    security_pad_password(sec.user_password.view(), padded);
    return check_user_padded(sec, padded);
}

int security_check_owner_password(PdfwSecurity& sec)
{
    // Checked here as well, because security_user_from_owner runs before check_user_padded could
    // reject the record.
    if (sec.revision < 2 || sec.revision > 4 || !valid_key_length(sec.key_length))
        return 0;
    uint8_t padded[32];
    WipeOnExit wipe{padded};
    security_user_from_owner(sec, padded);
    return check_user_padded(sec, padded);
}

int security_check_password(PdfwSecurity& sec)
{
    // A matching user password skips the owner check, so the file key then comes from the user
    // path.
    if (security_check_user_password(sec))
        return 1;
    return security_check_owner_password(sec);
}

size_t security_object_key(const PdfwSecurity& sec, int64_t num, int32_t gen, uint8_t key[16])
{
    const size_t n = sec.file_key.size();
    // Only the three low bytes of num and two of gen enter the hash, low byte first; AES also adds
    // the four bytes sAlT.
    uint8_t tail[9] = {uint8_t(num),
                       uint8_t(num >> 8),
                       uint8_t(num >> 16),
                       uint8_t(gen),
                       uint8_t(gen >> 8),
                       's',
                       'A',
                       'l',
                       'T'};
    const bool aes = sec.crypt_mode == 3;
    PdfwMd5 md5;
    pdfw_md5_init(&md5);
    pdfw_md5_update(&md5, sec.file_key.data(), n);
    pdfw_md5_update(&md5, tail, aes ? 9 : 5);
    pdfw_md5_final(key, &md5);
    // RC4 keys are n + 5 bytes capped at 16: 10 for a 5-byte file key, 16 for a 16-byte one.
    return aes ? 16 : std::min<size_t>(n + 5, 16);
}

void security_object_rc4(const PdfwSecurity& sec, int64_t num, int32_t gen, PdfwRc4* rc4)
{
    uint8_t key[16];
    WipeOnExit wipe{key};
    size_t n = security_object_key(sec, num, gen, key);
    pdfw_rc4_set_key(rc4, n, key);
}

size_t security_encrypted_length(const PdfwSecurity& sec, size_t n)
{
    // AES adds a 16-byte IV and 1 to 16 padding bytes: n = 20 gives 48, n = 32 gives 64.
    return sec.crypt_mode == 3 ? (n / 16 + 2) * 16 : n;
}

bool security_aes_encrypt_buffer(const PdfwSecurity& sec, int64_t num, int32_t gen, uint8_t* data,
                                 size_t n, size_t capacity, size_t* out_length)
{
    // The 32 spare bytes hold the IV moved in front and up to 16 padding bytes.
    if (!data || capacity < n + 32)
        return false;
    uint8_t iv[16];
    if (!pdfw_random_bytes(iv, sizeof iv))
        return false;
    uint8_t key[16];
    WipeOnExit wipe{key};
    security_object_key(sec, num, gen, key);

    // pad is 1 to 16, never 0, so a multiple of 16 gets a whole extra block.
    const size_t pad = 16 - n % 16;
    // The plain bytes move up by 16 first, so the IV can go in front without overwriting them.
    std::memmove(data + 16, data, n);
    std::memcpy(data, iv, 16);
    std::memset(data + 16 + n, int(pad), pad);

    PdfwRijndael aes;
    aes.MakeKey(key, iv, 16, 16);
    // Only the bytes after the IV are encrypted; the IV stays in clear in front.
    aes.Encrypt(data + 16, data + 16, n + pad, PdfwRijndael::CBC);
    if (out_length)
        *out_length = 16 + n + pad;
    return true;
}

bool security_encrypt(const PdfwSecurity& sec, int64_t num, int32_t gen,
                      std::span<const uint8_t> in, std::vector<uint8_t>& out)
{
    if (sec.crypt_mode == 3) {
        // Sized with the 32 spare bytes the in-place AES needs, then cut to the real length.
        out.assign(in.size() + 32, 0);
        std::copy(in.begin(), in.end(), out.begin());
        size_t length = 0;
        if (!security_aes_encrypt_buffer(sec, num, gen, out.data(), in.size(), out.size(),
                                         &length)) {
            out.clear();
            return false;
        }
        out.resize(length);
        return true;
    }
    // RC4 keeps the length; a fresh state keyed for this object means each call starts its key
    // stream anew.
    out.resize(in.size());
    PdfwRc4 rc4;
    WipeOnExit wipe{rc4};
    security_object_rc4(sec, num, gen, &rc4);
    pdfw_rc4_crypt(&rc4, in.size(), in.data(), out.data());
    return true;
}

std::string security_encrypt_dict_text(const PdfwSecurity& sec)
{
    std::string t;
    if (sec.crypt_mode == 3) {
        // AES gets a fixed dictionary: revision 4, version 4, a 128-bit length and the StdCF
        // filter for strings and streams.
        t += " <</Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length "
             "16/AuthEvent/DocOpen/CFM/AESV2>>>>"
             "/StrF/StdCF/StmF/StdCF ";
    } else {
        t += " <</Filter /Standard /V 2 /Length ";
        // /Length is in bits: 5 bytes give 40, 16 give 128.
        append_int(t, sec.key_length * 8);
        t += " /R ";
        append_int(t, sec.revision);
        t += ' ';
    }
    t += "/P ";
    append_int(t, sec.permissions);
    t += " /O<";
    // O and U go out whole, 32 bytes each, as 64 hexadecimal digits.
    append_hex(t, sec.owner_key);
    t += "> /U<";
    append_hex(t, sec.user_key);
    t += "> >> endobj ";
    return t;
}

std::string security_id_entry_text(const PdfwSecurity& sec)
{
    std::string t = "/ID[<";
    append_hex(t, sec.file_id);
    t += "><";
    // A second element kept from a file being updated wins; otherwise the identifier appears
    // twice.
    append_hex(t, sec.file_id2.empty() ? sec.file_id : sec.file_id2);
    t += ">] ";
    return t;
}

int security_set(PdfwSecurity& sec, int mode, int permissions, int key_length,
                 std::string_view owner, std::string_view user,
                 std::span<const std::string_view> id_texts)
{
    // Mode 0 only turns the record off; nothing else is touched.
    if (mode == 0) {
        sec.crypt_mode = 0;
        return kSecurityOff;
    }
    // Bad lengths return before the record changes.
    if (key_length != 5 && key_length != 16)
        return kSecurityBadArgument;
    if (mode == 3 && key_length != 16)
        return kSecurityBadArgument;
    // The identifier comes first because the file key hashes it; a random failure turns encryption
    // off.
    if (!security_make_file_id(sec, id_texts)) {
        sec.crypt_mode = 0;
        return kSecurityNoRandom;
    }
    sec.crypt_mode = mode;
    sec.key_length = key_length;
    // Mode 3 gets revision 4; RC4 gets revision 3 with 16 bytes and revision 2 with 5.
    sec.revision = mode == 3 ? 4 : (key_length == 16 ? 3 : 2);
    sec.permissions = security_permission_value(permissions);
    sec.owner_password.assign(owner);
    sec.user_password.assign(user);
    // O comes before U because compute_user derives the file key from O.
    security_compute_owner(sec);
    security_compute_user(sec);
    return kSecurityOn;
}

void security_release(PdfwSecurity& sec)
{
    // Wipes the secrets and zeroes O and U; file_id and file_id2 are kept.
    sec.owner_password.clear();
    sec.user_password.clear();
    sec.file_key.clear();
    sec.owner_key.fill(0);
    sec.user_key.fill(0);
    sec.crypt_mode = 0;
}

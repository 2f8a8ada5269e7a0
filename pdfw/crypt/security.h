// Standard security handler: passwords, O and U, the file key, per-object
// keys, encryption of strings and streams, and the /Encrypt dictionary.
//
// How the writer uses it, always with the object number as written (id plus
// the object-number base) and its generation:
// - strings: security_encrypt, then write the result (hexadecimal);
// - stream data, compressed or not: RC4 through security_object_rc4 and
//   pdfw_rc4_crypt on every chunk as it is produced; AES over the whole body
//   at the end with security_aes_encrypt_buffer (32 spare bytes), the
//   /Length then being security_encrypted_length of the plain length;
// - at the end: an object holding security_encrypt_dict_text (not
//   encrypted), its number in encrypt_object, and in the trailer
//   "/Encrypt n 0 R " and security_id_entry_text;
// - when the document is released: security_release (the destructor does
//   the same).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/crypt/rc4.h"
#include "pdfw/core/secure.h"

// Encryption state of a writer document. Secrets wipe themselves when the
// record is released or destroyed.
struct PdfwSecurity {
    int32_t crypt_mode = 0;               // 0 none, 3 AES-128 (AESV2), any other value RC4
    int32_t revision = 0;                 // /R: 2, 3 or 4
    int32_t key_length = 0;               // file key length in bytes (5 to 16)
    int32_t permissions = -4;             // /P
    int32_t encrypt_object = 0;           // object number of the /Encrypt dictionary, 0 = none
    PdfwSecret owner_password;            // at most 32 bytes
    PdfwSecret user_password;             // at most 32 bytes
    std::array<uint8_t, 32> owner_key{};  // /O
    std::array<uint8_t, 32> user_key{};   // /U
    PdfwSecret file_key;                  // key_length bytes once computed
    std::vector<uint8_t> file_id;         // first /ID element, all of its bytes; empty = unset
    std::vector<uint8_t> file_id2;        // second /ID element of a file being updated

    ~PdfwSecurity();
};

// Results of security_set.
constexpr int kSecurityOn = 1;
constexpr int kSecurityOff = 0;
constexpr int kSecurityBadArgument = -1;  // caller reports code 9
constexpr int kSecurityNoRandom = -2;     // the random source failed; caller reports code 10

// Turns encryption on: mode 0 turns nothing on; mode 3 is AES-128 and needs
// key length 16; any other mode is RC4 with key length 5 (revision 2) or 16
// (revision 3). The compression level does not matter. `id_texts` are the
// information strings Keywords, Subject, Title, Creator and Author that are
// set, in this order; they and fresh random bytes make the file identifier.
int security_set(PdfwSecurity& sec, int mode, int permissions, int key_length,
                 std::string_view owner, std::string_view user,
                 std::span<const std::string_view> id_texts);

// The /P value for a permission word: its two lowest bits cleared, bits 7, 8
// and 13 to 32 set.
int32_t security_permission_value(int32_t permissions);
// Sets bit n (from 1) of the permission word.
void pdfw_permission_add_bit(int32_t* word, int n);

// MD5 of the identifier texts followed by the nonce.
std::array<uint8_t, 16> security_file_id_digest(std::span<const std::string_view> id_texts,
                                                std::span<const uint8_t> nonce);
// A fresh 16-byte file identifier from the texts and 16 random bytes (or the
// nonce given). Nothing else of the record enters it.
bool security_make_file_id(PdfwSecurity& sec, std::span<const std::string_view> id_texts);
void security_make_file_id(PdfwSecurity& sec, std::span<const std::string_view> id_texts,
                           std::span<const uint8_t> nonce);

// The password's bytes (at most 32) followed by the standard padding.
void security_pad_password(std::span<const uint8_t> password, uint8_t out[32]);

// O from the owner password (the user password when it is empty).
void security_compute_owner(PdfwSecurity& sec);
// The file key from a padded password, O, P and the file identifier.
void security_compute_key(const PdfwSecurity& sec, const uint8_t padded[32], PdfwSecret& key);
// U from the user password, by the revision; also sets the file key.
void security_compute_user(PdfwSecurity& sec);
// The padded user password recovered from O with the owner password.
void security_user_from_owner(const PdfwSecurity& sec, uint8_t out[32]);

// Checks the record's user or owner password against its O and U (revision,
// key length, P, O, U and file identifier as in the file). 1 and the file
// key set, or 0 with the file key unchanged.
int security_check_user_password(PdfwSecurity& sec);
int security_check_owner_password(PdfwSecurity& sec);
// The user check, and only when it fails, the owner check.
int security_check_password(PdfwSecurity& sec);

// Key of object (num, gen): min(key length + 5, 16) bytes, or 16 for AES.
size_t security_object_key(const PdfwSecurity& sec, int64_t num, int32_t gen, uint8_t key[16]);
// Sets an RC4 state to the key of object (num, gen).
void security_object_rc4(const PdfwSecurity& sec, int64_t num, int32_t gen, PdfwRc4* rc4);

// Length of n bytes once encrypted: n for RC4, (n / 16 + 2) * 16 for AES.
size_t security_encrypted_length(const PdfwSecurity& sec, size_t n);

// AES of the n bytes at data for object (num, gen), in place: they become a
// fresh random IV followed by the CBC ciphertext of the bytes padded by
// PKCS#5. The buffer must hold n + 32 bytes. Sets *out_length; false when
// the random source fails or the buffer is too small.
bool security_aes_encrypt_buffer(const PdfwSecurity& sec, int64_t num, int32_t gen, uint8_t* data,
                                 size_t n, size_t capacity, size_t* out_length);

// A string or a whole stream body for object (num, gen), with RC4 or AES as
// the crypt mode says. False when the random source fails.
bool security_encrypt(const PdfwSecurity& sec, int64_t num, int32_t gen,
                      std::span<const uint8_t> in, std::vector<uint8_t>& out);

// The /Encrypt object's text after its "num 0 obj " header, through "endobj ".
std::string security_encrypt_dict_text(const PdfwSecurity& sec);
// The trailer's "/ID[<...><...>] " entry: the file identifier twice, or the
// kept second element of a file being updated.
std::string security_id_entry_text(const PdfwSecurity& sec);

// Wipes the passwords and keys and turns encryption off.
void security_release(PdfwSecurity& sec);

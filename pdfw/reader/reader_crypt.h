#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdfw/reader/reader_object.h"

class XRef;

namespace pdfw {

// Encryption algorithm of a file being read.
enum class ReaderCryptAlgorithm { None, Rc4, Aes128, Aes256 };

// The encryption values of a file, exactly as the file stores them (the
// /Encrypt dictionary read without decryption) plus what the reading library
// derived from the passwords.
struct ReaderEncryption {
    bool encrypted = false;
    ReaderCryptAlgorithm algorithm = ReaderCryptAlgorithm::None;
    int version = 0;               // /V
    int revision = 0;              // /R
    int lengthBits = 0;            // /Length as stored, 40 when absent
    std::int32_t permissions = 0;  // /P as stored (read as a 32-bit word)
    int permFlags = 0;             // the library's permission flags
    // The owner password lifted the file's permission limits. A file whose
    // /P grants everything reads false here: nothing was limited.
    bool ownerPasswordOk = false;
    std::vector<std::uint8_t> fileKey;  // at most 32 bytes
    std::string ownerKey;               // /O bytes
    std::string userKey;                // /U bytes
    std::string fileId;                 // first /ID string of the trailer, "" when none
    bool encryptMetadata = true;        // /EncryptMetadata
    std::string streamFilter;           // /StmF name (version 4 and above), "" when absent
    std::string stringFilter;           // /StrF name
    std::string cryptMethod;            // /CFM of the stream filter's crypt filter
    ReaderRef encryptRef;               // reference of /Encrypt; invalid when direct
    bool encryptIsDirect = false;       // /Encrypt is a dictionary inside the trailer
    // The writer can encrypt new strings and streams the way this file
    // expects: RC4 under /V 1 or 2 with /R 2 or 3, or /V 4 with /R 4 whose
    // /StmF and /StrF name one crypt filter with /CFM /V2 or /AESV2. False
    // for AES-256, /Identity and other crypt filters: callers that would
    // write into such a file report unsupported input.
    bool supported = false;
};

// Reads the encryption values of an opened, encrypted file. Marks the entry
// of the /Encrypt dictionary as unencrypted in the table, so that /O and /U
// are read as stored. Returns a record with encrypted = false for a file
// without encryption.
ReaderEncryption readEncryption(XRef& xref);

}  // namespace pdfw

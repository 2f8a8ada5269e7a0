// The encryption stage a context writes through.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct PdfwDoc;

// The Standard security handler installs a stage in
// PdfwDoc::crypt when encryption is set; while it is null every step below
// is a no-op and strings and streams are written as they are.

class PdfwCryptStage {
public:
    virtual ~PdfwCryptStage() = default;
    // 1 or 2 RC4 (40 or 128 bits), 3 AES-128.
    virtual int mode() const = 0;
    // Stream data of object `number` (object_base included) begins: derive its key.
    virtual void begin_object(PdfwDoc* doc, int32_t number, int32_t generation) = 0;
    // RC4: encrypt freshly produced stream bytes in place; the key stream
    // continues from call to call. Not called for AES.
    virtual void encrypt_chunk(PdfwDoc* doc, std::span<uint8_t> bytes) = 0;
    // AES: the whole stream body, returned as IV + CBC ciphertext.
    virtual std::vector<uint8_t> encrypt_body(PdfwDoc* doc, std::span<const uint8_t> body) = 0;
    // A string of object `number` (object_base included).
    virtual std::vector<uint8_t> encrypt_string(PdfwDoc* doc, int32_t number, int32_t generation,
                                                std::span<const uint8_t> bytes) = 0;
    // Computes the 16-byte file identifier from the document's state.
    virtual std::array<uint8_t, 16> make_file_id(PdfwDoc* doc) = 0;
    // Writes the /Encrypt dictionary object; returns its id.
    virtual int32_t write_dictionary(PdfwDoc* doc) = 0;
};

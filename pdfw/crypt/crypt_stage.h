// The Standard security handler as the writer's encryption stage.
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/crypt/rc4.h"
#include "pdfw/crypt/security.h"

#include <memory>

// Encrypts strings and streams of a document with the keys of `security`.
// The stage lives in the document's memory (allocated and released through
// its hooks) and wipes its secrets and cipher state when it is destroyed.
class PdfwSecurityStage final : public PdfwCryptStage {
public:
    // An empty stage: fill `security` (security_set, or the values of a file
    // being updated) before installing it in doc->crypt.
    static std::unique_ptr<PdfwSecurityStage> make(PdfwDoc* doc);

    ~PdfwSecurityStage() override;

    int mode() const override;
    void begin_object(PdfwDoc* doc, int32_t number, int32_t generation) override;
    void encrypt_chunk(PdfwDoc* doc, std::span<uint8_t> bytes) override;
    std::vector<uint8_t> encrypt_body(PdfwDoc* doc, std::span<const uint8_t> body) override;
    std::vector<uint8_t> encrypt_string(PdfwDoc* doc, int32_t number, int32_t generation,
                                        std::span<const uint8_t> bytes) override;
    std::array<uint8_t, 16> make_file_id(PdfwDoc* doc) override;
    int32_t write_dictionary(PdfwDoc* doc) override;

    PdfwSecurity security;

    static void* operator new(size_t size, PdfwDoc* doc);
    static void operator delete(void* block, PdfwDoc* doc);  // a throwing constructor
    static void operator delete(void* block, size_t size);

private:
    PdfwSecurityStage() = default;

    int32_t number_ = 0;  // object of the stream being written
    int32_t generation_ = 0;
    PdfwRc4 rc4_{};  // its RC4 key stream
};

// The security record of the document's encryption, or null when it has
// none (or a stage of another kind).
const PdfwSecurity* pdfw_crypt_security(const PdfwDoc* doc);

// True once any object of the document has been written.
bool pdfw_any_object_written(const PdfwDoc* doc);

// Crypt stage of an update: the file key of the file being updated.
#include "pdfw/update/update_crypt.h"

#include "pdfw/reader/reader_crypt.h"
#include "pdfw/crypt/security.h"

namespace {

// Encrypts the update's new strings and streams with the input file's key. Streams written in
// chunks use RC4 state prepared per object in begin_object, while whole bodies and strings go
// through security_encrypt. Creating an identifier or an encryption dictionary throws, since the
// update keeps the file's own.
class UpdateCryptStage final : public PdfwCryptStage {
public:
    explicit UpdateCryptStage(const pdfw::ReaderEncryption& e)
    {
        // Any algorithm other than Aes128 is taken as mode 1. Mode 3 is the one begin_object
        // treats as not needing RC4 state.
        sec_.crypt_mode = e.algorithm == pdfw::ReaderCryptAlgorithm::Aes128 ? 3 : 1;
        sec_.revision = e.revision;
        sec_.key_length = static_cast<int32_t>(e.fileKey.size());
        sec_.permissions = e.permissions;
        sec_.encrypt_object = e.encryptRef.num;
        sec_.file_key.assign(std::span<const uint8_t>(e.fileKey.data(), e.fileKey.size()));
    }

    int mode() const override { return sec_.crypt_mode; }

    // Must be called for each object before encrypt_chunk or encrypt_body. It keys the per-object
    // RC4 state and records the number and generation that encrypt_body uses.
    void begin_object(PdfwDoc* /*doc*/, int32_t number, int32_t generation) override
    {
        if (sec_.crypt_mode != 3)
            security_object_rc4(sec_, number, generation, &rc4_);
        number_ = number;
        generation_ = generation;
    }

    void encrypt_chunk(PdfwDoc* /*doc*/, std::span<uint8_t> bytes) override
    {
        // Encrypts in place and advances the RC4 state, so the chunks of one stream must arrive in
        // order.
        pdfw_rc4_crypt(&rc4_, bytes.size(), bytes.data(), bytes.data());
    }

    std::vector<uint8_t> encrypt_body(PdfwDoc* /*doc*/, std::span<const uint8_t> body) override
    {
        std::vector<uint8_t> out;
        // A false result is reported as a failure of the random source.
        if (!security_encrypt(sec_, number_, generation_, body, out))
            pdfw_throw(PDFW_ERR_INTERNAL, "random source failed");
        return out;
    }

    std::vector<uint8_t> encrypt_string(PdfwDoc* /*doc*/, int32_t number, int32_t generation,
                                        std::span<const uint8_t> bytes) override
    {
        std::vector<uint8_t> out;
        if (!security_encrypt(sec_, number, generation, bytes, out))
            pdfw_throw(PDFW_ERR_INTERNAL, "random source failed");
        return out;
    }

    // The update keeps the file's identifier and dictionary: neither is made.
    std::array<uint8_t, 16> make_file_id(PdfwDoc* /*doc*/) override
    {
        pdfw_throw(PDFW_ERR_INTERNAL, "an update keeps the file identifier");
    }
    int32_t write_dictionary(PdfwDoc* /*doc*/) override
    {
        pdfw_throw(PDFW_ERR_INTERNAL, "an update keeps the encryption dictionary");
    }

    // Clears the per-object RC4 state so that it does not outlive the stage.
    ~UpdateCryptStage() override { pdfw_wipe(&rc4_, sizeof rc4_); }

private:
    PdfwSecurity sec_;
    PdfwRc4 rc4_{};
    int32_t number_ = 0;
    int32_t generation_ = 0;
};

}  // namespace

std::unique_ptr<PdfwCryptStage> pdfw_update_make_crypt(const pdfw::ReaderEncryption& e)
{
    // No stage is made when the file is unencrypted, when the reader cannot handle its scheme, or
    // when its metadata is left in the clear.
    if (!e.encrypted || !e.supported || !e.encryptMetadata)
        return nullptr;
    const size_t key = e.fileKey.size();
    // AES-128 needs exactly 16 key bytes; RC4 accepts 5 to 16. For example, a 40-bit RC4 key of 5
    // bytes passes, and a 4-byte key yields null.
    if (e.algorithm == pdfw::ReaderCryptAlgorithm::Aes128 ? key != 16 : (key < 5 || key > 16))
        return nullptr;
    return std::make_unique<UpdateCryptStage>(e);
}

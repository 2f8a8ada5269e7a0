// Rijndael block cipher (AES for 16-byte blocks) with ECB, CBC and CFB.
#pragma once

#include <cstddef>
#include <cstdint>

class PdfwRijndael {
public:
    enum Mode { ECB = 0, CBC = 1, CFB = 2 };

    PdfwRijndael() = default;
    // Wipes the key schedule and the chaining blocks.
    virtual ~PdfwRijndael();
    PdfwRijndael(const PdfwRijndael&) = delete;
    PdfwRijndael& operator=(const PdfwRijndael&) = delete;

    // Key and block lengths are 16, 24 or 32 bytes; any other value leaves
    // the object as it was. The chaining block has the block length (null:
    // zeros).
    void MakeKey(const uint8_t* key, const uint8_t* chain, int key_length, int block_length);
    // One block of the block length; nothing when no key is made.
    void EncryptBlock(const uint8_t* in, uint8_t* out);
    // Whole blocks only: nothing when the length is 0 or not a multiple of
    // the block length. The chain carries over from one call to the next.
    // Input and output may be the same buffer.
    void Encrypt(const uint8_t* in, uint8_t* out, size_t length, int mode);

    bool ready() const { return ready_ != 0; }
    int rounds() const { return rounds_; }
    int block_length() const { return block_length_; }

private:
    void EncryptBlock128(const uint8_t* in, uint8_t* out);
    void EncryptBlockGeneric(const uint8_t* in, uint8_t* out);

    int ready_ = 0;
    uint32_t key_schedule_[15][8] = {};
    int key_length_ = 0;
    int block_length_ = 0;
    int rounds_ = 0;
    uint8_t chain_[32] = {};
    uint8_t initial_chain_[32] = {};
    uint8_t work_[32] = {};
    // Round keys as bytes for the AES instructions (16-byte blocks).
    alignas(16) uint8_t hw_keys_[15][16] = {};
    bool use_hw_ = false;
};

// Whether the AES instructions are used for 16-byte blocks. They are when
// the processor has them; the tests can turn them off to check the table
// code. Returns the setting in force.
bool pdfw_aes_hardware_available();
bool pdfw_aes_use_hardware(bool on);

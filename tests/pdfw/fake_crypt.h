// A stand-in encryption stage for tests of the encryption seam: a keyed XOR
// stream for "RC4" modes and a reversible whole-body seal for "AES".
#pragma once

#include "pdfw/core/doc_internal.h"

class FakeCryptStage : public PdfwCryptStage {
public:
    // Counters outlive the stage, which the document releases at close.
    explicit FakeCryptStage(int mode) : mode_(mode)
    {
        ids_made = objects_begun = bodies_sealed = 0;
    }
    int mode() const override { return mode_; }
    void begin_object(PdfwDoc*, int32_t number, int32_t) override
    {
        key_ = static_cast<uint8_t>(number);
        position_ = 0;
        ++objects_begun;
    }
    void encrypt_chunk(PdfwDoc*, std::span<uint8_t> bytes) override
    {
        for (uint8_t& b : bytes)
            b ^= keystream(position_++);
    }
    // "IV" of 16 bytes 0xA5, the body XOR 0x3C, then one to sixteen pad bytes.
    std::vector<uint8_t> encrypt_body(PdfwDoc*, std::span<const uint8_t> body) override
    {
        std::vector<uint8_t> out(16, 0xA5);
        for (uint8_t b : body)
            out.push_back(b ^ 0x3C);
        const size_t pad = 16 - body.size() % 16;
        out.insert(out.end(), pad, static_cast<uint8_t>(pad));
        ++bodies_sealed;
        return out;
    }
    std::vector<uint8_t> encrypt_string(PdfwDoc*, int32_t number, int32_t,
                                        std::span<const uint8_t> bytes) override
    {
        std::vector<uint8_t> out(bytes.begin(), bytes.end());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] ^= static_cast<uint8_t>(number);
        return out;
    }
    std::array<uint8_t, 16> make_file_id(PdfwDoc*) override
    {
        ++ids_made;
        std::array<uint8_t, 16> id{};
        for (size_t i = 0; i < id.size(); ++i)
            id[i] = static_cast<uint8_t>(ids_made == 1 ? i : 0xEE);
        return id;  // the first one begins with 00
    }
    int32_t write_dictionary(PdfwDoc* doc) override
    {
        const int32_t id = pdfw_obj_begin(doc, 0);
        pdfw_out_puts(doc, " <</Filter /Fake >> endobj ");
        return id;
    }
    uint8_t keystream(size_t i) const { return static_cast<uint8_t>(key_ * 31 + i * 7 + 3); }

    static inline int ids_made = 0;
    static inline int objects_begun = 0;
    static inline int bodies_sealed = 0;

private:
    int mode_;
    uint8_t key_ = 0;
    size_t position_ = 0;
};

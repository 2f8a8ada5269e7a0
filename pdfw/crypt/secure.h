// Wiping of secrets and random bytes for the encryption code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Clears memory in a way the compiler may not drop.
void pdfw_wipe(void* data, size_t length);

// Fills the buffer from the kernel's random source; false when it fails.
bool pdfw_random_bytes(uint8_t* data, size_t length);

// A password or key of at most 32 bytes that wipes itself whenever it is
// overwritten or destroyed.
class PdfwSecret {
public:
    static constexpr size_t capacity = 32;

    PdfwSecret() = default;
    PdfwSecret(const PdfwSecret& other) { assign(other.view()); }
    PdfwSecret& operator=(const PdfwSecret& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    ~PdfwSecret() { clear(); }

    // Keeps at most the first 32 bytes.
    void assign(std::span<const uint8_t> bytes);
    void assign(std::string_view text);
    void clear();

    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<const uint8_t> view() const { return {bytes_.data(), size_}; }

private:
    std::array<uint8_t, capacity> bytes_{};
    size_t size_ = 0;
};

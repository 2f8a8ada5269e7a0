// UTF-8 and UTF-16 sequences, decoded and encoded one character at a time.
#include "pdfw/pdfw_unicode.h"

namespace {

// Largest Unicode code point; decoded values above it are refused.
constexpr uint32_t kMaxCodePoint = 0x10FFFF;

// The surrogate ranges are high D800–DBFF and low DC00–DFFF; neither decoder returns a surrogate
// as a character.
bool is_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Reads the 16-bit unit at `at`; callers check first that two bytes remain. Bytes 0x00 0x41 give
// 0x0041 big-endian and 0x4100 little-endian.
uint32_t utf16_unit(std::string_view bytes, size_t at, bool little_endian)
{
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return little_endian ? uint32_t{second} << 8 | first : uint32_t{first} << 8 | second;
}

}  // namespace

// Takes the sequence length from the lead byte's high bits. ASCII, continuation bytes and F8–FF
// give 1, which pdfw_utf8_next refuses for bytes from 0x80.
size_t pdfw_utf8_lead_length(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

bool pdfw_utf8_is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Advances `at` only on success; after nullopt, `at` still points at the bad byte.
std::optional<uint32_t> pdfw_utf8_next(std::string_view text, size_t& at)
{
    if (at >= text.size())
        return std::nullopt;
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    const size_t n = pdfw_utf8_lead_length(lead);
    // n > size - at means the sequence is cut off by the end of the text.
    if (n == 1 || n > text.size() - at)
        return std::nullopt;
    static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    // For E2 82 AC the lead bits give 0x02, then 0x02<<6|0x02 = 0x82, then 0x82<<6|0x2C = 0x20AC.
    uint32_t cp = lead & kLeadBits[n];
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if (!pdfw_utf8_is_continuation(b))
            return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // This refuses overlong forms (C0 80 gives 0, below 0x80), values past 0x10FFFF and encoded
    // surrogates.
    if (cp < kShortest[n] || cp > kMaxCodePoint || is_surrogate(cp))
        return std::nullopt;
    at += n;
    return cp;
}

// Picks the length from the value alone, so c must be a valid code point.
size_t pdfw_utf8_encode(uint32_t c, std::span<char, 4> out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::optional<uint32_t> pdfw_utf16_next(std::string_view bytes, size_t& at, bool little_endian)
{
    if (at >= bytes.size() || bytes.size() - at < 2)
        return std::nullopt;
    const uint32_t unit = utf16_unit(bytes, at, little_endian);
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (is_high_surrogate(unit) && bytes.size() - at >= 4) {
        const uint32_t low = utf16_unit(bytes, at + 2, little_endian);
        if (is_low_surrogate(low)) {
            at += 4;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    // A lone or reversed surrogate, or a high one with fewer than four bytes left, is refused
    // without moving `at`.
    if (is_surrogate(unit))
        return std::nullopt;
    at += 2;
    return unit;
}

size_t pdfw_utf16_encode(uint32_t c, std::span<uint16_t, 2> out)
{
    if (c < 0x10000) {
        out[0] = static_cast<uint16_t>(c);
        return 1;
    }
    const uint32_t v = c - 0x10000;
    out[0] = static_cast<uint16_t>(0xD800 + (v >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 + (v & 0x3FF));
    return 2;
}

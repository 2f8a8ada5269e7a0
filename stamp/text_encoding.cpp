/*
 * Converts UTF-8 text into the byte forms the writer takes: WinAnsi for simple fonts, and UTF-16BE
 * after a byte order mark for Unicode fonts and PDF text strings. Every converter decodes through
 * stamp_utf8_decode. The WinAnsi converters share one reverse table built on first use.
 */
#include "stamp/text_encoding.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_unicode.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

const std::unordered_map<char32_t, unsigned char>& WinAnsiCodes()
{
    // Built once and never freed, so it stays valid through static destruction. Codes run from 255
    // down to 0x20, so when two codes give the same code point the lower code is kept; a zero
    // result means no mapping and is skipped.
    static const auto* codes = [] {
        auto* map = new std::unordered_map<char32_t, unsigned char>();
        for (int c = 255; c >= 0x20; --c) {
            const std::uint16_t u = pdfw_builtin_encoding_unicode(0, static_cast<std::uint8_t>(c));
            if (u != 0)
                (*map)[u] = static_cast<unsigned char>(c);
        }
        return map;
    }();
    return *codes;
}

}  // namespace

std::u32string stamp_utf8_decode(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<std::uint32_t> cp = pdfw_utf8_next(text, at);
        // Moves one byte past a bad byte, so each corrupt byte costs exactly one replacement
        // character.
        if (!cp) {
            out.push_back(kReplacement);
            ++at;
            continue;
        }
        out.push_back(*cp);
    }
    return out;
}

std::string stamp_to_winansi(std::string_view utf8)
{
    const auto& codes = WinAnsiCodes();
    std::string out;
    for (char32_t cp : stamp_utf8_decode(utf8)) {
        // Printable ASCII passes unconverted, without a table lookup.
        if (cp >= 0x20 && cp < 0x7F) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        const auto it = codes.find(cp);
        out.push_back(it != codes.end() ? static_cast<char>(it->second) : '?');
    }
    return out;
}

bool stamp_winansi_shows_all(std::string_view utf8)
{
    const auto& codes = WinAnsiCodes();
    for (char32_t cp : stamp_utf8_decode(utf8))
        if (cp >= 0x7F && cp != kReplacement && codes.find(cp) == codes.end())
            return false;
    return true;
}

namespace {

void put_utf16(std::string& out, char32_t cp)
{
    std::array<std::uint16_t, 2> units;
    // Each 16-bit unit goes out high byte first. A code point beyond the BMP gives two units, a
    // surrogate pair.
    for (std::size_t i = 0, n = pdfw_utf16_encode(cp, units); i < n; ++i) {
        out.push_back(static_cast<char>((units[i] >> 8) & 0xFF));
        out.push_back(static_cast<char>(units[i] & 0xFF));
    }
}

}  // namespace

std::string stamp_to_utf16_text(std::string_view utf8, const std::function<bool(char32_t)>& shows)
{
    std::string out = "\xFE\xFF";
    for (char32_t cp : stamp_utf8_decode(utf8))
        put_utf16(out, cp < 0x20 || cp == kReplacement || !shows(cp) ? U'?' : cp);
    return out;
}

std::string stamp_to_pdf_text_string(std::string_view utf8)
{
    bool ascii = true;
    for (char c : utf8)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return std::string(utf8);
    std::string out = "\xFE\xFF";
    for (char32_t cp : stamp_utf8_decode(utf8))
        put_utf16(out, cp);
    return out;
}

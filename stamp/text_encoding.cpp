#include "stamp/text_encoding.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "pdfw/pdfw.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence led by `lead`, 0 for a byte that cannot lead one.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

const std::unordered_map<char32_t, unsigned char>& WinAnsiCodes()
{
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
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = SequenceLength(lead);
        if (n == 1) {
            out.push_back(lead);
            ++i;
            continue;
        }
        char32_t cp = n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
        bool ok = n != 0 && i + n <= text.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are malformed.
        if (ok &&
            ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
             (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (!ok) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string stamp_to_winansi(std::string_view utf8)
{
    const auto& codes = WinAnsiCodes();
    std::string out;
    for (char32_t cp : stamp_utf8_decode(utf8)) {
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
    auto unit = [&out](std::uint32_t u) {
        out.push_back(static_cast<char>((u >> 8) & 0xFF));
        out.push_back(static_cast<char>(u & 0xFF));
    };
    if (cp >= 0x10000) {
        const std::uint32_t v = cp - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
    } else {
        unit(cp);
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

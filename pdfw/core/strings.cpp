// Literal strings, names, hexadecimal strings and PDF text lengths.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"

#include <array>
#include <cstring>

namespace {

bool is_utf16(const char* text)
{
    return static_cast<unsigned char>(text[0]) == 0xFE &&
        static_cast<unsigned char>(text[1]) == 0xFF;
}

// Bytes written with a backslash in a literal string.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> escaped{};
    for (const char c : {'\n', '\r', '(', ')', '\\'})
        escaped[static_cast<uint8_t>(c)] = true;
    return escaped;
}();

// The escape that stands for a byte of kEscaped.
std::string_view literal_escape(uint8_t b)
{
    switch (b) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '(':
        return "\\(";
    case ')':
        return "\\)";
    case '\\':
        return "\\\\";
    default:
        return {};
    }
}

// Nonzero when one of the eight bytes of v is zero.
constexpr uint64_t zero_byte(uint64_t v)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    return (v - kOnes) & ~v & kHighs;
}

// Index of the first byte of kEscaped at or after from (the size when none);
// eight bytes are tested at a time.
size_t next_escaped(std::span<const uint8_t> bytes, size_t from)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    size_t i = from;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t v;
        std::memcpy(&v, bytes.data() + i, sizeof v);
        // "(" and ")" differ in the lowest bit only.
        if (zero_byte((v & (0xFE * kOnes)) ^ ('(' * kOnes)) | zero_byte(v ^ ('\\' * kOnes)) |
            zero_byte(v ^ ('\n' * kOnes)) | zero_byte(v ^ ('\r' * kOnes)))
            break;
    }
    for (; i < bytes.size(); ++i)
        if (kEscaped[bytes[i]])
            return i;
    return bytes.size();
}

// Hands a literal string to put (a callable taking string_views) in runs:
// the bytes between escapes go in one piece.
template <class Put>
void escape_literal(std::span<const uint8_t> bytes, Put&& put)
{
    const auto piece = [&](size_t from, size_t to) {
        if (to > from)
            put(std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, to - from));
    };
    put("(");
    size_t run = 0;
    for (size_t i = next_escaped(bytes, 0); i < bytes.size(); i = next_escaped(bytes, run)) {
        piece(run, i);
        put(literal_escape(bytes[i]));
        run = i + 1;
    }
    piece(run, bytes.size());
    put(")");
}

}  // namespace

size_t pdfw_utf16_length(const char* text)
{
    // Code units are pairs: the terminator is a NUL pair at an even offset, so
    // that a unit such as 4E 00 followed by 00 41 is not taken for it.
    size_t n = 2;
    while (text[n] != 0 || text[n + 1] != 0)
        n += 2;
    return n;
}

size_t pdfw_text_length(const char* text)
{
    if (text == nullptr)
        return 0;
    if (text[0] != 0 && is_utf16(text))
        return pdfw_utf16_length(text);
    return std::strlen(text);
}

size_t pdfw_text_size(const char* text)
{
    if (text == nullptr)
        return 0;
    if (text[0] != 0 && is_utf16(text))
        return pdfw_utf16_length(text) + 2;
    return std::strlen(text) + 1;
}

std::string pdfw_literal_text(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve(bytes.size() + 2);
    escape_literal(bytes, [&](std::string_view piece) { out += piece; });
    return out;
}

std::string pdfw_name_text(std::string_view bytes)
{
    static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 33 || b > 126 || kDelimiters.find(c) != std::string_view::npos) {
            out += '#';
            pdfw_format_int(out, b, 2, '0', 16);
        } else {
            out += c;
        }
    }
    return out;
}

std::string pdfw_hex_text(std::span<const uint8_t> bytes, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void pdfw_put_hex_string(PdfwDoc* doc, int32_t id, int32_t generation,
                         std::span<const uint8_t> bytes)
{
    const std::vector<uint8_t> sealed = pdfw_crypt_string(doc, id, generation, bytes);
    pdfw_out_puts(doc, pdfw_hex_text(sealed, true));
}

void pdfw_put_literal(PdfwDoc* doc, std::span<const uint8_t> bytes)
{
    // Composed first, so that the output takes one write.
    std::string& text = doc->output.compose_text;
    text.clear();
    escape_literal(bytes, [&](std::string_view piece) { text += piece; });
    pdfw_out_puts(doc, text);
}

void pdfw_put_literal(PdfwDoc* doc, std::string_view bytes)
{
    pdfw_put_literal(
        doc,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void pdfw_put_string(PdfwDoc* doc, const char* text)
{
    pdfw_put_literal(doc, std::string_view(text, pdfw_text_length(text)));
}

void pdfw_put_string_len(PdfwDoc* doc, const char* text, size_t length)
{
    if (!doc->crypt)
        length = pdfw_text_length(text);
    pdfw_put_literal(doc, std::string_view(text, length));
}

void pdfw_put_name(PdfwDoc* doc, std::string_view bytes)
{
    pdfw_out_puts(doc, pdfw_name_text(bytes));
}

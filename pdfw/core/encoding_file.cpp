// Encoding files: 256 codes by glyph name ("space 32", "A 0x41") or by
// Unicode value ("0x20AC 0x80").
#include <cctype>
#include <optional>

#include "pdfw/core/config_file.h"

namespace {

// Splits off the next blank-delimited word.
std::string_view next_word(std::string_view& rest)
{
    size_t i = 0;
    while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i])))
        ++i;
    size_t j = i;
    while (j < rest.size() && !std::isspace(static_cast<unsigned char>(rest[j])))
        ++j;
    const std::string_view word = rest.substr(i, j - i);
    rest.remove_prefix(j);
    return word;
}

// "0x" and hexadecimal digits (the digits that follow are read as far as
// they go); nullopt when it does not start that way or exceeds 32 bits.
std::optional<uint32_t> hex_number(std::string_view word)
{
    if (!word.starts_with("0x"))
        return std::nullopt;
    uint64_t v = 0;
    size_t n = 0;
    for (size_t i = 2; i < word.size() && std::isxdigit(static_cast<unsigned char>(word[i]));
         ++i, ++n) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
        v = v * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (v > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (n == 0)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

// A code written "0x41" or "65" (a leading sign allowed, digits read as far
// as they go); nullopt for neither.
std::optional<int64_t> code_number(std::string_view word)
{
    if (auto h = hex_number(word))
        return int64_t{*h};
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        negative = word[i++] == '-';
    int64_t v = 0;
    size_t n = 0;
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i, ++n) {
        v = v * 10 + (word[i] - '0');
        if (v > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    if (n == 0)
        return std::nullopt;
    return negative ? -v : v;
}

bool read_line(std::string_view line, bool unicode_form, PdfwEncodingFile& out)
{
    std::string_view rest = line;
    const std::string_view first = next_word(rest);
    const std::optional<int64_t> code = code_number(next_word(rest));
    if (!code || *code < 0 || *code > 255)
        return false;
    const auto c = static_cast<size_t>(*code);
    if (unicode_form) {
        const std::optional<uint32_t> value = hex_number(first);
        if (!value || *value > 0xFFFF)
            return false;
        out.unicode[c] = static_cast<uint16_t>(*value);
        return true;
    }
    if (first.empty() || first.size() > kPdfwGlyphNameMax)
        return false;
    out.glyph_names[c].assign(first);
    return true;
}

}  // namespace

int pdfw_parse_encoding_text(std::string_view text, PdfwEncodingFile& out)
{
    out = PdfwEncodingFile{};
    PdfwConfigText in{text};
    std::string line;
    bool first = true;
    while (pdfw_read_config_line(in, line)) {
        if (first) {
            std::string_view rest = line;
            out.unicode_form = hex_number(next_word(rest)).has_value();
            first = false;
        }
        if (!read_line(line, out.unicode_form, out))
            return in.line_number;
    }
    return 0;
}

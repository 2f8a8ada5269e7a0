// The classes of the bytes of PDF text, in one table: white space (NUL,
// tab, line feed, form feed, carriage return, space), the delimiters of the
// lexer ("()<>[]{}/%"), the narrower set that ends a token of the scanner
// ("/<>[]"), decimal digits, and hexadecimal digits with their values.
// Locale-free.
#pragma once

#include <array>
#include <cstdint>

enum PdfwCharClass : std::uint8_t {
    PDFW_CHAR_WHITE = 1,       // NUL and the five blanks
    PDFW_CHAR_BLANK = 2,       // tab, line feed, form feed, carriage return, space
    PDFW_CHAR_DELIMITER = 4,   // ( ) < > [ ] { } / %
    PDFW_CHAR_SCAN_STOP = 8,   // / < > [ ]: where the scanner's tokens end
    PDFW_CHAR_HEX_DIGIT = 16,  // 0-9 a-f A-F
    PDFW_CHAR_DIGIT = 32,      // 0-9
};

inline constexpr std::array<std::uint8_t, 256> kPdfwCharClasses = [] {
    std::array<std::uint8_t, 256> table{};
    table[0] = PDFW_CHAR_WHITE;
    for (unsigned char c : {9, 10, 12, 13, 32})
        table[c] = PDFW_CHAR_WHITE | PDFW_CHAR_BLANK;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
        table[c] |= PDFW_CHAR_DELIMITER;
    for (unsigned char c : {'/', '<', '>', '[', ']'})
        table[c] |= PDFW_CHAR_SCAN_STOP;
    for (int c = '0'; c <= '9'; ++c)
        table[c] |= PDFW_CHAR_HEX_DIGIT | PDFW_CHAR_DIGIT;
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] |= PDFW_CHAR_HEX_DIGIT;
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] |= PDFW_CHAR_HEX_DIGIT;
    return table;
}();

// True when byte `c` (0..255) is in class `cls`; false for other values.
constexpr bool pdfw_char_is(int c, PdfwCharClass cls)
{
    return c >= 0 && c < 256 && (kPdfwCharClasses[static_cast<std::size_t>(c)] & cls) != 0;
}

// The value of a hexadecimal digit, -1 for another byte.
constexpr int pdfw_hex_value(int c)
{
    if (!pdfw_char_is(c, PDFW_CHAR_HEX_DIGIT))
        return -1;
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// What the two halves of the content scan share: keywords as numbers and
// the classes of content bytes.
#pragma once

#include "pdfw/lex/char_class.h"

#include <cstdint>
#include <string_view>

namespace pdfw_content_scan {

// A keyword of at most five bytes as one number: its length and bytes; 0
// for a longer one.
constexpr uint64_t keyword_code(std::string_view w)
{
    if (w.size() > 5)
        return 0;
    uint64_t code = w.size();
    for (size_t i = 0; i < w.size(); ++i)
        code |= static_cast<uint64_t>(static_cast<unsigned char>(w[i])) << (8 * (i + 1));
    return code;
}

constexpr bool is_white(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_WHITE); }
constexpr bool is_delimiter(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_DELIMITER); }
constexpr bool is_digit(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_DIGIT); }
// A byte that goes on a name, a number or a keyword.
constexpr bool is_regular(unsigned char c)
{
    return (kPdfwCharClasses[c] & (PDFW_CHAR_WHITE | PDFW_CHAR_DELIMITER)) == 0;
}

constexpr uint64_t kTrue = keyword_code("true");
constexpr uint64_t kFalse = keyword_code("false");
constexpr uint64_t kNull = keyword_code("null");

}  // namespace pdfw_content_scan

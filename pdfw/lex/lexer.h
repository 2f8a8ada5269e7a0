// The lexer of PDF text: tokens (names, strings, brackets and other regular
// tokens, blanks and comments passed over), values passed over whole with
// their nesting, object headers "n g obj", names with their "#xx" escapes
// decoded, and unsigned decimal integers. Bytes are classed by the one table
// of char_class.h. Locale-free; nothing reads past the text's end.
#pragma once

#include "pdfw/lex/char_class.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// NUL and the five blanks; the lexer's delimiters "()<>[]{}/%".
constexpr bool pdfw_lex_is_white(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_WHITE); }
constexpr bool pdfw_lex_is_delimiter(unsigned char c)
{
    return pdfw_char_is(c, PDFW_CHAR_DELIMITER);
}

enum class PdfwTokenKind {
    end,
    error,  // ">" or ")" out of place, an unterminated string
    dict_open,
    dict_close,
    array_open,
    array_close,
    name,
    string,   // literal or hexadecimal
    regular,  // numbers, keywords, "{" and "}"
};

// A token: its kind and where it stands in the text.
struct PdfwToken {
    PdfwTokenKind kind = PdfwTokenKind::end;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Tokens of a text from a position on.
class PdfwLexer {
public:
    PdfwLexer(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { }

    std::size_t pos() const { return pos_; }
    void set_pos(std::size_t pos) { pos_ = pos; }
    // The token's bytes.
    std::string_view str(const PdfwToken& t) const
    {
        return text_.substr(t.begin, t.end - t.begin);
    }
    // The next token; kind end at the end of the text.
    PdfwToken next();

private:
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }
    void skip_blanks_and_comments();
    void skip_regular();
    PdfwToken hex_string();
    PdfwToken literal_string();

    std::string_view text_;
    std::size_t pos_;
};

// Kinds of values told apart by pdfw_lex_skip_value.
enum PdfwValueKind {
    PDFW_VALUE_OTHER = 0,  // number, string, boolean, keyword
    PDFW_VALUE_DICT = 1,
    PDFW_VALUE_ARRAY = 2,
    PDFW_VALUE_REF = 3,
    PDFW_VALUE_NAME = 4,
};

// A value passed over by pdfw_lex_skip_value: its kind, its end and, for a
// reference, its number and generation.
struct PdfwLexValue {
    int kind = PDFW_VALUE_OTHER;
    std::size_t end = 0;
    std::int64_t ref_number = 0;
    std::int64_t ref_generation = 0;
    int depth = 0;  // arrays and dictionaries open at its deepest point
};

// Values nested deeper than this are not written again from a file's text or
// objects: readers stop parsing deeply nested values part-way.
inline constexpr int kPdfwDeepestValue = 64;

// Passes over one value whose first token is `first`: a dictionary or an
// array through its closing bracket (nesting followed with an explicit
// stack, so deep input cannot exhaust the call stack), a reference "n g R"
// whole, any other token alone. False when the value is missing,
// unterminated or its brackets do not pair.
bool pdfw_lex_skip_value(PdfwLexer& lexer, const PdfwToken& first, PdfwLexValue& value);

// After a first token `first` that is an unsigned integer: true when a
// generation and "obj" follow (the lexer then stands after "obj"); false
// otherwise, with the lexer put back just after `first`.
bool pdfw_lex_object_header(PdfwLexer& lexer, const PdfwToken& first);

// A name's bytes without its "/", with "#xx" escapes decoded.
std::string pdfw_lex_name_bytes(std::string_view name);

// True when `text` is a non-empty run of decimal digits.
bool pdfw_lex_is_uint(std::string_view text);
// `value` times ten plus the digit `c`, saturating at INT64_MAX.
std::int64_t pdfw_lex_push_digit(std::int64_t value, int c);
// The value of a run of decimal digits, saturating at INT64_MAX.
std::int64_t pdfw_lex_uint_value(std::string_view digits);

// The lexer and the integer helpers are inline: they run once per byte or
// token of every text the merges and lookups read.

// Inlined in every caller even where the compiler would not: a call per
// token is a large part of a walk over many small objects.
[[gnu::always_inline]] inline PdfwToken PdfwLexer::next()
{
    skip_blanks_and_comments();
    if (pos_ >= text_.size())
        return {PdfwTokenKind::end, pos_, pos_};
    std::size_t b = pos_;
    unsigned char c = at(pos_);
    switch (c) {
    case '/':
        ++pos_;
        skip_regular();
        return {PdfwTokenKind::name, b, pos_};
    case '<':
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '<') {
            pos_ += 2;
            return {PdfwTokenKind::dict_open, b, pos_};
        }
        return hex_string();
    case '>':
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') {
            pos_ += 2;
            return {PdfwTokenKind::dict_close, b, pos_};
        }
        return {PdfwTokenKind::error, b, b};
    case '[':
        ++pos_;
        return {PdfwTokenKind::array_open, b, pos_};
    case ']':
        ++pos_;
        return {PdfwTokenKind::array_close, b, pos_};
    case '(':
        return literal_string();
    case ')':
        return {PdfwTokenKind::error, b, b};
    case '{':
    case '}':
        ++pos_;
        return {PdfwTokenKind::regular, b, pos_};
    default:
        skip_regular();
        return {PdfwTokenKind::regular, b, pos_};
    }
}

inline void PdfwLexer::skip_blanks_and_comments()
{
    while (pos_ < text_.size()) {
        unsigned char c = at(pos_);
        if (pdfw_lex_is_white(c)) {
            ++pos_;
        } else if (c == '%') {
            while (pos_ < text_.size() && at(pos_) != '\r' && at(pos_) != '\n')
                ++pos_;
        } else {
            break;
        }
    }
}

inline void PdfwLexer::skip_regular()
{
    while (pos_ < text_.size() && !pdfw_lex_is_white(at(pos_)) && !pdfw_lex_is_delimiter(at(pos_)))
        ++pos_;
}

inline PdfwToken PdfwLexer::hex_string()
{
    std::size_t b = pos_;
    std::size_t gt = text_.find('>', pos_ + 1);
    if (gt == std::string_view::npos)
        return {PdfwTokenKind::error, b, b};
    pos_ = gt + 1;
    return {PdfwTokenKind::string, b, pos_};
}

inline PdfwToken PdfwLexer::literal_string()
{
    std::size_t b = pos_;
    std::size_t depth = 0;
    for (std::size_t i = pos_; i < text_.size(); ++i) {
        unsigned char c = at(i);
        if (c == '\\') {
            ++i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            pos_ = i + 1;
            return {PdfwTokenKind::string, b, pos_};
        }
    }
    return {PdfwTokenKind::error, b, b};
}

inline bool pdfw_lex_is_uint(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!pdfw_char_is(static_cast<unsigned char>(c), PDFW_CHAR_DIGIT))
            return false;
    }
    return true;
}

inline std::int64_t pdfw_lex_push_digit(std::int64_t value, int c)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // value * 10 + d > kMax, told without a division.
    const int d = c - '0';
    if (value > kMax / 10 || (value == kMax / 10 && d > kMax % 10))
        return kMax;
    return value * 10 + d;
}

inline std::int64_t pdfw_lex_uint_value(std::string_view digits)
{
    // Up to 18 digits cannot reach INT64_MAX: no test per digit.
    constexpr std::size_t kSafeDigits = 18;
    std::int64_t v = 0;
    if (digits.size() <= kSafeDigits) {
        for (char c : digits)
            v = v * 10 + (c - '0');
        return v;
    }
    for (char c : digits)
        v = pdfw_lex_push_digit(v, c);
    return v;
}

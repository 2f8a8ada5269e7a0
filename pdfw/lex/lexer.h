// The lexer of PDF text: tokens (names, strings, brackets and other regular
// tokens, blanks and comments passed over), values passed over whole with
// their nesting, object headers "n g obj", names with their "#xx" escapes
// decoded, and unsigned decimal integers. Bytes are classed by the one table
// of char_class.h. Locale-free; nothing reads past the text's end.
#pragma once

#include "pdfw/lex/char_class.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
};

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

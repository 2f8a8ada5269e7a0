// The lexer of PDF text and the values, headers, names and integers read
// with it.
#include "pdfw/lex/lexer.h"

#include <limits>
#include <vector>

namespace {

bool is_white(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_WHITE); }

bool is_delim(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_DELIMITER); }

}  // namespace

PdfwToken PdfwLexer::next()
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

void PdfwLexer::skip_blanks_and_comments()
{
    while (pos_ < text_.size()) {
        unsigned char c = at(pos_);
        if (is_white(c)) {
            ++pos_;
        } else if (c == '%') {
            while (pos_ < text_.size() && at(pos_) != '\r' && at(pos_) != '\n')
                ++pos_;
        } else {
            break;
        }
    }
}

void PdfwLexer::skip_regular()
{
    while (pos_ < text_.size() && !is_white(at(pos_)) && !is_delim(at(pos_)))
        ++pos_;
}

PdfwToken PdfwLexer::hex_string()
{
    std::size_t b = pos_;
    std::size_t gt = text_.find('>', pos_ + 1);
    if (gt == std::string_view::npos)
        return {PdfwTokenKind::error, b, b};
    pos_ = gt + 1;
    return {PdfwTokenKind::string, b, pos_};
}

PdfwToken PdfwLexer::literal_string()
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

bool pdfw_lex_skip_value(PdfwLexer& lexer, const PdfwToken& first, PdfwLexValue& value)
{
    value = PdfwLexValue{};
    switch (first.kind) {
    case PdfwTokenKind::dict_open:
    case PdfwTokenKind::array_open: {
        std::vector<PdfwTokenKind> closers{first.kind == PdfwTokenKind::dict_open
                                               ? PdfwTokenKind::dict_close
                                               : PdfwTokenKind::array_close};
        while (!closers.empty()) {
            PdfwToken u = lexer.next();
            if (u.kind == PdfwTokenKind::end || u.kind == PdfwTokenKind::error)
                return false;
            if (u.kind == PdfwTokenKind::dict_open)
                closers.push_back(PdfwTokenKind::dict_close);
            else if (u.kind == PdfwTokenKind::array_open)
                closers.push_back(PdfwTokenKind::array_close);
            else if (u.kind == PdfwTokenKind::dict_close || u.kind == PdfwTokenKind::array_close) {
                if (u.kind != closers.back())
                    return false;
                closers.pop_back();
            }
            value.end = u.end;
        }
        value.kind = first.kind == PdfwTokenKind::dict_open ? PDFW_VALUE_DICT : PDFW_VALUE_ARRAY;
        return true;
    }
    case PdfwTokenKind::name:
        value.kind = PDFW_VALUE_NAME;
        value.end = first.end;
        return true;
    case PdfwTokenKind::string:
        value.end = first.end;
        return true;
    case PdfwTokenKind::regular: {
        value.end = first.end;
        if (pdfw_lex_is_uint(lexer.str(first))) {
            std::size_t save = lexer.pos();
            PdfwToken gen = lexer.next();
            if (gen.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lexer.str(gen))) {
                PdfwToken r = lexer.next();
                if (r.kind == PdfwTokenKind::regular && lexer.str(r) == "R") {
                    value.kind = PDFW_VALUE_REF;
                    value.end = r.end;
                    value.ref_number = pdfw_lex_uint_value(lexer.str(first));
                    value.ref_generation = pdfw_lex_uint_value(lexer.str(gen));
                    return true;
                }
            }
            lexer.set_pos(save);
        }
        return true;
    }
    default:
        return false;
    }
}

bool pdfw_lex_object_header(PdfwLexer& lexer, const PdfwToken& first)
{
    const std::size_t after = lexer.pos();
    if (first.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lexer.str(first))) {
        PdfwToken gen = lexer.next();
        PdfwToken obj = lexer.next();
        if (gen.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lexer.str(gen)) &&
            obj.kind == PdfwTokenKind::regular && lexer.str(obj) == "obj")
            return true;
    }
    lexer.set_pos(after);
    return false;
}

std::string pdfw_lex_name_bytes(std::string_view name)
{
    if (!name.empty() && name[0] == '/')
        name.remove_prefix(1);
    const auto hex = [](char c) { return pdfw_hex_value(static_cast<unsigned char>(c)); };
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '#' && i + 2 < name.size() && hex(name[i + 1]) >= 0 &&
            hex(name[i + 2]) >= 0) {
            out += static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

bool pdfw_lex_is_uint(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (!pdfw_char_is(static_cast<unsigned char>(c), PDFW_CHAR_DIGIT))
            return false;
    }
    return true;
}

std::int64_t pdfw_lex_push_digit(std::int64_t value, int c)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const int d = c - '0';
    if (value > (kMax - d) / 10)
        return kMax;
    return value * 10 + d;
}

std::int64_t pdfw_lex_uint_value(std::string_view digits)
{
    std::int64_t v = 0;
    for (char c : digits)
        v = pdfw_lex_push_digit(v, c);
    return v;
}

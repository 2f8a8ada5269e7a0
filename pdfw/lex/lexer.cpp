// The lexer of PDF text and the values, headers, names and integers read
// with it.
#include "pdfw/lex/lexer.h"

#include <algorithm>
#include <string>

bool pdfw_lex_skip_value(PdfwLexer& lexer, const PdfwToken& first, PdfwLexValue& value)
{
    // Every call starts from a fresh value, so a field that a case leaves unset never keeps an
    // earlier call's result: strings and plain tokens stay kind OTHER, and non-containers stay at
    // depth 0.
    value = PdfwLexValue{};
    switch (first.kind) {
    case PdfwTokenKind::dict_open:
    case PdfwTokenKind::array_open: {
        // The closing brackets awaited, '>' or ']' each: shallow nesting
        // stays within the string's own room.
        std::string closers(1, first.kind == PdfwTokenKind::dict_open ? '>' : ']');
        // closers is a stack of the brackets still awaited, innermost last. For "<< /A [1] >>" it
        // goes ">", ">]", ">", then empty, and depth peaks at 2.
        while (!closers.empty()) {
            PdfwToken u = lexer.next();
            // Reaching the end of the text, or an error token such as a stray ")", inside the
            // container means it is unterminated.
            if (u.kind == PdfwTokenKind::end || u.kind == PdfwTokenKind::error)
                return false;
            if (u.kind == PdfwTokenKind::dict_open)
                closers.push_back('>');
            else if (u.kind == PdfwTokenKind::array_open)
                closers.push_back(']');
            else if (u.kind == PdfwTokenKind::dict_close || u.kind == PdfwTokenKind::array_close) {
                // A closer must match the innermost opener, so "[ >>" fails.
                if ((u.kind == PdfwTokenKind::dict_close ? '>' : ']') != closers.back())
                    return false;
                closers.pop_back();
            }
            value.depth = std::max(value.depth, static_cast<int>(closers.size()));
            // end follows the last token read, so after the loop it stands just past the matching
            // closer.
            value.end = u.end;
        }
        value.kind = first.kind == PdfwTokenKind::dict_open ? PDFW_VALUE_DICT : PDFW_VALUE_ARRAY;
        // An empty container such as "[]" closes on its first token and leaves depth 0; the outer
        // bracket itself counts, so depth is at least 1.
        value.depth = std::max(value.depth, 1);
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
        // An integer may begin a reference "n g R", so two more tokens are read ahead.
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
            // When no reference follows, the lexer is put back just after `first`, so in "1 2 3"
            // each integer is a value of its own.
            lexer.set_pos(save);
        }
        return true;
    }
    default:
        // This covers end, error and a closing bracket standing where a value should begin.
        return false;
    }
}

bool pdfw_lex_object_header(PdfwLexer& lexer, const PdfwToken& first)
{
    // The caller has already read `first`, so this is the place to return to.
    const std::size_t after = lexer.pos();
    if (first.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lexer.str(first))) {
        PdfwToken gen = lexer.next();
        PdfwToken obj = lexer.next();
        if (gen.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lexer.str(gen)) &&
            obj.kind == PdfwTokenKind::regular && lexer.str(obj) == "obj")
            return true;
    }
    // This is reached on any mismatch; when `first` is no integer nothing was read and the
    // position stays unchanged.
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
        // An escape needs two hex digits after "#". "/A#20B" gives A, the byte 2*16+0 = 32, then
        // B. A "#" without two hex digits is copied as it stands.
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

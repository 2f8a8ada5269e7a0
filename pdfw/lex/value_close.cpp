// Where stored values close, and a pass over a file's objects.
#include "pdfw/lex/value_close.h"

#include "pdfw/lex/lexer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes read at once, and the least text an object is handed when the
// file has it before the next object.
constexpr std::int64_t kBlock = 1 << 17;
constexpr std::int64_t kLeast = 1 << 14;

}  // namespace

namespace {

bool is_plain(unsigned char c) { return !pdfw_lex_is_white(c) && !pdfw_lex_is_delimiter(c); }

// The end of a name whose bytes start at `at` (past its "/"), as readers
// read it: "#" and a hex digit take the byte after them whatever it is.
std::size_t name_end(std::string_view text, std::size_t at)
{
    std::size_t i = at;
    while (i < text.size() && is_plain(static_cast<unsigned char>(text[i]))) {
        if (text[i++] == '#' && i < text.size() &&
            pdfw_char_is(static_cast<unsigned char>(text[i]), PDFW_CHAR_HEX_DIGIT))
            i = std::min(i + 2, text.size());
    }
    return i;
}

// Whether "stream" follows at `at`: readers make a stream of a dictionary
// that it follows, within another value too, and read on by its length.
bool stream_follows(std::string_view text, std::size_t at)
{
    PdfwLexer lexer(text, at);
    const PdfwToken t = lexer.next();
    return t.kind == PdfwTokenKind::regular && lexer.str(t) == "stream";
}

// The general reading, token by token.
PdfwValueClose value_close_by_tokens(std::string_view text)
{
    PdfwLexer lexer(text, 0);
    for (int i = 0; i < 3; ++i)
        if (lexer.next().kind != PdfwTokenKind::regular)
            return {true, 0};
    // Open arrays ('a'), dictionaries awaiting a key ('k') or a value ('v').
    std::string open;
    for (;;) {
        PdfwToken t = lexer.next();
        if (t.kind == PdfwTokenKind::end)
            return {};
        if (t.kind == PdfwTokenKind::name)
            lexer.set_pos(name_end(text, t.begin + 1));
        // Braces are as stray as ">" and ")".
        if (t.kind == PdfwTokenKind::regular && (text[t.begin] == '{' || text[t.begin] == '}'))
            t.kind = PdfwTokenKind::error;
        if (t.kind == PdfwTokenKind::error) {
            if (text[t.begin] == '(' || text[t.begin] == '<')
                return {};
            lexer.set_pos(t.begin + 1);
            // Where a key's value stands, it ends the dictionary.
            if (!open.empty() && open.back() == 'v') {
                open.pop_back();
                if (open.empty())
                    return {true, lexer.pos()};
                if (stream_follows(text, lexer.pos()))
                    return {};
                continue;
            }
        }
        if (!open.empty() && open.back() == 'k') {
            if (t.kind == PdfwTokenKind::dict_close) {
                open.pop_back();
                if (!open.empty() && stream_follows(text, lexer.pos()))
                    return {};
            } else if (t.kind == PdfwTokenKind::name)
                open.back() = 'v';
        } else if (!open.empty() && open.back() == 'a' && t.kind == PdfwTokenKind::array_close) {
            open.pop_back();
        } else {
            if (!open.empty() && open.back() == 'v')
                open.back() = 'k';
            if (t.kind == PdfwTokenKind::dict_open)
                open.push_back('k');
            else if (t.kind == PdfwTokenKind::array_open)
                open.push_back('a');
        }
        if (open.empty())
            return {true, lexer.pos()};
    }
}

// Bytes that end a run of plain names, numbers and keywords: the
// delimiters but "/", and the "#" of a name's escape.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '%', '#'})
        stops[c] = true;
    return stops;
}();

// The first byte from `at` on in kStops (the text's size when none is),
// sixteen bytes at a time while sixteen remain.
std::size_t first_stop(std::string_view text, std::size_t at)
{
    using Bytes = unsigned char __attribute__((vector_size(16)));
    std::size_t i = at;
    for (; std::endian::native == std::endian::little && i + 16 <= text.size(); i += 16) {
        Bytes v;
        std::memcpy(&v, text.data() + i, sizeof v);
        const auto hit = ((v | 1) == 0x29) | ((v | 2) == 0x3e) | ((v | 0x20) == 0x7b) |
            ((v | 0x20) == 0x7d) | (v == 0x25) | (v == 0x23);
        std::uint64_t half[2];
        std::memcpy(half, &hit, sizeof half);
        if (half[0] != 0)
            return i + static_cast<std::size_t>(__builtin_ctzll(half[0]) / 8);
        if (half[1] != 0)
            return i + 8 + static_cast<std::size_t>(__builtin_ctzll(half[1]) / 8);
    }
    while (i < text.size() && !kStops[static_cast<unsigned char>(text[i])])
        ++i;
    return i;
}

// A dictionary whose "<<" ends at `at` and that holds only names, numbers
// and keywords: where it closes (past its ">>"), or 0 when it holds
// anything else or its last token is a name (which could be a key, its
// ">>" then the key's value).
std::size_t plain_dict_end(std::string_view text, std::size_t at)
{
    const auto c = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = first_stop(text, at);
    if (i + 1 >= text.size() || c(i) != '>' || c(i + 1) != '>')
        return 0;
    std::size_t last = i;
    while (last > at && pdfw_lex_is_white(c(last - 1)))
        --last;
    while (last > at && is_plain(c(last - 1)))
        --last;
    if (last > at && c(last - 1) == '/')
        return 0;
    return i + 2;
}

}  // namespace

PdfwValueClose pdfw_lex_value_close(std::string_view text)
{
    // Most values hold only names, numbers, keywords and brackets, not
    // deeply nested: read byte by byte, the rest token by token.
    constexpr int kDepth = 32;
    char open[kDepth];
    int depth = 0;
    int tokens = 0;
    const std::size_t n = text.size();
    const auto c = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    std::size_t i = 0;
    for (;;) {
        while (i < n && pdfw_lex_is_white(c(i)))
            ++i;
        if (i >= n)
            return {tokens < 3, 0};
        PdfwTokenKind kind = PdfwTokenKind::regular;
        const unsigned char b = c(i);
        if (is_plain(b)) {
            while (++i < n && is_plain(c(i))) { }
        } else if (b == '/') {
            kind = PdfwTokenKind::name;
            i = name_end(text, i + 1);
        } else if (b == '[' || b == ']') {
            kind = b == '[' ? PdfwTokenKind::array_open : PdfwTokenKind::array_close;
            ++i;
        } else if ((b == '<' || b == '>') && i + 1 < n && c(i + 1) == b) {
            kind = b == '<' ? PdfwTokenKind::dict_open : PdfwTokenKind::dict_close;
            i += 2;
        } else {
            return value_close_by_tokens(text);
        }
        if (tokens < 3) {
            if (kind != PdfwTokenKind::regular)
                return {true, 0};
            ++tokens;
            continue;
        }
        if (depth == 0 && kind == PdfwTokenKind::dict_open) {
            const std::size_t end = plain_dict_end(text, i);
            if (end != 0)
                return {true, end};
        }
        if (depth > 0 && open[depth - 1] == 'k') {
            if (kind == PdfwTokenKind::dict_close) {
                --depth;
                if (depth > 0 && stream_follows(text, i))
                    return {};
            } else if (kind == PdfwTokenKind::name)
                open[depth - 1] = 'v';
        } else if (depth > 0 && open[depth - 1] == 'a' && kind == PdfwTokenKind::array_close) {
            --depth;
        } else {
            if (depth > 0 && open[depth - 1] == 'v')
                open[depth - 1] = 'k';
            if (kind == PdfwTokenKind::dict_open || kind == PdfwTokenKind::array_open) {
                if (depth == kDepth)
                    return value_close_by_tokens(text);
                open[depth++] = kind == PdfwTokenKind::dict_open ? 'k' : 'a';
            }
        }
        if (depth == 0)
            return {true, i};
    }
}

void pdfw_lex_visit_objects(std::span<const std::int64_t> offsets, std::int64_t length,
                            const PdfwReadAt& read,
                            const std::function<void(std::size_t, std::string_view)>& visit)
{
    std::vector<char> block(
        static_cast<std::size_t>(std::min(kBlock, std::max<std::int64_t>(length, 0))));
    std::int64_t start = 0;
    std::int64_t got = 0;  // bytes of the block read
    std::size_t next = 0;  // the first offset past the present one
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const std::int64_t at = offsets[i];
        next = std::max(next, i + 1);
        while (next < offsets.size() && offsets[next] <= at)
            ++next;
        std::int64_t end = std::min(next < offsets.size() ? offsets[next] : length, length);
        if (at < 0 || at >= end) {
            visit(i, {});
            continue;
        }
        if (at < start || std::min(end, at + kLeast) > start + got) {
            start = at;
            got = read(at,
                       std::span<char>(
                           block.data(),
                           static_cast<std::size_t>(std::min<std::int64_t>(kBlock, length - at))));
            if (got < 0) {
                got = 0;
                visit(i, {});
                continue;
            }
        }
        end = std::min(end, start + got);
        visit(i, std::string_view(block.data() + (at - start), static_cast<std::size_t>(end - at)));
    }
}

/*
 * Turns the bytes of a text file into display lines. The encoding comes from a byte-order mark or,
 * without one, from GuessUnmarked. stamp_split_text_file converts UTF-8 and UTF-16 text to
 * Windows-1252 through iconv before splitting, while stamp_text_file_utf8 converts every kind to
 * UTF-8 for stamp_split_text_file_utf8. Both splitters share SplitLines, which feeds the text to
 * ReadTextLine until it returns 0. MarkLength and TextKind read the same mark, so guessed UTF-16
 * text has nothing cut from its start.
 */
#include "stamp/text_file_lines.h"

#include <array>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <new>
#include <optional>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_file.h"
#include "pdfw/pdfw_unicode.h"
#include "stamp/text_encoding.h"

namespace {

constexpr const char* kAnsiEncoding = "WINDOWS-1252";

// Code points of UTF-16 text; unpaired surrogates and an odd last byte give '?'.
std::u32string DecodeUtf16(std::string_view s, bool little_endian)
{
    std::u32string out;
    out.reserve(s.size() / 2 + 1);
    std::size_t at = 0;
    while (at + 1 < s.size()) {
        const std::optional<std::uint32_t> c = pdfw_utf16_next(s, at, little_endian);
        // A failed unit is stepped over by two bytes here so the loop always advances.
        if (!c) {
            out.push_back(U'?');
            at += 2;
            continue;
        }
        out.push_back(*c);
    }
    // A single byte left after the last whole unit.
    if (at < s.size())
        out.push_back(U'?');
    return out;
}

// The handle lives on the heap so unique_ptr can own it and close it on every return.
struct IconvCloser {
    void operator()(iconv_t* cd) const
    {
        iconv_close(*cd);
        delete cd;
    }
};

// Code points into the 8-bit encoding; what it lacks becomes '?'.
std::string ToAnsi(const std::u32string& text)
{
    iconv_t raw = iconv_open(kAnsiEncoding, "UTF-32LE");
    if (raw == reinterpret_cast<iconv_t>(-1))
        return {};
    std::unique_ptr<iconv_t, IconvCloser> cd(new iconv_t(raw));
    std::string in;
    in.reserve(text.size() * 4);
    // Little-endian 32-bit units for the "UTF-32LE" source: U+00E9 becomes E9 00 00 00.
    for (char32_t c : text)
        for (int k = 0; k < 4; ++k)
            in.push_back(static_cast<char>((c >> (8 * k)) & 0xFF));
    // Windows-1252 is one byte per character, so text.size() output bytes suffice.
    std::string out(text.size(), '\0');
    char* src = in.data();
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    while (src_left > 0) {
        // iconv stops at an unconvertible character with src on it; that 4-byte unit is replaced
        // by '?' and conversion resumes after it.
        if (iconv(*cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG || dst_left == 0)
            break;  // one byte per character: cannot happen
        // A character the encoding lacks.
        *dst++ = '?';
        --dst_left;
        src += 4;
        src_left -= 4;
    }
    // The last dst_left bytes were never written.
    out.resize(out.size() - dst_left);
    return out;
}

// Text without a mark: UTF-16 when its first character is ASCII with a zero
// byte beside it, UTF-8 when it is valid UTF-8 with a character above ASCII.
int GuessUnmarked(std::string_view s)
{
    // An ASCII first character in UTF-16LE has its zero byte second ("A" is 41 00); in UTF-16BE
    // first (00 41).
    if (s.size() >= 2 && s[0] != '\0' && s[1] == '\0')
        return 3;
    if (s.size() >= 2 && s[0] == '\0' && s[1] != '\0')
        return 4;
    bool wide = false;
    for (char32_t c : stamp_utf8_decode(s)) {
        // Any U+FFFD, from a malformed sequence or written literally, makes the text 8-bit.
        if (c == 0xFFFD)
            return 1;
        wide = wide || c >= 0x80;
    }
    // Valid pure ASCII stays 8-bit, read byte for byte.
    return wide ? 2 : 1;
}

int DetectedEncoding(std::string_view bytes)
{
    return DetectTextEncoding({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

// The length of the byte-order mark at the start.
std::size_t MarkLength(std::string_view bytes)
{
    const int marked = DetectedEncoding(bytes);
    // UTF-8 mark 3 bytes, UTF-16 marks 2, none 0.
    return marked == 2 ? 3 : marked == 1 ? 0 : 2;
}

// What the text is, by its mark or else by a guess: 1 8-bit, 2 UTF-8, 3
// UTF-16LE, 4 UTF-16BE.
int TextKind(std::string_view bytes)
{
    const int marked = DetectedEncoding(bytes);
    return marked == 1 ? GuessUnmarked(bytes) : marked;
}

// 8-bit text as the WinAnsi fonts show it; control characters as they are.
std::u32string DecodeAnsi(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (char b : s) {
        const auto byte = static_cast<std::uint8_t>(b);
        // A 0 from pdfw_builtin_encoding_unicode for a non-zero byte means no character, shown as
        // U+FFFD.
        const std::uint16_t u = byte < 0x80 ? byte : pdfw_builtin_encoding_unicode(0, byte);
        out.push_back(u != 0 || byte == 0 ? char32_t{u} : U'\uFFFD');
    }
    return out;
}

// Lines of converted text, as the element asks.
void SplitLines(std::string_view text, const StampTextFileElement& e, StampTextFileLines& lines)
{
    // Without pagination ReadTextLine drops form feeds.
    const bool form_feeds = e.fit_height == 0 && e.paginate == 1;
    const int tab = stamp_tab_width(e.tab_width);
    lines.clear();
    std::string line;
    while (ReadTextLine(text, line, tab, form_feeds) != 0)
        lines.push_back(line);
}

}  // namespace

int DetectTextEncoding(std::span<const unsigned char> b)
{
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return 2;
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return 3;
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return 4;
    return 1;
}

std::string Utf8ToAnsi(std::string_view text) { return ToAnsi(stamp_utf8_decode(text)); }
std::string Utf16LeToAnsi(std::string_view text) { return ToAnsi(DecodeUtf16(text, true)); }
std::string Utf16BeToAnsi(std::string_view text) { return ToAnsi(DecodeUtf16(text, false)); }

int stamp_tab_width(std::int32_t tab_width)
{
    if (tab_width > 16)
        return 16;
    if (tab_width < 1)
        return 4;
    return tab_width;
}

std::size_t ReadTextLine(std::string_view& cursor, std::string& line, int tab_width,
                         bool form_feeds)
{
    line.clear();
    // The cursor is emptied so later calls also return 0.
    if (cursor.empty() || cursor.front() == '\0') {
        cursor = {};
        return 0;
    }
    std::size_t i = 0;
    for (; i < cursor.size(); ++i) {
        const char c = cursor[i];
        // A NUL ends the whole text, but the line read so far is still returned.
        if (c == '\0') {
            cursor = {};
            break;
        }
        if (c == '\n') {
            ++i;
            break;
        }
        if (c == '\r') {
            i += i + 1 < cursor.size() && cursor[i + 1] == '\n' ? 2 : 1;
            break;
        }
        if (c == '\f') {
            if (!form_feeds)
                continue;
            // After text the form feed stays in the cursor, so the next call returns "\f".
            if (line.empty()) {
                line = "\f";
                ++i;
            }
            break;
        }
        if (c == '\t')
            line.append(static_cast<std::size_t>(tab_width), ' ');
        else
            line.push_back(c);
    }
    if (!cursor.empty())
        cursor.remove_prefix(i);
    // Keeps 0 reserved for the end; text ending in a line break gives no empty line after it.
    if (line.empty())
        line = " ";
    return line.size();
}

void stamp_split_text_file(std::string_view bytes, const StampTextFileElement& e,
                           StampTextFileLines& lines)
{
    std::string converted;
    std::string_view text = bytes;
    const std::size_t mark = MarkLength(bytes);
    switch (TextKind(bytes)) {
    case 2:
        converted = Utf8ToAnsi(bytes.substr(mark));
        text = converted;
        break;
    case 3:
        converted = Utf16LeToAnsi(bytes.substr(mark));
        text = converted;
        break;
    case 4:
        converted = Utf16BeToAnsi(bytes.substr(mark));
        text = converted;
        break;
    default:
        break;
    }
    // When iconv could not open, `converted` is empty and no lines result.
    SplitLines(text, e, lines);
}

std::string stamp_text_file_utf8(std::string_view bytes)
{
    const std::string_view text = bytes.substr(MarkLength(bytes));
    std::u32string chars;
    switch (TextKind(bytes)) {
    case 2:
        chars = stamp_utf8_decode(text);
        break;
    case 3:
        chars = DecodeUtf16(text, true);
        break;
    case 4:
        chars = DecodeUtf16(text, false);
        break;
    default:
        chars = DecodeAnsi(text);
        break;
    }
    std::string out;
    out.reserve(chars.size());
    std::array<char, 4> unit{};
    for (char32_t c : chars)
        out.append(unit.data(), pdfw_utf8_encode(c, unit));
    return out;
}

void stamp_split_text_file_utf8(std::string_view text, const StampTextFileElement& e,
                                StampTextFileLines& lines)
{
    SplitLines(text, e, lines);
}

int ReadTextFile(const StampTextFileElement& e, std::string& bytes)
{
    if (e.text_file == nullptr)
        return 0;
    // A failed allocation for a large file is reported as 0 instead of escaping.
    try {
        return pdfw_read_file(e.text_file, kStampTextFileMaxBytes, bytes) == 1 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

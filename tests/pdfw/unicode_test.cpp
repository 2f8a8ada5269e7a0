// UTF-8 and UTF-16 one character at a time: well-formed sequences, every
// kind of malformed one, and the encoders against the decoders.
#include "pdfw/pdfw_unicode.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Marks one refused byte (or refused UTF-16 unit) in a decoded list. It is negative, so it cannot
// collide with any code point, since every code point is zero or above.
constexpr long kBad = -1;  // a malformed sequence at this position

// The bytes of a literal, NULs and all.
template <size_t N>
std::string bytes_of(const char (&literal)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps every byte before it, embedded NULs
    // included. For example, "a\0b" gives 3 bytes here, while building from a plain const char*
    // would stop at the first NUL and give 1.
    return std::string(literal, N - 1);
}

// Decodes the whole text, stepping one byte past a malformed sequence.
std::vector<long> decode_utf8(std::string_view text)
{
    std::vector<long> out;
    for (size_t at = 0; at < text.size();) {
        const size_t before = at;
        // Judging by the two checks below, a refusal must leave `at` where it was and a success
        // must move it forward.
        const std::optional<uint32_t> c = pdfw_utf8_next(text, at);
        if (!c) {
            EXPECT_EQ(at, before);
            out.push_back(kBad);
            // Skipping only one byte means each later byte of a broken sequence is retried and
            // refused on its own. This is why "\xE2\x82" yields {kBad, kBad}, and why "broken by a
            // lead" still decodes its final C3 A9 to 0xE9.
            ++at;
            continue;
        }
        // A success that did not advance `at` would make this loop spin forever, so progress is
        // asserted.
        EXPECT_GT(at, before);
        out.push_back(static_cast<long>(*c));
    }
    return out;
}

// One table row: a label for SCOPED_TRACE, the input bytes, and what decode_utf8 must return, with
// one kBad per refused byte.
struct Utf8Case {
    const char* what;
    std::string bytes;
    std::vector<long> decoded;
};

// The shortest and longest rows sit on the boundaries between sequence lengths. The overlong,
// surrogate and above-U+10FFFF rows use leads that look valid but encode values the decoder must
// refuse.
const Utf8Case kUtf8Cases[] = {
    {"empty", "", {}},
    {"ASCII", "Az~", {'A', 'z', '~'}},
    {"NUL inside", bytes_of("a\0b"), {'a', 0, 'b'}},
    {"two bytes", "\xC3\xA9", {0xE9}},
    {"three bytes", "\xE2\x82\xAC", {0x20AC}},
    {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
    {"shortest two", "\xC2\x80", {0x80}},
    {"longest two", "\xDF\xBF", {0x7FF}},
    {"shortest three", "\xE0\xA0\x80", {0x800}},
    {"longest three", "\xEF\xBF\xBF", {0xFFFF}},
    {"shortest four", "\xF0\x90\x80\x80", {0x10000}},
    {"largest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
    {"mixed", "a\xC3\xA9\x62\xE2\x82\xAC", {'a', 0xE9, 'b', 0x20AC}},
    {"overlong two (C0)", "\xC0\xAF", {kBad, kBad}},
    {"overlong two (C1)", "\xC1\xBF", {kBad, kBad}},
    {"overlong three", "\xE0\x80\xAF", {kBad, kBad, kBad}},
    {"overlong four", "\xF0\x8F\xBF\xBF", {kBad, kBad, kBad, kBad}},
    {"below the surrogates", "\xED\x9F\xBF", {0xD7FF}},
    {"first surrogate", "\xED\xA0\x80", {kBad, kBad, kBad}},
    {"last surrogate", "\xED\xBF\xBF", {kBad, kBad, kBad}},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
    {"lead F5", "\xF5\x80\x80\x80", {kBad, kBad, kBad, kBad}},
    {"lead F8", "\xF8\x88\x80\x80\x80", {kBad, kBad, kBad, kBad, kBad}},
    {"lead FE and FF", "\xFE\xFF", {kBad, kBad}},
    {"lone continuation", "\x80\x61\xBF", {kBad, 'a', kBad}},
    {"cut at the end", "\xE2\x82", {kBad, kBad}},
    {"cut four", "\xF0\x9F\x98", {kBad, kBad, kBad}},
    {"broken by ASCII", "\xC3\x41", {kBad, 'A'}},
    {"broken in the middle", "\xE2\x41\xAC", {kBad, 'A', kBad}},
    {"broken by a lead", "\xE2\x82\xC3\xA9", {kBad, kBad, 0xE9}},
};

TEST(Utf8, DecodesWellFormedAndRefusesMalformedSequences)
{
    for (const Utf8Case& c : kUtf8Cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_utf8(c.bytes), c.decoded);
    }
}

TEST(Utf8, NothingIsDecodedAtOrPastTheEnd)
{
    // Both the exact end (3 in "abc") and a position past it must give nothing and leave `at`
    // untouched.
    size_t at = 3;
    EXPECT_FALSE(pdfw_utf8_next("abc", at).has_value());
    EXPECT_EQ(at, 3u);
    at = 7;
    EXPECT_FALSE(pdfw_utf8_next("abc", at).has_value());
    EXPECT_EQ(at, 7u);
}

TEST(Utf8, LeadLengthAndContinuationBytes)
{
    struct Case {
        unsigned char byte;
        size_t lead_length;
        bool continuation;
    };
    // 0x80 to 0xBF are continuation bytes, and 0xF8 to 0xFF lead nothing allowed; both report
    // length 1. 0xF5 to 0xF7 report 4 here even though the decoder refuses F5 as a lead.
    const Case cases[] = {
        {0x00, 1, false}, {0x7F, 1, false}, {0x80, 1, true},  {0xBF, 1, true},
        {0xC0, 2, false}, {0xDF, 2, false}, {0xE0, 3, false}, {0xEF, 3, false},
        {0xF0, 4, false}, {0xF7, 4, false}, {0xF8, 1, false}, {0xFF, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(pdfw_utf8_lead_length(c.byte), c.lead_length);
        EXPECT_EQ(pdfw_utf8_is_continuation(c.byte), c.continuation);
    }
}

std::string encode_utf8(uint32_t c)
{
    std::array<char, 4> bytes{};
    // pdfw_utf8_encode fills the array and returns the count used, so only that many bytes enter
    // the string and the zeroed tail never does.
    return std::string(bytes.data(), pdfw_utf8_encode(c, bytes));
}

TEST(Utf8, EncodesEveryLength)
{
    // std::string(1, '\0') is needed because the literal "\0" would convert to an empty string.
    EXPECT_EQ(encode_utf8(0), std::string(1, '\0'));
    EXPECT_EQ(encode_utf8(0x7F), "\x7F");
    EXPECT_EQ(encode_utf8(0x80), "\xC2\x80");
    EXPECT_EQ(encode_utf8(0x7FF), "\xDF\xBF");
    EXPECT_EQ(encode_utf8(0x800), "\xE0\xA0\x80");
    EXPECT_EQ(encode_utf8(0xFFFF), "\xEF\xBF\xBF");
    EXPECT_EQ(encode_utf8(0x10000), "\xF0\x90\x80\x80");
    EXPECT_EQ(encode_utf8(0x10FFFF), "\xF4\x8F\xBF\xBF");
}

TEST(Utf8, EveryCodePointComesBackWhole)
{
    // Covers all 0x110000 values minus the 2,048 surrogates, which UTF-8 may not carry. ASSERT
    // stops at the first failure instead of reporting a million of them.
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string bytes = encode_utf8(c);
        size_t at = 0;
        const std::optional<uint32_t> back = pdfw_utf8_next(bytes, at);
        ASSERT_TRUE(back.has_value()) << c;
        ASSERT_EQ(*back, c);
        // The decoder must consume exactly the encoder's bytes, no more and no fewer.
        ASSERT_EQ(at, bytes.size()) << c;
    }
}

// Decodes the whole text, stepping one unit past a malformed one; an odd
// last byte is left over.
std::vector<long> decode_utf16(std::string_view bytes, bool little_endian, size_t& left)
{
    std::vector<long> out;
    size_t at = 0;
    // A unit needs two bytes, so a lone trailing byte ends the loop and is reported through
    // `left`.
    while (at + 1 < bytes.size()) {
        const size_t before = at;
        const std::optional<uint32_t> c = pdfw_utf16_next(bytes, at, little_endian);
        if (!c) {
            EXPECT_EQ(at, before);
            out.push_back(kBad);
            // A refusal steps over one 16-bit unit, so in "high twice" only the first D800 is lost
            // and the next D800 DC00 still gives 0x10000.
            at += 2;
            continue;
        }
        out.push_back(static_cast<long>(*c));
    }
    // For "high before an odd byte", the unit D8 3D is refused and the single DE byte remains, so
    // left is 1.
    left = bytes.size() - at;
    return out;
}

struct Utf16Case {
    const char* what;
    std::string bytes;
    bool little_endian;
    std::vector<long> decoded;
    size_t left;
};

// "pair" combines as 0x10000 + ((0xD83D - 0xD800) << 10) + (0xDE00 - 0xDC00) = 0x10000 + 0xF400 +
// 0x200 = 0x1F600. Likewise DBFF DFFF gives 0x10000 + 0xFFC00 + 0x3FF = 0x10FFFF.
const Utf16Case kUtf16Cases[] = {
    {"empty", "", false, {}, 0},
    {"one byte", "A", false, {}, 1},
    {"ASCII", bytes_of("\0A\0b"), false, {'A', 'b'}, 0},
    {"little-endian", bytes_of("A\0b\0"), true, {'A', 'b'}, 0},
    {"NUL and FFFF", bytes_of("\0\0\xFF\xFF"), false, {0, 0xFFFF}, 0},
    {"pair", bytes_of("\xD8\x3D\xDE\x00"), false, {0x1F600}, 0},
    {"pair little-endian", bytes_of("\x3D\xD8\x00\xDE"), true, {0x1F600}, 0},
    {"end pairs", bytes_of("\xD8\x00\xDC\x00\xDB\xFF\xDF\xFF"), false, {0x10000, 0x10FFFF}, 0},
    {"high at the end", bytes_of("\xD8\x3D"), false, {kBad}, 0},
    {"high before ASCII", bytes_of("\xD8\x3D\0A"), false, {kBad, 'A'}, 0},
    {"low alone", bytes_of("\xDC\x00\0A"), false, {kBad, 'A'}, 0},
    {"high twice", bytes_of("\xD8\x00\xD8\x00\xDC\x00"), false, {kBad, 0x10000}, 0},
    {"high before an odd byte", bytes_of("\xD8\x3D\xDE"), false, {kBad}, 1},
    {"odd last byte", bytes_of("\0AB"), false, {'A'}, 1},
};

TEST(Utf16, DecodesPairsAndRefusesUnpairedSurrogates)
{
    for (const Utf16Case& c : kUtf16Cases) {
        SCOPED_TRACE(c.what);
        size_t left = 0;
        EXPECT_EQ(decode_utf16(c.bytes, c.little_endian, left), c.decoded);
        EXPECT_EQ(left, c.left);
    }
}

TEST(Utf16, EncodesUnitsAndPairs)
{
    struct Case {
        uint32_t c;
        std::vector<uint16_t> units;
    };
    // Values up to 0xFFFF take one unit; larger ones take a high-then-low surrogate pair.
    const Case cases[] = {
        {0x41, {0x41}},
        {0xFFFF, {0xFFFF}},
        {0x10000, {0xD800, 0xDC00}},
        {0x1F600, {0xD83D, 0xDE00}},
        {0x10FFFF, {0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c);
        std::array<uint16_t, 2> units{};
        const size_t n = pdfw_utf16_encode(c.c, units);
        EXPECT_EQ(std::vector<uint16_t>(units.begin(), units.begin() + n), c.units);
        std::string bytes;
        for (size_t i = 0; i < n; ++i) {
            // Units are written high byte first. For the round trip to match, the two-argument
            // pdfw_utf16_next call below must therefore read big-endian.
            bytes += static_cast<char>(units[i] >> 8);
            bytes += static_cast<char>(units[i] & 0xFF);
        }
        size_t at = 0;
        EXPECT_EQ(pdfw_utf16_next(bytes, at), c.c);
        // The pair must be consumed whole, four bytes, not split into two characters.
        EXPECT_EQ(at, bytes.size());
    }
}

}  // namespace

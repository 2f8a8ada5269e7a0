// The lexer of PDF text: tokens, object headers, names and integers.
#include "pdfw/lex/lexer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using K = PdfwTokenKind;

// Kinds and bytes of every token up to the end or the first error.
std::vector<std::pair<K, std::string>> tokens(std::string_view text)
{
    std::vector<std::pair<K, std::string>> out;
    // The lexer starts at byte 0 of the text; the loop also records the final end or error token,
    // so a test can check how scanning stopped by looking at the last pair.
    PdfwLexer lx(text, 0);
    for (;;) {
        const PdfwToken t = lx.next();
        out.emplace_back(t.kind, std::string(lx.str(t)));
        if (t.kind == K::end || t.kind == K::error)
            return out;
    }
}

TEST(Lexer, Tokens)
{
    const std::vector<std::pair<K, std::string>> expected = {
        {K::dict_open, "<<"},  {K::name, "/A#20b"},    {K::string, "(x(y)\\))"},
        {K::name, "/H"},       {K::string, "<41 42>"}, {K::array_open, "["},
        {K::regular, "12"},    {K::regular, "0"},      {K::regular, "R"},
        {K::regular, "{"},     {K::regular, "true"},   {K::regular, "}"},
        {K::array_close, "]"}, {K::dict_close, ">>"},  {K::end, ""},
    };
    // The comment from % runs to the carriage return and gives no token. The escaped parenthesis
    // stays inside the string. Braces and words such as R and true come out as regular tokens.
    EXPECT_EQ(tokens("<</A#20b(x(y)\\)) % note\r/H<41 42>[12 0 R{true}]>>"), expected);
    // An unclosed literal or hex string ends the scan with an error. A lone > gives an error token
    // with empty text.
    EXPECT_EQ(tokens("(open").back().first, K::error);
    EXPECT_EQ(tokens("<41").back().first, K::error);
    EXPECT_EQ(tokens("a > b").back(), std::make_pair(K::error, std::string()));
}

TEST(Lexer, ValuesAndHeaders)
{
    const std::string text = "7 0 obj << /K [1 [2] << /X 3 0 R >>] >> endobj";
    PdfwLexer lx(text, 0);
    const PdfwToken first = lx.next();
    // A true result means the header "7 0 obj" was consumed, so the next token is the dictionary
    // opener handed to the skip.
    ASSERT_TRUE(pdfw_lex_object_header(lx, first));
    PdfwLexValue v;
    ASSERT_TRUE(pdfw_lex_skip_value(lx, lx.next(), v));
    EXPECT_EQ(v.kind, PDFW_VALUE_DICT);
    // v.end is the byte offset just past the outer closing >>.
    EXPECT_EQ(text.substr(v.end), " endobj");

    PdfwLexer ref("12 5 R 9", 0);
    // The three tokens "12 5 R" fold into one reference value, and 9 stays unread.
    ASSERT_TRUE(pdfw_lex_skip_value(ref, ref.next(), v));
    EXPECT_EQ(v.kind, PDFW_VALUE_REF);
    EXPECT_EQ(v.ref_number, 12);
    EXPECT_EQ(v.ref_generation, 5);

    // No header: the lexer stands just after the first token again.
    PdfwLexer number("12 5 Q", 0);
    const PdfwToken n = number.next();
    EXPECT_FALSE(pdfw_lex_object_header(number, n));
    // The lookahead over "5 Q" is undone: position 2 is just after "12".
    EXPECT_EQ(number.pos(), 2u);

    PdfwLexer unpaired("[ 1 >>", 0);
    // A >> that closes an array is a mismatch, so the skip reports failure.
    EXPECT_FALSE(pdfw_lex_skip_value(unpaired, unpaired.next(), v));
}

TEST(Lexer, NamesAndIntegers)
{
    // #20 decodes to a space. The trailing #2 lacks a second hex digit and is kept as written. A
    // leading slash is dropped, and a name without one comes back unchanged.
    EXPECT_EQ(pdfw_lex_name_bytes("/A#20b#2"), "A b#2");
    EXPECT_EQ(pdfw_lex_name_bytes("Pages"), "Pages");
    EXPECT_TRUE(pdfw_lex_is_uint("0042"));
    EXPECT_FALSE(pdfw_lex_is_uint(""));
    EXPECT_FALSE(pdfw_lex_is_uint("4.2"));
    // Leading zeros are accepted. A value beyond the int64 range saturates at its maximum instead
    // of wrapping.
    EXPECT_EQ(pdfw_lex_uint_value("0042"), 42);
    EXPECT_EQ(pdfw_lex_uint_value("99999999999999999999"),
              std::numeric_limits<std::int64_t>::max());
}

}  // namespace

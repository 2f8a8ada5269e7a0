// Tests of the text-level scanner and the /ProcSet merge.
#include "pdfw/lex/scan.h"
#include "pdfw/lex/resource_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace {

// The value the integer readers return once a digit run overflows a signed 64-bit integer.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// An input file in memory behind the scanner's hooks.
struct MemFile {
    // The whole input; reads copy from it and never change it.
    std::string data;
    // The file position shared by read and seek; the scanner keeps its own cursor apart from it.
    std::int64_t pos = 0;
    std::size_t max_read = 0;  // when set, a read returns at most this many bytes
    // Makes every read return -1, as a failing read does.
    bool fail_reads = false;
    // Object number to byte offset, served by the object_offset hook. A number not in the map
    // gives -1, and a stored -1 is passed on.
    std::map<std::int64_t, std::int64_t> offsets;
    // Every rewrite_object call in order, kept instead of changing data, so a test can check what
    // would have been written.
    std::vector<std::pair<std::int64_t, std::string>> rewrites;
    PdfwScanHooks hooks;

    // Binds each hook to this object through hooks.user. The lambdas capture nothing and reach the
    // file only through that pointer.
    MemFile()
    {
        hooks.user = this;
        // Clamps the position to the data size, so a read at or past the end returns 0. With
        // max_read 1, each call yields at most one byte.
        hooks.read = [](void* u, char* dst, std::size_t size) -> std::int64_t {
            auto* f = static_cast<MemFile*>(u);
            if (f->fail_reads)
                return -1;
            if (f->max_read)
                size = std::min(size, f->max_read);
            std::size_t at =
                static_cast<std::size_t>(std::min<std::int64_t>(f->pos, f->data.size()));
            std::size_t n = std::min(size, f->data.size() - at);
            std::memcpy(dst, f->data.data() + at, n);
            f->pos += static_cast<std::int64_t>(n);
            return static_cast<std::int64_t>(n);
        };
        // Accepts offsets from 0 to the data size inclusive, so seeking to the end is allowed and
        // the next read returns 0.
        hooks.seek = [](void* u, std::int64_t offset) {
            auto* f = static_cast<MemFile*>(u);
            if (offset < 0 || offset > static_cast<std::int64_t>(f->data.size()))
                return -1;
            f->pos = offset;
            return 0;
        };
        hooks.object_offset = [](void* u, std::int64_t n) -> std::int64_t {
            auto* f = static_cast<MemFile*>(u);
            auto it = f->offsets.find(n);
            return it == f->offsets.end() ? -1 : it->second;
        };
        // Records the number and text and always reports success with 1.
        hooks.rewrite_object = [](void* u, std::int64_t n, std::string_view text) {
            static_cast<MemFile*>(u)->rewrites.emplace_back(n, std::string(text));
            return 1;
        };
    }
    // A copy would leave hooks.user pointing at the source object, so copying is forbidden.
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    // Appends an object's text and records its offset.
    void add_object(std::int64_t n, const std::string& text)
    {
        // The offset is taken before appending, so it points at the object's first byte; the LF
        // keeps the next object apart.
        offsets[n] = static_cast<std::int64_t>(data.size());
        data += text;
        data += "\n";
    }
};

// The rest of the input from the cursor on, read through the refill rule.
std::string rest_of(PdfwScanSource& src)
{
    // Reads byte by byte through peek and next_char, so each refill of a file source is exercised;
    // a negative peek marks the end.
    std::string out;
    for (int c = pdfw_raw_peek(src); c >= 0; c = pdfw_raw_peek(src)) {
        out += static_cast<char>(c);
        pdfw_raw_next_char(src);
    }
    return out;
}

// Runs `check` over `text` as a text source and as file-backed sources of
// several block sizes (some with short reads), so that every case also runs
// across refills.
void for_each_source(const std::string& text, const std::function<void(PdfwScanSource&)>& check)
{
    {
        // The text source runs first. Then come ten file sources: five block sizes, each with
        // unlimited and with one-byte reads. Each gets a fresh MemFile because a source consumes
        // its file.
        SCOPED_TRACE("text source");
        PdfwScanSource src = pdfw_scan_text(text);
        check(src);
    }
    for (std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, PDFW_SCAN_BLOCK}) {
        for (std::size_t max_read : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE("block " + std::to_string(block) + " max read " +
                         std::to_string(max_read));
            MemFile f;
            f.data = text;
            f.max_read = max_read;
            PdfwScanSource src = pdfw_scan_file(&f.hooks, block);
            check(src);
        }
    }
}

// --- Number reading ------------------------------------------------------------

struct NumberCase {
    std::string text;
    std::int64_t value;
    // What rest_of returns after the read, showing exactly how far it consumed.
    std::string rest;
};

TEST(ScanReadInt, ReadsMagnitudeAndPassesFraction)
{
    // read_int skips every non-digit before the number, sign included, so "-90" gives 90. After
    // the digits it passes a fraction, so "612.75" leaves " 792" and "12.3.4" leaves "/K". Text
    // with no digit is consumed to its end and gives 0. A run that overflows gives kMax and is
    // still consumed whole.
    const NumberCase cases[] = {
        {"/Rotate -90>>", 90, ">>"},
        {"612.75 792", 612, " 792"},
        {"  007x", 7, "x"},
        {"12.3.4/K", 12, "/K"},
        {".5 ", 5, " "},
        {"abc", 0, ""},
        {"", 0, ""},
        {"99999999999999999999999999 x", kMax, " x"},
        {"9223372036854775807", kMax, ""},
        {"9223372036854775808", kMax, ""},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        for_each_source(c.text, [&](PdfwScanSource& src) {
            EXPECT_EQ(pdfw_raw_read_int(src), c.value);
            EXPECT_EQ(rest_of(src), c.rest);
        });
    }
}

TEST(ScanReadOffset, DigitRunRule)
{
    // Sixty sevens: fifty are read and saturate to kMax, and the last ten stay.
    const std::string sixty(60, '7');
    // read_offset leaves the last ten digits of a run longer than ten for the next read. Eleven
    // digits "12345678901" give 1 and leave "2345678901", and a 27-digit run gives its first 17
    // digits. A run of ten or fewer is read whole, and leading non-digits are skipped as in
    // read_int.
    const NumberCase cases[] = {
        {"1234567890 x", 1234567890, " x"},
        {"12345678901", 1, "2345678901"},
        {"30000000000 65535 f", 3, "0000000000 65535 f"},
        {"a 42\r", 42, "\r"},
        {"", 0, ""},
        {"x y", 0, ""},
        {sixty, kMax, std::string(10, '7')},
        {"123456789012345678901234567 z", 12345678901234567, "8901234567 z"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        for_each_source(c.text, [&](PdfwScanSource& src) {
            EXPECT_EQ(pdfw_raw_read_offset(src), c.value);
            EXPECT_EQ(rest_of(src), c.rest);
        });
    }
}

TEST(ScanReadOffset, RunTogetherSubsectionHeader)
{
    // First object 0, count 3 run together with the first entry's offset.
    for_each_source("xref\r0 30000000000 65535 f\r\r", [](PdfwScanSource& src) {
        // read_int skips "xref" and the CR and reads 0. read_offset meets the 11-digit run
        // "30000000000", takes 3 and leaves ten zeros, which read_int gives as 0. Then come the
        // generation 65535 and the type letter.
        EXPECT_EQ(pdfw_raw_read_int(src), 0);
        EXPECT_EQ(pdfw_raw_read_offset(src), 3);
        EXPECT_EQ(pdfw_raw_read_int(src), 0);
        EXPECT_EQ(pdfw_raw_read_int(src), 65535);
        EXPECT_EQ(pdfw_raw_skip_space(src), 'f');
    });
}

TEST(ScanReadIntMem, StopsAtEndOfText)
{
    // The in-memory reader follows the same skipping and saturation rules but stops at the end of
    // the view instead of refilling.
    const NumberCase cases[] = {
        {"/Rotate -90 ", 90, " "},
        {"612.75 ", 612, " "},
        {"no digits", 0, ""},
        {"", 0, ""},
        {"123456789012345678901234567890", kMax, ""},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        PdfwTextCursor cur{c.text, 0};
        EXPECT_EQ(pdfw_raw_read_int_mem(cur), c.value);
        EXPECT_EQ(std::string(cur.text.substr(cur.pos)), c.rest);
    }
    // A view that ends before the buffer's NUL is never read past.
    const char buf[] = "12345";
    // The view holds only "123" of the five-digit buffer.
    PdfwTextCursor cur{std::string_view(buf, 3), 0};
    EXPECT_EQ(pdfw_raw_read_int_mem(cur), 123);
    EXPECT_EQ(cur.pos, 3u);
}

// --- Blank, token and character skipping ------------------------------------------

struct SkipCase {
    std::string text;
    int result;
    std::string rest;
};

TEST(ScanSkip, SkipSpacePassesNulAndBlanks)
{
    // Besides the five blanks, skip_space passes NUL bytes. It returns the next other byte without
    // consuming it, or 0 at the end of input, so a run of blanks and NULs to the end also gives 0.
    const SkipCase cases[] = {
        {"\0 \t\r\n\f x"s, 'x', "x"},
        {"  \0  "s, 0, ""},
        {"", 0, ""},
        {"/K", '/', "/K"},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.text);
        for_each_source(c.text, [&](PdfwScanSource& src) {
            EXPECT_EQ(pdfw_raw_skip_space(src), c.result);
            EXPECT_EQ(rest_of(src), c.rest);
        });
    }
}

TEST(ScanSkip, SkipTokenFileStopsAtNulBlankOrDelimiter)
{
    // skip_token_file stops on a blank, one of / < > [ ] or a NUL, and returns it without
    // consuming it. At the end it returns 0, so a NUL and the end both give 0, and only the rest
    // tells them apart.
    const SkipCase cases[] = {
        {"Name/Next", '/', "/Next"},
        {"Name Next", ' ', " Next"},
        {"Name<<", '<', "<<"},
        {"ab]", ']', "]"},
        {"ab\0c"s, 0, "\0c"s},
        {"abc", 0, ""},
        {"(x)", 0, ""},  // parentheses are not delimiters here
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.text);
        for_each_source(c.text, [&](PdfwScanSource& src) {
            EXPECT_EQ(pdfw_raw_skip_token_file(src), c.result);
            EXPECT_EQ(rest_of(src), c.rest);
        });
    }
}

TEST(ScanSkip, SkipToCharAndEither)
{
    for_each_source("abc(def<g", [](PdfwScanSource& src) {
        // A found character returns 1 and leaves the cursor on it.
        EXPECT_EQ(pdfw_raw_skip_to_char(src, 'd'), 1);
        EXPECT_EQ(pdfw_raw_peek(src), 'd');
        EXPECT_EQ(pdfw_raw_skip_to_char(src, 'd'), 1);  // the current byte counts
        // skip_to_either returns 0 when the first character comes first and 1 for the second. When
        // neither occurs, it consumes everything and returns -1.
        EXPECT_EQ(pdfw_raw_skip_to_either(src, '<', '('), 0);
        EXPECT_EQ(rest_of(src), "<g");
        // A miss consumes the rest, so the following next_char finds nothing and returns 0.
        EXPECT_EQ(pdfw_raw_skip_to_char(src, 'z'), 0);
        EXPECT_EQ(pdfw_raw_skip_to_either(src, 'y', 'z'), -1);
        EXPECT_EQ(pdfw_raw_next_char(src), 0);
    });
    // Standing on the second character: 1 without moving.
    for_each_source("(x<", [](PdfwScanSource& src) {
        EXPECT_EQ(pdfw_raw_skip_to_either(src, '<', '('), 1);
        EXPECT_EQ(rest_of(src), "(x<");
    });
}

TEST(ScanSkip, InMemoryVariants)
{
    // The cursor is then pointed at a named string, which lives to the end of the test.
    PdfwTextCursor cur{"  \0x"s, 0};
    std::string text = "  \0x"s;
    cur.text = text;
    // Unlike skip_space on a source, the in-memory version stops on NUL and returns it.
    EXPECT_EQ(pdfw_raw_skip_space_mem(cur), '\0');  // stops on the NUL
    EXPECT_EQ(cur.pos, 2u);

    std::string t2 = "key/next rest";
    PdfwTextCursor tok{t2, 0};
    // Stops on the delimiter at position 3. next_char_mem steps over it and returns 1, and the
    // next token "next" ends at the blank.
    EXPECT_EQ(pdfw_raw_skip_token(tok), '/');
    EXPECT_EQ(tok.pos, 3u);
    EXPECT_EQ(pdfw_raw_next_char_mem(tok), 1);
    EXPECT_EQ(pdfw_raw_skip_token(tok), ' ');
    // At the end of the text each in-memory step returns 0 and the position stays.
    tok.pos = t2.size();
    EXPECT_EQ(pdfw_raw_next_char_mem(tok), 0);
    EXPECT_EQ(pdfw_raw_skip_token(tok), 0);
    EXPECT_EQ(pdfw_raw_skip_space_mem(tok), 0);
    EXPECT_EQ(tok.pos, t2.size());
}

TEST(ScanCharClass, BlanksAndDelimiters)
{
    // Checks all 256 byte values. Blanks are only tab, LF, FF, CR and space, with NUL excluded.
    // Delimiters are only / < > [ ], so parentheses and % are neither.
    for (int c = 0; c < 256; ++c) {
        bool space = c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
        bool delim = c == '/' || c == '<' || c == '>' || c == '[' || c == ']';
        EXPECT_EQ(pdfw_raw_is_space(c), space ? 1 : 0) << c;
        EXPECT_EQ(pdfw_raw_is_delimiter(c), delim ? 1 : 0) << c;
    }
}

// --- Searching -----------------------------------------------------------------

struct FindCase {
    std::string text;
    std::string word;
    int result;
    std::size_t pos;
};

TEST(ScanFindKeyword, BoundedByEndobj)
{
    // find_keyword compares without case and accepts a prefix, so "/Font" matches
    // "/FontDescriptor". It returns 1 with the position on the match. Otherwise it returns 0 with
    // the position on an "endobj" in any case, or at the end. In the first case "endobj" begins at
    // 14, before "/Resources".
    const FindCase cases[] = {
        {"1 0 obj << >> endobj 2 0 obj << /Resources 3 0 R >>", "/Resources", 0, 14},
        {"<< /FontDescriptor 5 0 R >>", "/Font", 1, 3},
        {"<< /font << >> >>", "/Font", 1, 3},
        {"x ENDOBJ", "endobj", 0, 2},
        {"<< /A 1 >>", "/B", 0, 10},
        {"", "/B", 0, 0},
        {"<< /A (\0) /B 1 >>"s, "/B", 1, 10},  // a NUL inside the text is data
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.text);
        PdfwTextCursor cur{c.text, 0};
        EXPECT_EQ(pdfw_raw_find_keyword(cur, c.word), c.result);
        EXPECT_EQ(cur.pos, c.pos);
    }
}

TEST(ScanFindText, BoundedOnlyByEnd)
{
    // find_text uses the same case-blind matching with no endobj bound. A word longer than the
    // remaining text fails with the position at the end.
    const FindCase cases[] = {
        {"a endobj /Key", "/key", 1, 9},
        {"abc", "abcd", 0, 3},
        {"", "x", 0, 0},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.text);
        PdfwTextCursor cur{c.text, 0};
        EXPECT_EQ(pdfw_raw_find_text(cur, c.word), c.result);
        EXPECT_EQ(cur.pos, c.pos);
    }
    std::string s = "abc";
    PdfwTextCursor past{s, 99};  // a cursor past the end is clamped
    // The clamped search starts at the end, so even "a" is not found.
    EXPECT_EQ(pdfw_raw_find_text(past, "a"), 0);
    EXPECT_EQ(past.pos, 3u);
}

TEST(ScanFindInBlock, StopWordTestedFirst)
{
    struct Case {
        std::string text, word, stop;
        int result;
        std::size_t pos;
    };
    // Results: -2 when the stop word matches first, 0 when the word matches, each with the
    // position on the match, and -1 when neither does, with the position at the end of the valid
    // bytes. At each position the stop word is tried before the word, so when both are "endobj"
    // the result is -2 at 10. An empty stop word never matches, and matching ignores case.
    const Case cases[] = {
        {"1 0 obj x endobj y endobj", "endobj", "endobj", -2, 10},
        {"/Size 4 >> /Root", "/", ">>", 0, 0},
        {"Size 4 >> /Root", "/", ">>", -2, 7},
        {"abc", "zz", "yy", -1, 3},
        {"abc endOBJ", "ENDobj", "", 0, 4},
        {"abc /Res", "/Resources", "", -1, 8},  // a match must lie wholly within
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PdfwScanSource src = pdfw_scan_text(c.text);
        EXPECT_EQ(pdfw_raw_find_in_block(src, c.word, c.stop), c.result);
        EXPECT_EQ(src.cursor, c.pos);
    }
}

TEST(ScanFindInBlock, KeywordStraddlingTwoRefills)
{
    MemFile f;
    // With a 10-byte block the first fill holds "123456/Res".
    f.data = "123456/Resources 7 0 R";
    PdfwScanSource src = pdfw_scan_file(&f.hooks, 10);
    ASSERT_EQ(pdfw_raw_skip_to_char(src, '/'), 1);
    EXPECT_EQ(src.cursor, 6u);
    // "/Resources" runs past the block's valid bytes: not found within them.
    EXPECT_EQ(pdfw_raw_find_in_block(src, "/Resources", ""), -1);
    // The failed search leaves the cursor at count, so the next refilling call loads the following
    // block first.
    EXPECT_EQ(src.cursor, src.count);
    // The refilling operations read on across the boundary.
    EXPECT_EQ(pdfw_raw_skip_token_file(src), ' ');
    EXPECT_EQ(pdfw_raw_read_int(src), 7);
    EXPECT_EQ(rest_of(src), " 0 R");
}

// --- Bracket matching ---------------------------------------------------------

TEST(ScanFindClosing, Cases)
{
    struct Case {
        std::string text, open, close;
        int result;
        std::size_t out;
    };
    // Nested dictionaries: the close balancing the first "<<" is the outermost ">>", so out lands
    // on " tail".
    const std::string nested = "<< /Font << /F1 5 0 R >> /XObject << >> >> tail";
    // find_closing returns 1 with out just past the close that balances the first open token. It
    // returns 0 when the text ends unbalanced, a close comes first, or a token is empty. With no
    // open token at all, out is the text length plus the close's length: 0 + 2 and 3 + 2.
    // Parentheses are not special, so "(>>)" closes the dictionary at 9.
    const Case cases[] = {
        {nested, "<<", ">>", 1, nested.find(" tail")},
        {"<< /A 1", "<<", ">>", 0, 0},
        {"<< /A << /B 1 >>", "<<", ">>", 0, 0},
        {"", "<<", ">>", 1, 2},
        {"abc", "<<", ">>", 1, 5},  // no opening token: complete at the end
        {"[1 [2] 3] x", "[", "]", 1, 9},
        {"[1 [2 3] x", "[", "]", 0, 0},
        {">> x", "<<", ">>", 0, 0},
        {"<<>>", "<<", ">>", 1, 4},
        {"<< /A (>>) >>", "<<", ">>", 1, 9},  // strings are not recognised
        {"<< x >>", "", ">>", 0, 0},
        {"<< x >>", "<<", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t out = 0;
        EXPECT_EQ(pdfw_raw_find_closing(c.text, c.open, c.close, out), c.result);
        // out is only defined for a result of 1.
        if (c.result == 1) {
            EXPECT_EQ(out, c.out);
        }
    }
}

// --- Object extraction ------------------------------------------------------------

TEST(ScanCopyObject, CopiesThroughEndobjAndKeepsCursor)
{
    // The s suffix keeps the NUL inside the string.
    const std::string text = "12 0 obj << /A (x\0y) >> endobj 13 0 obj << >> endobj"s;
    PdfwTextCursor cur{text, 0};
    std::string slot = "previous";
    // copy_object replaces the slot's old content with the text from the cursor through the first
    // "endobj", and leaves the cursor where it was.
    EXPECT_EQ(pdfw_raw_copy_object(cur, slot), 1);
    EXPECT_EQ(slot, "12 0 obj << /A (x\0y) >> endobj"s);  // a NUL does not cut the copy
    EXPECT_EQ(cur.pos, 0u);

    PdfwTextCursor second{text, text.find("13")};
    EXPECT_EQ(pdfw_raw_copy_object(second, slot), 1);
    EXPECT_EQ(slot, "13 0 obj << >> endobj");

    const std::string open = "14 0 obj << /A 1 >>";
    PdfwTextCursor no_end{open, 0};
    // Without an "endobj" it returns 0, but the slot still receives everything from the cursor to
    // the end.
    EXPECT_EQ(pdfw_raw_copy_object(no_end, slot), 0);
    EXPECT_EQ(slot, open);
}

// The object ends at the first "endobj" in any case, whatever "j" or "J"
// stands before it.
TEST(ScanCopyObject, EndsAtTheFirstEndobjInAnyCase)
{
    struct Case {
        std::string text;
        int found;
        std::string copy;
    };
    // The end is found by plain substring, so "eendobjj" ends after its first "endobj". A partial
    // "ndobj" or "endob" never ends an object.
    const std::vector<Case> cases = {
        {"1 0 obj (j J jj) ENDOBJ x endobj", 1, "1 0 obj (j J jj) ENDOBJ"},
        {"1 0 obj /Jx endObj", 1, "1 0 obj /Jx endObj"},
        {"1 0 obj (endob) (ndobj) EndobJ", 1, "1 0 obj (endob) (ndobj) EndobJ"},
        {"1 0 obj (eendobjj)", 1, "1 0 obj (eendobj"},
        {"endobj", 1, "endobj"},
        {"1 0 obj (j) ndobj endob", 0, "1 0 obj (j) ndobj endob"},
        {"obj", 0, "obj"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        PdfwTextCursor cur{c.text, 0};
        std::string slot;
        EXPECT_EQ(pdfw_raw_copy_object(cur, slot), c.found) << c.text;
        EXPECT_EQ(slot, c.copy) << c.text;
    }
    // From a cursor past the start: the first "endobj" after it.
    const std::string two = "endobj 2 0 obj J endobj";
    // The copy begins at the cursor, so the "endobj" at 0 is cut to "ndobj" and cannot end it.
    PdfwTextCursor from{two, 1};
    std::string slot;
    EXPECT_EQ(pdfw_raw_copy_object(from, slot), 1);
    EXPECT_EQ(slot, "ndobj 2 0 obj J endobj");
}

TEST(ScanCopyObject, BlockCopyWithinValidBytes)
{
    MemFile f;
    f.add_object(1, "1 0 obj << /Type /Catalog >> endobj");
    f.add_object(2, "2 0 obj [/PDF /Text] endobj");
    f.add_object(3, "3 0 obj << /Long (" + std::string(100, 'x') + ") >> endobj");

    // A 64-byte block. seek_object fills it from object 2's offset, so the copy starts at the
    // block's first byte.
    PdfwScanSource src = pdfw_scan_file(&f.hooks, 64);
    ASSERT_EQ(pdfw_raw_seek_object(src, 2), 1);
    std::string slot;
    // The copy ends within the valid bytes at the first endobj and leaves the cursor at 0.
    EXPECT_EQ(pdfw_raw_copy_object_block(src, slot), 1);
    EXPECT_EQ(slot, "2 0 obj [/PDF /Text] endobj");
    EXPECT_EQ(src.cursor, 0u);

    // Object 3 does not end within one block: the copy stops at the valid bytes.
    ASSERT_EQ(pdfw_raw_seek_object(src, 3), 1);
    EXPECT_EQ(pdfw_raw_copy_object_block(src, slot), 0);
    // Object 3 holds a hundred bytes of x, so the slot gets exactly the 64 valid bytes.
    EXPECT_EQ(slot.size(), 64u);
    EXPECT_EQ(slot, f.data.substr(f.offsets[3], 64));
}

TEST(ScanSeekObject, ReadsBlockAtRecordedOffset)
{
    MemFile f;
    f.data = "%PDF-1.4\n";
    f.add_object(1, "1 0 obj << >> endobj");
    f.add_object(2, "2 0 obj 42 endobj");
    // A stored -1 stands for an object with no usable offset.
    f.offsets[5] = -1;

    PdfwScanSource src = pdfw_scan_file(&f.hooks, 8);
    // seek_object reads one eight-byte block at the recorded offset.
    ASSERT_EQ(pdfw_raw_seek_object(src, 2), 1);
    EXPECT_EQ(pdfw_scan_bytes(src), "2 0 obj ");
    // Someone else moves the shared file position; refills still read on.
    f.pos = 0;
    // Refills continue right after "2 0 obj ", so they do not depend on where the hook's position
    // was left.
    EXPECT_EQ(rest_of(src), "2 0 obj 42 endobj\n");

    // A -1 offset, a number not in the map, a negative number and kMax all fail with 0 and leave
    // an empty block.
    for (std::int64_t n : {std::int64_t{5}, std::int64_t{6}, std::int64_t{-1}, kMax}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(pdfw_raw_seek_object(src, n), 0);
        EXPECT_EQ(src.count, 0u);
        EXPECT_EQ(src.cursor, 0u);
    }

    // read_object_block takes an object number and a length. Number 0 reads from the file's first
    // byte and object 1 from its recorded offset. A length past the data reads to its end.
    ASSERT_EQ(pdfw_raw_read_object_block(src, 0, 5), 1);
    EXPECT_EQ(pdfw_scan_bytes(src), "%PDF-");
    ASSERT_EQ(pdfw_raw_read_object_block(src, 1, 1000), 1);
    EXPECT_EQ(pdfw_scan_bytes(src), f.data.substr(f.offsets[1]));
    // Object 5's stored -1 makes the read fail.
    EXPECT_EQ(pdfw_raw_read_object_block(src, 5, 10), 0);

    // A short read after a longer one shows no stale bytes of the longer one.
    ASSERT_EQ(pdfw_raw_read_object_block(src, 0, 1000), 1);
    ASSERT_EQ(pdfw_raw_read_object_block(src, 0, 5), 1);
    PdfwTextCursor block{pdfw_scan_bytes(src), 0};
    EXPECT_EQ(pdfw_raw_find_text(block, "obj"), 0);
    EXPECT_EQ(block.pos, 5u);

    // A text source has no hooks and cannot seek.
    PdfwScanSource text = pdfw_scan_text("1 0 obj");
    EXPECT_EQ(pdfw_raw_seek_object(text, 1), 0);
}

TEST(ScanRefill, EndOfInputAndReadErrors)
{
    MemFile f;
    f.data = "   ";
    PdfwScanSource src = pdfw_scan_file(&f.hooks, 2);
    // Block size 2 over three blanks: skip_space refills until the input ends, then returns 0 with
    // an empty block.
    EXPECT_EQ(pdfw_raw_skip_space(src), '\0');  // the end of the input
    EXPECT_EQ(src.count, 0u);
    EXPECT_EQ(pdfw_raw_read_int(src), 0);
    EXPECT_EQ(pdfw_raw_peek(src), -1);

    MemFile bad;
    bad.data = "1 2 3";
    // Every read fails: read_int gives 0 and the source records read_error, and later calls find
    // no bytes.
    bad.fail_reads = true;
    PdfwScanSource err = pdfw_scan_file(&bad.hooks, 2);
    EXPECT_EQ(pdfw_raw_read_int(err), 0);
    EXPECT_TRUE(err.read_error);
    EXPECT_EQ(pdfw_raw_skip_to_char(err, '2'), 0);

    // Hooks without a read function: a block size of 0 is replaced by PDFW_SCAN_BLOCK, and the
    // source acts as empty input.
    PdfwScanHooks none;
    PdfwScanSource no_read = pdfw_scan_file(&none, 0);
    EXPECT_EQ(no_read.block_size, PDFW_SCAN_BLOCK);
    EXPECT_EQ(pdfw_raw_skip_space(no_read), '\0');
    EXPECT_EQ(pdfw_raw_seek_object(no_read, 1), 0);
}

TEST(ScanRefill, RealBlockSizeAcrossBoundary)
{
    MemFile f;
    f.data = std::string(PDFW_SCAN_BLOCK - 3, ' ') + "123456 /Key 12345678901";
    PdfwScanSource src = pdfw_scan_file(&f.hooks);
    // The first fill ends with "123". The second holds the remaining 20 bytes "456 /Key
    // 12345678901": 3 + 1 + 4 + 1 + 11.
    EXPECT_EQ(pdfw_raw_read_int(src), 123456);
    EXPECT_EQ(src.count, 20u);  // refilled once, inside the number
    EXPECT_EQ(pdfw_raw_skip_to_char(src, '/'), 1);
    EXPECT_EQ(pdfw_raw_find_in_block(src, "/key", ""), 0);
    // read_offset skips "/Key " and meets 11 digits; it takes 1 and leaves the last ten for
    // read_int.
    EXPECT_EQ(pdfw_raw_read_offset(src), 1);
    EXPECT_EQ(pdfw_raw_read_int(src), 2345678901);
}

// --- Value lookup ---------------------------------------------------------------

class GetValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Objects follow a header line, so no object sits at offset 0. Object 7's entry points at
        // text naming object 8, and object 9 never ends.
        file.data = "%PDF-1.4\n";
        file.add_object(5, "5 0 obj << /Length 3 >> stream\nabc\nendstream endobj");
        file.add_object(6, "6 0 obj [/PDF] endobj");
        file.add_object(7, "8 0 obj [/Wrong] endobj");  // not the object it claims
        file.add_object(9, "9 0 obj << /A 1 >>");       // no endobj
    }
    MemFile file;
};

TEST_F(GetValueTest, Forms)
{
    struct Case {
        std::string text, key;
        int result;
        std::string value;
    };
    // get_value finds the key in the dictionary text and returns 1 with a nested dictionary, array
    // or hex string copied whole. A reference is fetched, and its object text is returned from the
    // header through "endobj". 0 means the key is absent or stands only after an "endobj". -1
    // means an unbalanced value, another kind of value, or a reference that is incomplete or names
    // no readable object.
    const Case cases[] = {
        {"<< /Resources << /Font << /F1 4 0 R >> /ProcSet [/PDF] >> /Contents 5 0 R >>",
         "/Resources", 1, "<< /Font << /F1 4 0 R >> /ProcSet [/PDF] >>"},
        {"<< /Contents 5 0 R >>", "/Contents", 1,
         "5 0 obj << /Length 3 >> stream\nabc\nendstream endobj"},
        {"<< /Kids [ 3 0 R 4 0 R ] /Count 2 >>", "/Kids", 1, "[ 3 0 R 4 0 R ]"},
        {"<< /ID <ABCD> >>", "/ID", 1, "<ABCD>"},
        {"<< /A 1 >> endobj << /Resources << >> >>", "/Resources", 0, ""},
        {"<< /Type /Page >>", "/Resources", 0, ""},
        {"<< /Resources << /Font << >>", "/Resources", -1, ""},
        {"<< /Kids [ 3 0 R", "/Kids", -1, ""},
        {"<< /ID <ABCD", "/ID", -1, ""},
        {"<< /Type /Page /Rotate 90 >>", "/Type", -1, ""},  // no stray number is taken
        {"<< /Contents 7 0 R >>", "/Contents", -1, ""},     // wrong object at the offset
        {"<< /Contents 9 0 R >>", "/Contents", -1, ""},     // no endobj
        {"<< /Contents 11 0 R >>", "/Contents", -1, ""},    // no offset recorded
        {"<< /Contents 5 0 >>", "/Contents", -1, ""},
        {"<< /Contents", "/Contents", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        EXPECT_EQ(pdfw_raw_get_value(&file.hooks, c.text, out, c.key), c.result);
        if (c.result == 1) {
            EXPECT_EQ(out, c.value);
        }
    }
    std::string out;
    // Without hooks a reference cannot be fetched, which is -1 rather than 0.
    EXPECT_EQ(pdfw_raw_get_value(nullptr, "<< /Contents 5 0 R >>", out, "/Contents"), -1);
}

// Objects are fetched whole whatever their size up to a block, also where
// "endobj" straddles the end of a first short read; a longer one is not.
TEST_F(GetValueTest, FetchObjectOfAnySizeUpToABlock)
{
    // Head and tail take 10 and 8 bytes, and spaces pad each object to exactly c.size bytes.
    const std::string head = "10 0 obj [";
    const std::string tail = "] endobj";
    struct Case {
        std::size_t size;
        int result;
    };
    // Sizes near 8192 put "] endobj" at different offsets around that point. An object of exactly
    // PDFW_SCAN_BLOCK bytes is fetched; one byte more is not.
    const Case cases[] = {
        {100, 1},
        {8190, 1},
        {8192, 1},
        {8195, 1},
        {8200, 1},
        {100000, 1},
        {PDFW_SCAN_BLOCK, 1},
        {PDFW_SCAN_BLOCK + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        MemFile big;
        big.data = "%PDF-1.4\n";
        const std::string object =
            head + std::string(c.size - head.size() - tail.size(), ' ') + tail;
        big.add_object(10, object);
        // Another object follows, so the bytes after object 10 do not simply end the file.
        big.add_object(11, "11 0 obj [/Next] endobj");
        std::string out;
        EXPECT_EQ(pdfw_raw_fetch_object(&big.hooks, 10, out), c.result);
        if (c.result == 1) {
            EXPECT_EQ(out, object);
        }
    }
}

TEST_F(GetValueTest, FetchObjectChecksHeader)
{
    std::string out;
    EXPECT_EQ(pdfw_raw_fetch_object(&file.hooks, 6, out), 1);
    EXPECT_EQ(out, "6 0 obj [/PDF] endobj");
    // Object 7's recorded offset holds "8 0 obj", so the header check refuses it.
    EXPECT_EQ(pdfw_raw_fetch_object(&file.hooks, 7, out), 0);
    EXPECT_EQ(pdfw_raw_fetch_object(nullptr, 6, out), 0);
    // A reference at another generation than the header's names no object.
    EXPECT_EQ(pdfw_raw_fetch_ref(&file.hooks, 6, 0, out), 1);
    EXPECT_EQ(out, "6 0 obj [/PDF] endobj");
    // Generation 1 does not match the header's 0.
    EXPECT_EQ(pdfw_raw_fetch_ref(&file.hooks, 6, 1, out), 0);
    EXPECT_EQ(pdfw_raw_fetch_ref(&file.hooks, 7, 0, out), 0);

    struct Case {
        std::string text;
        std::int64_t n;
        int result;
    };
    // check_object_header accepts leading blanks and NUL, leading zeros and any generation. The
    // number must equal n. "obj" must be followed by the end, a blank or a delimiter such as < /
    // [. A % comment between the parts, or "(" or other bytes right after "obj", refuse the
    // header.
    const Case cases[] = {
        {"12 0 obj", 12, 1},
        {"\r\n12 3 obj<<", 12, 1},
        {"12 0 obj", 1, 0},
        {"12 0 objx", 12, 0},
        {"120 obj", 12, 0},
        {"12 0", 12, 0},
        {"", 0, 0},
        {"12 0 obj%c", 12, 0},
        {"12 0 obj(", 12, 0},
        {"12 0 obj/N", 12, 1},
        {std::string("\0 012\t0 obj[", 12), 12, 1},
        {"12 %c\n0 obj", 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pdfw_raw_check_object_header(c.text, c.n), c.result);
        std::size_t end = 0;
        // object_header_end must agree with the check and give the offset just past the header.
        ASSERT_EQ(pdfw_raw_object_header_end(c.text, c.n, end), c.result);
        if (c.result != 1)
            continue;
        // Where the lexer stands after passing over the same header.
        PdfwLexer lx(c.text, 0);
        // The lexer's position after the same header must equal that end, so both header readers
        // stop at the same byte.
        ASSERT_TRUE(pdfw_lex_object_header(lx, lx.next()));
        EXPECT_EQ(end, lx.pos());
    }
}

// --- Comparison -------------------------------------------------------------------

TEST(ScanCompare, CaseInsensitive)
{
    struct Case {
        std::string a, b;
        std::size_t n;
        int sign;
    };
    // Only the sign of pdfw_strnicmp is checked, so it is reduced to -1, 0 or 1. At most n bytes
    // are compared without case. A string that ends first compares lower. Comparison stops at a
    // NUL, so bytes after it are ignored.
    const Case cases[] = {
        {"ProcSet", "PROCSET", 7, 0},
        {"ProcSetX", "procset", 7, 0},
        {"ProcSetX", "procset", 8, 1},
        {"abc", "abd", 3, -1},
        {"", "", 5, 0},
        {"a\0b"s, "a\0c"s, 3, 0},
        {"[", "{", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + "|" + c.b);
        int r = pdfw_strnicmp(c.a, c.b, c.n);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    // pdfw_strcmpi compares whole strings without case; a proper prefix sorts first.
    EXPECT_EQ(pdfw_strcmpi("Endobj", "ENDOBJ"), 0);
    EXPECT_LT(pdfw_strcmpi("Font", "FontFile"), 0);
    EXPECT_GT(pdfw_strcmpi("FontFile", "Font"), 0);
}

// --- Depth-aware dictionary lookup --------------------------------------------------

TEST(DictLookup, OwnKeysOnly)
{
    struct Case {
        std::string text, key;
        int result;
        int kind;
        std::string value;
    };
    // pdfw_dict_lookup searches only the top level of the dictionary at the given "<<". Keys must
    // match whole after # escapes are decoded. Keys inside nested dictionaries, strings or
    // comments are skipped. It returns 1 with the value's kind and range, 0 when the key is
    // absent, and -1 when the dictionary is malformed. For 0 or 1, dict_end is on its closing
    // ">>".
    const Case cases[] = {
        {"<< /FontFile 3 0 R /Font << /F1 1 0 R >> >>", "/Font", 1, PDFW_VALUE_DICT,
         "<< /F1 1 0 R >>"},
        {"<< /FontFile 3 0 R >>", "/Font", 0, PDFW_VALUE_OTHER, ""},
        {"<< /X << /Font 1 0 R >> >>", "/Font", 0, PDFW_VALUE_OTHER, ""},
        {"<< /A (/Font 1 0 R) /Font 2 0 R >>", "/Font", 1, PDFW_VALUE_REF, "2 0 R"},
        {"<< % /Font 1 0 R\n/Font [1 2] >>", "/Font", 1, PDFW_VALUE_ARRAY, "[1 2]"},
        {"<< /F#6fnt /N >>", "/Font", 1, PDFW_VALUE_NAME, "/N"},
        {"<< /Font 12 >>", "/Font", 1, PDFW_VALUE_OTHER, "12"},
        {"<< /Font 1 0 R /Font 2 0 R >>", "/Font", 1, PDFW_VALUE_REF, "2 0 R"},
        {"<< /Font << >>", "/Font", -1, 0, ""},
        {"<< /Font [ >> ] >>", "/Font", -1, 0, ""},
        {"<< (key) 1 >>", "/Font", -1, 0, ""},
        {"<< /Font >>", "/Font", -1, 0, ""},
        {"<< /A (unterminated >>", "/Font", -1, 0, ""},
        {"<< /A <ab c> >>", "/Font", 0, 0, ""},
        {"<< /A <abc >>", "/Font", -1, 0, ""},  // hex string "<abc >", then a stray ">"
        {"<< /A <abc", "/Font", -1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PdfwDictEntry e;
        // Each case must begin with the dictionary at offset 0.
        ASSERT_EQ(c.text.rfind("<<", 0), 0u);
        EXPECT_EQ(pdfw_dict_lookup(c.text, 0, c.key, e), c.result);
        if (c.result == 1) {
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(c.text.substr(e.value_begin, e.value_end - e.value_begin), c.value);
        }
        if (c.result >= 0) {
            EXPECT_EQ(c.text.substr(e.dict_end, 2), ">>");
        }
    }
    PdfwDictEntry e;
    // For a reference, the number and generation are parsed as well.
    const std::string ref = "<< /Font 12 3 R >>";
    ASSERT_EQ(pdfw_dict_lookup(ref, 0, "/Font", e), 1);
    EXPECT_EQ(e.ref_number, 12);
    EXPECT_EQ(e.ref_generation, 3);
}

// `n` entries of keys "/Pad0" on, which no reader looks at.
std::string pad_entries(int n)
{
    // Each padding entry is a key and an integer, "/Pad0 0 /Pad1 1 ", so n of them add n entries.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += "/Pad" + std::to_string(i) + " " + std::to_string(i) + " ";
    return out;
}

// A key given more than once: the entry readers take is the last; among 32
// entries or more the reading library may take either, and the lookup
// refuses it.
TEST(DictLookup, LastOfAKeyGivenTwice)
{
    struct Case {
        std::string text;
        int result;
        std::string value;
        int count;
    };
    // count is the number of top-level occurrences of the key, escaped spellings included; the
    // value comes from the last, which rfind confirms. The 31-entry case is one /Font, 29 pads and
    // another /Font. One more pad makes 32 entries, and the lookup returns -1 while still counting
    // 2.
    const Case cases[] = {
        {"<< /Font << >> /Font << /F1 5 0 R >> >>", 1, "<< /F1 5 0 R >>", 2},
        {"<< /Font 7 0 R /A 1 /Font << /F1 5 0 R >> >>", 1, "<< /F1 5 0 R >>", 2},
        {"<< /Font << /F1 5 0 R >> /Font 7 0 R >>", 1, "7 0 R", 2},
        {"<< /Font 1 0 R /F#6fnt 2 0 R /Font 3 0 R >>", 1, "3 0 R", 3},
        {"<< /Font 1 0 R /X << /Font 2 0 R >> >>", 1, "1 0 R", 1},
        {"<< /Font 1 0 R /Fonts 2 0 R >>", 1, "1 0 R", 1},
        // 31 entries in all: the reading library looks through them from the last.
        {"<< /Font 1 0 R " + pad_entries(29) + "/Font 2 0 R >>", 1, "2 0 R", 2},
        // 32 entries: it sorts them, and which of the two it takes is not known.
        {"<< /Font 1 0 R " + pad_entries(30) + "/Font 2 0 R >>", -1, "", 2},
        {"<< /Font 1 0 R " + pad_entries(40) + ">>", 1, "1 0 R", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PdfwDictEntry e;
        EXPECT_EQ(pdfw_dict_lookup(c.text, 0, "/Font", e), c.result);
        EXPECT_EQ(e.count, c.count);
        if (c.result == 1) {
            EXPECT_EQ(c.text.substr(e.value_begin, e.value_end - e.value_begin), c.value);
            EXPECT_EQ(c.text.compare(e.key_begin, 1, "/"), 0);
            EXPECT_EQ(c.text.rfind(c.value), e.value_begin);
        }
    }
    // Another key given twice among many entries does not stand in the way.
    const std::string other = "<< /Font 1 0 R /A 1 " + pad_entries(40) + "/A 2 >>";
    PdfwDictEntry e;
    EXPECT_EQ(pdfw_dict_lookup(other, 0, "/Font", e), 1);
    // The same many-entry rule refuses the key that is given twice.
    EXPECT_EQ(pdfw_dict_lookup(other, 0, "/A", e), -1);
}

TEST(DictDropOverridden, EachKeyOnceAsReadersTakeIt)
{
    struct Case {
        std::string text;
        std::size_t from;
        int result;
        std::string expected;
    };
    // Each dropped entry, key and value, is replaced by one space, and the result counts them. In
    // the second case "/A 1", "/B [1 2]" and "/A (x)" each become one space, leaving seven spaces
    // between "<<" and "/B 3". Only the top level of the dictionary at from is edited. An
    // unterminated dictionary, or 32 entries with a repeat, give -1 and leave the text.
    const Case cases[] = {
        {"<< /Font << >> /Font << /F1 5 0 R >> >>", 0, 1, "<<   /Font << /F1 5 0 R >> >>"},
        {"<< /A 1 /B [1 2] /A (x) /B 3 /A 4 >>", 0, 3, "<<       /B 3 /A 4 >>"},
        {"<< /F#6fnt 1 0 R /Font 2 0 R >>", 0, 1, "<<   /Font 2 0 R >>"},
        {"<< /X << /A 1 /A 2 >> /A 3 >>", 0, 0, "<< /X << /A 1 /A 2 >> /A 3 >>"},
        {"7 0 obj << /Contents 6 0 R /Contents 4 0 R >> endobj", 8, 1,
         "7 0 obj <<   /Contents 4 0 R >> endobj"},
        {"<< /A 1 >>", 0, 0, "<< /A 1 >>"},
        {"<< /A 1 /A 2", 0, -1, "<< /A 1 /A 2"},
        {"<< /A 1 " + pad_entries(30) + "/A 2 >>", 0, -1, "<< /A 1 " + pad_entries(30) + "/A 2 >>"},
        {"<< /A 1 " + pad_entries(29) + "/A 2 >>", 0, 1, "<<   " + pad_entries(29) + "/A 2 >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(pdfw_dict_drop_overridden(text, c.from), c.result);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(DictLookup, DeepNestingDoesNotExhaustStack)
{
    // 200000 levels of arrays: the balanced form must succeed and the unclosed one give -1 without
    // running out of stack.
    std::string deep = "<< /A " + std::string(200000, '[') + std::string(200000, ']') + " >>";
    PdfwDictEntry e;
    EXPECT_EQ(pdfw_dict_lookup(deep, 0, "/A", e), 1);
    std::string open = "<< /A " + std::string(200000, '[');
    EXPECT_EQ(pdfw_dict_lookup(open, 0, "/A", e), -1);
}

TEST(DictLocate, LeadingForms)
{
    struct Case {
        std::string text;
        int result;
        std::size_t pos;
    };
    // pdfw_dict_locate finds the dictionary the text starts with, after blanks, a single key name
    // or an object header, and gives the offset of its "<<". A reference, an array, empty text or
    // a reference before it returns 0.
    const Case cases[] = {
        {"<< >>", 1, 0},
        {"  <</A 1>>", 1, 2},
        {"/Resources << >>", 1, 11},
        {"7 0 obj\r<< >> endobj", 1, 8},
        {"/Resources 4 0 R", 0, 0},
        {"[ << >> ]", 0, 0},
        {"", 0, 0},
        {"7 0 R << >>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        EXPECT_EQ(pdfw_dict_locate(c.text, 0, pos), c.result);
        if (c.result) {
            EXPECT_EQ(pos, c.pos);
        }
    }
}

TEST(ValueLocate, HeadersReferencesAndIntegers)
{
    struct Case {
        std::string text;
        std::size_t from;
        int result;
        int kind;
        std::string value;
        std::int64_t number, generation;
    };
    // pdfw_value_locate skips an object header and classifies the value at from. "n g R" is a
    // reference even with a comment between its parts. A decimal number, a negative generation, or
    // an R that is missing or not standalone leaves only the first number, as OTHER. An
    // overflowing number saturates and still forms a reference. It returns 0 when nothing, a
    // closing bracket or an unterminated value follows.
    const Case cases[] = {
        {"12 3 R 9", 0, 1, PDFW_VALUE_REF, "12 3 R", 12, 3},
        {"7 0 obj << /A 1 >> endobj", 0, 1, PDFW_VALUE_DICT, "<< /A 1 >>", 0, 0},
        {"7 0 obj 5 0 R endobj", 0, 1, PDFW_VALUE_REF, "5 0 R", 5, 0},
        {"7 0 obj 5 endobj", 0, 1, PDFW_VALUE_OTHER, "5", 0, 0},
        {"[1 0 obj 5 0 R]", 1, 1, PDFW_VALUE_REF, "5 0 R", 5, 0},
        {" 4 %c\n 0 R ]", 0, 1, PDFW_VALUE_REF, "4 %c\n 0 R", 4, 0},
        {"12 5 Q", 0, 1, PDFW_VALUE_OTHER, "12", 0, 0},
        {"12 -5 R", 0, 1, PDFW_VALUE_OTHER, "12", 0, 0},
        {"12 5", 0, 1, PDFW_VALUE_OTHER, "12", 0, 0},
        {"12 5 (R)", 0, 1, PDFW_VALUE_OTHER, "12", 0, 0},
        {"12 5 Robj", 0, 1, PDFW_VALUE_OTHER, "12", 0, 0},
        {"4.0 0 R", 0, 1, PDFW_VALUE_OTHER, "4.0", 0, 0},
        {"7 0 obj", 0, 0, 0, "", 0, 0},
        {"7 0 obj ]", 0, 0, 0, "", 0, 0},
        {"7 0 obj [1", 0, 0, 0, "", 0, 0},
        {"99999999999999999999 1 R", 0, 1, PDFW_VALUE_REF, "99999999999999999999 1 R",
         std::numeric_limits<std::int64_t>::max(), 1},
        {" ]", 0, 0, 0, "", 0, 0},
        {"/N 1 0 R", 0, 1, PDFW_VALUE_NAME, "/N", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PdfwDictEntry e;
        EXPECT_EQ(pdfw_value_locate(c.text, c.from, e), c.result);
        if (c.result != 1)
            continue;
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(c.text.substr(e.value_begin, e.value_end - e.value_begin), c.value);
        EXPECT_EQ(e.ref_number, c.number);
        EXPECT_EQ(e.ref_generation, c.generation);
    }
}

// --- /ProcSet merge -------------------------------------------------------------

struct MergeCase {
    std::string name;
    std::string text;
    unsigned flags;
    int result;
    std::string expected;
};

TEST(ProcSetMerge, InlineForms)
{
    // The four flags. /PDF has no flag and is written into every new array.
    const unsigned T = PDFW_PROCSET_TEXT, B = PDFW_PROCSET_IMAGEB, C = PDFW_PROCSET_IMAGEC,
                   I = PDFW_PROCSET_IMAGEI;
    // A missing /ProcSet is inserted right after "<<" as "/ProcSet[/PDF " plus the flagged names
    // in a fixed order and "] ". Into an existing array, missing names are appended just before
    // "]" with no separator, and only whole names count as present. A single name becomes an array
    // holding it and the missing names, without adding /PDF. Nested keys, strings and comments are
    // passed over, and an escaped key counts.
    const MergeCase cases[] = {
        {"absent", "<< /Font << /F1 1 0 R >> >>", T, 1,
         "<</ProcSet[/PDF /Text]  /Font << /F1 1 0 R >> >>"},
        {"absent, all flags", "<<>>", B | C | I | T, 1,
         "<</ProcSet[/PDF /ImageB/ImageC/ImageI/Text] >>"},
        {"absent, no flags", "<<>>", 0, 1, "<</ProcSet[/PDF ] >>"},
        {"array complete", "<< /ProcSet [/PDF /Text] >>", T, 1, "<< /ProcSet [/PDF /Text] >>"},
        {"array with some", "<< /ProcSet [/PDF /ImageB] >>", B | C | T, 1,
         "<< /ProcSet [/PDF /ImageB/ImageC/Text] >>"},
        {"duplicates not added", "<< /ProcSet [/PDF /Text /ImageC] >>", C | T, 1,
         "<< /ProcSet [/PDF /Text /ImageC] >>"},
        {"whole names only", "<< /ProcSet [/PDF /TextX /ImageCC] >>", C | T, 1,
         "<< /ProcSet [/PDF /TextX /ImageCC/ImageC/Text] >>"},
        {"single name", "<< /ProcSet /PDF >>", T, 1, "<< /ProcSet [/PDF/Text ]  >>"},
        {"single name present", "<</ProcSet/Text>>", T, 1, "<</ProcSet[/Text ] >>"},
        {"nested dictionary", "<< /Font << /ProcSet [/X] >> >>", T, 1,
         "<</ProcSet[/PDF /Text]  /Font << /ProcSet [/X] >> >>"},
        {"after nested dictionary", "<< /XObject << /Im1 5 0 R >> /ProcSet [/PDF] >>", I, 1,
         "<< /XObject << /Im1 5 0 R >> /ProcSet [/PDF/ImageI] >>"},
        {"ProcSetX not matched", "<< /ProcSetX [/PDF] >>", T, 1,
         "<</ProcSet[/PDF /Text]  /ProcSetX [/PDF] >>"},
        {"string and comment", "<< /A (>> /ProcSet [) %/ProcSet [\n/ProcSet [/PDF] >>", T, 1,
         "<< /A (>> /ProcSet [) %/ProcSet [\n/ProcSet [/PDF/Text] >>"},
        {"escaped key", "<< /Proc#53et [/PDF] >>", T, 1, "<< /Proc#53et [/PDF/Text] >>"},
        {"key first", "/Resources <</ProcSet [/PDF]>> /Contents [4 0 R] >> endobj", T, 1,
         "/Resources <</ProcSet [/PDF/Text]>> /Contents [4 0 R] >> endobj"},
        {"object text", "7 0 obj << /Font 3 0 R >> endobj", T, 1,
         "7 0 obj <</ProcSet[/PDF /Text]  /Font 3 0 R >> endobj"},
        {"only resources edited", "/Resources << >> /ProcSet [/X] >> endobj", T, 1,
         "/Resources <</ProcSet[/PDF /Text]  >> /ProcSet [/X] >> endobj"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(pdfw_procset_merge_resources(nullptr, c.flags, text), c.result);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ProcSetMerge, FromKeyInPageText)
{
    const std::string page =
        "4 0 obj << /Type /Page /Resources << /Font 3 0 R >> /Contents 5 0 R >> endobj";
    std::string text = page;
    // from points at the /Resources key, so the edit lands in that key's dictionary.
    std::size_t from = text.find("/Resources");
    EXPECT_EQ(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text, from), 1);
    EXPECT_EQ(text,
              "4 0 obj << /Type /Page /Resources <</ProcSet[/PDF /Text]  /Font 3 0 R >> "
              "/Contents 5 0 R >> endobj");

    text = page;
    // From /Type the value is a name, not a dictionary, so the result is -1. A from past the end
    // is -1 as well, and neither call changes the text.
    EXPECT_EQ(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text, text.find("/Type")),
              -1);
    EXPECT_EQ(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text, text.size() + 5), -1);
    EXPECT_EQ(text, page);
}

TEST(ProcSetMerge, MergingTwiceAddsOnce)
{
    // Each starting form must reach one /ProcSet holding /Text once, and a second merge must
    // change nothing.
    for (std::string text : {"<< >>"s, "<< /ProcSet /PDF >>"s, "<< /ProcSet [/PDF] >>"s}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text), 1);
        std::string once = text;
        ASSERT_EQ(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text), 1);
        EXPECT_EQ(text, once);
        EXPECT_EQ(text.find("/ProcSet"), text.rfind("/ProcSet"));
        EXPECT_EQ(text.find("/Text"), text.rfind("/Text"));
    }
}

TEST(ProcSetMerge, MalformedLeavesTextUnchanged)
{
    // -1 means the resources could not be read or edited. -3 means /ProcSet holds a number or a
    // dictionary, which the merge does not extend. In every case the text is left as given.
    const MergeCase cases[] = {
        {"unterminated array", "<< /ProcSet [/PDF >>", PDFW_PROCSET_TEXT, -1, ""},
        {"unterminated dictionary", "<< /Font << /F1 1 0 R >>", PDFW_PROCSET_TEXT, -1, ""},
        {"no dictionary", "/ProcSet [/PDF]", PDFW_PROCSET_TEXT, -1, ""},
        {"resources by reference", "/Resources 4 0 R", PDFW_PROCSET_TEXT, -1, ""},
        {"empty", "", PDFW_PROCSET_TEXT, -1, ""},
        {"unterminated string", "<< /A (x >>", PDFW_PROCSET_TEXT, -1, ""},
        {"number value", "<< /ProcSet 12 >>", PDFW_PROCSET_TEXT, -3, ""},
        {"dictionary value", "<< /ProcSet << >> >>", PDFW_PROCSET_TEXT, -3, ""},
        {"reference without hooks", "<< /ProcSet 9 0 R >>", PDFW_PROCSET_TEXT, -1, ""},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(pdfw_procset_merge_resources(nullptr, c.flags, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ProcSetMerge, ReferencedArrayIsRewritten)
{
    MemFile f;
    f.data = "%PDF-1.4\n";
    // Object 9 uses CR separators, which the rewrite keeps. Object 11 holds a dictionary, object
    // 12's text names object 13, and object 14 has no offset.
    f.add_object(9, "9 0 obj\r[/PDF /ImageB]\rendobj");
    f.add_object(10, "10 0 obj [/PDF /Text] endobj");
    f.add_object(11, "11 0 obj << /A 1 >> endobj");
    f.add_object(12, "13 0 obj [/PDF] endobj");

    const std::string text = "<< /ProcSet 9 0 R /Font << >> >>";
    std::string work = text;
    // Only /Text is missing from object 9.
    EXPECT_EQ(pdfw_procset_merge_resources(&f.hooks, PDFW_PROCSET_TEXT | PDFW_PROCSET_IMAGEB, work),
              1);
    EXPECT_EQ(work, text);  // the reference stays
    ASSERT_EQ(f.rewrites.size(), 1u);
    EXPECT_EQ(f.rewrites[0].first, 9);
    // The rewrite is the whole object with /Text appended before "]", followed by a space after
    // "endobj".
    EXPECT_EQ(f.rewrites[0].second, "9 0 obj\r[/PDF /ImageB/Text]\rendobj ");

    // Nothing missing: no rewrite.
    work = "<< /ProcSet 10 0 R >>";
    EXPECT_EQ(pdfw_procset_merge_resources(&f.hooks, PDFW_PROCSET_TEXT, work), 1);
    EXPECT_EQ(f.rewrites.size(), 1u);

    // A referenced dictionary, an object whose header names another number, and an object with no
    // offset all fail with -1. There is no rewrite and the text is unchanged.
    for (const char* bad :
         {"<< /ProcSet 11 0 R >>", "<< /ProcSet 12 0 R >>", "<< /ProcSet 14 0 R >>"}) {
        SCOPED_TRACE(bad);
        work = bad;
        EXPECT_EQ(pdfw_procset_merge_resources(&f.hooks, PDFW_PROCSET_TEXT, work), -1);
        EXPECT_EQ(work, bad);
    }
    EXPECT_EQ(f.rewrites.size(), 1u);

    PdfwScanHooks no_write = f.hooks;
    no_write.rewrite_object = nullptr;
    work = text;
    // Without a rewrite hook a referenced array cannot be changed, so the result is -1.
    EXPECT_EQ(pdfw_procset_merge_resources(&no_write, PDFW_PROCSET_TEXT, work), -1);
}

// /ProcSet given twice: the names go into the entry readers take, the last.
TEST(ProcSetMerge, IntoTheLastOfAKeyGivenTwice)
{
    // Only the last /ProcSet gets /Text; the first stays as it was.
    std::string text = "<< /ProcSet [/PDF] /Font << >> /ProcSet [/PDF /ImageB] >>";
    EXPECT_EQ(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text), 1);
    EXPECT_EQ(text, "<< /ProcSet [/PDF] /Font << >> /ProcSet [/PDF /ImageB/Text] >>");

    MemFile f;
    f.data = "%PDF-1.4\n";
    f.add_object(9, "9 0 obj [/PDF] endobj");
    const std::string by_reference = "<< /ProcSet [/PDF] /ProcSet 9 0 R >>";
    text = by_reference;
    EXPECT_EQ(pdfw_procset_merge_resources(&f.hooks, PDFW_PROCSET_TEXT, text), 1);
    EXPECT_EQ(text, by_reference);
    ASSERT_EQ(f.rewrites.size(), 1u);
    EXPECT_EQ(f.rewrites[0].second, "9 0 obj [/PDF/Text] endobj ");

    // Forty padding entries and a repeated key make the lookup refuse, so the merge refuses too.
    const std::string many = "<< /ProcSet [/PDF] " + pad_entries(40) + "/ProcSet [/PDF] >>";
    text = many;
    EXPECT_EQ(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text), -1);
    EXPECT_EQ(text, many);
}

// A resource category given twice: the entries go into the one readers
// take, the last, inline or by reference; never into one they do not read.
TEST(ResourceMerge, IntoTheLastOfAKeyGivenTwice)
{
    // One entry to add: key /FX0 with value 9 0 R.
    const std::vector<PdfwResourceEntry> entries = {{"/FX0", "9 0 R"}};
    MemFile f;
    f.data = "%PDF-1.4\n";
    f.add_object(7, "7 0 obj << /F9 5 0 R >> endobj");

    std::string text = "<< /Font << >> /Font << /F1 5 0 R >> >>";
    // The new entry goes at the end of the last /Font dictionary, before its ">>".
    EXPECT_EQ(pdfw_resource_merge(&f.hooks, text, 0, "/Font", entries), 1);
    EXPECT_EQ(text, "<< /Font << >> /Font << /F1 5 0 R /FX0 9 0 R >> >>");

    text = "<< /Font 7 0 R /Font << /F1 5 0 R >> >>";
    EXPECT_EQ(pdfw_resource_merge(&f.hooks, text, 0, "/Font", entries), 1);
    EXPECT_EQ(text, "<< /Font 7 0 R /Font << /F1 5 0 R /FX0 9 0 R >> >>");
    EXPECT_TRUE(f.rewrites.empty());

    // When the last /Font is a reference, the referenced object is rewritten and the text stays.
    const std::string last_by_reference = "<< /Font << /F1 5 0 R >> /Font 7 0 R >>";
    text = last_by_reference;
    EXPECT_EQ(pdfw_resource_merge(&f.hooks, text, 0, "/Font", entries), 1);
    EXPECT_EQ(text, last_by_reference);
    ASSERT_EQ(f.rewrites.size(), 1u);
    EXPECT_EQ(f.rewrites[0].first, 7);
    EXPECT_EQ(f.rewrites[0].second, "7 0 obj << /F9 5 0 R /FX0 9 0 R >> endobj ");

    // An entry already in the last counts; one only in the first does not.
    text = "<< /Font << /FX0 9 0 R >> /Font << >> >>";
    EXPECT_EQ(pdfw_resource_merge(&f.hooks, text, 0, "/Font", entries), 1);
    EXPECT_EQ(text, "<< /Font << /FX0 9 0 R >> /Font << /FX0 9 0 R >> >>");

    // Forty padding entries with a repeated /Font: the merge refuses and the text is kept.
    const std::string many = "<< /Font << >> " + pad_entries(40) + "/Font << >> >>";
    text = many;
    EXPECT_EQ(pdfw_resource_merge(&f.hooks, text, 0, "/Font", entries), -1);
    EXPECT_EQ(text, many);
}

// A resource name given twice: kept once where readers draw with one
// resource for it (the reading library with the first font of the name it
// can use, the others with the last), refused where they do not.
TEST(ResourceMerge, NamesGivenTwice)
{
    MemFile f;
    f.data = "%PDF-1.4\n";
    // Object 6 is null. Object 7 repeats /F1 with two targets, and object 8 is a font dictionary.
    f.add_object(6, "6 0 obj null endobj");
    f.add_object(7, "7 0 obj << /F1 5 0 R /F1 8 0 R >> endobj");
    f.add_object(8, "8 0 obj << /Type /Font >> endobj");

    // For /F1, the null and the reference to the null object 6 are not usable fonts. The first
    // usable one is therefore 5 0 R, which is also the last, so both kinds of reader agree and the
    // earlier two entries become single spaces. /G1 and /G#31 name the same resource, and the last
    // is kept.
    std::string text = "<< /Font << /F1 null /F1 6 0 R /F1 5 0 R >> /ExtGState << /G1 << /CA 1 "
                       ">> /G#31 <</CA  1>> >> >>";
    EXPECT_EQ(pdfw_resource_names_settle(&f.hooks, text, 0), 1);
    EXPECT_EQ(text, "<< /Font <<     /F1 5 0 R >> /ExtGState <<   /G#31 <</CA  1>> >> >>");
    // Other names given twice are taken last by every reader.
    text = "<< /XObject << /X1 1 0 R /X1 2 0 R >> >>";
    EXPECT_EQ(pdfw_resource_names_settle(&f.hooks, text, 0), 1);
    EXPECT_EQ(text, "<< /XObject <<   /X1 2 0 R >> >>");

    // In each refused text the readers would pick different resources: a usable first /F1 against
    // a null last, an inline font against a reference, or a repeat among 42 entries where the
    // lookup refuses. The text stays unchanged.
    const std::vector<std::string> refused_texts = {
        "<< /Font << /F1 5 0 R /F1 null >> >>",
        "<< /Font << /F1 << /Type /Font >> /F1 5 0 R >> >>",
        "<< /XObject << /X1 1 0 R " + pad_entries(40) + "/X1 2 0 R >> >>",
    };
    for (const std::string& refused : refused_texts) {
        text = refused;
        EXPECT_EQ(pdfw_resource_names_settle(&f.hooks, text, 0), -1) << refused;
        EXPECT_EQ(text, refused);
    }

    // A font dictionary of its own is checked as the merge completes it.
    const std::vector<PdfwResourceEntry> entries = {{"/FX0", "9 0 R"}};
    const std::string by_reference = "<< /Font 7 0 R >>";
    text = by_reference;
    // Settling looks only at the text, where /Font is a single reference, so it succeeds. The
    // merge then reads object 7, whose /F1 entries point at 5 and at the font 8, and refuses.
    EXPECT_EQ(pdfw_resource_names_settle(&f.hooks, text, 0), 1);
    EXPECT_EQ(pdfw_resource_merge(&f.hooks, text, 0, "/Font", entries), -1);
    EXPECT_EQ(text, by_reference);
    EXPECT_TRUE(f.rewrites.empty());
    // Object 10's first /F1 points at the null object 6, so 5 0 R settles it; the rewrite drops
    // the first entry and appends /FX0.
    f.add_object(10, "10 0 obj << /F1 6 0 R /F1 5 0 R >> endobj");
    text = "<< /Font 10 0 R >>";
    EXPECT_EQ(pdfw_resource_merge(&f.hooks, text, 0, "/Font", entries), 1);
    ASSERT_EQ(f.rewrites.size(), 1u);
    EXPECT_EQ(f.rewrites[0].second, "10 0 obj <<   /F1 5 0 R /FX0 9 0 R >> endobj ");
}

TEST(ProcSetMerge, ArrayObject)
{
    struct Case {
        std::string text;
        unsigned flags;
        int result;
        std::string expected;
    };
    // pdfw_procset_merge_array works on an array or an object holding one. It returns 1 when names
    // were added before the final "]" and 0 when none were missing. It returns -1 for a
    // dictionary, an unterminated array or a leading reference. A "]" inside a string does not
    // close the array.
    const Case cases[] = {
        {"[/PDF]", PDFW_PROCSET_TEXT, 1, "[/PDF/Text]"},
        {"5 0 obj [/PDF /Text] endobj", PDFW_PROCSET_TEXT, 0, "5 0 obj [/PDF /Text] endobj"},
        {"5 0 obj [/PDF (]) ] endobj", PDFW_PROCSET_IMAGEC, 1, "5 0 obj [/PDF (]) /ImageC] endobj"},
        {"<< >>", PDFW_PROCSET_TEXT, -1, "<< >>"},
        {"[/PDF", PDFW_PROCSET_TEXT, -1, "[/PDF"},
        {"5 0 R [/PDF]", PDFW_PROCSET_TEXT, -1, "5 0 R [/PDF]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(pdfw_procset_merge_array(c.flags, text), c.result);
        EXPECT_EQ(text, c.expected);
    }
}

// --- Robustness ------------------------------------------------------------------

// Runs every operation over `text`; each must end, stay within its input and
// keep its invariants.
void exercise(const std::string& text, std::mt19937& rng)
{
    MemFile f;
    // The text becomes object 9 at offset 0, and object 1 points at a random offset, possibly the
    // very end. Object 10 is a complete /ProcSet array for references the random texts may make.
    f.data = "9 0 obj " + text + " endobj\n";
    f.offsets = {{9, 0}, {1, static_cast<std::int64_t>(rng() % (f.data.size() + 1))}};
    f.add_object(10, "10 0 obj [/PDF /ImageB] endobj");
    // 0, 1 or 2: unlimited, one-byte or two-byte reads.
    f.max_read = rng() % 3;

    // A text source and file-backed sources with small blocks, until the
    // input ends.
    for (std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
        // Block 0 selects the text source; each file source first seeks to object 1's random
        // offset.
        PdfwScanSource src = block ? pdfw_scan_file(&f.hooks, block) : pdfw_scan_text(text);
        if (block)
            pdfw_raw_seek_object(src, 1);
        // The skip and search steps are followed by next_char so they move on from the byte they
        // stop on. The 1000-step cap only bounds the loop; the assertion after it requires the
        // input to be used up.
        for (int step = 0; step < 1000 && pdfw_raw_peek(src) >= 0; ++step) {
            switch (step % 6) {
            case 0:
                pdfw_raw_read_int(src);
                break;
            case 1:
                pdfw_raw_read_offset(src);
                break;
            case 2:
                pdfw_raw_skip_token_file(src);
                pdfw_raw_next_char(src);
                break;
            case 3:
                pdfw_raw_skip_space(src);
                pdfw_raw_next_char(src);
                break;
            case 4:
                pdfw_raw_skip_to_either(src, '<', '(');
                pdfw_raw_next_char(src);
                break;
            default:
                pdfw_raw_find_in_block(src, "obj", ">>");
                pdfw_raw_next_char(src);
            }
            // The cursor may never pass the count of valid bytes.
            ASSERT_LE(src.cursor, src.count);
        }
        ASSERT_EQ(pdfw_raw_peek(src), -1) << "input did not end: " << text;
        std::string slot;
        // The block copy runs at the end of input as well.
        pdfw_raw_copy_object_block(src, slot);
    }

    // A random start from 0 to the text size inclusive.
    PdfwTextCursor cur{text, rng() % (text.size() + 1)};
    std::string slot;
    pdfw_raw_copy_object(cur, slot);
    ASSERT_LE(slot.size(), text.size());
    // A result of 0 must leave the position at the end or on an "endobj" in any case.
    if (pdfw_raw_find_keyword(cur, "/ProcSet") == 0) {
        ASSERT_TRUE(cur.pos == text.size() ||
                    pdfw_strnicmp(text.substr(cur.pos), "endobj", 6) == 0);
    }
    pdfw_raw_read_int_mem(cur);
    ASSERT_LE(cur.pos, text.size());

    std::size_t out = 0;
    if (pdfw_raw_find_closing(text, "<<", ">>", out) == 1) {
        // The limit matches the no-opening case, where out is the length plus two.
        ASSERT_LE(out, text.size() + 2);
    }
    std::string value;
    pdfw_raw_get_value(&f.hooks, text, value, "/ProcSet");

    std::string merged = text;
    // Random flags from 0 to 15. A refused merge must leave the text as it was, and a successful
    // one must still yield a dictionary whose /ProcSet lookup succeeds.
    int r = pdfw_procset_merge_resources(&f.hooks, rng() % 16, merged);
    if (r != 1) {
        ASSERT_EQ(merged, text);
    } else {
        // A merged dictionary is still well formed and holds /ProcSet.
        std::size_t pos = 0;
        ASSERT_EQ(pdfw_dict_locate(merged, 0, pos), 1);
        PdfwDictEntry e;
        ASSERT_EQ(pdfw_dict_lookup(merged, pos, "/ProcSet", e), 1) << text;
    }
    std::string array = text;
    // A result of 0 or less must leave the text unchanged.
    if (pdfw_procset_merge_array(rng() % 16, array) <= 0) {
        ASSERT_EQ(array, text);
    }
}

// Texts built mostly from the bytes and words the scanner reacts to.
TEST(ScanRobustness, RandomPdfLikeText)
{
    // A fixed seed makes every run see the same texts, so a failing round can be reproduced by its
    // number.
    std::mt19937 rng(20261214);
    // The s suffix keeps the NUL in the alphabet; a plain literal would end there.
    const std::string alphabet = "<>[]()/% \r\n\t\0\\#0123456789RobjendProcSetPDFTextImageB"s;
    const std::vector<std::string> words = {"endobj",
                                            "/ProcSet",
                                            "<<",
                                            ">>",
                                            "obj",
                                            " 0 R",
                                            "/Text",
                                            "9 0 obj",
                                            "(",
                                            ")",
                                            "%",
                                            "\n",
                                            "<< /ProcSet [/PDF] >>"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Up to 159 bytes; an appended word may take the text past len.
        std::size_t len = rng() % 160;
        while (text.size() < len) {
            if (rng() % 4 == 0)
                text += words[rng() % words.size()];
            else
                text += alphabet[rng() % alphabet.size()];
        }
        ASSERT_NO_FATAL_FAILURE(exercise(text, rng)) << round;
    }
}

// Declared first because dictionaries and values generate each other.
std::string random_dict(std::mt19937& rng, int depth);

std::string random_value(std::mt19937& rng, int depth)
{
    // Beyond depth 3 only the first five kinds can be chosen, none of which recurse, so generation
    // ends.
    switch (rng() % (depth > 3 ? 5 : 8)) {
    case 0:
        return "/N" + std::to_string(rng() % 10);
    case 1:
        return std::to_string(rng() % 1000);
    case 2:
        // A string holding an escaped parenthesis, ">>" and "/ProcSet [", all of which must be
        // skipped as string content.
        return "(s (nested) \\) >> /ProcSet [)";
    case 3:
        return "<a1 b2>";
    case 4:
        // References to objects 9, 10 and 11; in the file exercise builds, 9 and 10 have offsets
        // and 11 does not.
        return std::to_string(9 + rng() % 3) + " 0 R";
    case 5: {
        std::string a = "[";
        for (unsigned i = rng() % 4; i > 0; --i)
            a += random_value(rng, depth + 1) + (rng() % 2 ? " " : "");
        return a + "]";
    }
    case 6:
        return random_dict(rng, depth + 1);
    default:
        return "[/PDF /Text]";
    }
}

std::string random_dict(std::mt19937& rng, int depth)
{
    // Near misses of /ProcSet: a longer name, an escaped spelling the merge treats as /ProcSet,
    // and a lowercase one.
    static const char* const keys[] = {"/ProcSet", "/ProcSetX",  "/Font",
                                       "/XObject", "/Proc#53et", "/procset"};
    std::string d = "<<";
    for (unsigned i = rng() % 5; i > 0; --i) {
        d += keys[rng() % std::size(keys)];
        d += rng() % 2 ? " " : "";
        d += random_value(rng, depth);
        // A comment holding ">>" up to an LF, which must not end the dictionary.
        if (rng() % 3 == 0)
            d += "% comment >>\n";
    }
    return d + ">>";
}

// Resource dictionaries, some of them damaged by a few byte edits.
TEST(ScanRobustness, RandomDictionaries)
{
    std::mt19937 rng(1234);
    const std::string edits = "<>[]()/%\\ 0R";
    // Leading forms the merge accepts before the dictionary.
    const char* const leads[] = {"", "/Resources ", "7 0 obj ", "  "};
    int merged = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = leads[rng() % std::size(leads)] + random_dict(rng, 0);
        // A quarter of the rounds get one to three edits. Each deletes a byte, inserts one from
        // edits, or cuts the text at a random point.
        for (unsigned n = rng() % 4 == 0 ? 1 + rng() % 3 : 0; n > 0 && !text.empty(); --n) {
            std::size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                text.erase(at, 1);
                break;
            case 1:
                text.insert(at, 1, edits[rng() % edits.size()]);
                break;
            default:
                text.resize(at);
            }
        }
        // The merge works on a copy, so exercise still receives the edited text.
        std::string copy = text;
        merged += pdfw_procset_merge_resources(nullptr, rng() % 16, copy) == 1;
        ASSERT_NO_FATAL_FAILURE(exercise(text, rng)) << round;
    }
    EXPECT_GT(merged, 1000);  // the merge itself is exercised, not only its refusals
}

// Texts of any bytes.
TEST(ScanRobustness, RandomBytes)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        // 0 to 299 random bytes; odd rounds start with "<<" so the dictionary paths are reached
        // too.
        std::string text(rng() % 300, '\0');
        for (char& c : text)
            c = static_cast<char>(rng() & 0xff);
        if (round % 2)
            text = "<<" + text;
        ASSERT_NO_FATAL_FAILURE(exercise(text, rng)) << round;
    }
}

}  // namespace

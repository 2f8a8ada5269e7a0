// Type 1 font programs: PFB segments and PFA hexadecimal sections, from a
// real font and from damaged copies of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdfw/fonts/type1_embed.h"
#include "pdfw_test_util.h"

namespace {

// Path to a real PFB font. The tests that read it skip when it is absent.
const std::string kPfb = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";

// Views the string's bytes as unsigned bytes without copying, so the span is valid only while `s`
// lives and is not changed.
std::span<const uint8_t> bytes_of(const std::string& s)
{
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Encodes `v` as four little-endian bytes, low byte first. For example, 0x00000102 becomes 02 01
// 00 00.
std::string u32le(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

// Builds one PFB segment: the 0x80 marker, the type byte, the data length as four little-endian
// bytes, then the data. For example, segment(2, kBinary) is 6 + 6 = 12 bytes long.
std::string segment(int type, const std::string& data)
{
    return std::string("\x80", 1) + static_cast<char>(type) +
        u32le(static_cast<uint32_t>(data.size())) + data;
}

// End mark: the 0x80 marker and type 3, with no length field.
const std::string kEnd("\x80\x03", 2);
const std::string kClear = "%!PS-AdobeFont-1.0: Test 1.0\n/FontName /Test def\ncurrentfile eexec\n";
// The explicit length of 6 keeps the embedded zero byte, which a C-string constructor would stop
// at.
const std::string kBinary = std::string("\x01\x02\xFF\x00\x80\x7F", 6);
const std::string kTrailer = "0000000000000000\n0000000000000000\ncleartomark\n";

// Writes two lower-case hexadecimal digits per byte, with a newline after every `per_line` bytes
// and after the last byte. For example, kBinary with 4 per line gives "0102ff00\n807f\n".
std::string hex_lines(const std::string& data, size_t per_line)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        out += digits[static_cast<uint8_t>(data[i]) >> 4];
        out += digits[static_cast<uint8_t>(data[i]) & 15];
        if ((i + 1) % per_line == 0 || i + 1 == data.size())
            out += '\n';
    }
    return out;
}

TEST(Type1Program, PfbSegments)
{
    PdfwType1Program p;
    std::string detail;
    // Well-formed PFB: clear text, binary, trailer, end mark. Its program bytes are the three
    // segment bodies joined.
    const std::string pfb = segment(1, kClear) + segment(2, kBinary) + segment(1, kTrailer) + kEnd;
    // A result of 1 means success. On failure `detail` carries the reason, which the stream
    // operator prints.
    ASSERT_EQ(pdfw_fontfile_parse(bytes_of(pfb), p, detail), 1) << detail;
    EXPECT_EQ(p.length1, static_cast<int64_t>(kClear.size()));
    EXPECT_EQ(p.length2, static_cast<int64_t>(kBinary.size()));
    EXPECT_EQ(p.length3, static_cast<int64_t>(kTrailer.size()));
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), kClear + kBinary + kTrailer);

    // Several binary segments are one binary section.
    const std::string split = segment(1, kClear) + segment(2, kBinary.substr(0, 2)) +
        segment(2, kBinary.substr(2)) + segment(1, kTrailer) + kEnd;
    // The same `p` is parsed into again, so these checks show that a second parse replaces the
    // first result rather than adding to it.
    ASSERT_EQ(pdfw_fontfile_parse(bytes_of(split), p, detail), 1) << detail;
    EXPECT_EQ(p.length2, static_cast<int64_t>(kBinary.size()));
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), kClear + kBinary + kTrailer);
}

struct BadCase {
    const char* name;
    std::string data;
};

TEST(Type1Program, DamagedPfbFilesFail)
{
    const std::string good = segment(1, kClear) + segment(2, kBinary) + segment(1, kTrailer) + kEnd;
    std::string huge = good;
    // Bytes 2 to 5 hold the first segment's length field; here it claims 4 GiB.
    huge.replace(2, 4, u32le(0xFFFFFFFFu));
    std::string longer = good;
    // The first segment now claims the whole file's size, which is more than remains after its
    // 6-byte header.
    longer.replace(2, 4, u32le(static_cast<uint32_t>(good.size())));
    // Each case breaks one rule of the segment order (clear, binary or binaries, clear, end) or of
    // the header format. The last case cuts the file after 3 of the 6 binary bytes.
    const BadCase cases[] = {
        {"empty", ""},
        {"header only", std::string("\x80", 1)},
        {"length cut", good.substr(0, 4)},
        {"huge length", huge},
        {"length past the end", longer},
        {"second segment is clear text", segment(1, kClear) + segment(1, kTrailer) + kEnd},
        {"no binary segment", segment(1, kClear) + kEnd},
        {"no trailer", segment(1, kClear) + segment(2, kBinary) + kEnd},
        {"no end mark", segment(1, kClear) + segment(2, kBinary) + segment(1, kTrailer)},
        {"segment after the trailer",
         segment(1, kClear) + segment(2, kBinary) + segment(1, kTrailer) + segment(2, kBinary) +
             kEnd},
        {"unknown segment type",
         segment(1, kClear) + segment(2, kBinary) + segment(7, kTrailer) + kEnd},
        {"not a font", segment(1, "hello\n") + segment(2, kBinary) + segment(1, kTrailer) + kEnd},
        {"truncated in the binary segment", good.substr(0, 6 + kClear.size() + 6 + 3)},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        PdfwType1Program p;
        std::string detail;
        // Calls the PFB reader directly so that no form detection is involved. Every case must
        // return 0 and leave a non-empty reason.
        EXPECT_EQ(pdfw_fontfile_read_pfb(bytes_of(c.data), p, detail), 0);
        EXPECT_FALSE(detail.empty());
    }
}

TEST(Type1Program, PfaSections)
{
    PdfwType1Program p;
    std::string detail;
    // PFA form: the clear text ending in the eexec line, hexadecimal lines, then the trailer of
    // zeros. It parses to the same bytes as the PFB above.
    const std::string pfa = kClear + hex_lines(kBinary, 4) + kTrailer;
    ASSERT_EQ(pdfw_fontfile_parse(bytes_of(pfa), p, detail), 1) << detail;
    EXPECT_EQ(p.length1, static_cast<int64_t>(kClear.size()));  // the eexec line is clear text
    EXPECT_EQ(p.length2, static_cast<int64_t>(kBinary.size()));
    EXPECT_EQ(p.length3, static_cast<int64_t>(kTrailer.size()));  // from the first line of zeros
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), kClear + kBinary + kTrailer);

    // CR LF and CR line ends become LF; upper-case digits and blanks in the
    // hexadecimal lines are read; a digit pair may span two lines.
    std::string crlf = kClear + "01 02FF\r\n00 8\r\n07f\r" + kTrailer;
    // Each replacement makes the string one byte longer, so the next search starts at at + 2, just
    // past the inserted CR LF.
    for (size_t at = crlf.find('\n'); at < kClear.size(); at = crlf.find('\n', at + 2))
        crlf.replace(at, 1, "\r\n");
    // The hexadecimal text reads 01 02 FF 00, then "8" and "0" across the CR LF make 80, then 7f.
    // This equals kBinary.
    ASSERT_EQ(pdfw_fontfile_parse(bytes_of(crlf), p, detail), 1) << detail;
    EXPECT_EQ(std::string(p.bytes.begin(), p.bytes.end()), kClear + kBinary + kTrailer);
}

TEST(Type1Program, DamagedPfaFilesFail)
{
    const BadCase cases[] = {
        {"not a font", "hello\ncurrentfile eexec\n0102\n"},
        {"no eexec section", kClear.substr(0, kClear.find("currentfile")) + kTrailer},
        {"bad hexadecimal digit", kClear + "01zz\n" + kTrailer},
        {"binary eexec section", kClear + kBinary + "\n" + kTrailer},
        {"odd digit count", kClear + "010\n" + kTrailer},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        PdfwType1Program p;
        std::string detail;
        // Calls the PFA reader directly. Each damaged text must return 0 with a reason.
        EXPECT_EQ(pdfw_fontfile_read_pfa(bytes_of(c.data), p, detail), 0);
        EXPECT_FALSE(detail.empty());
    }
}

TEST(Type1Program, RealPfbAndItsPfaGiveTheSameProgram)
{
    if (!std::filesystem::exists(kPfb))
        GTEST_SKIP() << "no URW fonts";
    pdfw_test::ScratchDir dir;
    PdfwType1Program pfb;
    std::string detail;
    // Loads by path, so the form is decided from the file's content.
    ASSERT_EQ(pdfw_fontfile_load(kPfb, pfb, detail), 1) << detail;
    // The three sections together cover the whole program buffer with no gap.
    EXPECT_EQ(pfb.length1 + pfb.length2 + pfb.length3, static_cast<int64_t>(pfb.bytes.size()));
    EXPECT_GT(pfb.length2, 10000);

    const std::string all(pfb.bytes.begin(), pfb.bytes.end());
    const auto l1 = static_cast<size_t>(pfb.length1);
    const auto l2 = static_cast<size_t>(pfb.length2);
    // Writes a PFA made from the PFB's own sections: the clear and trailer bytes unchanged, and
    // the binary section as 32 bytes per hexadecimal line.
    const std::string pfa_path = dir.file("font.pfa");
    pdfw_test::write_file(
        pfa_path, all.substr(0, l1) + hex_lines(all.substr(l1, l2), 32) + all.substr(l1 + l2));
    PdfwType1Program pfa;
    ASSERT_EQ(pdfw_fontfile_load(pfa_path, pfa, detail), 1) << detail;
    // Both forms must give byte-identical programs and the same three lengths.
    EXPECT_EQ(pfa.bytes, pfb.bytes);
    EXPECT_EQ(pfa.length1, pfb.length1);
    EXPECT_EQ(pfa.length2, pfb.length2);
    EXPECT_EQ(pfa.length3, pfb.length3);

    // Every truncation of the real file fails cleanly.
    const std::string raw = pdfw_test::read_file(kPfb);
    // Cuts every byte for the first 64 bytes, where the first segment header lies, then every 997
    // bytes. Cut 0 covers the empty input.
    for (size_t cut = 0; cut < raw.size(); cut += cut < 64 ? 1 : 997) {
        PdfwType1Program p;
        EXPECT_EQ(pdfw_fontfile_parse(bytes_of(raw.substr(0, cut)), p, detail), 0) << cut;
    }
    // A path that does not exist returns 0.
    EXPECT_EQ(pdfw_fontfile_load(dir.file("missing.pfb"), pfa, detail), 0);
}

}  // namespace

namespace {

// Damaged bytes anywhere in a real file: the parse ends with a result,
// and a sound result covers exactly the bytes it delivered.
TEST(Type1Program, FlippedBytesOfARealFile)
{
    if (!std::filesystem::exists(kPfb))
        GTEST_SKIP() << "no URW fonts";
    const std::string raw = pdfw_test::read_file(kPfb);
    // xorshift32 generator with shifts 13, 17 and 5. The fixed seed makes the damage repeat
    // identically from run to run.
    uint32_t x = 2463534242u;
    for (int round = 0; round < 400; ++round) {
        std::string data = raw;
        for (int k = 0; k < 3; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // Mostly segment headers and their lengths.
            const size_t heads[] = {0, 6 + 896, 6 + 896 + 6 + 102573, raw.size() - 2};
            // An odd `x` hits one of the six bytes at a header offset; an even `x` hits any byte.
            // The new byte value is the top byte of `x`.
            const size_t at = (x & 1) ? heads[(x >> 1) % 4] + (x >> 3) % 6 : (x >> 1) % data.size();
            // A header offset plus up to 5 can run past the end near the end mark; such hits are
            // dropped.
            if (at < data.size())
                data[at] = static_cast<char>(x >> 24);
        }
        PdfwType1Program p;
        std::string detail;
        // The only rules checked: a successful parse has consistent lengths and never delivers
        // more bytes than it was given, and a failed parse always has a reason.
        if (pdfw_fontfile_parse(bytes_of(data), p, detail) == 1) {
            EXPECT_EQ(p.length1 + p.length2 + p.length3, static_cast<int64_t>(p.bytes.size()));
            EXPECT_LE(p.bytes.size(), data.size());
        } else {
            EXPECT_FALSE(detail.empty());
        }
    }
}

}  // namespace

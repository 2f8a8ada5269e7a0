// Stream objects read straight from the file: the head parser on its own,
// and ReaderDoc::storedStream against the reading library's own reading.
#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_stream.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <poppler/Object.h>
#include <poppler/Stream.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace reader_test;

// The span views the string's own bytes and is valid only while the string lives; callers use it
// within one expression.
std::span<const std::uint8_t> bytesOf(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// `text` marks with "DATA" where the stream's data must begin; `length` is the direct /Length, or
// -1 when the length is given by a reference.
struct HeadCase {
    const char* name;
    std::string text;  // object 7 0, "DATA" where the data begins
    bool parsed;
    std::int64_t length;  // -1: indirect
    pdfw::StoredFilter filter;
};

class StoredStreamHead : public ::testing::TestWithParam<HeadCase> { };

TEST_P(StoredStreamHead, ParsesWhatTheFormatAllows)
{
    const HeadCase& c = GetParam();
    // The head is parsed for object 7 0 only; a different number or generation in the text is
    // refused.
    const auto head = pdfw::parseStoredStreamHead(bytesOf(c.text), 7, 0);
    ASSERT_EQ(head.has_value(), c.parsed) << c.text;
    if (!head)
        return;
    // dataStart must point just past the end-of-line after "stream", at the first data byte.
    EXPECT_EQ(c.text.substr(head->dataStart, 4), "DATA");
    EXPECT_EQ(head->length, c.length);
    // An indirect length must report the referenced object, 8 0, so the caller can read it.
    if (c.length < 0) {
        EXPECT_EQ(head->lengthNum, 8);
        EXPECT_EQ(head->lengthGen, 0);
    }
    EXPECT_EQ(head->filter, c.filter);
}

using F = pdfw::StoredFilter;
// A one-element filter array with the short name /Fl counts as Flate, and a null DecodeParms is
// ignored, while a predictor or two filters give Other. Comments, strings with escaped
// parentheses, hex strings, reals and nested values are skipped over. A CR alone after "stream",
// an external /F file, a real length, a missing /Length, a # escape in a name, a cut-off or
// unbalanced head, and empty input are all refused.
INSTANTIATE_TEST_SUITE_P(
    Heads, StoredStreamHead,
    ::testing::Values(
        HeadCase{"Plain", "7 0 obj\n<</Length 4>>\nstream\nDATA", true, 4, F::None},
        HeadCase{"CrLf", "7 0 obj <</Length 4>> stream\r\nDATA", true, 4, F::None},
        HeadCase{"Flate", "7 0 obj<</Length 8 0 R/Filter/FlateDecode>>stream\nDATA", true, -1,
                 F::Flate},
        HeadCase{"FlateArray", "7 0 obj << /Filter [ /Fl ] /Length 4 >> stream\nDATA", true, 4,
                 F::Flate},
        HeadCase{"NullParms",
                 "7 0 obj << /Filter /FlateDecode /DecodeParms null /Length 4 >>\nstream\nDATA",
                 true, 4, F::Flate},
        HeadCase{"Predictor",
                 "7 0 obj << /Filter /FlateDecode /DecodeParms << /Predictor 12 >> /Length 4 "
                 ">>\nstream\nDATA",
                 true, 4, F::Other},
        HeadCase{"TwoFilters",
                 "7 0 obj << /Filter [/ASCIIHexDecode /FlateDecode] /Length 4 >>\nstream\nDATA",
                 true, 4, F::Other},
        HeadCase{"OtherFilter", "7 0 obj << /Filter /LZWDecode /Length 4 >>\nstream\nDATA", true, 4,
                 F::Other},
        HeadCase{"CommentsAndValues",
                 "7 0 obj % a comment\n<< /Type /XObject /Name (a\\) b (c) d) /Id <0aff> /Box [0 0 "
                 "1.5 -2] "
                 "/Sub << /A [ << /B null >> ] >> /Length 4 % four\n>>\nstream\nDATA",
                 true, 4, F::None},
        HeadCase{"OtherObject", "6 0 obj\n<</Length 4>>\nstream\nDATA", false, 0, F::None},
        HeadCase{"OtherGeneration", "7 1 obj\n<</Length 4>>\nstream\nDATA", false, 0, F::None},
        HeadCase{"NoStream", "7 0 obj\n<</Length 4>>\nendobj\nDATA", false, 0, F::None},
        HeadCase{"NoLength", "7 0 obj\n<</Filter /FlateDecode>>\nstream\nDATA", false, 0, F::None},
        HeadCase{"RealLength", "7 0 obj\n<</Length 4.0>>\nstream\nDATA", false, 0, F::None},
        HeadCase{"CrAlone", "7 0 obj\n<</Length 4>>\nstream\rDATA", false, 0, F::None},
        HeadCase{"ExternalFile", "7 0 obj\n<</Length 4 /F (a.bin)>>\nstream\nDATA", false, 0,
                 F::None},
        HeadCase{"EscapedName", "7 0 obj\n<</Len#67th 4 /Length 4>>\nstream\nDATA", false, 0,
                 F::None},
        HeadCase{"CutOff", "7 0 obj\n<</Length 4 /Name (abc", false, 0, F::None},
        HeadCase{"Unbalanced", "7 0 obj\n<</Length 4 /A [1 2>>\nstream\nDATA", false, 0, F::None},
        HeadCase{"Empty", "", false, 0, F::None}),
    [](const auto& info) { return std::string(info.param.name); });

// Two hundred levels of arrays are refused although they are balanced, so nesting is limited.
TEST(StoredStreamHeadLimits, DeepNestingIsRefused)
{
    std::string text = "7 0 obj\n<</Length 4 /A ";
    for (int i = 0; i < 200; ++i)
        text += "[";
    for (int i = 0; i < 200; ++i)
        text += "]";
    text += ">>\nstream\nDATA";
    EXPECT_FALSE(pdfw::parseStoredStreamHead(bytesOf(text), 7, 0));
}

// Only a non-negative plain integer read straight as the whole object is accepted, and there must
// be a byte after "endobj"; references, reals, signs, eleven digits, a glued keyword, another
// number or generation, and a dictionary all give nothing.
TEST(StoredInteger, PlainIntegerObjectsOnly)
{
    struct Case {
        const char* text;  // object 8 0
        std::optional<std::int64_t> value;
    };
    const std::vector<Case> cases{
        {"8 0 obj\n181\nendobj\n", 181},
        {"8 0 obj 0 endobj ", 0},
        {"\r\n8 0 obj %c\r\n 42 %d\r\nendobj\r\n", 42},
        {"8 0 obj\n181\nendobj", std::nullopt},  // cut off after the keyword
        {"8 0 obj 181 0 R endobj ", std::nullopt},
        {"8 0 obj 181.5 endobj ", std::nullopt},
        {"8 0 obj -4 endobj ", std::nullopt},
        {"8 0 obj +4 endobj ", std::nullopt},
        {"8 0 obj 99999999999 endobj ", std::nullopt},
        {"8 0 obj 181 endobjx ", std::nullopt},
        {"8 0 obj 181", std::nullopt},
        {"9 0 obj 181 endobj ", std::nullopt},
        {"8 1 obj 181 endobj ", std::nullopt},
        {"8 0 obj << /Length 3 >> endobj ", std::nullopt},
    };
    // SCOPED_TRACE tags any failure with the input text of that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pdfw::parseStoredInteger(bytesOf(c.text), 8, 0), c.value);
    }
}

// At most one line end, as LF, CRLF or CR, may stand before "endstream"; two line ends, a space,
// another keyword, a truncated keyword or empty input are refused.
TEST(StoredStreamEnd, EndOfLineThenKeyword)
{
    for (const char* ok : {"endstream", "\nendstream", "\r\nendstream", "\rendstream"})
        EXPECT_TRUE(pdfw::storedStreamEndsHere(bytesOf(ok))) << ok;
    for (const char* bad : {"", "\n\nendstream", " endstream", "endobj", "\nendstrea"})
        EXPECT_FALSE(pdfw::storedStreamEndsHere(bytesOf(bad))) << bad;
}

class StoredStreamTest : public ReaderTest {
protected:
    // Every stream the located bytes of which can be read straight: their
    // bytes must be the library's own stored bytes. Returns how many were
    // located.
    int compareAll(const fs::path& pdf, const std::optional<std::string>& owner = std::nullopt)
    {
        // The owner password, when given, is used to open encrypted files.
        pdfw::ReaderDoc doc(pdf.string(), owner, std::nullopt);
        EXPECT_TRUE(doc.isOk());
        // One scratch buffer is passed to every storedStream call in the loop.
        std::vector<std::uint8_t> work;
        int located = 0;
        for (int n = 1; n < doc.numObjects(); ++n) {
            const auto entry = doc.xrefEntry(n);
            if (!entry || entry->kind == pdfw::XrefEntryKind::Free)
                continue;
            // Only uncompressed entries carry a generation; for any other kind generation 0 is
            // used.
            const int gen =
                entry->kind == pdfw::XrefEntryKind::Uncompressed ? entry->generation : 0;
            const Object object = doc.fetch(n, gen).library().copy();
            const auto stored = doc.storedStream(n, gen, work);
            // An object that is not a stream must never be located as one.
            if (!object.isStream()) {
                EXPECT_FALSE(stored) << "object " << n << " is no stream";
                continue;
            }
            // Streams that cannot be located straight are skipped rather than counted as failures.
            if (!stored)
                continue;
            ++located;
            std::vector<std::uint8_t> expected;
            // The library's raw stored bytes, before any filter is applied, are the reference,
            // read with a cap of 1 << 24 bytes (16 MiB).
            EXPECT_TRUE(pdfw::readRawStream(pdfw::ReaderValue::of(object), expected, 1 << 24));
            std::vector<std::uint8_t> got(static_cast<std::size_t>(stored->length));
            // Exactly `length` bytes are read at the located offset, and the read must return that
            // full count before the bytes are compared.
            EXPECT_EQ(doc.file().readAt(stored->offset, got), stored->length);
            EXPECT_EQ(got, expected) << "object " << n;
        }
        return located;
    }
};

TEST_F(StoredStreamTest, InterpreterFileStreamsMatchTheLibrary)
{
    // More than three streams must be located straight in the interpreter's file.
    EXPECT_GT(compareAll(makePdf("a.pdf", 3)), 3);
}

TEST_F(StoredStreamTest, BytesBeforeTheHeaderAreCounted)
{
    const fs::path pdf = makePdf("a.pdf", 2);
    const fs::path shifted = path("shifted.pdf");
    // The 26 bytes of prefix shift every object; located streams must still hold the library's
    // bytes, so the offsets must account for them.
    write_file(shifted, "garbage before the header\n" + read_file(pdf));
    EXPECT_GT(compareAll(shifted), 1);
}

TEST_F(StoredStreamTest, ObjectStreamsAndEncryptionAreLeftToTheLibrary)
{
    const fs::path pdf = makePdf("a.pdf", 2);
    // Objects inside object streams have no offset of their own.
    const fs::path packed = qpdf(pdf, "packed.pdf", "--object-streams=generate");
    // Objects in object streams are not located, but any stream that is located must still match.
    compareAll(packed);
    const fs::path locked = qpdf(pdf, "locked.pdf", "--encrypt u o 128 --use-aes=n --");
    // No stream of the encrypted file is located straight; all of them are left to the library.
    EXPECT_EQ(compareAll(locked, std::string("o")), 0);
}

TEST_F(StoredStreamTest, WrongLengthIsLeftToTheLibrary)
{
    // Object 3 has the right length for "hello", object 4 is one byte short, object 5's length
    // refers to object 4, which is a stream, and object 6's length runs past the end of the file.
    const std::string good = classicPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
         "<< /Length 5 >>\nstream\nhello\nendstream", "<< /Length 4 >>\nstream\nhello\nendstream",
         "<< /Length 4 0 R >>\nstream\nhello\nendstream",
         "<< /Length 99 >>\nstream\nhello\nendstream"},
        "%PDF-1.4\n", "", "\n");
    const fs::path pdf = path("lengths.pdf");
    write_file(pdf, good);
    pdfw::ReaderDoc doc(pdf.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    std::vector<std::uint8_t> work;
    const auto ok = doc.storedStream(3, 0, work);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->length, 5);
    // Nothing stands before the header, so the located offset is a position in `good` and points
    // at the first data byte.
    EXPECT_EQ(good.substr(static_cast<std::size_t>(ok->offset), 5), "hello");
    // Four bytes in, the data is followed by "o" rather than a line end and endstream, so the
    // length is not accepted.
    EXPECT_FALSE(doc.storedStream(4, 0, work)) << "no endstream after four bytes";
    EXPECT_FALSE(doc.storedStream(5, 0, work)) << "the length object is a stream";
    EXPECT_FALSE(doc.storedStream(6, 0, work)) << "the length runs past the file";
    EXPECT_FALSE(doc.storedStream(3, 1, work)) << "another generation";
    EXPECT_FALSE(doc.storedStream(1, 0, work)) << "no stream";
}

}  // namespace

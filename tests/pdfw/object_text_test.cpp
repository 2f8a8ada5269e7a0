// Reading-library objects written back as text, the dictionary string
// conversions and the two text edits.

#include <gtest/gtest.h>

#include <poppler/Object.h>
#include <poppler/Array.h>
#include <poppler/Dict.h>
#include <poppler/Stream.h>
#include <poppler/goo/GooString.h>

#include "pdfw/core/doc_internal.h"
#include "pdfw/update/object_text.h"
#include "pdfw/reader/reader_globals.h"
#include "tests/pdfw/fake_crypt.h"

namespace {

// The dictionaries and arrays built here resolve no references, so they get no cross-reference
// table.
XRef* const kNoXref = nullptr;

Object name(const char* n) { return Object(objName, n); }
// The Object takes the new GooString. The std::string length is used, so embedded NUL bytes stay
// in the string.
Object str(const std::string& s) { return Object(new GooString(s)); }

// Each value is moved out of the caller's Object, leaving it empty. Keys keep insertion order,
// which the written text follows.
Object dict(std::initializer_list<std::pair<const char*, Object*>> entries)
{
    auto* d = new Dict(kNoXref);
    for (const auto& [key, value] : entries)
        d->add(key, std::move(*value));
    return Object(d);
}

class ObjectTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc_ = pdfw_new();
        ASSERT_NE(doc_, nullptr);
    }
    void TearDown() override { pdfw_delete(doc_); }

    // Writes obj into a fresh string with the given copy mode, length index and optional
    // renumbering. The first argument is always passed as null here.
    std::string text(const Object& obj, int mode = PDFW_COPY_PLAIN, int lengthIndex = 0,
                     const PdfwRenumber* renumber = nullptr)
    {
        std::string out;
        pdfw_update_object_to_text(nullptr, doc_, pdfw::ReaderValue::of(obj), out, mode,
                                   lengthIndex, renumber);
        return out;
    }

    PdfwDoc* doc_ = nullptr;
};

TEST_F(ObjectTextTest, ScalarsAndStrings)
{
    struct Case {
        Object obj;
        std::string expected;
    };
    // Reals print with up to twelve decimals, and whole values get a trailing .0, so tiny values
    // such as 1e-15 print as 0.0. A string holding a NUL is written as hex. Names escape -, space
    // and . as #xx. A hex-string object is written in parentheses with its raw bytes.
    Case cases[] = {
        {Object(true), "true "},
        {Object(false), "false "},
        {Object(-42), "-42 "},
        {Object(static_cast<long long>(9000000000LL)), "9000000000 "},
        {Object(0.5), "0.5 "},
        {Object(612.0), "612.0 "},
        {Object(-1.25), "-1.25 "},
        {Object(0.001), "0.001 "},
        {Object(0.0), "0.0 "},
        {Object(1e-15), "0.0 "},
        {Object(-1e-15), "0.0 "},
        {Object(1.0 / 3.0), "0.333333333333 "},
        {Object(objNull), "null "},
        {str("a(b"), "(a\\(b) "},
        {str("x\ny\\"), "(x\\ny\\\\) "},
        {str(std::string("a\0b", 3)), "<610062> "},
        {name("Times-Roman"), "/Times#2dRoman "},
        {name("A B"), "/A#20B "},
        {name("A.B"), "/A#2eB "},
        {Object(objHexString, new GooString("\xFF\x01")), "(\xFF\x01) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.obj), c.expected);
}

TEST_F(ObjectTextTest, DictionaryAndArrayInStoredOrder)
{
    auto* arr = new Array(kNoXref);
    arr->add(Object(Ref{12, 0}));
    arr->add(Object(3));
    Object a(arr);
    Object real(0.0);
    Object type = name("Page");
    const Object d = dict({{"Type", &type}, {"Kids", &a}, {"Zero", &real}});
    // Entries appear in insertion order, each token followed by a space, and the zero real is
    // written rather than dropped.
    EXPECT_EQ(text(d), "<< /Type /Page /Kids [ 12 0 R 3 ] /Zero 0.0 >> ");
}

TEST_F(ObjectTextTest, CopyModes)
{
    Object pages(Ref{3, 0});
    Object outlines(Ref{7, 0});
    Object inner_pages(Ref{4, 0});
    Object inner = dict({{"Pages", &inner_pages}});
    const Object catalog = dict({{"Pages", &pages}, {"Outlines", &outlines}, {"Nested", &inner}});
    // Every reference is shifted up by 100 with generation 0, so 3 0 R becomes 103 0 R.
    const PdfwRenumber plus100 = [](pdfw::ReaderRef r) { return pdfw::ReaderRef{r.num + 100, 0}; };
    // This mode drops the /Pages entries at every depth, leaving Nested empty, and renumbers the
    // rest.
    EXPECT_EQ(text(catalog, PDFW_COPY_RENUMBER_NO_PAGES, 0, &plus100),
              "<< /Outlines 107 0 R /Nested << >> >> ");
    EXPECT_EQ(text(catalog, PDFW_COPY_RENUMBER, 0, &plus100),
              "<< /Pages 103 0 R /Outlines 107 0 R /Nested << /Pages 104 0 R >> >> ");
    // k above 1 keeps references to object k - 1.
    EXPECT_EQ(text(catalog, 8, 0, &plus100),
              "<< /Pages 103 0 R /Outlines 7 0 R /Nested << /Pages 104 0 R >> >> ");
    // Plain mode ignores the renumbering function entirely.
    EXPECT_EQ(text(catalog, PDFW_COPY_PLAIN, 0, &plus100),
              "<< /Pages 3 0 R /Outlines 7 0 R /Nested << /Pages 4 0 R >> >> ");
}

TEST_F(ObjectTextTest, LengthIndexGivesTheAesLength)
{
    // Each pair fits 16 * (length / 16 + 2). For example, 100 gives 6 + 2 blocks, 128 bytes; 15
    // gives 2 blocks, 32; 16 gives 3 blocks, 48.
    for (const auto& [length, expected] :
         {std::pair{100, 128}, {96, 128}, {0, 32}, {15, 32}, {16, 48}}) {
        auto* d = new Dict(kNoXref);
        d->add("Filter", name("FlateDecode"));
        d->add("Length", Object(length));
        d->add("Other", Object(length));
        // The plain copy is taken before the stream takes ownership of d.
        Object plain(d->copy(kNoXref));
        static const char data[] = "data";
        const Object stream(static_cast<Stream*>(new MemStream(data, 0, 4, Object(d))));
        // A stream object is written as its dictionary, the entry at the
        // index changed; a plain dictionary is left alone.
        EXPECT_EQ(text(stream, 0, 2),
                  "<< /Filter /FlateDecode /Length " + std::to_string(expected) + " /Other " +
                      std::to_string(length) + " >> ");
        EXPECT_EQ(text(plain, 0, 2),
                  "<< /Filter /FlateDecode /Length " + std::to_string(length) + " /Other " +
                      std::to_string(length) + " >> ");
    }
}

TEST_F(ObjectTextTest, NestingBeyondTheLimitIsRefused)
{
    Object inner(new Array(kNoXref));
    // Each pass wraps the previous array in a new one, giving kPdfwObjectTextDepth + 5 levels of
    // nesting, past the limit.
    for (int i = 0; i < kPdfwObjectTextDepth + 5; ++i) {
        auto* outer = new Array(kNoXref);
        outer->add(std::move(inner));
        inner = Object(outer);
    }
    std::string out;
    try {
        // The default mode and arguments are used, and the depth check throws before any result is
        // returned.
        pdfw_update_object_to_text(nullptr, doc_, pdfw::ReaderValue::of(inner), out);
        FAIL() << "no error";
    } catch (const PdfwError& e) {
        EXPECT_EQ(e.code, PDFW_ERR_LIMIT);
    }
}

TEST_F(ObjectTextTest, EncryptedStringsForTheCurrentObjectInLowerCaseHex)
{
    doc_->crypt = std::make_unique<FakeCryptStage>(1);
    pdfw_update_set_crypt_object(doc_, 0x21, 0);
    // With a crypt stage set, strings are encrypted for the object selected by
    // pdfw_update_set_crypt_object, then written as hex.
    EXPECT_EQ(text(str("ab")), "<4043> ");  // 'a' ^ 0x21, 'b' ^ 0x21
    pdfw_update_set_crypt_object(doc_, 0x0F, 0);
    // The digits are lower case even when the byte needs letters: 0xF0 ^ 0x0F is 0xFF.
    EXPECT_EQ(text(str("\xF0")), "<ff> ");
    doc_->crypt.reset();
}

TEST_F(ObjectTextTest, DictionaryTexts)
{
    pdfw::ReaderGlobals globals;  // Latin1 text encoding
    // The UTF-16 string holds A, e acute and U+2603. Latin1 cannot hold the last one, and it is
    // absent from the result.
    Object utf16 = str(std::string("\xFE\xFF\x00\x41\x00\xE9\x26\x03", 8));
    Object pdfdoc = str("\x41\xE9");  // A, e acute
    Object number(5);
    const Object d = dict({{"U", &utf16}, {"P", &pdfdoc}, {"N", &number}});
    EXPECT_EQ(pdfw_update_dict_text(doc_, pdfw::ReaderValue::of(d), "U"),
              std::optional<std::string>("A\xE9"));
    EXPECT_EQ(pdfw_update_dict_text(doc_, pdfw::ReaderValue::of(d), "P"),
              std::optional<std::string>("A\xE9"));
    // A number or an absent key yields no text.
    EXPECT_EQ(pdfw_update_dict_text(doc_, pdfw::ReaderValue::of(d), "N"), std::nullopt);
    EXPECT_EQ(pdfw_update_dict_text(doc_, pdfw::ReaderValue::of(d), "Missing"), std::nullopt);
}

TEST_F(ObjectTextTest, DictionaryStrings)
{
    Object plain = str("abc");
    Object withNul = str(std::string("\xFE\xFF\x00\x41", 4));
    const Object d = dict({{"A", &plain}, {"B", &withNul}});
    EXPECT_EQ(pdfw_update_dict_string(doc_, pdfw::ReaderValue::of(d), "A"),
              std::optional<std::string>("abc"));
    EXPECT_EQ(pdfw_update_dict_string(doc_, pdfw::ReaderValue::of(d), "B"),
              std::optional<std::string>(std::string("\x04\x00\x00\x00\xFE\xFF\x00\x41", 8)));
    EXPECT_EQ(pdfw_update_dict_string(doc_, pdfw::ReaderValue::of(d), "C"), std::nullopt);
}

TEST_F(ObjectTextTest, TextEdits)
{
    std::string page = "5 0 obj << /Type /Page /Parent 2 0 R >> endobj << /After 1 >> ";
    // The text goes right after the first "<<", and the original space stays, giving two spaces
    // before /Type. A return of 1 means an edit was made.
    EXPECT_EQ(pdfw_text_insert_after(doc_, page, "<<", "/Resources << >>"), 1);
    EXPECT_EQ(page,
              "5 0 obj <</Resources << >>  /Type /Page /Parent 2 0 R >> endobj << /After 1 >> ");
    // Both edits search only the first object, up to its endobj, so the /After after it is not
    // found and 0 is returned.
    EXPECT_EQ(pdfw_text_insert_after(doc_, page, "/after", "x"), 0);
    EXPECT_EQ(pdfw_text_remove(doc_, page, "/after"), 0);
    // Matching ignores case: "/parent 2 0 r" removes "/Parent 2 0 R", leaving both surrounding
    // spaces.
    EXPECT_EQ(pdfw_text_remove(doc_, page, "/parent 2 0 r"), 1);
    EXPECT_EQ(page, "5 0 obj <</Resources << >>  /Type /Page  >> endobj << /After 1 >> ");
}

TEST_F(ObjectTextTest, BufferGrowsInSteps)
{
    std::string buffer(40000, 'x');
    buffer.shrink_to_fit();
    pdfw_update_buffer_reserve(buffer, 100000);
    // Asking for 100000 more bytes on a 40000-byte buffer reserves at least the 140000 needed plus
    // a 32768-byte step.
    EXPECT_GE(buffer.capacity(), 140000u + 32768u);
    const size_t before = buffer.capacity();
    // Ten more bytes fit in the existing slack, so capacity is unchanged.
    pdfw_update_buffer_reserve(buffer, 10);
    EXPECT_EQ(buffer.capacity(), before);
}

}  // namespace

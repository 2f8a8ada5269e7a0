// Small objects read straight from the file: the parser on its own against
// the reading library's parser over the same bytes, and ReaderDoc::fetch
// against the library's own fetch of every object of real files; where
// stored values close, against where the library's parser reads them to.
#include "pdfw/lex/lexer.h"
#include "pdfw/lex/value_close.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_stored_object.h"
#include "reader_fixture.h"

#include <gtest/gtest.h>

#include <poppler/Array.h>
#include <poppler/Dict.h>
#include <poppler/Object.h>
#include <poppler/PDFDoc.h>
#include <poppler/Parser.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace reader_test;

// Where two objects differ ("" when they are the same), entries and
// elements compared in their stored order without resolving references.
std::string difference(const Object& a, const Object& b, const std::string& at = "value")
{
    // Types are compared first, so an objInt and an objInt64 holding the same number count as
    // different and are reported by their type names, for example "value/A: integer against
    // integer64"-style text built from getTypeName.
    if (a.getType() != b.getType())
        return at + ": " + a.getTypeName() + " against " + b.getTypeName();
    switch (a.getType()) {
    case objBool:
        return a.getBool() == b.getBool() ? "" : at + ": booleans";
    case objInt:
        return a.getInt() == b.getInt() ? "" : at + ": integers";
    case objInt64:
        return a.getInt64() == b.getInt64() ? "" : at + ": integers";
    case objReal:
        // Reals must be exactly equal, so both parsers have to turn the same digits into the same
        // double.
        return a.getReal() == b.getReal() ? "" : at + ": reals";
    case objName:
        return std::string(a.getName()) == b.getName() ? "" : at + ": names";
    case objString:
        // Strings are compared as raw byte sequences through toStr, with no decoding of either
        // side.
        return a.getString()->toStr() == b.getString()->toStr() ? "" : at + ": strings";
    case objRef:
        // References are compared by number and generation only; neither side is fetched.
        return a.getRef() == b.getRef() ? "" : at + ": references";
    case objArray: {
        // The length check comes first so the index loop below stays within both arrays.
        if (a.arrayGetLength() != b.arrayGetLength())
            return at + ": array lengths";
        // The walk stops at the first differing element, and the path grows with each level, so a
        // mismatch three levels down reads like "value/A[0][2]: integers".
        for (int i = 0; i < a.arrayGetLength(); ++i) {
            // arrayGetNF keeps references as references, so "2 3 R" is compared as a reference and
            // not as the object it names.
            const std::string d =
                difference(a.arrayGetNF(i), b.arrayGetNF(i), at + "[" + std::to_string(i) + "]");
            if (!d.empty())
                return d;
        }
        return "";
    }
    case objDict: {
        const Dict* x = a.getDict();
        const Dict* y = b.getDict();
        // Dictionaries are compared position by position: the same keys must appear in the same
        // stored order, so a duplicate key or a reordering is reported as "key i" for the first
        // index where they part.
        if (x->getLength() != y->getLength())
            return at + ": dictionary lengths";
        for (int i = 0; i < x->getLength(); ++i) {
            if (std::string(x->getKey(i)) != y->getKey(i))
                return at + ": key " + std::to_string(i);
            const std::string d =
                difference(x->getValNF(i), y->getValNF(i), at + "/" + x->getKey(i));
            if (!d.empty())
                return d;
        }
        return "";
    }
    // Two nulls always match, since the type check above already made both sides null.
    case objNull:
        return "";
    default:
        // Any other type, such as a stream, a command or an error object, is reported as a
        // difference, so such a pair never passes the comparison against "".
        return at + ": " + a.getTypeName() + " is not compared";
    }
}

// Object 7 0 as the library's parser reads it from `text` (as its fetch of
// an object at a file offset does): its value, or nothing when the head is
// not "7 0 obj".
std::optional<Object> libraryParse(const std::string& text)
{
    // The parser reads from a memory stream over the whole of `text`, starting at offset 0, with
    // no cross-reference table, so references are never resolved.
    Parser parser(nullptr,
                  new MemStream(text.data(), 0, static_cast<Goffset>(text.size()), Object(objNull)),
                  true);
    // The head must be exactly the integer 7, the integer 0 and the command "obj"; anything else,
    // including another number or generation, gives nothing.
    const Object num = parser.getObj();
    const Object gen = parser.getObj();
    const Object obj = parser.getObj();
    if (!num.isInt() || num.getInt() != 7 || !gen.isInt() || gen.getInt() != 0 || !obj.isCmd("obj"))
        return std::nullopt;
    // The fourth object read is the value itself; whatever follows it, endobj or not, is not
    // looked at here.
    return parser.getObj();
}

// One input for the straight parser: `read` says whether parseStoredObject must return a value for
// `text` or must return nothing and leave it to the library.
struct ParseCase {
    const char* name;
    std::string text;  // object 7 0
    bool read;         // read straight (else left to the library)
};

class StoredObjectParse : public ::testing::TestWithParam<ParseCase> { };

// The expectation is checked in both directions: accepting a case marked as left to the library
// fails as surely as refusing one marked to be read.
TEST_P(StoredObjectParse, ReadsAsTheLibraryDoes)
{
    const ParseCase& c = GetParam();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.text.data()),
                                              c.text.size());
    // The object number and generation given here must match the head in `text`, which is what the
    // OtherObject and OtherGeneration cases exercise.
    const std::optional<Object> ours = pdfw::parseStoredObject(bytes, 7, 0, nullptr);
    ASSERT_EQ(ours.has_value(), c.read) << c.text;
    // A refused case that was expected to be refused ends here; there is nothing to compare.
    if (!ours)
        return;
    // The library parses the same bytes independently; a head it does not accept fails the test,
    // because everything read straight must also be readable by the library.
    const std::optional<Object> library = libraryParse(c.text);
    ASSERT_TRUE(library.has_value()) << c.text;
    EXPECT_EQ(difference(*ours, *library), "") << c.text;
}

// References are grouped as the library groups them: in "[ 1 2 3 R 4 5 6 7 R 8 ]", 1 has no R
// after its next number, so the result is 1, 2 3 R, 4, 5, 6 7 R, 8, six elements in all. Nine
// digits are read straight, ten are left to the library, and a NUL byte separates tokens like a
// blank. Strings, reals, comments, escaped, empty or long names, streams, missing or cut-off
// endobj, references to object 0 or with a negative generation, operators and forty levels of
// nesting are all left to the library.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredObjectParse,
    ::testing::Values(
        ParseCase{
            "InterpreterPage",
            "7 0 obj\n<</Type/Page/MediaBox [0 0 595 842]\n/Rotate 0/Parent 3 0 R\n"
            "/Resources<</ProcSet[/PDF /Text]\n/Font 8 0 R\n>>\n/Contents 5 0 R\n>>\nendobj\n",
            true},
        ParseCase{
            "QpdfPage",
            "7 0 obj\r\n<<\r\n  /Contents 5 0 R\r\n  /MediaBox [\r\n    0\r\n    0\r\n"
            "    612\r\n    792\r\n  ]\r\n  /Parent 2 0 R\r\n  /Type /Page\r\n>>\r\nendobj\r\n",
            true},
        ParseCase{"FontTable", "7 0 obj\n<</R7\n7 0 R>>\nendobj\n", true},
        ParseCase{"NestedAndKeywords",
                  "7 0 obj<</A[[1 -2 [true false null]]<</B<<>>/C[]>>]/D -0 /E 007>>endobj ", true},
        ParseCase{"Numbers", "7 0 obj [ 1 2 3 R 4 5 6 7 R 8 ] endobj\n", true},
        ParseCase{"DuplicateKeys", "7 0 obj << /A 1 /A 2 /B /A >> endobj\n", true},
        ParseCase{"Name", "7 0 obj /Name endobj ", true},
        ParseCase{"Reference", "7 0 obj 12 0 R endobj ", true},
        ParseCase{"Null", "7 0 obj null endobj\n", true},
        ParseCase{"LargestInteger", "7 0 obj [999999999 -999999999] endobj\n", true},
        ParseCase{"ZeroByteIsBlank", std::string("7 0 obj [1") + '\0' + "2] endobj\n", true},
        // Left to the library.
        ParseCase{"String", "7 0 obj << /T (text) >> endobj\n", false},
        ParseCase{"HexString", "7 0 obj << /T <414243> >> endobj\n", false},
        ParseCase{"Real", "7 0 obj [ 0 0 595.5 842 ] endobj\n", false},
        ParseCase{"LeadingPoint", "7 0 obj [ .5 ] endobj\n", false},
        ParseCase{"Plus", "7 0 obj [ +5 ] endobj\n", false},
        ParseCase{"DoubleMinus", "7 0 obj [ --5 ] endobj\n", false},
        ParseCase{"TenDigits", "7 0 obj [ 1234567890 ] endobj\n", false},
        ParseCase{"Comment", "7 0 obj % note\n<< /A 1 >> endobj\n", false},
        ParseCase{"EscapedName", "7 0 obj << /A#20B 1 >> endobj\n", false},
        ParseCase{"HighByteName", "7 0 obj << /A\xe9 1 >> endobj\n", false},
        ParseCase{"EmptyName", "7 0 obj << / 1 >> endobj\n", false},
        ParseCase{"LongName", "7 0 obj /" + std::string(65, 'N') + " endobj\n", false},
        ParseCase{"Stream", "7 0 obj << /Length 1 >> stream\nx\nendstream endobj\n", false},
        ParseCase{"NoEndobj", "7 0 obj << /A 1 >>\n8 0 obj\n", false},
        ParseCase{"CutOff", "7 0 obj << /A [ 1 2", false},
        ParseCase{"EndobjCutOff", "7 0 obj 1 endobj", false},
        ParseCase{"OtherObject", "8 0 obj << >> endobj\n", false},
        ParseCase{"OtherGeneration", "7 1 obj << >> endobj\n", false},
        ParseCase{"ObjGlued", "7 0 objx << >> endobj\n", false},
        ParseCase{"KeyNotAName", "7 0 obj << 1 2 >> endobj\n", false},
        ParseCase{"Unpaired", "7 0 obj << /A [ 1 >> ] endobj\n", false},
        ParseCase{"ZeroReference", "7 0 obj [ 0 0 R ] endobj\n", false},
        ParseCase{"NegativeReference", "7 0 obj [ 5 -1 R ] endobj\n", false},
        ParseCase{"GluedR", "7 0 obj [ 5 0R ] endobj\n", false},
        ParseCase{"Operator", "7 0 obj [ 1 q ] endobj\n", false},
        ParseCase{"Braces", "7 0 obj { 1 } endobj\n", false},
        ParseCase{"TooDeep", "7 0 obj " + std::string(40, '[') + std::string(40, ']') + " endobj\n",
                  false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Runs over whole files rather than snippets, so the straight reader is checked on the layouts
// real writers produce.
class StoredObjectTest : public ReaderTest {
protected:
    // Every object of the file fetched through ReaderDoc equals the
    // library's own fetch of it.
    void compareAll(const fs::path& pdf, const std::optional<std::string>& owner = std::nullopt)
    {
        // The owner password, when given, is used to open encrypted files.
        pdfw::ReaderDoc doc(pdf.string(), owner, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        int compared = 0;
        // Object 0 is skipped; it is never an object of the file.
        for (int n = 1; n < doc.numObjects(); ++n) {
            const auto entry = doc.xrefEntry(n);
            // Missing and free entries have nothing to fetch.
            if (!entry || entry->kind == pdfw::XrefEntryKind::Free)
                continue;
            // Only uncompressed entries carry a generation; for any other kind generation 0 is
            // used.
            const int gen =
                entry->kind == pdfw::XrefEntryKind::Uncompressed ? entry->generation : 0;
            // The ReaderDoc result is copied out as a library Object so the same comparison
            // routine can be applied to both sides.
            const Object ours = doc.fetch(n, gen).library().copy();
            const Object library = doc.library()->getXRef()->fetch(n, gen);
            // Streams are only checked for being streams on both sides, and they are not counted
            // as compared.
            if (library.isStream()) {
                EXPECT_TRUE(ours.isStream()) << "object " << n;
                continue;
            }
            EXPECT_EQ(difference(ours, library), "") << "object " << n;
            ++compared;
        }
        // More than three compared objects are required, so a file that yields almost nothing
        // cannot pass unnoticed.
        EXPECT_GT(compared, 3);
        // The comparisons must have run against the file's own cross-reference table, not one the
        // library rebuilt.
        EXPECT_FALSE(doc.xrefReconstructed());
    }
};

TEST_F(StoredObjectTest, InterpreterFileObjectsMatchTheLibrary) { compareAll(makePdf("a.pdf", 3)); }

TEST_F(StoredObjectTest, QpdfLayoutsMatchTheLibrary)
{
    const fs::path pdf = makePdf("a.pdf", 3);
    // Three layouts of the same content: qpdf's QDF form without object streams, objects packed
    // into object streams, and RC4 128-bit encryption opened with the owner password "o".
    compareAll(qpdf(pdf, "qdf.pdf", "--qdf --object-streams=disable"));
    compareAll(qpdf(pdf, "packed.pdf", "--object-streams=generate"));
    compareAll(qpdf(pdf, "locked.pdf", "--encrypt u o 128 --use-aes=n --"), std::string("o"));
}

TEST_F(StoredObjectTest, BytesBeforeTheHeaderAreLeftToTheLibrary)
{
    const fs::path pdf = makePdf("a.pdf", 2);
    const fs::path shifted = path("shifted.pdf");
    // The prefix is 26 bytes long, so every stored offset now lies 26 bytes before its object's
    // actual position in the file.
    write_file(shifted, "garbage before the header\n" + read_file(pdf));
    compareAll(shifted);
}

TEST_F(StoredObjectTest, MisplacedObjectIsLeftToTheLibrary)
{
    // Object 3's entry points at object 4's text: the library's own fetch
    // decides what that is.
    std::string text =
        classicPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                    "<< /A 1 >>", "<< /B 2 >>"},
                   "%PDF-1.4\n", "", "\n");
    // The offsets of the two object heads are the numbers written in their classic table entries.
    const std::size_t third = text.find("3 0 obj");
    const std::size_t fourth = text.find("4 0 obj");
    char entry[32];
    // Each entry is formatted as a ten-digit offset, generation 00000, "n" and a two-byte line
    // end, 20 bytes in all; an object at offset 123 would give "0000000123 00000 n \n".
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", third);
    char moved[32];
    std::snprintf(moved, sizeof moved, "%010zu 00000 n \n", fourth);
    // The entry for object 3 is located by its exact text before it is overwritten.
    const std::size_t at = text.find(entry);
    ASSERT_NE(at, std::string::npos);
    // Both entries are 20 bytes long, so the replacement keeps every later offset, including the
    // table's own position, unchanged.
    text.replace(at, std::strlen(moved), moved);
    const fs::path pdf = path("misplaced.pdf");
    write_file(pdf, text);
    pdfw::ReaderDoc doc(pdf.string(), std::nullopt, std::nullopt, pdfw::ReaderDoc::kOpenNormal,
                        nullptr, false);
    ASSERT_TRUE(doc.isOk());
    // Object 4's own entry is untouched, so it must still be read normally.
    const pdfw::ReaderObject fourthObject = doc.fetch(4, 0);
    ASSERT_TRUE(fourthObject.isDict());
    EXPECT_EQ(fourthObject.dictLookup("B").intValue(), 2);
    // Whatever the library makes of it, object 4's text is not taken for it.
    EXPECT_FALSE(doc.fetch(3, 0).dictLookup("B").isInt()) << "object 3 is not at its offset";
}

// Whether the library's parser, reading the object at `at` of `stream` as a
// fetch does, finds the end of the input right after its value.
bool libraryReadsToTheEnd(XRef* table, BaseStream* base, Goffset at)
{
    // The substream is not length-limited, so it runs from `at` to the end of the base stream; a
    // value that never closes consumes everything after it.
    Parser parser(table, base->makeSubStream(at, false, 0, Object(objNull)), true);
    const Object num = parser.getObj();
    const Object gen = parser.getObj();
    const Object obj = parser.getObj();
    // A head that is not "integer integer obj" counts as not reading to the end.
    if (!num.isInt() || !gen.isInt() || !obj.isCmd("obj"))
        return false;
    // The value is read with no file key, passing the object's number and generation as a fetch
    // does.
    parser.getObj(false, nullptr, cryptRC4, 0, num.getInt(), gen.getInt());
    // After a value that closes, the next object is "endobj" or "stream"; only an unclosed value
    // leaves the parser at end of input.
    return parser.getObj().isEOF();
}

// The word after a value that closes, "" when there is none.
std::string wordAfter(std::string_view text, const PdfwValueClose& value)
{
    // The lexer starts at the offset where the value closed, so the first token after the value is
    // what gets checked.
    PdfwLexer lexer(text, value.end);
    const PdfwToken t = lexer.next();
    // Only a regular word yields text; a delimiter or end of input yields "".
    return t.kind == PdfwTokenKind::regular ? std::string(lexer.str(t)) : "";
}

// One value for object 7 0: `closes` is what pdfw_lex_value_close must report.
struct CloseCase {
    const char* name;
    std::string value;  // of object 7 0, "endobj" after it
    bool closes;
    // Not taken to close though the library stops: a stream within a value
    // is read on by its length.
    bool libraryStops = false;
};

class ValueClose : public ::testing::TestWithParam<CloseCase> { };

// A value that closes is followed by "endobj" for the library too; one that
// does not is read on to the end of the file.
TEST_P(ValueClose, ClosesWhereTheLibraryStops)
{
    const CloseCase& c = GetParam();
    // The value is wrapped in the object head and followed by endobj, so a value that closes must
    // stop before that word.
    std::string text = "7 0 obj\n" + c.value + "\nendobj\n";
    // The scan runs over the whole text, head included, so the head must be read past as well.
    const PdfwValueClose ours = pdfw_lex_value_close(text);
    EXPECT_EQ(ours.closes, c.closes) << text;
    if (ours.closes) {
        // A value containing a stream closes at the end of its dictionary, and the word after it
        // is "stream" rather than "endobj".
        const bool stream = c.value.find("stream") != std::string::npos;
        EXPECT_EQ(wordAfter(text, ours), stream ? "stream" : "endobj") << text;
    }
    MemStream bytes(text.data(), 0, static_cast<Goffset>(text.size()), Object(objNull));
    // The library reads to end of input exactly when the value is not expected to close, except
    // for the cases marked libraryStops.
    EXPECT_EQ(libraryReadsToTheEnd(nullptr, &bytes, 0), !c.closes && !c.libraryStops) << text;
}

// In "<< /A >>" the ">>" is taken as /A's value and the dictionary then never closes, while "<< /A
// >> >>" closes on the second ">>". A non-name where a key stands, a stray ")" or "}" does not
// stop the value, and a ">>" inside a comment does not count. Two characters after "#" belong to
// the name even when the second is ">". Forty nested arrays close when balanced and do not with
// one bracket missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueClose,
    ::testing::Values(
        CloseCase{"Plain", "<< /A 1 /B 2 0 R >>", true},
        CloseCase{"LastValueAName", "<< /Type /Font /BaseFont /Helvetica >>", true},
        CloseCase{"Nested", "<< /A << /B [ 1 [ 2 ] ] >> /C [ /D 3 0 R ] >>", true},
        CloseCase{"Array", "[ 1 2 0 R /N (s) <41> ]", true}, CloseCase{"Number", "12", true},
        CloseCase{"Name", "/Name", true}, CloseCase{"String", "(a (nested) \\) string)", true},
        CloseCase{"Stream", "<< /Length 5 >>\nstream\nhello\nendstream", true},
        CloseCase{"EndAsAValue", "<< /A >> >>", true},
        CloseCase{"KeyNotAName", "<< 1 2 /A 3 >>", true},
        CloseCase{"OpenWhereAKeyStands", "<< /A /B << /C 1 >>", true},
        CloseCase{"StrayParenthesis", "<< /A (a) b) >>", true},
        CloseCase{"BraceWhereAKeyStands", "<< /A 1 } /B 2 >>", true},
        CloseCase{"Comment", "<< /A 1 % >>\n>>", true},
        CloseCase{"DeepArray", std::string(40, '[') + std::string(40, ']'), true},
        CloseCase{"DictionaryNeverCloses", "<< /Type /Font /X << /A 1", false},
        CloseCase{"ArrayNeverCloses", "<< /Type /Font /X [1 2", false},
        CloseCase{"EndTakenAsAValue", "<< /A >>", false},
        CloseCase{"EndWithinAnArray", "[ 1 >>", false},
        CloseCase{"StringNeverEnds", "<< /A (never", false},
        CloseCase{"StrayAngle", "<< /A 1 >", false},
        CloseCase{"CommentedEnd", "<< /A 1 % >>", false},
        CloseCase{"StrayForAValue", "<< /A << /B ) >>", true},
        CloseCase{"StrayForAValueEndsTheDictionary", "<< /A [ << /B > [ >> ] >>", false},
        CloseCase{"BraceForAValueEndsTheDictionary", "<< /A [ << /B } [ >> ] >>", false},
        CloseCase{"StreamWithinAValue", "[ << /Length 0 >> stream\nendstream ]", false, true},
        CloseCase{"EscapeTakesADelimiter", "<< /A /B#a>> >>", true},
        CloseCase{"EscapeTakesTheEnd", "<< /Type /Font /BaseFont /Helveti#a>>", false},
        CloseCase{"DeepNeverCloses", std::string(40, '[') + std::string(39, ']'), false}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// Every object of real files closes where the library stops reading it.
TEST_F(StoredObjectTest, ValuesOfRealFilesCloseWhereTheLibraryStops)
{
    // Three files from the same source: the interpreter's own output, the QDF layout, and a layout
    // with neither object streams nor compressed streams.
    const fs::path pdf = makePdf("a.pdf", 3);
    for (const fs::path& file :
         {pdf, qpdf(pdf, "qdf.pdf", "--qdf --object-streams=disable"),
          qpdf(pdf, "plain.pdf", "--object-streams=disable --compress-streams=n")}) {
        pdfw::ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        const std::string bytes = read_file(file);
        XRef* table = doc.library()->getXRef();
        BaseStream* base = doc.library()->getBaseStream();
        int judged = 0;
        for (int n = 1; n < doc.numObjects(); ++n) {
            const auto entry = doc.xrefEntry(n);
            // Only uncompressed entries have a file offset to scan from.
            if (!entry || entry->kind != pdfw::XrefEntryKind::Uncompressed)
                continue;
            const std::string_view text =
                std::string_view(bytes).substr(static_cast<std::size_t>(entry->offset));
            const PdfwValueClose ours = pdfw_lex_value_close(text);
            EXPECT_TRUE(ours.closes) << file << " object " << n;
            const std::string after = wordAfter(text, ours);
            // Every object in these files is either a plain value followed by endobj or a stream
            // dictionary followed by stream.
            EXPECT_TRUE(after == "endobj" || after == "stream") << file << " object " << n;
            // The library must stop inside the file for each of them, agreeing with the close
            // found above.
            EXPECT_FALSE(libraryReadsToTheEnd(table, base, entry->offset))
                << file << " object " << n;
            ++judged;
        }
        // More than eight objects must be judged per file, so the loop cannot pass on a nearly
        // empty table.
        EXPECT_GT(judged, 8) << file;
        // The document itself must not have recorded any object read to the end while loading.
        EXPECT_FALSE(doc.objectReadsToTheEnd()) << file;
    }
}

}  // namespace

// The resource file and encoding files: logical lines, blocks, path
// prefixes, the file named by the environment, and encodings loaded from
// "Encoding" resources.
#include <cstdlib>
#include <filesystem>

#include "fonts_test_util.h"
#include "pdfw/core/config_file.h"
#include "pdfw/fonts/encoding_slots.h"

namespace {

using namespace fonts_test;

// Feeds the text through pdfw_read_config_line until it reports no more lines and keeps each
// logical line it yields, so a case can be compared as a whole sequence.
std::vector<std::string> logical_lines(std::string_view text)
{
    PdfwConfigText in{text};
    std::vector<std::string> out;
    std::string line;
    while (pdfw_read_config_line(in, line))
        out.push_back(line);
    return out;
}

TEST(ConfigLines, CommentsBlanksAndContinuations)
{
    // Each case pairs raw text with the logical lines expected. A % starts a comment unless
    // escaped, and an escaped one keeps its backslash. Lines left empty are dropped, as are
    // trailing blanks including the CR. A backslash before LF joins the next line directly, so
    // "one " and "two" become "one two". The last line counts without a final LF.
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a % comment\n\n   \n% whole line\nb\t \r\n", {"a", "b"}},
        {"100\\% kept\n", {"100\\% kept"}},
        {"one \\\ntwo\nthree\n", {"one two", "three"}},
        {"joined\\\n\nafter\n", {"joined", "after"}},  // an empty next line ends the joining
        {"last line without LF", {"last line without LF"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logical_lines(c.text), c.lines) << c.text;
    // A line longer than 1023 characters is read in pieces.
    const std::vector<std::string> long_line = logical_lines(std::string(1500, 'x') + "\n");
    // 1500 characters come back as a first piece of 1023 and a second of 1500 - 1023 = 477.
    ASSERT_EQ(long_line.size(), 2u);
    EXPECT_EQ(long_line[0].size(), 1023u);
    EXPECT_EQ(long_line[1].size(), 477u);
}

class ResourceFile : public ::testing::Test {
protected:
    // Clears the variable after every test so that a file named here cannot be read by a later
    // test's document.
    void TearDown() override { unsetenv(kPdfwResourceFileVariable); }
    const std::string* find(PdfwDoc* doc, const char* category, const char* key)
    {
        // Passes false for the load flag, so only resources already parsed or added are searched
        // and the file named by the environment is not read.
        return pdfw_find_resource(doc, category, key, false);
    }
    pdfw_test::ScratchDir dir_;
};

TEST_F(ResourceFile, BlocksPrefixesAndTheDoubledEquals)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // Only lines after the first lone "." count, and each block then starts with its category and
    // ends at the next ".". A line beginning with "/" sets a prefix with that slash dropped, so
    // "/fonts" gives "fonts" and "//opt/enc" gives "/opt/enc". A value after "=" gets the prefix;
    // a value after "==" does not, and loses a leading "./".
    pdfw_parse_resource_text(d,
                             "PS-Resources-1.0\n"
                             "FontOutline % ignored before the first dot line\n"
                             ".\n"
                             "FontOutline\n"
                             "Times-Roman=tir.pfb\n"
                             "a\\=b=c\n"
                             "no split here\n"
                             "=leading\n"
                             ".\n"
                             "Fonts\n"
                             "Ignored=x\n"
                             ".\n"
                             "/fonts\n"
                             "FontAFM\n"
                             "Helvetica=hv.afm\n"
                             "Courier==./cour.afm\n"
                             "Symbol==/usr/share/afm/sy.afm\n"
                             ".\n"
                             "//opt/enc\n"
                             "Encoding\n"
                             "mine=mine.enc\n");
    // Worked through: Helvetica=hv.afm under prefix "fonts" gives "fonts/hv.afm".
    // Courier==./cour.afm skips the prefix and drops "./". "a\=b=c" splits at the first unescaped
    // "=", and the key keeps its backslash.
    const std::pair<std::array<const char*, 2>, const char*> expected[] = {
        {{"FontOutline", "Times-Roman"}, "tir.pfb"},
        {{"FontOutline", "a\\=b"}, "c"},
        {{"FontAFM", "Helvetica"}, "fonts/hv.afm"},
        {{"FontAFM", "Courier"}, "cour.afm"},
        {{"FontAFM", "Symbol"}, "/usr/share/afm/sy.afm"},
        {{"Encoding", "mine"}, "/opt/enc/mine.enc"},
    };
    for (const auto& [where, value] : expected) {
        const std::string* got = find(d, where[0], where[1]);
        ASSERT_NE(got, nullptr) << where[1];
        EXPECT_EQ(*got, value) << where[1];
    }
    // The Fonts block stores nothing, a line with no "=" makes no entry, and a category line is
    // not itself read as a key.
    EXPECT_EQ(find(d, "Fonts", "Ignored"), nullptr);
    EXPECT_EQ(find(d, "FontOutline", "no split here"), nullptr);
    EXPECT_EQ(find(d, "FontOutline", "FontOutline"), nullptr);
}

TEST_F(ResourceFile, WithoutADotLineNothingIsDefined)
{
    DocPtr doc = memory_doc();
    // With no "." line the whole text stays before the first block, so the resource table is left
    // empty.
    pdfw_parse_resource_text(doc.get(), "FontOutline\nTimes-Roman=tir.pfb\n");
    EXPECT_TRUE(doc->resources.empty());
}

TEST_F(ResourceFile, TheEnvironmentNamesTheFileReadOnceOnAMiss)
{
    const std::string file = dir_.file("fonts.upr");
    pdfw_test::write_file(file, ".\nFontPFM\nHelvetica==/x/hv.pfm\n");
    setenv(kPdfwResourceFileVariable, file.c_str(), 1);
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    EXPECT_EQ(pdfw_find_resource(d, "FontPFM", "Helvetica", false),
              nullptr);  // not read without load
    // With load true a miss reads the file named by the variable, and the lookup then finds the
    // entry with its "==" value taken as given.
    const std::string* value = pdfw_find_resource(d, "FontPFM", "Helvetica", true);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, "/x/hv.pfm");
    // Read once per context: a later change of the file is not seen.
    pdfw_test::write_file(file, ".\nFontPFM\nCourier=c.pfm\n");
    // The rewritten file would define Courier, so the null result shows the second miss did not
    // read it again.
    EXPECT_EQ(pdfw_find_resource(d, "FontPFM", "Courier", true), nullptr);
}

TEST_F(ResourceFile, AMissingFileIsAWarningAndTheDocumentGoesOn)
{
    // The variable names a file that does not exist in the scratch directory.
    setenv(kPdfwResourceFileVariable, dir_.file("absent.upr").c_str(), 1);
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // After the failed lookup a PDFW_ERR_LIMIT report is present; the later font lookup and page
    // start show the document still works.
    EXPECT_EQ(pdfw_findfont(d, "No-Such-Font", "winansi", 0), -1);
    EXPECT_TRUE(has_code(PDFW_ERR_LIMIT));
    EXPECT_GE(pdfw_findfont(d, "Helvetica", "winansi", 0), 0);
    EXPECT_EQ(pdfw_begin_page(d, 100, 100, 0), 1);  // not in the error state
}

TEST(EncodingFile, NameAndUnicodeForms)
{
    // Name form: each line is a glyph name then a decimal or 0x code, and later words are ignored.
    // Codes never given keep an empty name.
    PdfwEncodingFile names;
    ASSERT_EQ(
        pdfw_parse_encoding_text("space 32\nA 0x41\n% comment\n\nEuro 128 trailing words\n", names),
        0);
    EXPECT_FALSE(names.unicode_form);
    EXPECT_EQ(names.glyph_names[32], "space");
    EXPECT_EQ(names.glyph_names[65], "A");
    EXPECT_EQ(names.glyph_names[128], "Euro");
    EXPECT_EQ(names.glyph_names[66], "");

    // A first field written in 0x form selects the Unicode form. The first number is then the
    // Unicode value and the second the code, in decimal or hex.
    PdfwEncodingFile unicode;
    ASSERT_EQ(pdfw_parse_encoding_text("0x20AC 0x80\n0x0041 65\n", unicode), 0);
    EXPECT_TRUE(unicode.unicode_form);
    EXPECT_EQ(unicode.unicode[0x80], 0x20AC);
    EXPECT_EQ(unicode.unicode[65], 0x41);
}

TEST(EncodingFile, BadLinesGiveTheirNumber)
{
    const std::pair<std::string, int> cases[] = {
        {"space 32\nA 256\n", 2},
        {"space 32\n\nA -1\n", 3},
        {"space\n", 1},
        {"0x20 32\nA 65\n", 2},  // a name line in the Unicode form
        {"0x10000 32\n", 1},     // beyond 16 bits
        {std::string(112, 'g') + " 65\n", 1},
        {"A x41\n", 1},
    };
    for (const auto& [text, line] : cases) {
        PdfwEncodingFile e;
        EXPECT_EQ(pdfw_parse_encoding_text(text, e), line) << text;
    }
    PdfwEncodingFile longest;
    // A 111-character name is accepted where the 112-character one above is refused.
    EXPECT_EQ(pdfw_parse_encoding_text(std::string(111, 'g') + " 65\n", longest), 0);
}

TEST_F(ResourceFile, EncodingResourcesLoadIntoSlotsAndNamesAreEscaped)
{
    const std::string by_name = dir_.file("odd.enc");
    const std::string by_unicode = dir_.file("euro.enc");
    const std::string broken = dir_.file("broken.enc");
    pdfw_test::write_file(by_name, "space 32\nA(b)/c 65\n");
    pdfw_test::write_file(by_unicode, "0x20AC 0x80\n0x41 0x41\n");
    pdfw_test::write_file(broken, "A 256\n");
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // Encoding resources are registered directly by path; nothing is read until a font asks for
    // the encoding by name.
    pdfw_add_resource(d, "Encoding", "odd", by_name);
    pdfw_add_resource(d, "Encoding", "euro", by_unicode);
    pdfw_add_resource(d, "Encoding", "broken", broken);
    const std::string afm = std::string(kUrwDir) + "/NimbusSans-Regular.afm";
    if (!std::filesystem::exists(afm))
        GTEST_SKIP() << "no URW fonts";
    pdfw_add_resource(d, "FontAFM", "NimbusSans-Regular", afm);
    // Each findfont with a new encoding name loads that file into the next free encoding slot.
    const int odd = pdfw_findfont(d, "NimbusSans-Regular", "odd", 0);
    const int euro = pdfw_findfont(d, "NimbusSans-Regular", "euro", 0);
    ASSERT_GE(odd, 0);
    ASSERT_GE(euro, 0);
    EXPECT_EQ(pdfw_findfont(d, "NimbusSans-Regular", "odd", 0),
              odd);  // the slot is found by name the second time
    // In this fresh document the first loaded encoding takes slot 3 and the second slot 4.
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(odd)].encoding_key, 3);
    const PdfwEncoding* e = pdfw_encoding_get(d, 4);
    ASSERT_NE(e, nullptr);
    // The Unicode file gives only code points, yet slot 0x80 also carries the glyph name for
    // U+20AC.
    EXPECT_EQ(e->glyph_names[0x80], "Euro");
    EXPECT_EQ(e->unicode[0x80], 0x20AC);

    reports().clear();
    // The file with code 256 fails to parse: the font is refused, no I/O error is reported and
    // slot 5 stays empty.
    EXPECT_EQ(pdfw_findfont(d, "NimbusSans-Regular", "broken", 0), -1);
    EXPECT_FALSE(has_code(PDFW_ERR_IO));  // a bad encoding file does not harm the document
    EXPECT_EQ(pdfw_encoding_get(d, 5), nullptr);

    ASSERT_EQ(pdfw_begin_page(d, 200, 200, 0), 1);
    ASSERT_EQ(pdfw_setfont(d, odd, 12), 1);
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1);
    const std::string pdf = written(d);
    // The glyph name "A(b)/c" from the name file must appear in the output with its parentheses
    // and slash written as # hex escapes, and never raw.
    EXPECT_NE(pdf.find("/A#28b#29#2Fc "), std::string::npos);
    EXPECT_EQ(pdf.find("/A(b)/c"), std::string::npos);
}

}  // namespace

// Font objects by their bytes: the short form of the standard fonts, widths,
// descriptors, /Differences encodings, embedded programs and CID fonts.
#include <filesystem>
#include <regex>

#include "fake_crypt.h"
#include "fonts_test_util.h"
#include "pdfw/fonts/encoding_slots.h"
#include "pdfw/fonts/font_parts.h"
#include "pdfw_test_util.h"

namespace {

using namespace fonts_test;

// Object number as text: the font's id plus the document's object base, added in 64 bits.
std::string obj(const PdfwDoc* doc, int32_t id)
{
    return std::to_string(int64_t{id} + doc->object_base);
}

// Writes font `index` and returns its bytes.
std::string write_font(PdfwDoc* doc, int index)
{
    // Records the output position before writing, so `written` returns only this font's objects.
    const size_t at = doc->output.used;
    EXPECT_TRUE(run_step(doc, [&] {
        // CID fonts and Type 1 fonts have separate writers; the font's stored type chooses between
        // them.
        if (pdfw_font_state(doc).fonts[static_cast<size_t>(index)].font_type == kPdfwFontCid) {
            pdfw_font_write_cid(doc, static_cast<size_t>(index));
        } else {
            pdfw_font_write_type1(doc, static_cast<size_t>(index));
        }
    }));
    return written(doc, at);
}

TEST(FontObjects, StandardFontsInTheShortForm)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // The two fonts get indices 0 and 1 in the order found, which the `fonts[0]` and `fonts[1]`
    // lookups below depend on.
    const int helvetica = pdfw_findfont(d, "Helvetica", "winansi", 0);
    const int symbol = pdfw_findfont(d, "Symbol", "builtin", 0);
    ASSERT_GE(helvetica, 0);
    ASSERT_GE(symbol, 0);
    // A standard font with a named encoding is written with no widths or descriptor.
    EXPECT_EQ(write_font(d, helvetica),
              obj(d, pdfw_font_state(d).fonts[0].object_id) +
                  " 0 obj  <</Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding "
                  "/BaseFont /Helvetica >> endobj ");
    // The builtin encoding writes no /Encoding entry at all.
    EXPECT_EQ(write_font(d, symbol),
              obj(d, pdfw_font_state(d).fonts[1].object_id) +
                  " 0 obj  <</Type /Font /Subtype /Type1 /BaseFont /Symbol >> endobj ");
}

// An AFM file of a standard font made from a URW one.
std::string afm_named(const pdfw_test::ScratchDir& dir, const std::string& font_name)
{
    // Copies the URW AFM with its FontName line replaced, so the metrics register under the given
    // name.
    const std::string source = std::string(kUrwDir) + "/NimbusSans-Regular.afm";
    std::string text = pdfw_test::read_file(source);
    text = std::regex_replace(text, std::regex("FontName [^\r\n]*"), "FontName " + font_name);
    const std::string path = dir.file(font_name + ".afm");
    pdfw_test::write_file(path, text);
    return path;
}

TEST(FontObjects, DifferencesEncodingOfAStandardFont)
{
    if (!std::filesystem::exists(kUrwDir))
        GTEST_SKIP() << "no URW fonts";
    pdfw_test::ScratchDir dir;
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    pdfw_add_resource(d, "FontAFM", "Helvetica", afm_named(dir, "Helvetica"));
    const int i = pdfw_findfont(d, "Helvetica", "ebcdic", 0);
    ASSERT_GE(i, 0);
    const std::string bytes = write_font(d, i);
    std::smatch m;
    // The /Encoding reference must name the object written straight after the font, which is the
    // /Differences dictionary.
    ASSERT_TRUE(std::regex_search(
        bytes, m,
        std::regex("^\\d+ 0 obj  <</Type /Font /Subtype /Type1 /Encoding (\\d+) 0 R "
                   "/BaseFont /Helvetica >> endobj (\\d+) 0 obj ")))
        << bytes.substr(0, 200);
    EXPECT_EQ(m[1], m[2]);
    const std::string differences = bytes.substr(static_cast<size_t>(m.position(2)));
    // One slash for each of the 256 slot names, plus /Type, /Encoding and /Differences.
    EXPECT_EQ(pdfw_test::count_of(differences, "/"),
              256u + 3u);  // /Type /Encoding /Differences and 256 names
    size_t empty = 0;
    // Counts the empty slots of encoding 2; each of them must be written as /.notdef.
    for (int code = 0; code < 256; ++code)
        empty += pdfw_encoding_glyph(*pdfw_encoding_get(d, 2), static_cast<uint8_t>(code)).empty()
            ? 1
            : 0;
    EXPECT_GE(empty, 0x40u);
    EXPECT_EQ(pdfw_test::count_of(differences, "/.notdef "), empty);
    EXPECT_NE(differences.find("/Differences[0 /.notdef "), std::string::npos);
    EXPECT_NE(differences.find(" /A "), std::string::npos);
    // The 21 characters are "/.notdef ] >> endobj ", so the last slot is empty and closes the
    // array.
    EXPECT_EQ(differences.substr(differences.size() - 21), "/.notdef ] >> endobj ");
}

TEST(FontObjects, GlyphNamesAndFontNamesAreEscaped)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    PdfwEncoding odd;
    odd.api_name = "odd";
    odd.glyph_names.assign(256, "");
    // Slot 65 gets a name containing a blank, a slash and '>' characters, which must all be
    // escaped.
    odd.glyph_names[65] = "a b/c>>";
    ASSERT_TRUE(run_step(d, [&] { pdfw_encoding_add(d, odd); }));
    const size_t at = d->output.used;
    ASSERT_TRUE(run_step(d, [&] {
        pdfw_encoding_write_differences(d, *pdfw_encoding_get(d, 3), pdfw_obj_alloc_id(d));
    }));
    // Blank, '/' and '>' become #20, #2F and #3E. Slot 66 is empty, so /.notdef follows.
    EXPECT_NE(written(d, at).find(" /a#20b#2Fc#3E#3E /.notdef"), std::string::npos);

    // Names stored as PDF names keep their escapes; other bytes are escaped.
    const size_t at2 = d->output.used;
    // Put as a name: "#CB" and the other valid pairs stay as they are; blank, '(' and ')' become
    // #20, #28 and #29; '#' before "zz" is not a valid escape, so it becomes #23.
    ASSERT_TRUE(run_step(d, [&] { pdfw_font_put_name(d, "#CB#CE#CC#E5 (x)#zz"); }));
    EXPECT_EQ(written(d, at2), "#CB#CE#CC#E5#20#28x#29#23zz");
}

TEST(FontObjects, WidthsAndDescriptor)
{
    if (!std::filesystem::exists(kUrwDir))
        GTEST_SKIP() << "no URW fonts";
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    const int i = find_urw_sans(d);
    ASSERT_GE(i, 0);
    PdfwFont& f = pdfw_font_state(d).fonts[static_cast<size_t>(i)];
    // The angle is changed after the flags were computed, so /Flags stays 32 and -12.5 is written
    // as -12.
    f.italic_angle = -12.5f;  // set after loading: the flags stay as they were
    // With these zeroed, the descriptor pattern below has no /StemH or /XHeight.
    f.std_hw = 0;
    f.x_height = 0;
    const std::string bytes = write_font(d, i);
    const std::string head = obj(d, f.object_id) +
        " 0 obj  <</Type /Font /Subtype /Type1 /FirstChar 0 /LastChar 255 /Widths[ ";
    ASSERT_EQ(bytes.substr(0, head.size()), head);
    const size_t close =
        bytes.find("]  /Encoding /WinAnsiEncoding /BaseFont /NimbusSans-Regular /FontDescriptor ");
    ASSERT_NE(close, std::string::npos);
    const std::string widths = bytes.substr(head.size(), close - head.size());
    // 256 widths in rows of sixteen give 15 double blanks between rows.
    EXPECT_EQ(pdfw_test::count_of(widths, "  "), 15u);  // a blank ends each row of sixteen
    EXPECT_NE(widths.find(" 667"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        bytes, m,
        std::regex("/FontDescriptor (\\d+) 0 R >> endobj (\\d+) 0 obj  <<(.*?)>> endobj ")));
    EXPECT_EQ(m[1], m[2]);
    const std::string descriptor = m[3];
    EXPECT_TRUE(std::regex_search(
        descriptor,
        std::regex("^/Type /FontDescriptor /Ascent -?\\d+ /CapHeight \\d+ "
                   "/Descent -?\\d+ /Flags 32 /FontBBox\\[-?\\d+ -?\\d+ \\d+ \\d+\\] "
                   "/FontName /NimbusSans-Regular /ItalicAngle -12 /StemV \\d+ $")))
        << descriptor;
    // No outline is embedded, so the descriptor has no /FontFile.
    EXPECT_EQ(descriptor.find("/FontFile"), std::string::npos);
}

TEST(FontObjects, CidFontOverAPredefinedCMap)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    const int i = pdfw_findfont(d, "STSong-Light", "UniGB-UCS2-H", 0);
    ASSERT_GE(i, 0);
    const std::string bytes = write_font(d, i);
    const std::string id = obj(d, pdfw_font_state(d).fonts[0].object_id);
    // Three objects in order: the Type0 font, its CIDFont named in /DescendantFonts, and that
    // font's descriptor. Each reference must point to the object that follows it.
    const std::regex shape("^" + id +
                           " 0 obj  <</Type /Font /Subtype /Type0 /BaseFont "
                           "/STSong-Light-UniGB-UCS2-H /Encoding /UniGB-UCS2-H "
                           "/DescendantFonts\\[(\\d+) 0 R\\] >> endobj (\\d+) 0 obj  <</Type /Font "
                           "/Subtype /CIDFontType0 "
                           "/BaseFont /STSong-Light /FontDescriptor (\\d+) 0 R "
                           "/CIDSystemInfo<</Registry\\(Adobe\\)/Ordering\\(GB1\\)"
                           "/Supplement 0>> >> endobj (\\d+) 0 obj  <</Type /FontDescriptor "
                           "/Ascent 857 /CapHeight 857 /Descent -143 "
                           "/Flags 4 /FontBBox\\[-250 -143 600 857\\] /FontName /STSong-Light "
                           "/ItalicAngle 0 /StemV 91 /StemH 91 "
                           "/XHeight 599 >> endobj $");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(bytes, m, shape)) << bytes;
    EXPECT_EQ(m[1], m[2]);
    EXPECT_EQ(m[3], m[4]);
}

TEST(FontObjects, CidSystemInfoIsHexWhenEncrypted)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // With a crypt stage set, strings are written as hexadecimal text of the sealed bytes.
    d->crypt = std::make_unique<FakeCryptStage>(1);
    const int i = pdfw_findfont(d, "MSung-Light", "UniCNS-UCS2-H", 0);
    ASSERT_GE(i, 0);
    const std::string bytes = write_font(d, i);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(bytes, m,
                          std::regex("endobj (\\d+) 0 obj .*/CIDSystemInfo<</Registry<([0-9A-F]+)>"
                                     "/Ordering<([0-9A-F]+)>/Supplement 1>> >> endobj ")))
        << bytes;
    // The fake stage XORs each byte with the object number.
    const auto key = static_cast<uint8_t>(std::stoi(m[1]));
    auto sealed = [key](std::string_view s) {
        std::vector<uint8_t> v(s.begin(), s.end());
        for (uint8_t& b : v)
            b ^= key;
        return pdfw_hex_text(v, true);
    };
    EXPECT_EQ(m[2], sealed("Adobe"));
    EXPECT_EQ(m[3], sealed("CNS1"));
}

TEST(FontObjects, EmbeddedType1Program)
{
    const std::string pfb = std::string(kPfbDir) + "/NimbusSans-Regular.pfb";
    if (!std::filesystem::exists(pfb))
        GTEST_SKIP() << "no URW fonts";
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // Level 0 writes the stream body unchanged, so the program bytes can be compared directly.
    d->compress_level = 0;
    pdfw_add_resource(d, "FontAFM", "NimbusSans-Regular",
                      std::string(kUrwDir) + "/NimbusSans-Regular.afm");
    pdfw_add_resource(d, "FontOutline", "NimbusSans-Regular", pfb);
    const int i = pdfw_findfont(d, "NimbusSans-Regular", "winansi", 1);
    ASSERT_GE(i, 0);
    const PdfwFont& f = pdfw_font_state(d).fonts[static_cast<size_t>(i)];
    // Section sizes of this file's clear, binary and trailer parts.
    EXPECT_EQ(f.type1_program.length1, 896);
    EXPECT_EQ(f.type1_program.length2, 102573);
    EXPECT_EQ(f.type1_program.length3, 532);
    const std::string bytes = write_font(d, i);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bytes, m, std::regex("/FontFile (\\d+) 0 R >> endobj ")));
    const std::string file = m[1];
    // All four lengths are indirect references, written as separate objects.
    ASSERT_TRUE(
        std::regex_search(bytes, m,
                          std::regex(file +
                                     " 0 obj  <</Length (\\d+) 0 R /Length1 (\\d+) 0 R "
                                     "/Length2 (\\d+) 0 R /Length3 (\\d+) 0 R >>  stream\r\n")));
    const size_t body = static_cast<size_t>(m.position(0) + m.length(0));
    const std::string program(f.type1_program.bytes.begin(), f.type1_program.bytes.end());
    EXPECT_EQ(bytes.substr(body, program.size()), program);
    // CR before endstream closes the body.
    EXPECT_EQ(bytes.substr(body + program.size(), 11), "\rendstream ");
    // /Length is the whole program, and /Length1 to /Length3 are the section sizes. Each
    // referenced object must hold its value.
    const std::string lengths[] = {std::to_string(program.size()), "896", "102573", "532"};
    for (int k = 0; k < 4; ++k)
        EXPECT_NE(bytes.find(std::string(m[k + 1]) + " 0 obj " + lengths[k] + " endobj "),
                  std::string::npos)
            << k;
}

TEST(FontObjects, AnEmbeddedStandardFontGoesTheLongWay)
{
    const std::string pfb = std::string(kPfbDir) + "/NimbusSans-Regular.pfb";
    if (!std::filesystem::exists(pfb))
        GTEST_SKIP() << "no URW fonts";
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // Giving an outline to a standard font makes it embedded, so the short form is not used.
    pdfw_add_resource(d, "FontOutline", "Helvetica", pfb);
    const int i = pdfw_findfont(d, "Helvetica", "winansi", 1);
    ASSERT_GE(i, 0);
    const std::string bytes = write_font(d, i);
    EXPECT_NE(bytes.find("/Widths[ "), std::string::npos);
    EXPECT_NE(bytes.find("/FontFile "), std::string::npos);
    // An embedded standard font gets widths, a /FontFile and a full descriptor like any other Type
    // 1 font.
    EXPECT_NE(bytes.find("/Flags 32 "), std::string::npos);
}

TEST(FontObjects, DamagedProgramsAreRefusedWhenTheFontIsLoaded)
{
    const std::string pfb = std::string(kPfbDir) + "/NimbusSans-Regular.pfb";
    if (!std::filesystem::exists(pfb))
        GTEST_SKIP() << "no URW fonts";
    pdfw_test::ScratchDir dir;
    const std::string raw = pdfw_test::read_file(pfb);
    std::string bad_header = raw;
    // 6 + 896 is the second segment's header; +1 is its type byte, set to 1 (clear text).
    bad_header[6 + 896 + 1] = 1;  // second segment marked as clear text
    const std::pair<const char*, std::string> fixtures[] = {
        {"truncated.pfb", raw.substr(0, raw.size() / 2)},
        {"header.pfb", bad_header},
        {"empty.pfb", ""},
        {"text.pfa", "%!PS\nnot a font\n"},
    };
    for (const auto& [name, data] : fixtures) {
        SCOPED_TRACE(name);
        DocPtr doc = memory_doc();
        pdfw_test::write_file(dir.file(name), data);
        pdfw_add_resource(doc.get(), "FontOutline", "Helvetica", dir.file(name));
        // Each bad program makes the embedding request fail with PDFW_ERR_LIMIT. No font entry is
        // kept and the document stays in document state.
        EXPECT_EQ(pdfw_findfont(doc.get(), "Helvetica", "winansi", 1), -1);
        EXPECT_TRUE(has_code(PDFW_ERR_LIMIT));
        EXPECT_TRUE(pdfw_font_state(doc).fonts.empty());
        EXPECT_EQ(doc->current_state(), PDFW_STATE_DOCUMENT);
        // The same font without embedding is still available.
        EXPECT_EQ(pdfw_findfont(doc.get(), "Helvetica", "winansi", 0), 0);
    }
    DocPtr doc = memory_doc();
    // A missing outline file fails in the same way.
    pdfw_add_resource(doc.get(), "FontOutline", "Helvetica", dir.file("missing.pfb"));
    EXPECT_EQ(pdfw_findfont(doc.get(), "Helvetica", "winansi", 1), -1);
    EXPECT_TRUE(has_code(PDFW_ERR_LIMIT));
}

}  // namespace

namespace {

using namespace fonts_test;

TEST(FontObjects, EncryptedProgramLengthIsTheSealedSize)
{
    const std::string pfb = std::string(kPfbDir) + "/NimbusSans-Regular.pfb";
    if (!std::filesystem::exists(pfb))
        GTEST_SKIP() << "no URW fonts";
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    // The crypt stage seals the program stream, so /Length must give the sealed size, not the
    // program size.
    d->crypt = std::make_unique<FakeCryptStage>(3);
    pdfw_add_resource(d, "FontOutline", "Helvetica", pfb);
    const int i = pdfw_findfont(d, "Helvetica", "winansi", 1);
    ASSERT_GE(i, 0);
    const size_t program =
        pdfw_font_state(d).fonts[static_cast<size_t>(i)].type1_program.bytes.size();
    const size_t at = d->output.used;
    ASSERT_TRUE(run_step(d, [&] { pdfw_font_write_type1(d, static_cast<size_t>(i)); }));
    const std::string bytes = written(d, at);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bytes, m, std::regex("<</Length (\\d+) 0 R /Length1 \\d+ 0 R")));
    // The expected size is 16 bytes plus the program padded up to a multiple of 16, with a whole
    // extra block when it is already aligned. For 104001 bytes: 104001 % 16 = 1, so 16 + 104001 +
    // 15 = 104032.
    const size_t sealed = 16 + program + (16 - program % 16);
    EXPECT_NE(bytes.find(std::string(m[1]) + " 0 obj " + std::to_string(sealed) + " endobj "),
              std::string::npos);
    // Only the program body is sealed as a stream, and it is sealed once.
    EXPECT_EQ(FakeCryptStage::bodies_sealed, 1);
}

}  // namespace

namespace {

using namespace fonts_test;

TEST(FontObjects, Type1FontNamesAreEscapedByteForByte)
{
    if (!std::filesystem::exists(kUrwDir))
        GTEST_SKIP() << "no URW fonts";
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    const int i = find_urw_sans(d);
    ASSERT_GE(i, 0);
    // The name is set as raw bytes after loading, so every byte that needs it is escaped. This
    // includes '#' as #23 even before the valid pair "41", unlike `pdfw_font_put_name`.
    pdfw_font_state(d).fonts[static_cast<size_t>(i)].name = "Odd Name#41(x)";
    const size_t at = d->output.used;
    ASSERT_TRUE(run_step(d, [&] { pdfw_font_write_type1(d, static_cast<size_t>(i)); }));
    const std::string bytes = written(d, at);
    // /BaseFont and /FontName both use the same escaped form.
    EXPECT_NE(bytes.find("/BaseFont /Odd#20Name#2341#28x#29 /FontDescriptor"), std::string::npos);
    EXPECT_NE(bytes.find("/FontName /Odd#20Name#2341#28x#29 "), std::string::npos);
}

}  // namespace

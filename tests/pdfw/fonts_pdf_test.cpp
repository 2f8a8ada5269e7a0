// Whole files with fonts, checked by independent tools: qpdf, pdffonts,
// pdftotext, pdftoppm and mutool.
#include <filesystem>
#include <map>
#include <sstream>

#include "fonts_test_util.h"
#include "pdfw/fonts/type1_embed.h"
#include "pdfw_test_util.h"

namespace {

using namespace fonts_test;
using pdfw_test::run;

// A line of text to show and the font it is shown in.
struct Line {
    int font;          // index returned by pdfw_findfont
    std::string text;  // bytes in the font's encoding
};

// One page showing each line with its font through the text operators.
void write_page(PdfwDoc* doc, const std::vector<Line>& lines)
{
    // An A4 page of 595 by 842 points. Lines start at y 780 and step down 40 points at size 20, so
    // each line stays clear of the next. Every call must return 1.
    ASSERT_EQ(pdfw_begin_page(doc, 595, 842, 0), 1);
    float y = 780;
    for (const Line& l : lines) {
        ASSERT_EQ(pdfw_setfont(doc, l.font, 20), 1);
        ASSERT_EQ(pdfw_show_xy2(doc, l.text.data(), l.text.size(), 40, y), 1);
        y -= 40;
    }
    ASSERT_EQ(pdfw_end_page(doc), 1);
}

// Each test writes one file into a scratch directory. path_ keeps its name so the file can be
// checked with outside tools after pdfw_close.
class FontFiles : public ::testing::Test {
protected:
    DocPtr open(const std::string& name, int compatibility = 14)
    {
        path_ = dir_.file(name);
        reports().clear();
        DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(pdfw_open_file(doc.get(), path_.c_str()), 1);
        // The level is set after the file is opened; later font requests check it, as the CJK
        // tests show.
        doc->compatibility = compatibility;
        return doc;
    }
    pdfw_test::ScratchDir dir_;
    std::string path_;
};

// Five fonts spread over two pages, with Helvetica on both. pdffonts lists five rows, so each font
// object is written once. The Times request with "host" still comes out as WinAnsi. The winansi
// byte 0xE9 must read back as "é".
TEST_F(FontFiles, CoreFonts)
{
    DocPtr doc = open("core.pdf");
    PdfwDoc* d = doc.get();
    const int helvetica = pdfw_findfont(d, "Helvetica", "winansi", 0);
    const int times = pdfw_findfont(d, "Times-Bold", "host", 0);
    const int courier = pdfw_findfont(d, "Courier-Oblique", "winansi", 0);
    const int symbol = pdfw_findfont(d, "Symbol", "builtin", 0);
    const int zapf = pdfw_findfont(d, "ZapfDingbats", "builtin", 0);
    ASSERT_TRUE(helvetica >= 0 && times >= 0 && courier >= 0 && symbol >= 0 && zapf >= 0);
    write_page(d, {{helvetica, "Hello Helvetica"}, {times, "Caf\xE9 Times"}, {symbol, "abc"}});
    write_page(d, {{courier, "Courier (page 2)"}, {zapf, "3"}, {helvetica, "again"}});
    ASSERT_EQ(pdfw_close(d), 1);
    expect_sound(path_);

    const std::vector<FontRow> rows = pdffonts(path_);
    ASSERT_EQ(rows.size(), 5u);  // each font object once
    std::map<std::string, FontRow> by_name;
    for (const FontRow& r : rows)
        by_name[r.name] = r;
    const std::pair<const char*, const char*> expected[] = {
        {"Helvetica", "WinAnsi"}, {"Times-Bold", "WinAnsi"},        {"Courier-Oblique", "WinAnsi"},
        {"Symbol", "Symbol"},     {"ZapfDingbats", "ZapfDingbats"},  // their own encodings
    };
    for (const auto& [name, encoding] : expected) {
        ASSERT_TRUE(by_name.count(name)) << name;
        EXPECT_EQ(by_name[name].type, "Type 1") << name;
        EXPECT_EQ(by_name[name].encoding, encoding) << name;
        EXPECT_EQ(by_name[name].emb, "no") << name;
    }
    const std::string text = text_of(path_);
    EXPECT_NE(text.find("Hello Helvetica"), std::string::npos) << text;
    EXPECT_NE(text.find("Café Times"), std::string::npos) << text;
    EXPECT_NE(text.find("Courier (page 2)"), std::string::npos) << text;
    EXPECT_NE(text.find("again"), std::string::npos) << text;
}

// Three CID fonts over predefined CMaps, each shown with two 2-byte codes. pdffonts names the base
// font as the font name joined to the CMap with a hyphen. No font is embedded. pdftotext must
// recover the characters through each CMap.
TEST_F(FontFiles, CjkFontOverAPredefinedCMap)
{
    DocPtr doc = open("cjk.pdf");
    PdfwDoc* d = doc.get();
    const int song = pdfw_findfont(d, "STSong-Light", "UniGB-UCS2-H", 0);
    const int simsun = pdfw_findfont(d, "#CB#CE#CC#E5", "GBK-EUC-H", 0);
    const int mincho = pdfw_findfont(d, "HeiseiMin-W3", "UniJIS-UCS2-H", 0);
    ASSERT_TRUE(song >= 0 && simsun >= 0 && mincho >= 0);
    write_page(
        d,
        {{song, "\x4E\x2D\x65\x87"}, {simsun, "\xD6\xD0\xCE\xC4"}, {mincho, "\x65\xE5\x67\x2C"}});
    ASSERT_EQ(pdfw_close(d), 1);
    expect_sound(path_);
    const std::vector<FontRow> rows = pdffonts(path_);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "STSong-Light-UniGB-UCS2-H");
    for (const FontRow& r : rows) {
        EXPECT_EQ(r.type, "CID Type 0") << r.name;
        EXPECT_EQ(r.emb, "no") << r.name;
    }
    EXPECT_EQ(rows[0].encoding, "UniGB-UCS2-H");
    const std::string text = text_of(path_);
    EXPECT_NE(text.find("中文\n中文\n日本"), std::string::npos) << text;
}

// A PFA file made from a PFB one: clear text, hexadecimal lines, trailer.
std::string pfa_from_pfb(const std::string& pfb)
{
    PdfwType1Program p;
    std::string detail;
    EXPECT_EQ(pdfw_fontfile_load(pfb, p, detail), 1) << detail;
    const std::string all(p.bytes.begin(), p.bytes.end());
    const auto l1 = static_cast<size_t>(p.length1);
    const auto l2 = static_cast<size_t>(p.length2);
    std::string hex;
    for (size_t i = 0; i < l2; ++i) {
        hex += "0123456789ABCDEF"[static_cast<uint8_t>(all[l1 + i]) >> 4];
        hex += "0123456789ABCDEF"[static_cast<uint8_t>(all[l1 + i]) & 15];
        if (i % 32 == 31 || i + 1 == l2)
            hex += "\r\n";
    }
    return all.substr(0, l1) + hex + all.substr(l1 + l2);
}

// AFM metrics and an outline are registered under the same name, so the embed 1 requests can
// succeed. The Sans outline is the PFA built above, which checks the hex path of the loader. The
// third request, in ebcdic without embedding, shows in pdffonts as a custom encoding.
TEST_F(FontFiles, EmbeddedType1FromPfbAndPfa)
{
    const std::string pfb = std::string(kPfbDir) + "/NimbusRoman-Regular.pfb";
    const std::string afm = std::string(kUrwDir) + "/NimbusRoman-Regular.afm";
    const std::string sans_pfb = std::string(kPfbDir) + "/NimbusSans-Bold.pfb";
    const std::string sans_afm = std::string(kUrwDir) + "/NimbusSans-Bold.afm";
    for (const auto& f : {pfb, afm, sans_pfb, sans_afm})
        if (!std::filesystem::exists(f))
            GTEST_SKIP() << "no URW fonts";
    const std::string pfa = dir_.file("NimbusSans-Bold.pfa");
    pdfw_test::write_file(pfa, pfa_from_pfb(sans_pfb));

    DocPtr doc = open("embedded.pdf");
    PdfwDoc* d = doc.get();
    pdfw_add_resource(d, "FontAFM", "NimbusRoman-Regular", afm);
    pdfw_add_resource(d, "FontOutline", "NimbusRoman-Regular", pfb);
    pdfw_add_resource(d, "FontAFM", "NimbusSans-Bold", sans_afm);
    pdfw_add_resource(d, "FontOutline", "NimbusSans-Bold", pfa);
    const int roman = pdfw_findfont(d, "NimbusRoman-Regular", "winansi", 1);
    const int sans = pdfw_findfont(d, "NimbusSans-Bold", "macroman", 1);
    const int plain = pdfw_findfont(d, "NimbusRoman-Regular", "ebcdic", 0);
    ASSERT_TRUE(roman >= 0 && sans >= 0 && plain >= 0);
    // "Embedded" in EBCDIC.
    write_page(d,
               {{roman, "Embedded Roman"},
                {sans, "Bold from PFA \x8A"},
                {plain, "\xC5\x94\x82\x85\x84\x84\x85\x84"}});
    ASSERT_EQ(pdfw_close(d), 1);
    expect_sound(path_);

    const std::vector<FontRow> rows = pdffonts(path_);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "NimbusRoman-Regular");
    EXPECT_EQ(rows[0].type, "Type 1");
    EXPECT_EQ(rows[0].encoding, "WinAnsi");
    EXPECT_EQ(rows[0].emb, "yes");
    EXPECT_EQ(rows[1].name, "NimbusSans-Bold");
    EXPECT_EQ(rows[1].encoding, "MacRoman");
    EXPECT_EQ(rows[1].emb, "yes");
    EXPECT_EQ(rows[2].encoding, "Custom");
    EXPECT_EQ(rows[2].emb, "no");
    const std::string text = text_of(path_);
    EXPECT_NE(text.find("Embedded Roman"), std::string::npos) << text;
    EXPECT_NE(text.find("Bold from PFA ä"), std::string::npos) << text;
    EXPECT_NE(text.find("Embedded\n"), std::string::npos) << text;

    // The embedded programs render: mutool reports no font errors and the
    // page has ink.
    std::string out;
    const std::string png = dir_.file("page.png");
    EXPECT_EQ(run("mutool draw -q -r 40 -o '" + png + "' '" + path_ + "' 1", &out), 0) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    EXPECT_EQ(pdfw_test::pdftoppm("-r 40 -gray -singlefile", path_, dir_.file("page"), &out), 0)
        << out;
    const std::string pgm = pdfw_test::read_file(dir_.file("page.pgm"));
    size_t dark = 0;
    // The scan covers the last 595*842*40/72*40/72 bytes of the gray image, evaluated left to
    // right in integers: 500990*40/72 = 278327, then *40/72 = 154626. That is about one byte per
    // pixel of a page drawn at 40 dpi. Files of 4096 bytes or less are scanned whole.
    for (size_t i = pgm.size() > 4096 ? pgm.size() - 595 * 842 * 40 / 72 * 40 / 72 : 0;
         i < pgm.size(); ++i)
        dark += static_cast<uint8_t>(pgm[i]) < 128 ? 1 : 0;
    // More than 100 pixels below mid-gray means the embedded glyphs were drawn.
    EXPECT_GT(dark, 100u);
}

// The outline registered for Helvetica is cut 100 bytes short, so the embed request fails. A plain
// request for the same font still works afterwards, and the file closes and checks out.
TEST_F(FontFiles, AFailedEmbedLeavesASoundFile)
{
    const std::string pfb = std::string(kPfbDir) + "/NimbusSans-Regular.pfb";
    if (!std::filesystem::exists(pfb))
        GTEST_SKIP() << "no URW fonts";
    const std::string raw = pdfw_test::read_file(pfb);
    pdfw_test::write_file(dir_.file("cut.pfb"), raw.substr(0, raw.size() - 100));
    DocPtr doc = open("failed.pdf");
    PdfwDoc* d = doc.get();
    pdfw_add_resource(d, "FontOutline", "Helvetica", dir_.file("cut.pfb"));
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", "winansi", 1), -1);
    const int helvetica = pdfw_findfont(d, "Helvetica", "winansi", 0);
    ASSERT_GE(helvetica, 0);
    write_page(d, {{helvetica, "still fine"}});
    ASSERT_EQ(pdfw_close(d), 1);
    expect_sound(path_);
    EXPECT_NE(text_of(path_).find("still fine"), std::string::npos);
}

}  // namespace

// TrueType and OpenType fonts in whole files, from font files named by
// "FontOutline" resources and from installed faces, checked with pdffonts,
// pdftotext, pdftoppm and qpdf.
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "fonts_test_util.h"
#include "pdfw/fonts/host_fonts.h"

namespace {

using namespace fonts_test;
namespace fs = std::filesystem;

// Installed font files; each test skips without its file.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Fixture for tests that write real PDF files into a scratch directory and check them with outside
// tools after close.
class TrueTypeFiles : public ::testing::Test {
protected:
    // Each call clears the shared reports and opens a document writing to dir_/name, kept in path_
    // for the checks after close.
    DocPtr open(const std::string& name)
    {
        path_ = dir_.file(name);
        reports().clear();
        DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(pdfw_open_file(doc.get(), path_.c_str()), 1);
        return doc;
    }
    // Sets the font at size 24 and shows the text at x 40, height y. Its ASSERTs return from this
    // helper only.
    static void show(PdfwDoc* doc, int font, const std::string& text, float y)
    {
        ASSERT_EQ(pdfw_setfont(doc, font, 24), 1);
        ASSERT_EQ(pdfw_show_xy2(doc, text.data(), text.size(), 40, y), 1);
    }
    // One page showing `text` in `font`; the file is closed and checked, and
    // its one font must be `want`; the text extracts as `extracted` and the
    // page is not blank.
    void one_page(PdfwDoc* doc, int font, const std::string& text, const FontRow& want,
                  const std::string& extracted)
    {
        ASSERT_EQ(pdfw_begin_page(doc, 595, 842, 0), 1);
        show(doc, font, text, 780);
        ASSERT_EQ(pdfw_end_page(doc), 1);
        // On failure, the message of the last report is printed.
        ASSERT_EQ(pdfw_close(doc), 1) << (reports().empty() ? "" : reports().back().second);
        expect_sound(path_);
        const std::vector<FontRow> rows = pdffonts(path_);
        // There must be exactly one font row, so the file holds only the font shown.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, want.name);
        EXPECT_EQ(rows[0].type, want.type);
        EXPECT_EQ(rows[0].encoding, want.encoding);
        EXPECT_EQ(rows[0].emb, want.emb);
        EXPECT_NE(text_of(path_).find(extracted), std::string::npos);
        // More than 50 dark pixels at 40 dpi show that the glyphs were drawn.
        EXPECT_GT(dark_pixels(path_), 50u);
    }
    pdfw_test::ScratchDir dir_;
    std::string path_;
};

TEST_F(TrueTypeFiles, TrueTypeFileEmbeddedWhole)
{
    if (!fs::exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu-core not installed";
    DocPtr doc = open("dejavu.pdf");
    PdfwDoc* d = doc.get();
    // compress 0 keeps the streams and their /Length values readable in the file.
    ASSERT_EQ(pdfw_set_value(d, "compress", 0), 1);
    pdfw_add_resource(d, "FontOutline", "DejaVuSans", kDejaVu);
    // The face is registered and looked up under the same name, with embedding asked (1).
    const int font = pdfw_findfont(d, "DejaVuSans", "winansi", 1);
    ASSERT_GE(font, 0);
    EXPECT_EQ(pdfw_findfont(d, "DejaVuSans", "winansi", 1),
              font);  // the same record, not a new font
    // Asked without embedding once an embedded record exists, the lookup gives the same index.
    EXPECT_EQ(pdfw_findfont(d, "DejaVuSans", "winansi", 0), font);
    EXPECT_EQ(pdfw_font_state(d).fonts.size(), 1u);
    // \xE9 is é in WinAnsi and must come back from pdftotext as UTF-8 "été".
    one_page(d, font, "Hello DejaVu \xE9t\xE9", {"DejaVuSans", "TrueType", "WinAnsi", "yes"},
             "Hello DejaVu été");

    const std::string pdf = pdfw_test::read_file(path_);
    const auto size = static_cast<int64_t>(fs::file_size(kDejaVu));
    // Uncompressed: /Length and /Length1 both hold the file's size.
    EXPECT_EQ(pdfw_test::count_of(pdf, std::to_string(size) + " endobj"), 2u);
    EXPECT_NE(pdf.find("/FontName /DejaVuSans "), std::string::npos);
    // Without compression, no FlateDecode filter appears anywhere.
    EXPECT_EQ(pdf.find("/FlateDecode"), std::string::npos);
}

TEST_F(TrueTypeFiles, OpenTypeCffEmbeddedAsType1C)
{
    if (!fs::exists(kNimbusOtf))
        GTEST_SKIP() << "fonts-urw-base35 not installed";
    DocPtr doc = open("nimbus.pdf");
    PdfwDoc* d = doc.get();
    pdfw_add_resource(d, "FontOutline", "Sans", kNimbusOtf);
    // The face is found by the resource name "Sans", but the PDF names it NimbusSans-Regular and
    // shows it as Type 1C.
    const int font = pdfw_findfont(d, "Sans", "macroman", 1);
    ASSERT_GE(font, 0);
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(font)].font_type, kPdfwFontOpenTypeCff);
    one_page(d, font, "Nimbus OpenType", {"NimbusSans-Regular", "Type 1C", "MacRoman", "yes"},
             "Nimbus OpenType");
}

TEST_F(TrueTypeFiles, UnreadableOrDamagedFilesWriteNothingOfTheFont)
{
    const std::string damaged = dir_.file("damaged.ttf");
    // A short file of fixed bytes that the reader must refuse; the second resource names a file
    // that does not exist.
    pdfw_test::write_file(damaged,
                          std::string("\x00\x01\x00\x00\x00\x09", 6) + std::string(40, '\xFF'));
    DocPtr doc = open("damaged.pdf");
    PdfwDoc* d = doc.get();
    pdfw_add_resource(d, "FontOutline", "Damaged", damaged);
    pdfw_add_resource(d, "FontOutline", "Missing", dir_.file("missing.ttf"));
    // Both lookups give -1 and add no font record.
    EXPECT_EQ(pdfw_findfont(d, "Damaged", "winansi", 1), -1);
    EXPECT_EQ(pdfw_findfont(d, "Missing", "winansi", 0), -1);
    EXPECT_TRUE(pdfw_font_state(d).fonts.empty());
    ASSERT_EQ(pdfw_begin_page(d, 100, 100, 0), 1);  // the document goes on
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1) << (reports().empty() ? "" : reports().back().second);
    expect_sound(path_);
}

// Fonts made at test time with fontTools (tests/pdfw/make_sfnt.py).
std::string make_font(const pdfw_test::ScratchDir& dir, const std::string& name,
                      const std::string& options)
{
    // Runs make_sfnt.py with options to write the font at path, and returns path.
    const std::string path = dir.file(name);
    const std::string script = std::string(QM_SOURCE_DIR) + "/tests/pdfw/make_sfnt.py";
    std::string out;
    EXPECT_EQ(pdfw_test::run("/usr/bin/python3 " + pdfw_test::quote(script) + " " +
                                 pdfw_test::quote(path) + " " + options,
                             &out),
              0)
        << out;
    return path;
}

bool have_fonttools()
{
    // Not cached here, so every call runs python3.
    return std::system("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1") == 0;
}

TEST_F(TrueTypeFiles, LicenceSymbolAndOldOs2Fonts)
{
    if (!have_fonttools())
        GTEST_SKIP() << "fontTools not installed";
    DocPtr doc = open("edge.pdf");
    PdfwDoc* d = doc.get();
    // Five made faces with one feature each: a restricting fsType, fsType 0x208, a symbol cmap,
    // OS/2 version 1, and unitsPerEm 0.
    pdfw_add_resource(d, "FontOutline", "Restricted", make_font(dir_, "r.ttf", "--fstype 2"));
    pdfw_add_resource(d, "FontOutline", "BitmapOnly", make_font(dir_, "b.ttf", "--fstype 0x208"));
    pdfw_add_resource(d, "FontOutline", "Symbolic", make_font(dir_, "s.ttf", "--symbol"));
    pdfw_add_resource(d, "FontOutline", "OldOs2", make_font(dir_, "o.ttf", "--os2-version 1"));
    pdfw_add_resource(d, "FontOutline", "NoUpem", make_font(dir_, "u.ttf", "--upem 0"));
    // A face whose fsType forbids embedding fails, with PDFW_ERR_SEQUENCE, when embedding is
    // asked, and loads when it is not.
    for (const char* name : {"Restricted", "BitmapOnly"}) {
        reports().clear();
        EXPECT_EQ(pdfw_findfont(d, name, "winansi", 1), -1) << name;
        EXPECT_TRUE(has_code(PDFW_ERR_SEQUENCE)) << name;
        EXPECT_GE(pdfw_findfont(d, name, "winansi", 0), 0) << name;  // used without embedding
    }
    reports().clear();
    // The symbol face asked for in winansi loads with its key changed to -1 and a PDFW_ERR_LIMIT
    // warning.
    const int symbolic = pdfw_findfont(d, "Symbolic", "winansi", 1);
    ASSERT_GE(symbolic, 0);
    EXPECT_TRUE(has_code(PDFW_ERR_LIMIT));  // the key change is a warning
    EXPECT_EQ(pdfw_findfont(d, "Symbolic", "winansi", 1),
              symbolic);  // found again despite the changed key
    const PdfwFont& s = pdfw_font_state(d).fonts[static_cast<size_t>(symbolic)];
    EXPECT_EQ(s.encoding_key, -1);
    // Of the bits 0x04 and 0x20, only 0x04 is set.
    EXPECT_EQ(s.descriptor_flags & 0x24u, 4u);
    EXPECT_EQ(s.encoding_name, "FontSpecific");
    EXPECT_EQ(s.widths[0x41], 666);  // U+F041 is glyph A, 1366 units of 2048
    const int old = pdfw_findfont(d, "OldOs2", "winansi", 0);
    ASSERT_GE(old, 0);
    // With OS/2 version 1, the expected cap height is 666 and the x height 0.
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(old)].cap_height, 666);
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(old)].x_height, 0);
    // unitsPerEm 0 is refused here as it is in the reader.
    EXPECT_EQ(pdfw_findfont(d, "NoUpem", "winansi", 0), -1);

    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    // Only the symbol and old faces are shown; the restricted faces have records but no text.
    show(d, symbolic, "AB", 780);
    show(d, old, "ABC", 740);
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1) << (reports().empty() ? "" : reports().back().second);
    expect_sound(path_);
    // Rows are keyed by name with the six-letter tag and '+' cut off. Equal names overwrite, so
    // the last row wins.
    std::map<std::string, FontRow> rows;
    for (FontRow r : pdffonts(path_)) {
        if (r.name.size() > 7 && r.name[6] == '+')
            r.name.erase(0, 7);  // the subset tag
        rows[r.name] = r;
    }
    // The row under the made faces' PostScript name must be unembedded.
    EXPECT_EQ(rows["QmTestSans-Regular"].emb, "no");
    EXPECT_EQ(pdfw_test::count_of(pdfw_test::read_file(path_), "/FontFile2"),
              1u);  // the symbol font only
    EXPECT_GT(dark_pixels(path_), 50u);
}

// Skips every test of this fixture when the host lookup finds no DejaVu Sans.
class InstalledFonts : public TrueTypeFiles {
protected:
    void SetUp() override
    {
        std::string error;
        if (!pdfw_host_face_open("DejaVu Sans", error))
            GTEST_SKIP() << "DejaVu Sans not installed: " << error;
    }
};

TEST_F(InstalledFonts, FacesByFamilyFullOrPostScriptNameOnly)
{
    DocPtr doc = open("names.pdf");
    PdfwDoc* d = doc.get();
    // Looks up by family name; a second call gives the same record.
    const int sans = pdfw_findfont_host(d, "DejaVu Sans", 0);
    ASSERT_GE(sans, 0);
    EXPECT_EQ(pdfw_findfont_host(d, "DejaVu Sans", 0), sans);
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(sans)].postscript_name,
              "DejaVuSans");  // the regular face
    // A lower-case PostScript name matches.
    const int bold = pdfw_findfont_host(d, "dejavusans-bold", 0);
    ASSERT_GE(bold, 0);
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(bold)].postscript_name,
              "DejaVuSans-Bold");
    // An upper-case full name matches the same face.
    const int full = pdfw_findfont_host(d, "DEJAVU SANS BOLD", 0);
    ASSERT_GE(full, 0);
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(full)].postscript_name,
              "DejaVuSans-Bold");
    EXPECT_NE(full, bold);  // records answer their own requests

    // An unknown name gives -1.
    EXPECT_EQ(pdfw_findfont_host(d, "NoSuchFace", 0), -1);
    EXPECT_EQ(pdfw_findfont_host(d, "DejaVu Sans Mono Bold Oblique X1", 0), -1);  // 32 bytes
    EXPECT_EQ(pdfw_findfont_host(d, "DejaVu", 0), -1);  // no partial match
    EXPECT_EQ(pdfw_findfont_host(d, "Sans", 0), -1);    // no substitution
    // The installed-font source of pdfw_findfont finds the face in the asked encoding.
    const int by_findfont = pdfw_findfont(d, "DejaVu Sans", "macroman", 0);
    ASSERT_GE(by_findfont, 0);
    // Asked for in macroman, the record's key is 1.
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(by_findfont)].encoding_key, 1);
}

TEST_F(InstalledFonts, LatinAndCjkFacesDrawAndExtract)
{
    std::string error;
    // The CJK parts run only when WenQuanYi Zen Hei is installed.
    const bool have_wqy = pdfw_host_face_open("WenQuanYi Zen Hei", error) != nullptr;
    DocPtr doc = open("installed.pdf");
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_set_value(d, "compress", 0), 1);
    // Sans is embedded and Serif is not; both must load.
    const int sans = pdfw_findfont_host(d, "DejaVu Sans", 1);
    const int plain = pdfw_findfont_host(d, "DejaVu Serif", 0);
    ASSERT_GE(sans, 0);
    ASSERT_GE(plain, 0);
    const int wqy = have_wqy ? pdfw_findfont_host(d, "WenQuanYi Zen Hei", 1) : -1;
    if (have_wqy) {
        ASSERT_GE(wqy, 0);
        // The CJK face's record is marked cjk.
        EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(wqy)].cjk, 1);
    }
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    show(d, sans, "Installed Sans", 780);
    show(d, plain, "Installed Serif", 740);
    if (have_wqy)
        show(d, wqy, "Zen Hei Latin", 700);
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1) << (reports().empty() ? "" : reports().back().second);
    expect_sound(path_);

    std::map<std::string, FontRow> rows;
    for (FontRow r : pdffonts(path_)) {
        if (r.name.size() > 7 && r.name[6] == '+')
            r.name.erase(0, 7);  // the subset tag
        rows[r.name] = r;
    }
    ASSERT_TRUE(rows.count("DejaVuSans"));
    // The embedded Latin face stays a simple TrueType font.
    EXPECT_EQ(rows["DejaVuSans"].type, "TrueType");
    EXPECT_EQ(rows["DejaVuSans"].emb, "yes");
    ASSERT_TRUE(rows.count("DejaVuSerif"));
    EXPECT_EQ(rows["DejaVuSerif"].emb, "no");
    const std::string text = text_of(path_);
    EXPECT_NE(text.find("Installed Sans"), std::string::npos) << text;
    EXPECT_NE(text.find("Installed Serif"), std::string::npos) << text;
    EXPECT_GT(dark_pixels(path_), 100u);
    if (!have_wqy)
        return;
    EXPECT_EQ(rows["WenQuanYiZenHei"].emb, "yes");
    // The CJK face becomes a CID TrueType font.
    EXPECT_EQ(rows["WenQuanYiZenHei"].type, "CID TrueType");
    EXPECT_NE(text.find("Zen Hei Latin"), std::string::npos) << text;
    // The CJK face is embedded as a subset of the glyphs shown, not whole.
    const auto face = pdfw_host_face_open("WenQuanYi Zen Hei", error);
    const std::string pdf = pdfw_test::read_file(path_);
    std::smatch length1;
    // The first /Length1 in the uncompressed file must be under a hundredth of the CJK face's
    // bytes.
    ASSERT_TRUE(std::regex_search(pdf, length1, std::regex("/Length1 (\\d+) >>")));
    EXPECT_LT(std::stoul(length1[1]), face->data->bytes().size() / 100);
}

TEST_F(InstalledFonts, LaterRequestsCostNoQueryAndNoFileRead)
{
    std::string error;
    // Opening the face once fills the host-font state before the counts are taken.
    ASSERT_NE(pdfw_host_face_open("DejaVu Serif", error), nullptr);
    const PdfwHostFontStats before = pdfw_host_font_stats();
    // Three fresh documents, each asking by family name and by lower-case PostScript name.
    for (int i = 0; i < 3; ++i) {
        DocPtr doc = open("again.pdf");
        EXPECT_GE(pdfw_findfont_host(doc.get(), "DejaVu Serif", 0), 0);
        EXPECT_GE(pdfw_findfont_host(doc.get(), "dejavuserif", 0), 0);
    }
    const PdfwHostFontStats after = pdfw_host_font_stats();
    // None of the six requests may query the font list, map a file or read a face.
    EXPECT_EQ(after.font_list_queries, before.font_list_queries);
    EXPECT_EQ(after.files_mapped, before.files_mapped);
    EXPECT_EQ(after.faces_read, before.faces_read);
}

TEST_F(InstalledFonts, OtherDebianFaces)
{
    // Each face with its expected PostScript name, font type and cjk mark.
    struct Case {
        const char* face;
        const char* postscript;
        int32_t type;
        int32_t cjk;
    } cases[] = {
        {"Liberation Sans", "LiberationSans", kPdfwFontTrueType, 0},
        {"Droid Sans Fallback", "DroidSansFallback", kPdfwFontTrueType, 1},
        {"Nimbus Sans", "NimbusSans-Regular", kPdfwFontOpenTypeCff, 0},
    };
    DocPtr doc = open("others.pdf");
    PdfwDoc* d = doc.get();
    std::vector<int> shown;
    for (const Case& c : cases) {
        std::string error;
        if (!pdfw_host_face_open(c.face, error))
            continue;  // package not installed
        // Embedding is asked for every face.
        const int font = pdfw_findfont_host(d, c.face, 1);
        ASSERT_GE(font, 0) << c.face;
        const PdfwFont& rec = pdfw_font_state(d).fonts[static_cast<size_t>(font)];
        EXPECT_EQ(rec.postscript_name, c.postscript) << c.face;
        EXPECT_EQ(rec.font_type, c.type) << c.face;
        EXPECT_EQ(rec.cjk, c.cjk) << c.face;
        shown.push_back(font);
    }
    // With none of the faces installed, nothing is drawn and the test skips.
    if (shown.empty())
        GTEST_SKIP() << "none of the faces is installed";
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    float y = 780;
    // y -= 40 runs before the call, so the lines sit at 740, 700 and 660.
    for (int font : shown)
        show(d, font, "Face " + std::to_string(font), y -= 40);
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1);
    expect_sound(path_);
    // Every row must be embedded. Nimbus keeps an untagged name and shows as Type 1C; the others
    // are TrueType or, for the tagged CJK subset, CID TrueType.
    for (const FontRow& r : pdffonts(path_)) {
        EXPECT_EQ(r.emb, "yes") << r.name;
        const bool cjk = r.name.ends_with("+DroidSansFallback");  // a subset, Identity-H
        EXPECT_EQ(r.type,
                  r.name == "NimbusSans-Regular" ? "Type 1C"
                      : cjk                      ? "CID TrueType"
                                                 : "TrueType")
            << r.name;
    }
    const std::string text = text_of(path_);
    for (int font : shown)
        EXPECT_NE(text.find("Face " + std::to_string(font)), std::string::npos) << text;
}

// CID-keyed CFF outlines are never a simple font's Type1C program: the
// embedded face is a CIDFontType0 over a subset of the glyphs shown, whose
// CIDs are those of the face's charset.
TEST_F(InstalledFonts, CidKeyedCffIsEmbeddedAsACidFont)
{
    // The face is found through the host lookup and is the CID-keyed CFF case.
    std::string error;
    const auto face = pdfw_host_face_open("Noto Sans CJK SC", error);
    if (!face)
        GTEST_SKIP() << "fonts-noto-cjk not installed";
    // The parsed face holds one CID per glyph, with glyph 0 mapped to CID 0.
    EXPECT_TRUE(face->font->cff_cid_keyed);
    ASSERT_EQ(face->font->cff_cids.size(), face->font->maxp.num_glyphs);
    EXPECT_EQ(face->font->cff_cids[0], 0);
    DocPtr doc = open("noto.pdf");
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_set_value(d, "compress", 0), 1);
    const int font = pdfw_findfont_host(d, "Noto Sans CJK SC", 1);
    ASSERT_GE(font, 0);
    // Embedding is kept, and no PDFW_ERR_LIMIT warning is raised.
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(font)].embed, 1);
    EXPECT_FALSE(has_code(PDFW_ERR_LIMIT));
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    show(d, font, "Noto", 780);
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1);
    expect_sound(path_);
    const std::string pdf = pdfw_test::read_file(path_);
    // The file must hold a FontFile3 stream of subtype CIDFontType0C and no Type1C anywhere.
    EXPECT_NE(pdf.find("/FontFile3"), std::string::npos);
    EXPECT_NE(pdf.find("/Subtype /CIDFontType0C"), std::string::npos);
    EXPECT_EQ(pdf.find("Type1C"), std::string::npos);
    // "N" is shown as the CID of its glyph: its width is given for that CID.
    const uint16_t n = face->font->cff_cids[pdfw_sfnt_glyph_for(*face->font, 'N')];
    const size_t widths = pdf.find("/W[");
    ASSERT_NE(widths, std::string::npos);
    // Within /W up to the next '>>', "]n[" is a run starting at CID n right after the closing
    // bracket of the run before.
    EXPECT_NE(
        pdf.substr(widths, pdf.find(">>", widths) - widths).find("]" + std::to_string(n) + "["),
        std::string::npos)
        << pdf.substr(widths, 80);
    const std::vector<FontRow> rows = pdffonts(path_);
    ASSERT_EQ(rows.size(), 1u);
    // pdffonts must show a CID Type 0C font with Identity-H encoding.
    EXPECT_EQ(rows[0].type, "CID Type 0C");
    EXPECT_EQ(rows[0].encoding, "Identity-H");
    EXPECT_NE(text_of(path_).find("Noto"), std::string::npos) << text_of(path_);
}

// Faces made at test time, installed through a fontconfig configuration of
// their own.
class MadeFaces : public TrueTypeFiles {
protected:
    void SetUp() override
    {
        if (!have_fonttools())
            GTEST_SKIP() << "fontTools not installed";
        // The fonts are made first, so they exist when fontconfig reads the configuration.
        make_font(dir_, "restricted.ttf", "--family 'Qm Restricted' --fstype 2");
        make_font(dir_, "pair.ttc", "--family 'Qm Pair' --collection");
        const std::string conf = dir_.file("fonts.conf");
        // The configuration includes the system one if present, plus dir_ as a font directory and
        // a cache of its own inside dir_.
        pdfw_test::write_file(
            conf,
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>"
            "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include><dir>" +
                dir_.path().string() + "</dir><cachedir>" + dir_.file("cache") +
                "</cachedir></fontconfig>\n");
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        // Resets the host-font state so that the next lookup uses the new configuration.
        pdfw_host_fonts_reset();
    }
    void TearDown() override
    {
        // Undone after each test, so later tests see only the system faces.
        unsetenv("FONTCONFIG_FILE");
        pdfw_host_fonts_reset();
    }
};

TEST_F(MadeFaces, RestrictedFacesAndCollectionMembers)
{
    DocPtr doc = open("made.pdf");
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_set_value(d, "compress", 0), 1);
    reports().clear();
    // The restricted face refuses embedding with PDFW_ERR_SEQUENCE but allows unembedded use.
    EXPECT_EQ(pdfw_findfont_host(d, "Qm Restricted", 1), -1);
    EXPECT_TRUE(has_code(PDFW_ERR_SEQUENCE));
    const int restricted = pdfw_findfont_host(d, "Qm Restricted", 0);
    ASSERT_GE(restricted, 0);
    // Not embedded, a Latin face cannot be a font for Unicode text.
    reports().clear();
    // The Unicode lookup gives -1 and adds no report.
    EXPECT_EQ(pdfw_findfont_host_unicode(d, "Qm Restricted"), -1);
    EXPECT_TRUE(reports().empty());
    // The collection's second member is found by its own family name and embedded.
    const int second = pdfw_findfont_host(d, "Qm Pair Two", 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(second)].postscript_name,
              "QmPairTwo-Regular");
    ASSERT_EQ(pdfw_begin_page(d, 595, 842, 0), 1);
    show(d, restricted, "ABC", 780);
    show(d, second, "CBA", 740);
    ASSERT_EQ(pdfw_end_page(d), 1);
    ASSERT_EQ(pdfw_close(d), 1);
    expect_sound(path_);
    std::map<std::string, FontRow> rows;
    for (FontRow r : pdffonts(path_)) {
        if (r.name.size() > 7 && r.name[6] == '+')
            r.name.erase(0, 7);  // the subset tag
        rows[r.name] = r;
    }
    EXPECT_EQ(rows["QmRestricted-Regular"].emb, "no");
    EXPECT_EQ(rows["QmPairTwo-Regular"].emb, "yes");
    EXPECT_GT(dark_pixels(path_), 50u);
    // The embedded member reads as a font of its own.
    std::string out;
    // grep takes the object number after /FontFile2. Only the collection member is embedded, so
    // there is one. qpdf writes that stream's raw bytes, which are uncompressed since compress is
    // 0, to ff2.ttf.
    ASSERT_EQ(pdfw_test::run("qpdf --show-object=$(qpdf --show-xref '" + path_ +
                                 "' >/dev/null; grep -a -o '/FontFile2 [0-9]*' '" + path_ +
                                 "' | cut -d' ' -f2) --raw-stream-data '" + path_ + "' > '" +
                                 dir_.file("ff2.ttf") + "'",
                             &out),
              0)
        << out;
    ASSERT_EQ(pdfw_test::run("/usr/bin/python3 -c 'import sys; from fontTools.ttLib import TTFont; "
                             "print(TTFont(sys.argv[1])[\"name\"].getDebugName(1))' '" +
                                 dir_.file("ff2.ttf") + "'",
                             &out),
              0)
        << out;
    // The extracted stream must read as a font carrying the second member's family name.
    EXPECT_EQ(out, "Qm Pair Two\n");
}

}  // namespace

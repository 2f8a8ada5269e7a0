// Font lookup: encodings, reuse, the CJK fonts over predefined CMaps, table
// growth; the page's /Font resources and their merge into existing pages.
#include <cstring>
#include <filesystem>
#include <map>

#include "pdfw/fonts/core_fonts.h"
#include "pdfw/fonts/encoding_slots.h"

#include "fonts_test_util.h"
#include "pdfw_test_util.h"

namespace {

using namespace fonts_test;

// Requesting Helvetica with "host" returns the winansi record, and so does a later request with
// embed 1. Only one record is made.
TEST(FindFont, EncodingsAndReuse)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    const int helvetica = pdfw_findfont(d, "Helvetica", "winansi", 0);
    ASSERT_GE(helvetica, 0);
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", "host", 0), helvetica);
    // A later request with embed 1 gets the record already made.
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", "winansi", 1), helvetica);
    // embed stays 0, so the embed 1 request returned the existing record and did not change it.
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(helvetica)].embed, 0);

    // The core text fonts are in winansi only, Symbol in its own encoding only.
    reports().clear();
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", "macroman", 0), -1);
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", "builtin", 0), -1);
    EXPECT_TRUE(has_code(PDFW_ERR_SEQUENCE));
    const int symbol = pdfw_findfont(d, "Symbol", "builtin", 0);
    EXPECT_GE(symbol, 0);
    EXPECT_EQ(pdfw_font_state(d).fonts[static_cast<size_t>(symbol)].encoding_key, -1);
    EXPECT_EQ(pdfw_findfont(d, "Symbol", "winansi", 0), -1);

    // Unknown encodings and fonts fail with code 3 and leave the table as it was.
    const size_t count = pdfw_font_state(d).fonts.size();
    reports().clear();
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", "no-such-encoding", 0), -1);
    EXPECT_EQ(pdfw_findfont(d, "NoSuchFont", "winansi", 0), -1);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].first, PDFW_ERR_SEQUENCE);
    // The report for an unknown font carries the font name as its detail.
    EXPECT_EQ(reports()[1], (Report{PDFW_ERR_SEQUENCE, "NoSuchFont"}));
    EXPECT_EQ(pdfw_font_state(d).fonts.size(), count);

    // With the warning flag off the same failures are silent.
    pdfw_font_state(d).font_warning = 0;
    reports().clear();
    EXPECT_EQ(pdfw_findfont(d, "NoSuchFont", "winansi", 0), -1);
    EXPECT_TRUE(reports().empty());

    // Bad arguments; the document stays usable.
    EXPECT_EQ(pdfw_findfont(d, "", "winansi", 0), -1);
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", nullptr, 0), -1);
    EXPECT_EQ(pdfw_findfont(d, "Helvetica", "winansi", 2), -1);
    EXPECT_EQ(pdfw_findfont(nullptr, "Helvetica", "winansi", 0), -1);
    EXPECT_EQ(d->current_state(), PDFW_STATE_DOCUMENT);
}

// The document comes from pdfw_new_ex with no output opened, unlike memory_doc and
// FontFiles::open. The request fails with exactly one PDFW_ERR_SCOPE report.
TEST(FindFont, NotInTheObjectState)
{
    reports().clear();
    DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(pdfw_findfont(doc.get(), "Helvetica", "winansi", 0), -1);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].first, PDFW_ERR_SCOPE);
}

// Skipped when the DejaVu file is absent. One font is found by its family name on the host, and
// one through an outline file registered under "DejaVuSansFile". Repeating both requests leaves
// two records, and the file record takes the PostScript name "DejaVuSans" from the program.
TEST(FindFont, InstalledAndTrueTypeFontsLoadOncePerRequestName)
{
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(ttf))
        GTEST_SKIP() << "fonts-dejavu-core not installed";
    DocPtr doc = memory_doc();
    const int host = pdfw_findfont_host(doc.get(), "DejaVu Sans", 0);
    EXPECT_GE(host, 0);
    pdfw_add_resource(doc.get(), "FontOutline", "DejaVuSansFile", ttf);
    const int file = pdfw_findfont(doc.get(), "DejaVuSansFile", "winansi", 0);
    EXPECT_GE(file, 0);
    EXPECT_EQ(pdfw_findfont(doc.get(), "DejaVuSansFile", "winansi", 0), file);
    EXPECT_EQ(pdfw_findfont_host(doc.get(), "DejaVu Sans", 0), host);
    EXPECT_EQ(pdfw_font_state(doc).fonts.size(), 2u);
    EXPECT_EQ(pdfw_font_state(doc).fonts[static_cast<size_t>(file)].postscript_name, "DejaVuSans");
    EXPECT_EQ(doc->current_state(), PDFW_STATE_DOCUMENT);
}

// Only an AFM is registered, under "Foo-MM". The instance name "Foo-MM_400_600" still resolves
// through it, and the record keeps the full instance name. Asking for embed 1 fails because no
// outline is known.
TEST(FindFont, MultipleMasterInstancesLoadByTheirBaseFont)
{
    const std::string afm = std::string(kUrwDir) + "/NimbusSans-Regular.afm";
    if (!std::filesystem::exists(afm))
        GTEST_SKIP() << "no URW fonts";
    DocPtr doc = memory_doc();
    pdfw_add_resource(doc.get(), "FontAFM", "Foo-MM", afm);
    EXPECT_EQ(pdfw_findfont(doc.get(), "Foo-MM_400_600", "winansi", 1), -1);
    const int i = pdfw_findfont(doc.get(), "Foo-MM_400_600", "winansi", 0);
    ASSERT_GE(i, 0);
    EXPECT_EQ(pdfw_font_state(doc).fonts[static_cast<size_t>(i)].name, "Foo-MM_400_600");
    EXPECT_EQ(pdfw_findfont(doc.get(), "Foo-MM_400_600", "winansi", 0), i);
}

// The same AFM glyph lands at the code of its encoding: "A" has width 667 at 0x41 in winansi and
// at 0xC1 in ebcdic. Both requests make records and both succeed.
TEST(FindFont, AfmMetricsWithTheirWidthsByEncoding)
{
    const std::string afm = std::string(kUrwDir) + "/NimbusSans-Regular.afm";
    if (!std::filesystem::exists(afm))
        GTEST_SKIP() << "no URW fonts";
    DocPtr doc = memory_doc();
    pdfw_add_resource(doc.get(), "FontAFM", "NimbusSans-Regular", afm);
    const int win = pdfw_findfont(doc.get(), "NimbusSans-Regular", "winansi", 0);
    const int ebcdic = pdfw_findfont(doc.get(), "NimbusSans-Regular", "ebcdic", 0);
    ASSERT_GE(win, 0);
    ASSERT_GE(ebcdic, 0);
    const PdfwFont& w = pdfw_font_state(doc).fonts[static_cast<size_t>(win)];
    const PdfwFont& e = pdfw_font_state(doc).fonts[static_cast<size_t>(ebcdic)];
    EXPECT_EQ(w.widths['A'], 667);
    EXPECT_EQ(e.widths[0xC1], 667);  // "A" in EBCDIC
    EXPECT_EQ(w.descriptor_flags & kPdfwFlagNonsymbolic, kPdfwFlagNonsymbolic);
    // Embedding needs a font program.
    EXPECT_EQ(pdfw_findfont(doc.get(), "NimbusSans-Regular", "macroman", 1), -1);
}

// One CJK request: font name, CMap name, the document's compatibility level and the character
// collection expected in the record.
struct CjkCase {
    const char* font;
    const char* cmap;
    int compatibility;
    int collection;  // -1: refused
};

TEST(FindFont, CjkFontsOverPredefinedCMaps)
{
    // GBKp-EUC-H is refused at level 13 and accepted at 14. A Japanese font over a GB CMap is
    // refused, while Identity-H fits any collection. The lowercase name is accepted and kept as
    // written. An unlisted name over UniGB-UCS2-H, and the escaped name over GBK-EUC-H, both get
    // collection 0 from the CMap.
    const CjkCase cases[] = {
        {"STSong-Light", "UniGB-UCS2-H", 13, 0},
        {"STSong-Light", "GBKp-EUC-H", 13, -1},  // needs PDF 1.4
        {"STSong-Light", "GBKp-EUC-H", 14, 0},
        {"HeiseiMin-W3", "GB-EUC-H", 14, -1},  // the collection does not fit
        {"HeiseiMin-W3", "Identity-H", 14, 2},
        {"heiseimin-w3", "90ms-RKSJ-H", 14, 2},
        {"MSung-Light", "UniCNS-UCS2-H", 14, 1},
        {"HYGoThic-Medium", "UniKS-UCS2-H", 14, 3},
        {"SomeChineseFont", "UniGB-UCS2-H", 14, 0},
        {"#CB#CE#CC#E5", "GBK-EUC-H", 14, 0},
    };
    for (const CjkCase& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + c.cmap);
        DocPtr doc = memory_doc(c.compatibility);
        const int i = pdfw_findfont(doc.get(), c.font, c.cmap, 0);
        if (c.collection < 0) {
            EXPECT_EQ(i, -1);
            continue;
        }
        ASSERT_GE(i, 0);
        const PdfwFont& f = pdfw_font_state(doc).fonts[static_cast<size_t>(i)];
        // CJK records are CID fonts with encoding_key -2; the CMap name is stored as
        // encoding_name.
        EXPECT_EQ(f.font_type, kPdfwFontCid);
        EXPECT_EQ(f.encoding_key, -2);
        EXPECT_EQ(f.encoding_name, c.cmap);
        EXPECT_EQ(f.name, c.font);
        EXPECT_EQ(f.char_collection, c.collection);
        EXPECT_EQ(pdfw_findfont(doc.get(), c.font, c.cmap, 0), i);
        EXPECT_EQ(doc->current_state(), PDFW_STATE_DOCUMENT);
    }
}

// At level 12 the record is created, yet the request returns -1, so the table holds one entry. A
// CJK embed request is refused before any record exists. A misfit CMap reports PDFW_ERR_ARGUMENT
// first and PDFW_ERR_SEQUENCE second.
TEST(FindFont, CjkSpecialCases)
{
    DocPtr doc = memory_doc(12);
    // PDF 1.2: the record is made, but the request fails.
    EXPECT_EQ(pdfw_findfont(doc.get(), "STSong-Light", "GB-EUC-H", 0), -1);
    EXPECT_EQ(pdfw_font_state(doc).fonts.size(), 1u);
    // A CJK font is never embedded.
    DocPtr other = memory_doc(14);
    EXPECT_EQ(pdfw_findfont(other.get(), "STSong-Light", "UniGB-UCS2-H", 1), -1);
    EXPECT_TRUE(pdfw_font_state(other).fonts.empty());
    // A misfit CMap is recorded, and the request ends at the missing encoding.
    reports().clear();
    EXPECT_EQ(pdfw_findfont(other.get(), "HeiseiMin-W3", "GB-EUC-H", 0), -1);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].first, PDFW_ERR_ARGUMENT);
    EXPECT_EQ(reports()[1].first, PDFW_ERR_SEQUENCE);
    EXPECT_EQ(other->current_state(), PDFW_STATE_DOCUMENT);
}

// A new table reserves 16 slots. Requesting every core font plus three CJK fonts pushes the
// capacity to 32. Each request must return its position in request order, and repeating all of
// them after the growth returns the same indexes.
TEST(FindFont, TheTableGrowsWithoutMovingIndexes)
{
    DocPtr doc = memory_doc();
    EXPECT_EQ(pdfw_font_state(doc).fonts.capacity(), 16u);
    std::vector<std::pair<std::string, std::string>> requests;
    // Core fonts with encoding_key 0 are text fonts requested in winansi; the rest use "builtin",
    // as Symbol does above.
    for (const PdfwCoreFont& core : pdfw_core_font_table())
        requests.emplace_back(std::string(core.name),
                              core.encoding_key == 0 ? "winansi" : "builtin");
    requests.emplace_back("STSong-Light", "UniGB-UCS2-H");
    requests.emplace_back("HeiseiMin-W3", "UniJIS-UCS2-H");
    requests.emplace_back("MSung-Light", "UniCNS-UCS2-H");
    for (size_t i = 0; i < requests.size(); ++i)
        ASSERT_EQ(
            pdfw_findfont(doc.get(), requests[i].first.c_str(), requests[i].second.c_str(), 0),
            static_cast<int>(i));
    EXPECT_EQ(pdfw_font_state(doc).fonts.capacity(), 32u);
    for (size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(
            pdfw_findfont(doc.get(), requests[i].first.c_str(), requests[i].second.c_str(), 0),
            static_cast<int>(i));
    // Object ids are distinct.
    for (size_t i = 1; i < pdfw_font_state(doc).fonts.size(); ++i)
        EXPECT_GT(pdfw_font_state(doc).fonts[i].object_id,
                  pdfw_font_state(doc).fonts[i - 1].object_id);
}

// Slots 0 to 2 are built in: winansi, macroman and ebcdic. Ebcdic has no PDF encoding name. Slot 3
// is empty until pdfw_encoding_add fills it and returns 3.
TEST(EncodingSlots, BuiltInAndLoadedSlots)
{
    DocPtr doc = memory_doc();
    EXPECT_EQ(pdfw_encoding_find(doc.get(), "winansi"), 0);
    EXPECT_EQ(pdfw_encoding_find(doc.get(), "macroman"), 1);
    EXPECT_EQ(pdfw_encoding_find(doc.get(), "ebcdic"), 2);
    EXPECT_EQ(pdfw_encoding_get(doc.get(), 0)->pdf_name, "WinAnsiEncoding");
    EXPECT_TRUE(pdfw_encoding_get(doc.get(), 2)->pdf_name.empty());
    EXPECT_EQ(pdfw_encoding_get(doc.get(), 3), nullptr);

    PdfwEncoding mine;
    mine.api_name = "mine";
    // The custom encoding lists 256 glyph names; only code 0x41 is named.
    mine.glyph_names.assign(256, "");
    mine.glyph_names['A'] = "A";
    bool ok = run_step(doc.get(), [&] { EXPECT_EQ(pdfw_encoding_add(doc.get(), mine), 3); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(pdfw_encoding_find(doc.get(), "mine"), 3);
    const int i = pdfw_findfont(doc.get(), "Courier", "mine", 0);
    EXPECT_EQ(i, -1);  // the core records are in winansi only

    // 125 loaded slots at most; the limit is reported without ending the document.
    for (int slot = 4; slot < kPdfwEncodingSlots; ++slot)
        ASSERT_TRUE(run_step(doc.get(), [&] { pdfw_encoding_add(doc.get(), mine); }));
    reports().clear();
    EXPECT_FALSE(run_step(doc.get(), [&] { pdfw_encoding_add(doc.get(), mine); }));
    EXPECT_TRUE(has_code(PDFW_ERR_LIMIT));
    EXPECT_EQ(doc->current_state(), PDFW_STATE_DOCUMENT);
}

// --- Page resources and the merge into existing pages ---------------------

std::string prefix_of(const PdfwDoc* doc) { return std::string(doc->resource_prefix.data()); }

// With no font marked used, nothing is written. With fonts 0 and 2 marked, /Font lists them in
// index order as "/F" + prefix + index followed by "id 0 R". Afterwards every record's
// used_on_page is back to 0.
TEST(FontResources, OnlyUsedFontsAndTheirMarksAreCleared)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    const int a = pdfw_findfont(d, "Helvetica", "winansi", 0);
    const int b = pdfw_findfont(d, "Courier", "winansi", 0);
    const int c = pdfw_findfont(d, "Symbol", "builtin", 0);
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    size_t at = d->output.used;
    ASSERT_TRUE(run_step(d, [&] { pdfw_font_write_resources(d); }));
    EXPECT_EQ(written(d, at), "");

    pdfw_font_state(d).fonts[static_cast<size_t>(a)].used_on_page = 1;
    pdfw_font_state(d).fonts[static_cast<size_t>(c)].used_on_page = 1;
    at = d->output.used;
    ASSERT_TRUE(run_step(d, [&] { pdfw_font_write_resources(d); }));
    const std::string p = prefix_of(d);
    EXPECT_EQ(written(d, at),
              "/Font <</F" + p + "0 " + std::to_string(pdfw_font_state(d).fonts[0].object_id) +
                  " 0 R /F" + p + "2 " + std::to_string(pdfw_font_state(d).fonts[2].object_id) +
                  " 0 R >> ");
    for (const PdfwFont& f : pdfw_font_state(d).fonts)
        EXPECT_EQ(f.used_on_page, 0);
}

// One merge case: the resource text before the merge, the return value expected and the text
// expected afterwards.
struct MergeCase {
    const char* name;
    std::string text;
    int result;
    std::string expected;  // "@0" and "@1" stand for the entries of fonts 0 and 1
};

// Each search restarts at the front of the text. This ends because the inserted entries and the
// prefix contain no "@" or "$P" marker.
std::string expand(const PdfwDoc* doc, std::string text)
{
    for (size_t i = 0; i < 2; ++i) {
        const std::string mark = "@" + std::to_string(i);
        const std::string entry = "/F" + prefix_of(doc) + std::to_string(i) + " " +
            std::to_string(pdfw_font_state(doc).fonts[i].object_id) + " 0 R ";
        for (size_t p = text.find(mark); p != std::string::npos; p = text.find(mark))
            text.replace(p, mark.size(), entry);
    }
    for (size_t p = text.find("$P"); p != std::string::npos; p = text.find("$P"))
        text.replace(p, 2, prefix_of(doc));
    return text;
}

TEST(FontResources, MergeIntoResourceTexts)
{
    // A successful merge returns 1 and appends the entries just before the /Font dictionary
    // closes. Without /Font, "/Font << ... >> " is inserted right after the opening "<<". "/FontX"
    // and "/Font" inside a string are not taken for the key, and a name already present is not
    // added again. A broken or non-dictionary text gives -1, and /Font with a non-dictionary value
    // gives -3, each leaving the text as it was.
    const MergeCase cases[] = {
        {"no /Font", "<</ProcSet[/PDF]>>", 1, "<</Font << @0@1 >> /ProcSet[/PDF]>>"},
        {"inline", "<</Font<</F1 5 0 R>>>>", 1, "<</Font<</F1 5 0 R@0@1>>>>"},
        {"nested inline font dictionaries",
         "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>/XObject<<>>>>", 1,
         "<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>@0@1>>/XObject<<>>>>"},
        {"a key that only begins like /Font", "<</FontX 3 0 R/ProcSet[/PDF]>>", 1,
         "<</Font << @0@1 >> /FontX 3 0 R/ProcSet[/PDF]>>"},
        {"/Font inside a string", "<</Note(/Font<<)/Font<<>>>>", 1,
         "<</Note(/Font<<)/Font<<@0@1>>>>"},
        {"an entry already there", "<</Font<</F$P0 7 0 R>>>>", 1, "<</Font<</F$P0 7 0 R@1>>>>"},
        {"page text from its key", "/Resources <</Font<<>>>> /Contents 4 0 R", 1,
         "/Resources <</Font<<@0@1>>>> /Contents 4 0 R"},
        {"unterminated", "<</Font<</F1 5 0 R>>", -1, "<</Font<</F1 5 0 R>>"},
        {"not a dictionary", "[/PDF]", -1, "[/PDF]"},
        {"/Font of another kind", "<</Font/Helvetica>>", -3, "<</Font/Helvetica>>"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        DocPtr doc = memory_doc();
        PdfwDoc* d = doc.get();
        ASSERT_EQ(pdfw_findfont(d, "Helvetica", "winansi", 0), 0);
        ASSERT_EQ(pdfw_findfont(d, "Courier", "winansi", 0), 1);
        pdfw_font_state(d).fonts[0].used_on_page = pdfw_font_state(d).fonts[1].used_on_page = 1;
        std::string text = expand(d, c.text);
        EXPECT_EQ(pdfw_font_merge_resources(d, nullptr, text), c.result);
        EXPECT_EQ(text, expand(d, c.expected));
        const int marks =
            pdfw_font_state(d).fonts[0].used_on_page + pdfw_font_state(d).fonts[1].used_on_page;
        // The marks are cleared only when the merge succeeds; after a failure both fonts stay
        // marked.
        EXPECT_EQ(marks, c.result == 1 ? 0 : 2);
    }
}

using pdfw_test::MemFile;

// The page's /Font is the indirect object 9, read and rewritten through the MemFile hooks. The
// page text never changes. The first pass rewrites object 9 with the Helvetica entry appended. The
// second pass finds the entry present and writes nothing, so there is one rewrite.
TEST(FontResources, SharedFontObjectIsRewrittenOnlyWhenSomethingIsMissing)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_findfont(d, "Helvetica", "winansi", 0), 0);
    MemFile file;
    file.add_object(9, "9 0 obj <</F1 5 0 R/F2<</Type/Font>>>> endobj");
    const std::string page = "<</Font 9 0 R/ProcSet[/PDF/Text]>>";
    // Two pages sharing the /Font object, each with Helvetica.
    for (int pass = 0; pass < 2; ++pass) {
        pdfw_font_state(d).fonts[0].used_on_page = 1;
        std::string text = page;
        EXPECT_EQ(pdfw_font_merge_resources(d, &file.hooks, text), 1);
        EXPECT_EQ(text, page);
        EXPECT_EQ(pdfw_font_state(d).fonts[0].used_on_page, 0);
    }
    ASSERT_EQ(file.rewrites.size(), 1u);
    EXPECT_EQ(file.rewrites[0].second,
              expand(d, "9 0 obj <</F1 5 0 R/F2<</Type/Font>>@0>> endobj "));

    // An object that cannot be read fails and keeps the marks.
    pdfw_font_state(d).fonts[0].used_on_page = 1;
    std::string text = "<</Font 12 0 R>>";
    EXPECT_EQ(pdfw_font_merge_resources(d, &file.hooks, text), -1);
    EXPECT_EQ(pdfw_font_state(d).fonts[0].used_on_page, 1);
}

TEST(FontResources, MergeIntoAFontDictionaryObject)
{
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_findfont(d, "Helvetica", "winansi", 0), 0);
    ASSERT_EQ(pdfw_findfont(d, "Courier", "winansi", 0), 1);
    std::string text = "12 0 obj <<>> endobj";
    // pdfw_font_merge_dict returns 1 when it added an entry and 0 when there was nothing to add,
    // whether no font was used or the entry was already in the dictionary.
    EXPECT_EQ(pdfw_font_merge_dict(d, text), 0);  // nothing used
    pdfw_font_state(d).fonts[1].used_on_page = 1;
    EXPECT_EQ(pdfw_font_merge_dict(d, text), 1);
    EXPECT_EQ(text, expand(d, "12 0 obj <<@1>> endobj"));
    pdfw_font_state(d).fonts[1].used_on_page = 1;
    EXPECT_EQ(pdfw_font_merge_dict(d, text), 0);  // already there: added once only
    EXPECT_EQ(text, expand(d, "12 0 obj <<@1>> endobj"));
}

}  // namespace

namespace {

using namespace fonts_test;

// Every cut of a resource text either merges into a well-formed dictionary
// or fails with the text unchanged.
TEST(FontResources, CutResourceTextsNeverBreakTheMerge)
{
    // The text mixes a nested font dictionary, an escaped name, a string holding ">>" with an
    // escaped parenthesis, and a comment holding ">>". A cut at any byte can therefore end inside
    // any of these tokens.
    const std::string full =
        "/Resources <</Font<</F1<</Type/Font/BaseFont/A#20B>>/F2 5 0 R>>/Note(a>>b\\)c)"
        "/XObject<</X1 7 0 R>>/ProcSet[/PDF/Text]%comment >>\n>>";
    DocPtr doc = memory_doc();
    PdfwDoc* d = doc.get();
    ASSERT_EQ(pdfw_findfont(d, "Helvetica", "winansi", 0), 0);
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The mark is set again each pass because a successful merge clears it.
        pdfw_font_state(d).fonts[0].used_on_page = 1;
        std::string text = full.substr(0, cut);
        const std::string before = text;
        const int r = pdfw_font_merge_resources(d, nullptr, text);
        if (r != 1) {
            EXPECT_EQ(text, before);
            continue;
        }
        size_t pos = 0;
        // On success the result must parse: a dictionary is found at or after offset 0, its /Font
        // value is a dictionary, and that dictionary holds font 0's resource name.
        ASSERT_EQ(pdfw_dict_locate(text, 0, pos), 1);
        PdfwDictEntry font;
        ASSERT_EQ(pdfw_dict_lookup(text, pos, "/Font", font), 1);
        PdfwDictEntry entry;
        EXPECT_EQ(pdfw_dict_lookup(text, font.value_begin, pdfw_font_resource_name(d, 0), entry),
                  1);
    }
}

}  // namespace

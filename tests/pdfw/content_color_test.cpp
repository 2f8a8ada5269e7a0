// Colours: operator bytes and the shadow per save level, spot and pattern
// colours with their resources and objects, the merge into an existing
// page's resources, and rendered colours of filled paths.
#include "content_fixture.h"
#include "pdfw/lex/scan.h"

#include <cstring>
#include <fstream>
#include <map>

namespace {

using pdfw_test::run;
using Color = ContentPage;

// Setting "both" writes the fill operator before the stroke one. The shadow state for the current
// save level then holds red on each side, so repeating the call, or asking for the same colour on
// the stroke side alone, still returns 1 but writes no bytes.
TEST_F(Color, BothSidesAreWrittenOnceWhileTheColourStays)
{
    EXPECT_EQ(pdfw_setcolor(doc, "both", "rgb", 1, 0, 0, 0), 1);
    EXPECT_EQ(take(), "1 0 0 rg 1 0 0 RG ");
    EXPECT_EQ(pdfw_setcolor(doc, "both", "rgb", 1, 0, 0, 0), 1);
    EXPECT_EQ(pdfw_setcolor(doc, "stroke", "rgb", 1, 0, 0, 0), 1);
    EXPECT_EQ(take(), "");
}

// Gray maps to g/G, RGB to rg/RG and CMYK to k/K, lowercase for fill and uppercase for stroke. The
// cases run in order against one shadow state, so each expected string depends on the colours left
// by the cases before it.
TEST_F(Color, OperatorsBySpaceAndSide)
{
    struct Case {
        const char* type;
        const char* space;
        float c[4];
        const char* bytes;
    } cases[] = {
        {"fill", "gray", {0, 0, 0, 0}, ""},  // the page begins with gray 0
        {"fill", "rgb", {0.5f, 0.5f, 0.5f, 0}, "0.5 g "},
        {"stroke", "gray", {0.25f, 0, 0, 0}, "0.25 G "},
        {"fill", "cmyk", {0.1f, 0.2f, 0.3f, 0.4f}, "0.1 0.2 0.3 0.4 k "},
        {"stroke", "cmyk", {0, 0, 0, 1}, "0 0 0 1 K "},
        {"fill", "gray", {1.00001f, 0, 0, 0}, "1 g "},
        {"stroke", "rgb", {0, 0.5f, 1, 0}, "0 0.5 1 RG "},
    };
    // An RGB colour with three equal components is written as gray ("0.5 g"). 1.00001 is accepted
    // and printed as 1, while the next test refuses 1.0001, so the range check allows only a very
    // small overshoot.
    for (const Case& c : cases) {
        EXPECT_EQ(pdfw_setcolor(doc, c.type, c.space, c.c[0], c.c[1], c.c[2], c.c[3]), 1)
            << c.bytes;
        // take() returns only the bytes written since its previous call, so each case sees its own
        // output.
        EXPECT_EQ(take(), c.bytes);
    }
}

// Side and space words are matched case-sensitively. A wrong case, a null, empty or unknown word
// gives code 9, and a component outside 0..1 gives code 11. "spot" or "pattern" with no colour
// space entry or pattern to select also gives 9.
TEST_F(Color, BadWordsAndValuesWriteNothing)
{
    // Only the first component varies; result is the expected return and code the expected
    // last_error_code.
    struct Case {
        const char* type;
        const char* space;
        float c1;
        int result;
        int code;
    } cases[] = {
        {"Fill", "gray", 0.5f, -1, 9},  {"fill", "Gray", 0.5f, -1, 9},
        {nullptr, "gray", 0.5f, -1, 9}, {"fill", "", 0.5f, -1, 9},
        {"fill", "lab", 0.5f, -1, 9},   {"fill", "gray", 1.0001f, -1, 11},
        {"fill", "rgb", -0.1f, -1, 11}, {"fill", "spot", 0, -1, 9},
        {"fill", "pattern", 0, -1, 9},
    };
    for (const Case& c : cases) {
        // Resetting the code to -1 before each call shows that the call itself set it.
        doc->last_error_code = -1;
        EXPECT_EQ(pdfw_setcolor(doc, c.type, c.space, c.c1, 0, 0, 0), c.result)
            << (c.type ? c.type : "null") << c.space;
        EXPECT_EQ(doc->last_error_code, c.code) << c.space << c.c1;
    }
    // Out-of-range CMYK is dropped without a report.
    doc->last_error_code = -1;
    pdfw_setcolor(doc, "fill", "cmyk", 1.5f, 0, 0, 0);
    EXPECT_EQ(doc->last_error_code, -1);
    // Neither the refused calls above nor the dropped CMYK request wrote any bytes.
    EXPECT_EQ(take(), "");
}

// Each save level keeps its own shadow colour. After Q the level-0 shadow still holds red, so
// green set again at level 0 must be written, even though level 1 had just written it.
TEST_F(Color, EachSaveLevelKeepsItsColour)
{
    pdfw_setcolor(doc, "fill", "rgb", 1, 0, 0, 0);
    pdfw_save(doc);
    pdfw_setcolor(doc, "fill", "rgb", 0, 1, 0, 0);
    pdfw_restore(doc);
    pdfw_setcolor(doc, "fill", "rgb", 0, 1, 0, 0);
    EXPECT_EQ(take(), "1 0 0 rg q 0 1 0 rg Q 0 1 0 rg ");
}

// Outside a page the call still returns 1 and records the colour in color_states[0] without
// writing. begin_page then starts the new page with a gray 0 fill, so the first gray 0 request
// writes nothing.
TEST_F(Color, TheDocumentStateStoresOnlyAndEveryPageBeginsWithBlack)
{
    pdfw_setcolor(doc, "fill", "rgb", 1, 0, 0, 0);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_setcolor(doc, "fill", "rgb", 0, 0, 1, 0), 1);
    EXPECT_EQ(pdfw_content_state(doc).color_states[0].fill.space, PDFW_CS_DEVICE_RGB);
    ASSERT_EQ(pdfw_begin_page(doc, 612, 792, 0), 1);
    // The new page's stream starts afresh, and take() measures from stream_start plus taken, so
    // the count of bytes already read must restart at zero.
    taken = 0;
    pdfw_setcolor(doc, "fill", "gray", 0, 0, 0, 0);
    EXPECT_EQ(take(), "");
}

// A spot colour whose alternate is the current fill colour.
int add_spot(PdfwDoc* doc, std::string_view name)
{
    // Returns the new colour space entry's index, which spot requests pass as their first
    // component.
    return pdfw_colorspace_add(doc, PDFW_CS_SEPARATION, name,
                               pdfw_content_state(doc).color_states[0].fill);
}

// A spot colour is selected by the resource name /CS plus the page prefix and the entry index,
// followed by its tint in scn/SCN.
TEST_F(Color, SpotColoursAreNamedInThePageResources)
{
    pdfw_setcolor(doc, "fill", "rgb", 0, 0, 1, 0);
    const int spot = add_spot(doc, "Brand Blue");
    take();
    // The first component is the entry index (0 here) and the second is the tint 0.5.
    EXPECT_EQ(pdfw_setcolor(doc, "both", "spot", static_cast<float>(spot), 0.5f, 0, 0), 1);
    EXPECT_EQ(take(), "/CS" + prefix + "0 cs 0.5 scn /CS" + prefix + "0 CS 0.5 SCN ");
    // The same spot and tint again writes nothing. A tint of 1.5 is refused with -1 and also
    // writes nothing.
    EXPECT_EQ(pdfw_setcolor(doc, "fill", "spot", 0, 0.5f, 0, 0), 1);
    EXPECT_EQ(pdfw_setcolor(doc, "fill", "spot", 0, 1.5f, 0, 0), -1);
    EXPECT_EQ(take(), "");
    // The entry's id is the object number that the page's /ColorSpace dictionary refers to.
    const std::string id = std::to_string(pdfw_content_state(doc).colorspaces[0].id);
    const std::string file = finish();
    EXPECT_NE(file.find("/ColorSpace <</CS" + prefix + "0 " + id + " 0 R >> "), std::string::npos);
    // The Separation object writes the space in the name as #20. Its type 2 function runs from C0
    // white at tint 0 to C1, the alternate 0 0 1 that was the fill colour when the spot was added.
    EXPECT_NE(
        file.find(id +
                  " 0 obj [/Separation/Brand#20Blue /DeviceRGB<< /Range[0 1 0 1 0 1] /C0[1 1 1] "
                  "/C1[0 0 1] /FunctionType 2 /Domain[0 1] /N 1 >> ] endobj "),
        std::string::npos);
}

// With the only entry marked unused, the page's resources get no /ColorSpace key at all.
TEST_F(Color, APageWithoutSpotColoursNamesNone)
{
    pdfw_setcolor(doc, "fill", "rgb", 0, 0, 1, 0);
    add_spot(doc, "Unused");
    pdfw_content_state(doc).colorspaces[0].used = 0;
    const std::string file = finish();
    EXPECT_EQ(file.find("/ColorSpace"), std::string::npos);
}

// The alternate is DeviceGray because the fill was still gray 0, hence C1[0]. In the name, the
// space, parentheses and slash become #-hex escapes, while the backslash and the letters stay as
// given.
TEST_F(Color, CallerNamesAreEscapedInTheColourSpaceObject)
{
    add_spot(doc, "Red (PMS) /1\\x");
    pdfw_setcolor(doc, "fill", "spot", 0, 1, 0, 0);
    pdfw_rect(doc, 0, 0, 10, 10);
    pdfw_fill_stroke(doc);
    const std::string file = finish();
    EXPECT_NE(
        file.find(
            "[/Separation/Red#20#28PMS#29#20#2F1\\x /DeviceGray<< /Range[0 1] /C0[1] /C1[0] "),
        std::string::npos);
    // The written file is checked with qpdf, whose output is printed if the check fails.
    pdfw_test::ScratchDir dir;
    pdfw_test::write_file(dir.file("spot.pdf"), file);
    std::string out;
    EXPECT_EQ(run("qpdf --check " + dir.file("spot.pdf"), &out), 0) << out;
}

// In these tests the middle PdfwPattern value selects a coloured (1) or uncoloured (2) pattern,
// and the last value is the used flag.
TEST_F(Color, ASpotRequestForAPatternSpaceIsRefused)
{
    pdfw_content_state(doc).patterns.push_back(PdfwPattern{pdfw_obj_alloc_id(doc), 2, 0});
    pdfw_setcolor(doc, "fill", "pattern", 0, 0, 0, 0);  // adds a Pattern space, entry 0
    take();
    // Spot index 0 now names the Pattern colour space entry, not a Separation, so the request is
    // refused with no output.
    EXPECT_EQ(pdfw_setcolor(doc, "fill", "spot", 0, 1, 0, 0), -1);
    EXPECT_EQ(take(), "");
}

// A coloured pattern is selected through the /Pattern space and its /P name, and the stored fill
// space becomes the pattern space.
TEST_F(Color, PatternColours)
{
    pdfw_content_state(doc).patterns.push_back(PdfwPattern{pdfw_obj_alloc_id(doc), 1, 0});
    pdfw_content_state(doc).patterns.push_back(PdfwPattern{pdfw_obj_alloc_id(doc), 2, 0});
    EXPECT_EQ(pdfw_setcolor(doc, "both", "pattern", 0, 0, 0, 0), 1);
    EXPECT_EQ(take(), "/Pattern cs /P" + prefix + "0 scn /Pattern CS /P" + prefix + "0 SCN ");
    EXPECT_EQ(pdfw_content_state(doc).color_states[0].fill.space, PDFW_CS_PATTERN);

    pdfw_setcolor(doc, "fill", "rgb", 1, 0, 0, 0);
    take();
    // An uncoloured pattern needs a Pattern colour space over the current device colour. One entry
    // is created with the red RGB fill as its base and named /CS…0, and the components are written
    // before the pattern name.
    EXPECT_EQ(pdfw_setcolor(doc, "fill", "pattern", 1, 0, 0, 0), 1);
    EXPECT_EQ(take(), "/CS" + prefix + "0 cs 1 0 0/P" + prefix + "1 scn ");
    EXPECT_EQ(pdfw_content_state(doc).color_states[0].fill.space, PDFW_CS_DEVICE_RGB);  // unchanged
    // Only one colour space entry exists, of pattern type, and the two patterns together carry two
    // uses.
    ASSERT_EQ(pdfw_content_state(doc).colorspaces.size(), 1u);
    EXPECT_EQ(pdfw_content_state(doc).colorspaces[0].type, PDFW_CS_PATTERN);
    EXPECT_EQ(pdfw_content_state(doc).patterns[0].used + pdfw_content_state(doc).patterns[1].used,
              2);
    // Index 2 is past the two patterns, so it is refused.
    EXPECT_EQ(pdfw_setcolor(doc, "fill", "pattern", 2, 0, 0, 0), -1);
}

// The fill is a spot colour and the stroke a coloured pattern, so neither side offers a device
// colour to put under the uncoloured pattern. Each request is refused with code 9, and the
// document stays in page state.
TEST_F(Color, AnUncolouredPatternOverASpotOrPatternColourWritesNothing)
{
    pdfw_content_state(doc).patterns.push_back(PdfwPattern{pdfw_obj_alloc_id(doc), 1, 0});
    pdfw_content_state(doc).patterns.push_back(PdfwPattern{pdfw_obj_alloc_id(doc), 2, 0});
    add_spot(doc, "Spot");
    pdfw_setcolor(doc, "fill", "spot", 0, 1, 0, 0);
    pdfw_setcolor(doc, "stroke", "pattern", 0, 0, 0, 0);  // a coloured pattern for the stroke
    take();
    for (const char* type : {"fill", "stroke", "both"}) {
        EXPECT_EQ(pdfw_setcolor(doc, type, "pattern", 1, 0, 0, 0), -1) << type;
        EXPECT_EQ(doc->last_error_code, 9);
        EXPECT_EQ(doc->current_state(), PDFW_STATE_PAGE);
    }
    EXPECT_EQ(take(), "");
    // The single entry is the spot added above.
    EXPECT_EQ(pdfw_content_state(doc).colorspaces.size(), 1u);  // no Pattern space added
}

// The Pattern space's base is the CMYK fill at the time of the request, giving
// [/Pattern/DeviceCMYK]. In the resources, /ColorSpace comes before /Pattern.
TEST_F(Color, PatternResourcesAndPatternSpaceObjects)
{
    pdfw_content_state(doc).patterns.push_back(PdfwPattern{pdfw_obj_alloc_id(doc), 2, 0});
    pdfw_setcolor(doc, "fill", "cmyk", 0, 0, 0, 1);
    pdfw_setcolor(doc, "fill", "pattern", 0, 0, 0, 0);
    const std::string p = std::to_string(pdfw_content_state(doc).patterns[0].id);
    const std::string cs = std::to_string(pdfw_content_state(doc).colorspaces[0].id);
    const std::string file = finish();
    EXPECT_NE(file.find("/ColorSpace <</CS" + prefix + "0 " + cs + " 0 R >> /Pattern <</P" +
                        prefix + "0 " + p + " 0 R >> "),
              std::string::npos);
    EXPECT_NE(file.find(cs + " 0 obj [/Pattern/DeviceCMYK] endobj "), std::string::npos);
}

// --- Merge into an existing page's resources --------------------------------

class Merge : public ContentPage {
protected:
    // A fixed prefix and an object base of 100 make the expected text literal. The spot becomes
    // colour space entry 0, and entry holds the dictionary entry the merge should insert, with its
    // object number shifted by object_base.
    void SetUp() override
    {
        ContentPage::SetUp();
        // The prefix is a zero-terminated char array, read as "ABCDE".
        doc->resource_prefix = {'A', 'B', 'C', 'D', 'E', 0};
        doc->object_base = 100;
        pdfw_setcolor(doc, "fill", "rgb", 1, 0, 0, 0);
        add_spot(doc, "S");
        entry = "/CSABCDE0 " + std::to_string(pdfw_content_state(doc).colorspaces[0].id + 100) +
            " 0 R ";
    }
    std::string entry;
};

// Entries go only into the top-level /ColorSpace dictionary. When that key is missing, a new
// dictionary is created at the front, and a /ColorSpace nested in a shading is not matched. An
// entry already present is not added twice, and text starting with the /Resources key works too. A
// name value gives -3 and an unterminated dictionary -1, both leaving the text unchanged.
TEST_F(Merge, EntriesGoToTheDictionarysOwnLevel)
{
    struct Case {
        const char* name;
        std::string text;
        std::string merged;
        int result;
    } cases[] = {
        {"no key", "<</Font <</F1 5 0 R>> >>",
         "<</ColorSpace << " + entry + " >> /Font <</F1 5 0 R>> >>", 1},
        {"inline with nested values",
         "<</ColorSpace <</CS0 [/Separation/X /DeviceRGB <</C0[0 0 0]>>]>> /Font <<>> >>",
         "<</ColorSpace <</CS0 [/Separation/X /DeviceRGB <</C0[0 0 0]>>]" + entry +
             ">> /Font <<>> >>",
         1},
        {"key only inside a shading", "<</Shading <</Sh0 <</ColorSpace <</X 1 0 R>> >> >> >>",
         "<</ColorSpace << " + entry + " >> /Shading <</Sh0 <</ColorSpace <</X 1 0 R>> >> >> >>",
         1},
        {"entry already there", "<</ColorSpace <<" + entry + ">> >>",
         "<</ColorSpace <<" + entry + ">> >>", 1},
        {"from the /Resources key", "/Resources <</ProcSet[/PDF]>>",
         "/Resources <</ColorSpace << " + entry + " >> /ProcSet[/PDF]>>", 1},
        {"a name value", "<</ColorSpace /DeviceRGB >>", "<</ColorSpace /DeviceRGB >>", -3},
        {"unterminated", "<</ColorSpace <</A 1 0 R >>", "<</ColorSpace <</A 1 0 R >>", -1},
    };
    // The used flag is set again before each case because a successful merge clears it.
    for (const Case& c : cases) {
        pdfw_content_state(doc).colorspaces[0].used = 1;
        std::string text = c.text;
        EXPECT_EQ(pdfw_colorspace_merge_resources(doc, nullptr, text), c.result) << c.name;
        EXPECT_EQ(text, c.merged) << c.name;
        // The flag is cleared only when the merge returns 1, so failed merges keep the entry
        // pending.
        EXPECT_EQ(pdfw_content_state(doc).colorspaces[0].used, c.result == 1 ? 0 : 1) << c.name;
    }
}

// With nothing used, the call succeeds and the text is untouched.
TEST_F(Merge, NothingUsedChangesNothing)
{
    pdfw_content_state(doc).colorspaces[0].used = 0;
    std::string text = "<</Font <</F1 5 0 R>> >>";
    EXPECT_EQ(pdfw_colorspace_merge_resources(doc, nullptr, text), 1);
    EXPECT_EQ(text, "<</Font <</F1 5 0 R>> >>");
}

// /PatternType inside the shading must not count as the /Pattern key. The entry goes into the real
// /Pattern dictionary with object number 7 + 100 = 107, and the pattern's used flag is cleared.
TEST_F(Merge, PatternKeysAreMatchedWhole)
{
    pdfw_content_state(doc).patterns.push_back(PdfwPattern{7, 1, 1});
    std::string text = "<</Shading <</Sh1 <</PatternType 2>> >> /Pattern <</P9 3 0 R>> >>";
    EXPECT_EQ(pdfw_pattern_merge_resources(doc, nullptr, text), 1);
    EXPECT_EQ(text,
              "<</Shading <</Sh1 <</PatternType 2>> >> /Pattern <</P9 3 0 R/PABCDE0 107 0 R >> >>");
    EXPECT_EQ(pdfw_content_state(doc).patterns[0].used, 0);
}

using pdfw_test::MemFile;

// When /ColorSpace is an indirect reference, the merge rewrites object 8 through the file hooks
// and leaves the resource text as is. Each rewrite is recorded as the object number and its new
// bytes.
TEST_F(Merge, AReferencedDictionaryIsRewrittenOnlyWhenSomethingIsAdded)
{
    MemFile file;
    file.add_object(8, "8 0 obj <</CS1 <</X <<>> >> >> endobj");
    std::string text = "<</ColorSpace 8 0 R /Font 9 0 R>>";
    EXPECT_EQ(pdfw_colorspace_merge_resources(doc, &file.hooks, text), 1);
    EXPECT_EQ(text, "<</ColorSpace 8 0 R /Font 9 0 R>>");
    ASSERT_EQ(file.rewrites.size(), 1u);
    EXPECT_EQ(file.rewrites[0].first, 8);
    // The entry is appended at the end of the object's outer dictionary, after the nested one.
    EXPECT_EQ(file.rewrites[0].second, "8 0 obj <</CS1 <</X <<>> >> " + entry + ">> endobj ");

    // The file now holds the rewritten object, so the second merge finds the entry and records no
    // rewrite.
    file.data.clear();
    file.add_object(8, file.rewrites[0].second);
    pdfw_content_state(doc).colorspaces[0].used = 1;
    EXPECT_EQ(pdfw_colorspace_merge_resources(doc, &file.hooks, text), 1);
    EXPECT_EQ(file.rewrites.size(), 1u);  // already there: not written again
    pdfw_content_state(doc).colorspaces[0].used = 1;
    // Object 12 is not in the file, so the merge fails with -1 and the entry stays marked used.
    std::string missing = "<</ColorSpace 12 0 R>>";
    EXPECT_EQ(pdfw_colorspace_merge_resources(doc, &file.hooks, missing), -1);
    EXPECT_EQ(pdfw_content_state(doc).colorspaces[0].used, 1);
}

// --- Rendered colours -------------------------------------------------------

struct Raster {
    // The size is read from the PPM header; pixels holds three bytes per pixel, with rows from the
    // top.
    int width = 0, height = 0;
    std::string pixels;  // RGB
    // A pixel's first byte is at (y × width + x) × 3; for example, x 2 and y 1 with width 612
    // gives 1842. Bytes pass through unsigned char, so values run from 0 to 255.
    std::array<int, 3> at(int x, int y) const
    {
        const size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                static_cast<unsigned char>(pixels[i + 2])};
    }
};

// At 72 dpi one PDF point maps to one pixel, so a 612 × 792 page gives a 612 × 792 image in base
// plus ".ppm". On failure the tool's output is reported and an empty raster is returned.
Raster render(const std::string& pdf_path, const std::string& base)
{
    Raster r;
    std::string out;
    if (pdfw_test::pdftoppm("-r 72 -singlefile", pdf_path, base, &out) != 0) {
        ADD_FAILURE() << out;
        return r;
    }
    const std::string ppm = pdfw_test::read_file(base + ".ppm");
    std::istringstream in(ppm);
    std::string magic;
    int maxval = 0;
    in >> magic >> r.width >> r.height >> maxval;
    // get() skips the single whitespace byte after maxval, so tellg() lands on the first pixel
    // byte.
    in.get();
    r.pixels = ppm.substr(static_cast<size_t>(in.tellg()));
    return r;
}

TEST_F(Color, FilledPathsRenderInTheirColours)
{
    pdfw_setcolor(doc, "fill", "rgb", 1, 0, 0, 0);
    pdfw_rect(doc, 100, 100, 200, 100);
    pdfw_fill_stroke(doc);
    pdfw_setcolor(doc, "fill", "gray", 0.5f, 0, 0, 0);
    pdfw_rect(doc, 100, 300, 100, 50);
    pdfw_fill_stroke(doc);
    pdfw_setcolor(doc, "fill", "cmyk", 0, 1, 0, 0);
    pdfw_rect(doc, 300, 300, 100, 50);
    pdfw_fill_stroke(doc);
    pdfw_setcolor(doc, "fill", "rgb", 0, 0.6f, 0, 0);
    const int spot = add_spot(doc, "Leaf Green");
    pdfw_setcolor(doc, "fill", "spot", static_cast<float>(spot), 1, 0, 0);
    pdfw_rect(doc, 100, 500, 100, 50);
    pdfw_fill_stroke(doc);
    // Tint 0 of a spot colour is no ink: white over black.
    pdfw_setcolor(doc, "fill", "gray", 0, 0, 0, 0);
    pdfw_rect(doc, 300, 500, 100, 50);
    pdfw_fill_stroke(doc);
    pdfw_setcolor(doc, "fill", "spot", static_cast<float>(spot), 0, 0, 0);
    pdfw_rect(doc, 320, 510, 60, 30);
    pdfw_fill_stroke(doc);
    // A thick stroked line in blue inside a save.
    pdfw_save(doc);
    pdfw_setcolor(doc, "stroke", "rgb", 0, 0, 1, 0);
    pdfw_setlinewidth(doc, 10);
    pdfw_moveto(doc, 450, 100);
    pdfw_lineto(doc, 550, 100);
    pdfw_stroke(doc);
    pdfw_restore(doc);

    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("colours.pdf");
    pdfw_test::write_file(path, finish());
    std::string out;
    EXPECT_EQ(run("qpdf --check " + path, &out), 0) << out;
    const Raster r = render(path, dir.file("colours"));
    ASSERT_EQ(r.width, 612);
    ASSERT_EQ(r.height, 792);
    // Raster rows start at the top while PDF y grows upward, so y becomes row 792 − y.
    auto px = [&](int x, int y) { return r.at(x, 792 - y); };
    // The red rectangle spans x 100..300 and y 100..200.
    EXPECT_EQ(px(200, 150), (std::array<int, 3>{255, 0, 0}));
    const auto gray = px(150, 325);
    EXPECT_NEAR(gray[0], 128, 2);
    EXPECT_EQ(gray[0], gray[2]);
    // The CMYK magenta is checked against bounds, since its RGB depends on the renderer's
    // conversion.
    const auto magenta = px(350, 325);
    EXPECT_GT(magenta[0], 180);
    EXPECT_LT(magenta[1], 60);
    EXPECT_GT(magenta[2], 100);
    // The spot at tint 1 renders as its alternate 0 0.6 0, and 0.6 × 255 = 153.
    EXPECT_EQ(px(150, 525), (std::array<int, 3>{0, 153, 0}));
    // The point (310, 505) lies inside the black rectangle but outside the tint 0 one, which spans
    // x 320..380 and y 510..540.
    EXPECT_EQ(px(310, 505), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(px(350, 525), (std::array<int, 3>{255, 255, 255}));
    // The 10-wide line at y 100 covers y 95..105, so y 110 shows the white page.
    EXPECT_EQ(px(500, 100), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(px(500, 110), (std::array<int, 3>{255, 255, 255}));
}

}  // namespace

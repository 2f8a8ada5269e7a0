// Text output: exact operator bytes, the shadow text position, string
// widths against the core fonts' AFM metrics, and the text position kept
// right when a text object is opened by a font or parameter.
#include "content_fixture.h"

#include <cstring>
#include <regex>

namespace {

using pdfw_test::run;

class Text : public ContentPage {
protected:
    void SetUp() override
    {
        ContentPage::SetUp();
        helvetica = add_core_font("Helvetica");
    }
    std::string tf(int font, const char* size)
    {
        return "/F" + prefix + std::to_string(font) + " " + size + " Tf ";
    }
    int helvetica = -1;
};

// Traces one text object: the font, the matrix and the leading come out once, just before the
// first string, and a later show in the same object writes only its string.
TEST_F(Text, FontPositionAndShowOnAFreshPage)
{
    EXPECT_EQ(pdfw_setfont(doc, helvetica, 12), 1);
    EXPECT_EQ(pdfw_set_text_pos(doc, 72, 700), 1);
    EXPECT_EQ(pdfw_show(doc, "AB"), 1);
    // The leading written is 12, the same as the font size, because no leading was set; the BT is
    // written by this first show and stays open afterwards.
    EXPECT_EQ(take(), "BT " + tf(0, "12") + "1 0 0 1 72 700 Tm 12 TL (AB)Tj ");
    // A = 667, B = 667 in Helvetica.
    EXPECT_NEAR(pdfw_get_value(doc, "textx", 0), 72 + 2 * 0.667 * 12, 1e-4);
    EXPECT_EQ(pdfw_show(doc, "CD"), 1);
    // The object is still open and nothing has changed, so only the string is written.
    EXPECT_EQ(take(), "(CD)Tj ");
    EXPECT_EQ(pdfw_font_state(doc).fonts[0].used_on_page, 1);
    EXPECT_EQ(doc->procset_flags & 8, 8u);
}

TEST_F(Text, HelloInHelveticaMatchesTheAfmWidths)
{
    // Helvetica H 722, e 556, l 222, l 222, o 556 sum to 2278, and 2278 × 12 / 1000 = 27.336.
    EXPECT_NEAR(pdfw_stringwidth(doc, "Hello", helvetica, 12), 27.336, 1e-4);
    pdfw_show_xy(doc, "x", 0, 0);  // no font yet: refused
    EXPECT_EQ(doc->last_error_code, 3);
    pdfw_setfont(doc, helvetica, 12);
    pdfw_show_xy(doc, "Hello", 100, 700);
    // show_xy places the start at x 100, then the position moves on by the string width: 100 +
    // 27.336 = 127.336.
    EXPECT_NEAR(pdfw_get_value(doc, "textx", 0), 127.336, 1e-4);
}

TEST_F(Text, WidthsByFontAndParameters)
{
    const int times = add_core_font("Times-Roman");
    const int courier = add_core_font("Courier");
    // Every Courier glyph is 600 wide: 5 × 600 × 10 / 1000 = 30.
    EXPECT_NEAR(pdfw_stringwidth(doc, "Hello", courier, 10), 30, 1e-4);
    // The explicit length 2 measures only "He": Times H 722 + e 444 at 10 points.
    EXPECT_NEAR(pdfw_stringwidth2(doc, "Hello", 2, times, 10), (722 + 444) * 0.01, 1e-4);
    pdfw_set_value(doc, "wordspacing", 1);
    pdfw_set_value(doc, "charspacing", 0.5f);
    // A Times space is 250 wide, so each space adds 2.5 plus 0.5 of charspacing plus 1 of
    // wordspacing, which makes 4; three spaces give 12.
    EXPECT_NEAR(pdfw_stringwidth(doc, "   ", times, 10), 12, 1e-4);
    pdfw_set_value(doc, "horizscaling", 50);
    // Horizontal scaling also halves the spacing terms: 12 × 0.5 = 6.
    EXPECT_NEAR(pdfw_stringwidth(doc, "   ", times, 10), 6, 1e-4);
}

// Widths are summed term by term in long double; the shortcut for texts
// without spacing must give the very same float, also for texts whose width
// total is large, fonts with negative or very large widths, odd lengths and
// odd sizes.
TEST_F(Text, WidthsEqualTheTermByTermSum)
{
    // This is a reference into the document's own font table, so the edits below change what
    // stringwidth measures for this handle in this test.
    PdfwFont& font = pdfw_font_state(doc).fonts[static_cast<size_t>(helvetica)];
    font.widths['~'] = -300;
    font.widths['|'] = 70000;
    const std::string long_w(80, 'W');  // 80 × 944: a total above 65536
    const struct {
        std::string text;
        float size;
    } cases[] = {{"Hello, world", 12},
                 {"Line 50 of page 2000: the quick brown fox.", 10},
                 {long_w, 7.3f},
                 {long_w.substr(0, 69), 0.37f},
                 {"a~b~c", 11},
                 {"(escaped) \\ text", 1e-3f},
                 {"iiiiiiii", 123.456f},
                 {"odd", 9.9f},
                 {"x", 1e6f},
                 {"a|b", 10},
                 {"|", 0.5f}};
    for (const auto& c : cases) {
        // The reference multiplies by the float 0.001f widened to long double and rounds to float
        // only once, at the end; EXPECT_EQ then compares exactly, so any other order of rounding
        // in the writer fails the case.
        long double sum = 0;
        for (const char ch : c.text)
            sum += static_cast<long double>(font.widths[static_cast<unsigned char>(ch)]) * c.size *
                    0.001f +
                0.0f;
        EXPECT_EQ(pdfw_stringwidth(doc, c.text.c_str(), helvetica, c.size), static_cast<float>(sum))
            << c.text;
    }
}

TEST_F(Text, WidthQueriesRefuseBadFontsAndSizes)
{
    // Empty and null text both measure 0.
    EXPECT_EQ(pdfw_stringwidth(doc, "", helvetica, 12), 0);
    EXPECT_EQ(pdfw_stringwidth(doc, nullptr, helvetica, 12), 0);
    // Setting a sentinel first shows that the refused call below really sets code 9 itself.
    doc->last_error_code = -1;
    // Handle 5 was never registered, since only Helvetica, at index 0, exists here.
    EXPECT_EQ(pdfw_stringwidth(doc, "a", 5, 12), 0);
    EXPECT_EQ(doc->last_error_code, 9);
    EXPECT_EQ(pdfw_stringwidth(doc, "a", -1, 12), 0);
    EXPECT_EQ(pdfw_stringwidth(doc, "a", helvetica, 0), 0);
    // Index 1 is past the single registered font, and size 0 is refused as well.
    EXPECT_EQ(pdfw_setfont(doc, 1, 12), -1);
    EXPECT_EQ(pdfw_setfont(doc, helvetica, 0), -1);
    // No refused call writes any bytes, not even a BT.
    EXPECT_EQ(take(), "");
}

TEST_F(Text, CjkFontsMeasureZero)
{
    // A font whose encoding_key is -2 measures 0 even though every width is 1000; it gets index 1,
    // after Helvetica.
    PdfwFont cjk;
    cjk.encoding_key = -2;
    cjk.widths.fill(1000);
    pdfw_font_state(doc).fonts.push_back(cjk);
    EXPECT_EQ(pdfw_stringwidth(doc, "ab", 1, 12), 0);
}

TEST_F(Text, ShowingWithoutAFontWritesNothing)
{
    EXPECT_EQ(pdfw_show(doc, "A"), -1);
    EXPECT_EQ(doc->last_error_code, 3);
    // continue_text is refused on the same ground, and no text object is opened.
    EXPECT_EQ(pdfw_continue_text(doc, "A"), -1);
    EXPECT_EQ(take(), "");
}

TEST_F(Text, NextLineInsideAndOutsideATextObject)
{
    pdfw_setfont(doc, helvetica, 12);
    pdfw_set_text_pos(doc, 72, 700);
    pdfw_show(doc, "A");
    take();
    // Inside the open object the next line is written with the ' operator; y drops by the 12
    // leading to 688, and x goes back to the line start 72, not to the end of "A".
    EXPECT_EQ(pdfw_continue_text(doc, ""), 1);
    EXPECT_EQ(take(), "()'\n");
    EXPECT_EQ(pdfw_get_value(doc, "textx", 0), 72);
    EXPECT_EQ(pdfw_get_value(doc, "texty", 0), 688);
    // A null text still moves down one line: 688 − 12 = 676.
    EXPECT_EQ(pdfw_continue_text(doc, nullptr), 1);
    EXPECT_EQ(pdfw_get_value(doc, "texty", 0), 676);
    pdfw_rect(doc, 0, 0, 1, 1);
    // Painting a path closes the text object.
    pdfw_fill_stroke(doc);
    take();
    EXPECT_EQ(pdfw_continue_text(doc, "B"), 1);
    // A new object needs an explicit Tm at 72, 676 − 12 = 664; Tf is not written again, because
    // the font stays in the text state across ET.
    EXPECT_EQ(take(), "BT 1 0 0 1 72 664 Tm 12 TL (B)Tj ");
}

TEST_F(Text, SpacingParameters)
{
    EXPECT_EQ(pdfw_set_value(doc, "charspacing", 0), 1);
    // On a fresh page, with no object open, the first parameter opens one to write 0 Tc.
    EXPECT_EQ(take(), "BT 0 Tc ");
    EXPECT_EQ(pdfw_set_value(doc, "charspacing", 2), 1);
    EXPECT_EQ(pdfw_set_value(doc, "wordspacing", 1.5f), 1);
    // These two values are only stored; the next show writes them.
    EXPECT_EQ(take(), "");
    pdfw_setfont(doc, helvetica, 10);
    pdfw_set_text_pos(doc, 10, 10);
    pdfw_show(doc, "a b");
    // No BT is written, because the object opened for 0 Tc is still open.
    EXPECT_EQ(take(), tf(0, "10") + "1 0 0 1 10 10 Tm 10 TL 1.5 Tw 2 Tc (a b)Tj ");
    EXPECT_EQ(pdfw_set_value(doc, "leading", 14), 1);
    pdfw_show(doc, "c");
    // The new leading is written, and Tw and Tc are written again before the string.
    EXPECT_EQ(take(), "14 TL 1.5 Tw 2 Tc (c)Tj ");
    EXPECT_EQ(pdfw_get_value(doc, "leading", 0), 14);
    EXPECT_EQ(pdfw_get_value(doc, "charspacing", 0), 2);
}

TEST_F(Text, ScalingRenderingAndRise)
{
    EXPECT_EQ(pdfw_set_value(doc, "horizscaling", 100), 1);
    // 100 is the value already in effect, so nothing is written.
    EXPECT_EQ(take(), "");
    const float full = pdfw_stringwidth(doc, "Hello", helvetica, 12);
    EXPECT_EQ(pdfw_set_value(doc, "horizscaling", 50), 1);
    EXPECT_EQ(take(), "BT 50 Tz ");
    EXPECT_FLOAT_EQ(pdfw_stringwidth(doc, "Hello", helvetica, 12), full / 2);
    EXPECT_EQ(pdfw_get_value(doc, "horizscaling", 0), 50);
    // A scaling of 0 is refused, and so is rendering mode 8, which is past 0–7; the latter with
    // code 11.
    EXPECT_EQ(pdfw_set_value(doc, "horizscaling", 0), -1);
    EXPECT_EQ(pdfw_set_value(doc, "textrendering", 8), -1);
    EXPECT_EQ(doc->last_error_code, 11);
    EXPECT_EQ(pdfw_set_value(doc, "textrise", 3), 1);
    EXPECT_EQ(pdfw_set_value(doc, "textrendering", 7), 1);
    // The object opened for 50 Tz is still open, so no BT comes before these.
    EXPECT_EQ(take(), "3 Ts 7 Tr ");
    pdfw_setfont(doc, helvetica, 12);
    pdfw_show_xy(doc, "A", 5, 5);
    // Under rendering mode 7 this show closes its object with ET right away, while the content
    // stream stays open.
    EXPECT_EQ(take(), tf(0, "12") + "1 0 0 1 5 5 Tm 12 TL (A)Tj ET ");
    EXPECT_EQ(doc->stream_open, 1);
}

TEST_F(Text, StringsAreWrittenAsGivenWithTheirEscapes)
{
    pdfw_setfont(doc, helvetica, 12);
    pdfw_show_xy2(doc, "a(b)\\c\rd", 0, 1, 2);
    EXPECT_EQ(take(), "BT " + tf(0, "12") + "1 0 0 1 1 2 Tm 12 TL (a\\(b\\)\\\\c\\rd)Tj ");
    // UTF-16BE after FE FF runs to the NUL pair, NUL bytes inside included.
    const char utf16[] = "\xFE\xFF\x4E\x00\x00\x41\x00\x00";
    pdfw_show(doc, utf16);
    // The explicit 11 keeps the NUL bytes: 1 + 6 string bytes + 4.
    EXPECT_EQ(take(), std::string("(\xFE\xFF\x4E\x00\x00\x41)Tj ", 11));
    // An explicit length takes exactly those bytes.
    pdfw_show2(doc, "xyz", 2);
    EXPECT_EQ(take(), "(xy)Tj ");
}

TEST_F(Text, DecorationsAreDrawnBeforeTheString)
{
    pdfw_setfont(doc, helvetica, 10);
    pdfw_content_state(doc).underline = 1;
    // Clears the Tf written by setfont, so only the show's bytes are compared.
    take();
    pdfw_show_xy(doc, "Hi", 72, 700);
    // Helvetica: underline position -100, thickness 50; H 722, i 222.
    EXPECT_EQ(take(), "ET q 0.5 w 72 699 m 81.44 699 l S Q BT 1 0 0 1 72 700 Tm 10 TL (Hi)Tj ");
    pdfw_content_state(doc).underline = 0;
    pdfw_content_state(doc).strikeout = 1;
    pdfw_show(doc, "i");
    // Strike-out at y + ascender/2 + position: 700 + 3.59 - 1 (ascender 718).
    EXPECT_EQ(take(),
              "ET q 0.5 w 81.44 702.59 m 83.66 702.59 l S Q BT 1 0 0 1 81.44 700 Tm 10 TL (i)Tj ");
}

TEST_F(Text, ADecorationThatCannotSaveEndsTheShowWithoutWriting)
{
    pdfw_setfont(doc, helvetica, 10);
    // Nine saves leave no room for the q that the decoration needs.
    for (int i = 0; i < 9; ++i)
        pdfw_save(doc);
    pdfw_content_state(doc).overline = 1;
    take();
    // The show fails before writing anything, not even the ET, and the save level stays as it was.
    EXPECT_EQ(pdfw_show_xy(doc, "Hi", 72, 700), -1);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(doc->save_level, 9);
}

// The text object opened by a font or a text parameter begins at the origin;
// a later show must still draw where the writer's position says.
TEST_F(Text, AFontSetAfterATextObjectEndedKeepsThePosition)
{
    pdfw_setfont(doc, helvetica, 10);
    pdfw_show_xy(doc, "Hi", 72, 700);
    pdfw_rect(doc, 0, 0, 1, 1);
    pdfw_fill_stroke(doc);
    take();
    pdfw_setfont(doc, helvetica, 12);
    pdfw_show(doc, "B");
    // 81.44 = 72 + (722 + 222) × 10 / 1000, the end of "Hi" at 10 points.
    EXPECT_EQ(take(), "BT " + tf(0, "12") + "1 0 0 1 81.44 700 Tm 12 TL (B)Tj ");
}

TEST_F(Text, ATextParameterAfterATextObjectEndedKeepsThePosition)
{
    struct Case {
        const char* keyword;
        float value;
        const char* op;
    } cases[] = {{"charspacing", 0, "0 Tc "},
                 {"wordspacing", 0, "0 Tw "},
                 {"textrise", 2, "2 Ts "},
                 {"horizscaling", 90, "90 Tz "},
                 {"textrendering", 1, "1 Tr "}};
    pdfw_setfont(doc, helvetica, 10);
    for (const Case& c : cases) {
        pdfw_show_xy(doc, "A", 50, 600);
        // Each pass starts a text object anew; the save closes the object and the restore leaves
        // it closed.
        pdfw_save(doc);  // ends the text object
        pdfw_restore(doc);
        take();
        ASSERT_EQ(pdfw_set_value(doc, c.keyword, c.value), 1) << c.keyword;
        pdfw_show(doc, "B");
        const std::string bytes = take();
        // The parameter's operator must be the first thing in the new object.
        EXPECT_EQ(bytes.substr(0, 3 + std::strlen(c.op)), std::string("BT ") + c.op) << c.keyword;
        // After "A" at 10 points the position is 50 + 6.67 = 56.67, so the Tm must carry an x in
        // the 50s and y 600, and "(B)Tj " must end the bytes.
        EXPECT_TRUE(
            std::regex_search(bytes, std::regex(" 1 0 0 1 5\\d[.\\d]* 600 Tm .*\\(B\\)Tj $")))
            << bytes;
    }
}

TEST_F(Text, AFontOnAFreshPageNeedsNoPositionOfItsOwn)
{
    pdfw_setfont(doc, helvetica, 12);
    pdfw_show(doc, "A");
    // The position is still the origin, where a new object starts, so no Tm is written.
    EXPECT_EQ(take(), "BT " + tf(0, "12") + "12 TL (A)Tj ");
}

TEST_F(Text, APositionSetWithoutTextIsWrittenByTheNextShow)
{
    pdfw_setfont(doc, helvetica, 12);
    pdfw_show_xy(doc, "A", 10, 10);
    take();
    // A null text only moves the position, and it writes nothing.
    EXPECT_EQ(pdfw_show_xy(doc, nullptr, 300, 400), 1);
    EXPECT_EQ(take(), "");
    pdfw_show(doc, "C");
    // The object opened at x 10 is still open, so only the Tm comes before the string.
    EXPECT_EQ(take(), "1 0 0 1 300 400 Tm (C)Tj ");
    pdfw_show_xy(doc, nullptr, 20, 30);
    pdfw_continue_text(doc, "D");  // no "'" from a line the reader does not know
    // The next line is 30 − 12 = 18, written as a Tm.
    EXPECT_EQ(take(), "1 0 0 1 20 18 Tm (D)Tj ");
}

TEST_F(Text, ParametersSetInTheDocumentStateAreStoredOnly)
{
    // With the page ended, the calls below act on the document state.
    ASSERT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_set_value(doc, "charspacing", 0), 1);
    EXPECT_EQ(pdfw_set_value(doc, "horizscaling", 80), 1);
    EXPECT_EQ(pdfw_set_value(doc, "leading", 3), 0);  // page scope only
    // Scaling is stored as a fraction: 80 becomes 0.8.
    EXPECT_FLOAT_EQ(pdfw_content_state(doc).text_states[0].horiz_scaling, 0.8f);
}

TEST_F(Text, AFileWithTextAndShapesPassesTheChecks)
{
    pdfw_setcolor(doc, "fill", "rgb", 1, 0, 0, 0);
    pdfw_rect(doc, 100, 100, 200, 100);
    pdfw_fill_stroke(doc);
    pdfw_setfont(doc, helvetica, 12);
    pdfw_set_text_pos(doc, 100, 700);
    pdfw_show(doc, "Hello");
    const std::string file = finish();
    // Shapes and text share one content stream, in the order of the calls.
    EXPECT_NE(file.find("1 0 0 rg 100 100 200 100 re B BT " + tf(0, "12") +
                        "1 0 0 1 100 700 Tm 12 TL (Hello)Tj ET "),
              std::string::npos);
    EXPECT_NE(file.find("/ProcSet[/PDF /Text] "), std::string::npos);
    pdfw_test::ScratchDir dir;
    pdfw_test::write_file(dir.file("text.pdf"), file);
    std::string out;
    // qpdf's output is printed when the check fails.
    EXPECT_EQ(run("qpdf --check " + dir.file("text.pdf"), &out), 0) << out;
}

}  // namespace

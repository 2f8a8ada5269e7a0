// Graphics state and path operators: exact operator bytes, the shadow state
// per save level, and the path state.
#include "content_fixture.h"

#include <functional>

namespace {

using GState = ContentPage;

// Q returns to level 0, whose shadow still has width 1, so the second "2 w" is written; the third
// call matches and writes nothing.
TEST_F(GState, ALineWidthSetInsideASaveIsWrittenAgainAfterTheRestore)
{
    EXPECT_EQ(pdfw_save(doc), 1);
    EXPECT_EQ(pdfw_setlinewidth(doc, 2), 1);
    EXPECT_EQ(pdfw_restore(doc), 1);
    EXPECT_EQ(pdfw_setlinewidth(doc, 2), 1);
    EXPECT_EQ(pdfw_setlinewidth(doc, 2), 1);
    EXPECT_EQ(take(), "q 2 w Q 2 w ");
}

// Nine saves reach save_level 9. A tenth is refused with code 3 and leaves the level as it is, and
// a restore at level 0 is refused with the same code.
TEST_F(GState, TenLevelsAtMost)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pdfw_save(doc), 1);
    EXPECT_EQ(doc->save_level, 9);
    EXPECT_EQ(pdfw_save(doc), -1);
    EXPECT_EQ(doc->last_error_code, 3);
    EXPECT_EQ(doc->save_level, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pdfw_restore(doc), 1);
    EXPECT_EQ(pdfw_restore(doc), -1);
    EXPECT_EQ(doc->last_error_code, 3);
    EXPECT_EQ(take(), "q q q q q q q q q Q Q Q Q Q Q Q Q Q ");
}

// Identity transforms write nothing. A 90-degree rotation writes cos, sin, −sin, cos as 0 1 -1 0.
TEST_F(GState, Transformations)
{
    struct Case {
        const char* name;
        std::function<int(PdfwDoc*)> call;
        const char* bytes;
    } cases[] = {
        {"identity translate", [](PdfwDoc* d) { return pdfw_translate(d, 0, 0); }, ""},
        {"identity scale", [](PdfwDoc* d) { return pdfw_scale(d, 1, 1); }, ""},
        {"identity rotate", [](PdfwDoc* d) { return pdfw_rotate(d, 0); }, ""},
        {"translate", [](PdfwDoc* d) { return pdfw_translate(d, 72, 720); }, "1 0 0 1 72 720 cm "},
        {"rotate 90", [](PdfwDoc* d) { return pdfw_rotate(d, 90); }, "0 1 -1 0 0 0 cm "},
        {"scale", [](PdfwDoc* d) { return pdfw_scale(d, 0.5, 2); }, "0.5 0 0 2 0 0 cm "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(doc), 1) << c.name;
        EXPECT_EQ(take(), c.bytes) << c.name;
    }
}

TEST_F(GState, TheMatrixOfTheLevelFollowsTheCmOrder)
{
    EXPECT_EQ(pdfw_scale(doc, 2, 2), 1);
    EXPECT_EQ(pdfw_scale(doc, 2, 2), 1);
    EXPECT_EQ(pdfw_content_state(doc).gstates[0].ctm, (PdfwMatrix{4, 0, 0, 4, 0, 0}));
    // The new matrix applies first: a translation after a scale is scaled.
    EXPECT_EQ(pdfw_translate(doc, 10, 5), 1);
    // The translation offsets 10 and 5 are scaled by 4, giving 40 and 20.
    EXPECT_EQ(pdfw_content_state(doc).gstates[0].ctm, (PdfwMatrix{4, 0, 0, 4, 40, 20}));
}

// A zero scale factor is refused with code 9 and writes nothing.
TEST_F(GState, AZeroScaleIsRefused)
{
    EXPECT_EQ(pdfw_scale(doc, 0, 2), -1);
    EXPECT_EQ(doc->last_error_code, 9);
    EXPECT_EQ(take(), "");
}

// Repeats write nothing, 0 0 writes an empty array, and a negative length is dropped without
// bytes.
TEST_F(GState, DashPatterns)
{
    pdfw_setdash(doc, 3, 3);
    pdfw_setdash(doc, 3, 3);
    pdfw_setdash(doc, 0, 0);
    pdfw_setdash(doc, 0, 0);
    pdfw_setdash(doc, -1, 3);
    EXPECT_EQ(take(), "[3 3] 0 d [3 3] 0 d [] 0 d ");
}

// Every call returns 1 whether or not it writes. Join and cap outside 0..2, flatness above 100,
// width 0 and a miter limit below 1 write nothing. Values equal to the current ones, width 1 and
// miter 10, write nothing either.
TEST_F(GState, LineParametersOutsideTheirRangeAreIgnored)
{
    struct Case {
        const char* name;
        std::function<int(PdfwDoc*)> call;
        const char* bytes;
    } cases[] = {
        {"join 3", [](PdfwDoc* d) { return pdfw_setlinejoin(d, 3); }, ""},
        {"join -1", [](PdfwDoc* d) { return pdfw_setlinejoin(d, -1); }, ""},
        {"join 2", [](PdfwDoc* d) { return pdfw_setlinejoin(d, 2); }, "2 j "},
        {"join 2 again", [](PdfwDoc* d) { return pdfw_setlinejoin(d, 2); }, ""},
        {"cap 3", [](PdfwDoc* d) { return pdfw_setlinecap(d, 3); }, ""},
        {"cap 1", [](PdfwDoc* d) { return pdfw_setlinecap(d, 1); }, "1 J "},
        {"cap 0 default", [](PdfwDoc* d) { return pdfw_setlinecap(d, 0); }, "0 J "},
        {"flat 100", [](PdfwDoc* d) { return pdfw_setflat(d, 100); }, "100 i "},
        {"flat 100.5", [](PdfwDoc* d) { return pdfw_setflat(d, 100.5f); }, ""},
        {"width 0", [](PdfwDoc* d) { return pdfw_setlinewidth(d, 0); }, ""},
        {"width 1 default", [](PdfwDoc* d) { return pdfw_setlinewidth(d, 1); }, ""},
        {"width 0.25", [](PdfwDoc* d) { return pdfw_setlinewidth(d, 0.25f); }, "0.25 w "},
        {"miter 0.5", [](PdfwDoc* d) { return pdfw_setmiterlimit(d, 0.5f); }, ""},
        {"miter 10 default", [](PdfwDoc* d) { return pdfw_setmiterlimit(d, 10); }, ""},
        {"miter 4", [](PdfwDoc* d) { return pdfw_setmiterlimit(d, 4); }, "4 M "},
    };
    // The cases share one state, so "join 2 again" and "cap 0" depend on the cases before them.
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(doc), 1) << c.name;
        EXPECT_EQ(take(), c.bytes) << c.name;
    }
}

// A rectangle puts the document in path state, where save returns 0. After B it is back in page
// state, where lineto without a path and stroke both return 0 and leave code 0.
TEST_F(GState, ARectangleFilledReturnsToThePageState)
{
    EXPECT_EQ(pdfw_rect(doc, 10, 20, 100, 50), 1);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_PATH);
    EXPECT_EQ(pdfw_save(doc), 0);  // not inside a path
    EXPECT_EQ(pdfw_fill_stroke(doc), 1);
    EXPECT_EQ(doc->current_state(), PDFW_STATE_PAGE);
    EXPECT_EQ(pdfw_lineto(doc, 5, 5), 0);
    EXPECT_EQ(doc->last_error_code, 0);
    EXPECT_EQ(pdfw_stroke(doc), 0);
    EXPECT_EQ(take(), "10 20 100 50 re B ");
}

// lineto sets current_x, painting resets it to 0 and state_index back to 0, and fill_rule 1 turns
// the fill-and-stroke into B*.
TEST_F(GState, LinesAndSubpaths)
{
    EXPECT_EQ(pdfw_moveto(doc, 1.5f, 2), 1);
    EXPECT_EQ(pdfw_lineto(doc, 3, 4), 1);
    EXPECT_EQ(pdfw_content_state(doc).gstates[0].current_x, 3);
    EXPECT_EQ(pdfw_moveto(doc, 5, 6), 1);  // a second subpath
    EXPECT_EQ(pdfw_rect(doc, 0, 0, 1, 1), 1);
    EXPECT_EQ(pdfw_stroke(doc), 1);
    EXPECT_EQ(pdfw_content_state(doc).gstates[0].current_x, 0);
    EXPECT_EQ(doc->state_index, 0);
    pdfw_content_state(doc).fill_rule = 1;
    EXPECT_EQ(pdfw_moveto(doc, 0, 0), 1);
    EXPECT_EQ(pdfw_fill_stroke(doc), 1);
    EXPECT_EQ(take(), "1.5 2 m 3 4 l 5 6 m 0 0 1 1 re S 0 0 m B* ");
}

// setfont opens a text object. A line width may stay inside it, while save, cm and m first close
// it with ET.
TEST_F(GState, OperatorsThatMustNotStandInATextObjectEndIt)
{
    pdfw_font_state(doc).fonts.push_back(PdfwFont{});
    ASSERT_EQ(pdfw_setfont(doc, 0, 10), 1);
    EXPECT_EQ(pdfw_setlinewidth(doc, 3), 1);  // allowed inside a text object
    EXPECT_EQ(pdfw_save(doc), 1);
    EXPECT_EQ(take(), "BT /F" + prefix + "0 10 Tf 3 w ET q ");
    ASSERT_EQ(pdfw_setfont(doc, 0, 10), 1);
    EXPECT_EQ(pdfw_translate(doc, 1, 1), 1);
    ASSERT_EQ(pdfw_setfont(doc, 0, 10), 1);
    EXPECT_EQ(pdfw_moveto(doc, 1, 1), 1);
    EXPECT_EQ(take(),
              "BT /F" + prefix + "0 10 Tf ET 1 0 0 1 1 1 cm BT /F" + prefix + "0 10 Tf ET 1 1 m ");
}

// Only settings that differ from the defaults are written. After the first call the shadow matches
// them, so the second call writes only the flatness reset to 1.
TEST_F(GState, DefaultsBeforeATemplateWriteOnlyWhatDiffers)
{
    pdfw_setcolor(doc, "fill", "rgb", 1, 0, 0, 0);
    pdfw_setlinewidth(doc, 2);
    pdfw_setdash(doc, 2, 1);
    take();
    pdfw_gstate_write_defaults(doc);
    EXPECT_EQ(take(), "0 g 1 w [] 0 d ");
    pdfw_setflat(doc, 5);
    take();
    pdfw_gstate_write_defaults(doc);
    EXPECT_EQ(take(), "1 i ");
}

// A page cannot end while a save is open; after the matching restore it can.
TEST_F(GState, APageEndedInsideASaveIsRefused)
{
    EXPECT_EQ(pdfw_save(doc), 1);
    EXPECT_EQ(pdfw_end_page(doc), -1);
    EXPECT_EQ(pdfw_restore(doc), 1);
    EXPECT_EQ(pdfw_end_page(doc), 1);
}

// After the page ends, save and moveto return 0, and a null document gives -1.
TEST_F(GState, CallsOutsideAPageDoNothing)
{
    ASSERT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_save(doc), 0);
    EXPECT_EQ(pdfw_moveto(doc, 1, 1), 0);
    EXPECT_EQ(pdfw_setlinewidth(nullptr, 2), -1);
}

}  // namespace

/*
 * Checks the icon helpers, the icon loader, CIconButton and CThemeHelper. The free tests feed
 * small bitmaps built pixel by pixel to the grey and darker copies and compare each output pixel.
 * The fixture shows a frame with a panel, creates buttons on it and paints them by calling
 * DrawItem into a memory bitmap, so no real screen painting is needed. It drives hover, press and
 * click by sending synthetic mouse events straight to the button's handler. PlainLook sets or
 * clears QM_PLAIN_BUTTONS before each theme test creates its helper, and restores the variable
 * afterwards.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include <cstdlib>
#include <vector>

#include "app/gui/app_icons.h"
#include "app/gui/icon_button.h"
#include "app/gui/theme_helper.h"
#include "tests/gui/gui_test_env.h"

namespace {

// A one-pixel-per-entry bitmap with alpha from (r, g, b, a) values.
wxBitmap MakeBitmap(const std::vector<std::array<unsigned char, 4>>& pixels)
{
    // Width equals the number of entries and height is 1, so entry i is pixel (i, 0).
    wxImage image(static_cast<int>(pixels.size()), 1);
    // The alpha channel must exist before SetAlpha is called; the SetAlpha calls below then
    // overwrite each entry.
    image.InitAlpha();
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
        const auto& p = pixels[static_cast<std::size_t>(i)];
        image.SetRGB(i, 0, p[0], p[1], p[2]);
        image.SetAlpha(i, 0, p[3]);
    }
    // The image carries alpha, so the bitmap has an alpha channel too, which the grey functions
    // must keep.
    return wxBitmap(image);
}

// Lines may be blended with the background by a level or two.
bool Near(const wxColour& a, const wxColour& b)
{
    // Alpha is not compared, and each colour channel may differ by up to 3.
    return std::abs(a.Red() - b.Red()) <= 3 && std::abs(a.Green() - b.Green()) <= 3 &&
        std::abs(a.Blue() - b.Blue()) <= 3;
}

std::array<unsigned char, 4> PixelOf(const wxBitmap& bitmap, int x)
{
    // Reads only row 0, which is where MakeBitmap puts its pixels and where the renders below are
    // sampled from.
    wxImage image = bitmap.ConvertToImage();
    // A bitmap without alpha, such as a 24-bit render, reports 255, so it compares equal to an
    // opaque expected pixel.
    return {image.GetRed(x, 0), image.GetGreen(x, 0), image.GetBlue(x, 0),
            image.HasAlpha() ? image.GetAlpha(x, 0) : static_cast<unsigned char>(255)};
}

// The grey level is (r + g + b) / 3, truncated, and alpha is carried over unchanged. For example
// red gives 255 / 3 = 85, and (46 + 160 + 67) / 3 = 273 / 3 = 91. Pure white comes out as 254, not
// 255.
TEST(GrayIcon, LevelIsThePlainAverageAndWhiteBecomes254)
{
    QM_NEED_TOOLKIT();
    struct Case {
        std::array<unsigned char, 4> in;
        std::array<unsigned char, 4> out;
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, {254, 254, 254, 255}},  // c = 0 takes entry 1
        {{0, 0, 0, 255}, {0, 0, 0, 255}},
        {{255, 0, 0, 255}, {85, 85, 85, 255}},
        {{46, 160, 67, 200}, {91, 91, 91, 200}},  // alpha kept
        {{10, 20, 30, 0}, {20, 20, 20, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},  // transparent black kept
        {{255, 255, 255, 0}, {254, 254, 254, 0}},
    };
    std::vector<std::array<unsigned char, 4>> in;
    for (const Case& c : cases)
        in.push_back(c.in);
    // All seven cases go through in one bitmap, so each pixel index stands for one case.
    wxBitmap grey = CreateGrayIconWithAlpha(MakeBitmap(in));
    ASSERT_TRUE(grey.IsOk());
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(PixelOf(grey, i), cases[i].out) << i;
    // An invalid source yields an invalid result rather than an empty image.
    EXPECT_FALSE(CreateGrayIconWithAlpha(wxBitmap()).IsOk());
    // The lookup table maps entry 0 to 255 and entry 255 to 0.
    EXPECT_EQ(GrayIconTable()[0], 255);
    EXPECT_EQ(GrayIconTable()[255], 0);
    // Both calls return the same object, so the table is shared and not rebuilt on each call.
    EXPECT_EQ(&GrayIconTable(), &GrayIconTable());
}

// This grey copy weights the channels instead of averaging them: pure red becomes 76, where the
// averaged copy gives 85. The darker copy scales each channel to three quarters and truncates: 255
// to 191, 200 to 150, 100 to 75 and 4 to 3. Black stays black in both copies.
TEST(GrayIcon, LuminanceAndDarkerCopiesKeepBlack)
{
    QM_NEED_TOOLKIT();
    wxBitmap source =
        MakeBitmap({{0, 0, 0, 255}, {255, 0, 0, 255}, {100, 100, 100, 77}, {200, 100, 4, 255}});
    wxBitmap grey = CIconButton::CreateGrayscaleIcon(source);
    EXPECT_EQ(PixelOf(grey, 0), (std::array<unsigned char, 4>{0, 0, 0, 255}));
    EXPECT_EQ(PixelOf(grey, 1), (std::array<unsigned char, 4>{76, 76, 76, 255}));
    // Only the alpha of the semi-transparent pixel is checked, and it must survive unchanged.
    EXPECT_EQ(PixelOf(grey, 2)[3], 77);
    wxBitmap dark = CIconButton::CreateDarkerIcon(source);
    EXPECT_EQ(PixelOf(dark, 0), (std::array<unsigned char, 4>{0, 0, 0, 255}));
    EXPECT_EQ(PixelOf(dark, 1), (std::array<unsigned char, 4>{191, 0, 0, 255}));
    EXPECT_EQ(PixelOf(dark, 3), (std::array<unsigned char, 4>{150, 75, 3, 255}));

    const wxColour c(200, 100, 4);
    // A factor of 0, above 1 or below 0 leaves the colour unchanged, while exactly 1 gives black.
    EXPECT_EQ(CIconButton::DarkenColor(c, 0.0), c);
    EXPECT_EQ(CIconButton::DarkenColor(c, 1.5), c);
    EXPECT_EQ(CIconButton::DarkenColor(c, -0.5), c);
    EXPECT_EQ(CIconButton::DarkenColor(c, 1.0), wxColour(0, 0, 0));
}

TEST(AppIcons, EveryButtonIconIsFoundAndLoads)
{
    QM_NEED_TOOLKIT();
    // Each ID listed must load an image with alpha that is at least 16 pixels wide.
    for (int id : {128, 130, 131, 132, 133, 134, 135, 136, 137, 138}) {
        wxBitmap icon = LoadAppIcon(id);
        ASSERT_TRUE(icon.IsOk()) << id;
        EXPECT_GE(icon.GetWidth(), 16) << id;
        EXPECT_TRUE(icon.ConvertToImage().HasAlpha()) << id;
    }
    // 129 lies inside the range but has no file name, so loading it fails.
    EXPECT_FALSE(LoadAppIcon(129).IsOk());
    EXPECT_TRUE(AppIconFileName(129).empty());
}

class IconButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the toolkit is missing, SetUp stops here before creating the frame.
        QM_NEED_TOOLKIT();
        // The panel belongs to the frame, and each button made by Make belongs to the panel, so
        // destroying the frame removes all of them.
        frame_ = new wxFrame(nullptr, wxID_ANY, "buttons", wxDefaultPosition, wxSize(400, 300));
        panel_ = new wxPanel(frame_);
        frame_->Show();
        PumpEvents();
    }
    void TearDown() override
    {
        // frame_ stays null when SetUp never reached its creation, and then there is nothing to
        // destroy.
        if (frame_ == nullptr)
            return;
        // Destroy on a top-level window only schedules the deletion; the following pump carries it
        // out before the next test starts.
        frame_->Destroy();
        PumpEvents();
    }

    // Defaults to CIconButton; the theme tests pass CThemedIconButton, which takes the same
    // constructor arguments.
    template <typename Button = CIconButton>
    Button* Make(const wxString& label, wxSize size = wxSize(100, 40), long style = 0)
    {
        auto* b = new Button(panel_, wxID_ANY, label, wxPoint(10, 10), size, style);
        // The pump lets the new window receive its size, so GetClientSize in Render and in the
        // tests is settled.
        PumpEvents();
        return b;
    }

    static wxBitmap Render(CIconButton* button)
    {
        // The bitmap is the size of the client area, so render pixels have the same coordinates as
        // points on the button.
        const wxSize size = button->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        wxMemoryDC dc(bitmap);
        button->DrawItem(dc);
        // The bitmap is deselected first, because a bitmap still selected into a memory DC cannot
        // be used elsewhere.
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }

    static void Mouse(CIconButton* button, wxEventType type, wxPoint at, bool left_down)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(button);
        // The left-button flag travels with enter and motion events too, because the hover logic
        // reads it on those events.
        event.m_leftDown = left_down;
        button->GetEventHandler()->ProcessEvent(event);
    }

    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
};

// A rejected value returns an error code and keeps the previous setting. Alignments 0 to 3 are
// accepted; -1 and 4 are refused. Pressed style 0 shifts the content by (1, 1), style 1 by (0, 2),
// and 2 is refused.
TEST_F(IconButtonTest, SettersCheckTheirValues)
{
    CIconButton* b = Make("x");
    EXPECT_EQ(b->SetAlign(4), CIconButton::kBadAlign);
    EXPECT_EQ(b->GetAlign(), 0);
    EXPECT_EQ(b->SetAlign(1), 0);
    EXPECT_EQ(b->GetAlign(), 1);
    EXPECT_EQ(b->SetAlign(-1), CIconButton::kBadAlign);
    EXPECT_EQ(b->GetAlign(), 1);

    EXPECT_EQ(b->GetPressedOffset(), wxPoint(1, 1));
    EXPECT_EQ(b->SetPressedStyle(2), CIconButton::kBadPressedStyle);
    EXPECT_EQ(b->SetPressedStyle(1), 0);
    EXPECT_EQ(b->GetPressedOffset(), wxPoint(0, 2));
    EXPECT_EQ(b->SetPressedStyle(0), 0);
    EXPECT_EQ(b->GetPressedOffset(), wxPoint(1, 1));

    EXPECT_TRUE(b->GetDrawBorder());
    b->SetDrawBorder(false);
    EXPECT_FALSE(b->GetDrawBorder());

    // Not in checkbox mode: SetCheck changes nothing.
    b->SetCheck(1);
    EXPECT_EQ(b->GetCheck(), 0);

    std::string long_url(300, 'u');
    b->SetUrl(long_url);
    // A 300-character URL is cut to 259 characters.
    EXPECT_EQ(b->GetUrl().size(), 259u);
    b->SetUrl("");
    EXPECT_TRUE(b->GetUrl().empty());
}

TEST_F(IconButtonTest, IconsAndTheirCopies)
{
    CIconButton* b = Make("x");
    // Loading by ID sets the first icon and makes a disabled copy, but no second icon.
    EXPECT_EQ(b->SetIconId(kIconStart), 0);
    EXPECT_TRUE(b->GetFirstIcon().IsOk());
    EXPECT_TRUE(b->GetDisabledIcon().IsOk());
    EXPECT_FALSE(b->GetSecondIcon().IsOk());

    // The given size of 16 x 16 applies to the first icon and to its grey second copy alike.
    EXPECT_EQ(b->SetIcon(kIconStart, 16, 16, CIconButton::kGrayscaleSecond), 0);
    EXPECT_EQ(b->GetFirstIcon().GetSize(), wxSize(16, 16));
    EXPECT_EQ(b->GetSecondIcon().GetSize(), wxSize(16, 16));

    // The second icon takes its own size of 24 x 24.
    EXPECT_EQ(b->SetIcon(kIconStart, 0, 0, kIconStop, 24, 24), 0);
    EXPECT_EQ(b->GetSecondIcon().GetSize(), wxSize(24, 24));

    // An icon that cannot be read leaves the button without icons.
    EXPECT_EQ(b->SetIcons(wxBitmap(), CIconButton::kDarkerSecond), CIconButton::kBadIcon);
    EXPECT_FALSE(b->GetFirstIcon().IsOk());
    EXPECT_FALSE(b->GetSecondIcon().IsOk());
    EXPECT_FALSE(b->GetDisabledIcon().IsOk());
    // An unknown ID is refused the same way as an invalid bitmap and leaves no icon.
    EXPECT_EQ(b->SetIconId(129), CIconButton::kBadIcon);
    EXPECT_FALSE(b->GetFirstIcon().IsOk());
}

// For a 100 x 40 rectangle and a 16 x 16 image: left alignment with a caption puts the image at x
// = 3 and y = (40 - 16) / 2 = 12, and the caption then starts at 3 + 16 = 19 with width 81. With
// no caption the image is centred at x = (100 - 16) / 2 = 42. Alignment 3 returns the whole
// rectangle and leaves the caption unchanged.
TEST_F(IconButtonTest, ImageRectanglePerAlignment)
{
    CIconButton* b = Make("", wxSize(100, 40));
    ASSERT_EQ(b->GetClientSize(), wxSize(100, 40));
    struct Case {
        int align;
        bool caption;
        wxRect image;
        wxRect caption_after;
    };
    const wxRect r(0, 0, 100, 40);
    const Case cases[] = {
        {0, false, {42, 12, 16, 16}, r},
        {0, true, {3, 12, 16, 16}, {19, 0, 81, 40}},
        {1, false, {42, 12, 16, 16}, r},
        {1, true, {42, 3, 16, 16}, {0, 16, 100, 24}},
        {2, false, {42, 0, 16, 16}, r},
        {2, true, {81, 12, 16, 16}, {3, 0, 78, 40}},
        {3, false, r, r},
        {3, true, r, r},
    };
    for (const Case& c : cases) {
        b->SetAlign(c.align);
        // The caption is reset for each case, because PrepareImageRect narrows it in place.
        wxRect caption = r;
        EXPECT_EQ(b->PrepareImageRect(c.caption, r, caption, 16, 16), c.image)
            << c.align << c.caption;
        EXPECT_EQ(caption, c.caption_after) << c.align << c.caption;
    }
}

TEST_F(IconButtonTest, DisabledButtonShowsTheAveragedGreyIcon)
{
    // The button is 40 x 40, so the 32 x 32 icon is centred at (4, 4).
    CIconButton* b = Make("", wxSize(40, 40));
    ASSERT_EQ(b->SetIconId(kIconStart), 0);
    // The icon is 32 x 32, centred at (4, 4); its pixel (10, 16) is opaque
    // green (46, 160, 67).
    EXPECT_EQ(PixelAt(Render(b), 14, 20), wxColour(46, 160, 67));
    b->Disable();
    // A disabled button draws the averaged grey copy: (46 + 160 + 67) / 3 = 91, not the weighted
    // value.
    EXPECT_EQ(PixelAt(Render(b), 14, 20), wxColour(91, 91, 91));
}

// Entering with the left button held starts no hover, and motion with it still held does not
// either. The first motion with the button up turns hover on. Leaving or disabling the button
// turns it off.
TEST_F(IconButtonTest, HoverNeedsTheButtonUpWhenEntering)
{
    CIconButton* b = Make("x");
    Mouse(b, wxEVT_ENTER_WINDOW, wxPoint(5, 5), true);
    Mouse(b, wxEVT_MOTION, wxPoint(6, 6), true);
    EXPECT_FALSE(b->IsHovering());
    Mouse(b, wxEVT_MOTION, wxPoint(7, 7), false);
    EXPECT_TRUE(b->IsHovering());
    Mouse(b, wxEVT_LEAVE_WINDOW, wxPoint(-1, -1), false);
    EXPECT_FALSE(b->IsHovering());
    Mouse(b, wxEVT_ENTER_WINDOW, wxPoint(5, 5), false);
    EXPECT_TRUE(b->IsHovering());
    b->Disable();
    EXPECT_FALSE(b->IsHovering());
}

// The double-click event counts as a press, so down/up plus dclick/up makes two clicks. A release
// at x = 500, outside the 100-pixel-wide button, sends nothing.
TEST_F(IconButtonTest, DoubleClickCountsAsTwoClicks)
{
    CIconButton* b = Make("x");
    int clicks = 0;
    // Clicks are counted at the panel, so the button's command event must travel up to its parent.
    panel_->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; });
    const wxPoint in(5, 5);
    Mouse(b, wxEVT_LEFT_DOWN, in, true);
    Mouse(b, wxEVT_LEFT_UP, in, false);
    Mouse(b, wxEVT_LEFT_DCLICK, in, true);
    Mouse(b, wxEVT_LEFT_UP, in, false);
    EXPECT_EQ(clicks, 2);
    // Released outside the button: no click.
    Mouse(b, wxEVT_LEFT_DOWN, in, true);
    Mouse(b, wxEVT_LEFT_UP, wxPoint(500, 5), false);
    EXPECT_EQ(clicks, 2);
    // A disabled button takes no clicks.
    b->Disable();
    Mouse(b, wxEVT_LEFT_DOWN, in, true);
    Mouse(b, wxEVT_LEFT_UP, in, false);
    EXPECT_EQ(clicks, 2);
}

// In checkbox mode a click toggles the check to 1 and the event's int carries the new state.
// SetCheck accepts only 0 and 1; 2 leaves the state unchanged.
TEST_F(IconButtonTest, CheckboxModeTogglesOnClick)
{
    CIconButton* b = Make("x", wxSize(100, 40), CIconButton::kCheckBoxStyle);
    EXPECT_TRUE(b->IsCheckBoxMode());
    int last = -1;
    panel_->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { last = e.GetInt(); });
    Mouse(b, wxEVT_LEFT_DOWN, wxPoint(5, 5), true);
    Mouse(b, wxEVT_LEFT_UP, wxPoint(5, 5), false);
    EXPECT_EQ(b->GetCheck(), 1);
    EXPECT_EQ(last, 1);
    b->SetCheck(2);
    EXPECT_EQ(b->GetCheck(), 1);
    b->SetCheck(0);
    EXPECT_EQ(b->GetCheck(), 0);
    // The default style marks the button as the dialog's default button.
    EXPECT_TRUE(Make("d", wxSize(100, 40), CIconButton::kDefaultStyle)->IsDefaultButton());
}

// Sets QM_PLAIN_BUTTONS for the life of the object.
class PlainLook {
public:
    // The previous value is saved first so that the destructor can put it back.
    explicit PlainLook(bool plain)
    {
        // The comma expression saves the value and records that the variable was set.
        if (const char* v = std::getenv("QM_PLAIN_BUTTONS"))
            saved_ = v, had_ = true;
        if (plain)
            ::setenv("QM_PLAIN_BUTTONS", "1", 1);
        else
            ::unsetenv("QM_PLAIN_BUTTONS");
    }
    // Restores the variable, or removes it if it was unset, so later tests see the environment as
    // it was.
    ~PlainLook()
    {
        if (had_)
            ::setenv("QM_PLAIN_BUTTONS", saved_.c_str(), 1);
        else
            ::unsetenv("QM_PLAIN_BUTTONS");
    }

private:
    std::string saved_;
    bool had_ = false;
};

// With the plain look, opening fails and every drawing and closing call returns kFail, even
// without a valid theme.
TEST_F(IconButtonTest, ThemeHelperFallsBackWithoutTheNativeLook)
{
    PlainLook plain(true);
    CThemeHelper helper;
    EXPECT_FALSE(helper.IsAppThemed());
    EXPECT_EQ(helper.OpenThemeData(panel_, "BUTTON"), nullptr);
    wxBitmap bitmap(10, 10, 24);
    wxMemoryDC dc(bitmap);
    EXPECT_EQ(helper.DrawThemeBackground(nullptr, panel_, dc, 1, 1, wxRect(0, 0, 10, 10), nullptr),
              CThemeHelper::kFail);
    EXPECT_EQ(helper.CloseThemeData(nullptr), CThemeHelper::kFail);
}

// Class names match regardless of case. In a semicolon list, an unknown name is skipped and a
// later known one is used; TOOLBAR sets the toolbar flag. Part 1 can be drawn, but part 7 cannot.
TEST_F(IconButtonTest, ThemeHelperOpensKnownClasses)
{
    PlainLook plain(false);
    CThemeHelper helper;
    EXPECT_TRUE(helper.IsAppThemed());
    ASSERT_NE(helper.OpenThemeData(panel_, "button"), nullptr);
    EXPECT_FALSE(helper.OpenThemeData(panel_, "BUTTON")->toolbar);
    EXPECT_TRUE(helper.OpenThemeData(panel_, "LISTVIEW;TOOLBAR")->toolbar);
    EXPECT_EQ(helper.OpenThemeData(panel_, "LISTVIEW"), nullptr);
    wxBitmap bitmap(10, 10, 24);
    wxMemoryDC dc(bitmap);
    CThemeHelper::Theme theme = helper.OpenThemeData(panel_, "BUTTON");
    EXPECT_EQ(helper.DrawThemeBackground(theme, panel_, dc, 1, 2, wxRect(0, 0, 10, 10), nullptr),
              CThemeHelper::kOk);
    EXPECT_EQ(helper.DrawThemeBackground(theme, panel_, dc, 7, 2, wxRect(0, 0, 10, 10), nullptr),
              CThemeHelper::kFail);
}

// A themed button shows no border until a helper is attached; a helper without a theme switches
// the plain border on. Hovering draws a raised frame, light at the top left and shadow at the
// bottom right (59, 29), and pressing swaps the two colours. The centre stays the face colour
// throughout.
TEST_F(IconButtonTest, ThemedButtonsDrawThePlainLookWithoutTheme)
{
    PlainLook plain(true);
    CThemeHelper helper;
    auto* b = Make<CThemedIconButton>("", wxSize(60, 30));
    EXPECT_FALSE(b->GetDrawBorder());
    b->SetThemeHelper(&helper);
    EXPECT_FALSE(b->IsThemed());
    EXPECT_TRUE(b->GetDrawBorder());

    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour light = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    wxBitmap normal = Render(b);
    EXPECT_EQ(PixelAt(normal, 30, 15), face);
    // While the pointer is not over the button, even the corner pixel is face-coloured, so no
    // frame is drawn.
    EXPECT_EQ(PixelAt(normal, 0, 0), face);  // no border while not hovering

    Mouse(b, wxEVT_ENTER_WINDOW, wxPoint(5, 5), false);
    wxBitmap hover = Render(b);
    // Near allows for blending at the frame's edge, where an exact match could fail by a level or
    // two.
    EXPECT_PRED2(Near, PixelAt(hover, 0, 0), light);
    EXPECT_PRED2(Near, PixelAt(hover, 59, 29), shadow);
    EXPECT_EQ(PixelAt(hover, 30, 15), face);

    Mouse(b, wxEVT_LEFT_DOWN, wxPoint(5, 5), true);
    EXPECT_TRUE(b->IsPressedNow());
    wxBitmap pressed = Render(b);
    EXPECT_PRED2(Near, PixelAt(pressed, 0, 0), shadow);
    EXPECT_PRED2(Near, PixelAt(pressed, 59, 29), light);
    Mouse(b, wxEVT_LEFT_UP, wxPoint(5, 5), false);
}

// With a theme, the helper draws the frame, so the button's own border is off; removing the helper
// turns it back on.
TEST_F(IconButtonTest, ThemedButtonsUseTheNativeLookWhenAvailable)
{
    PlainLook plain(false);
    CThemeHelper helper;
    auto* b = Make<CThemedIconButton>("x", wxSize(60, 30));
    b->SetThemeHelper(&helper);
    EXPECT_TRUE(b->IsThemed());
    EXPECT_FALSE(b->GetDrawBorder());
    // Without a helper the plain border comes back.
    b->SetThemeHelper(nullptr);
    EXPECT_TRUE(b->GetDrawBorder());
}

}  // namespace

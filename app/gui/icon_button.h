// Owner-drawn push buttons with an icon and a caption: they light up while
// the mouse is over them, draw a grey icon when disabled, and can act as a
// check box. CThemedIconButton draws background and border with the native
// look through a CThemeHelper when that is available.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/image.h>

#include <array>
#include <string>
#include <string_view>

class CThemeHelper;

// The 256 grey levels of the disabled icons: entry i is the grey 255 - i.
// Built once per process.
using GrayTable = std::array<unsigned char, 256>;
const GrayTable& GrayIconTable();

// Every pixel of `icon` becomes the table entry at c = 255 - (r + g + b) / 3
// (at 1 when c is 0) with its own alpha, except transparent black, which
// stays as it is. An invalid bitmap when `icon` is invalid.
wxBitmap MapIconColors(const wxBitmap& icon, const GrayTable& table);
// The disabled look of an icon: MapIconColors with GrayIconTable().
wxBitmap CreateGrayIconWithAlpha(const wxBitmap& icon);

class CIconButton : public wxControl {
public:
    // Low bits of the window style.
    static constexpr long kCheckBoxStyle = 0x0001;  // clicks toggle a checked state
    static constexpr long kDefaultStyle = 0x0002;   // the dialog's default button

    // Second-icon modes of SetIcon and SetIcons.
    static constexpr int kNoSecondIcon = 0;
    static constexpr int kGrayscaleSecond = -2;  // luminance-grey copy of the icon
    static constexpr int kDarkerSecond = -3;     // copy darkened by 25 %

    // Icon placement (SetAlign).
    static constexpr int kAlignLeft = 0;     // icon left of the caption
    static constexpr int kAlignTop = 1;      // icon above the caption
    static constexpr int kAlignRight = 2;    // icon right of the caption
    static constexpr int kAlignOverlap = 3;  // icon and caption both in the whole button

    // Results of the setters: 0 success, else one of these.
    static constexpr int kBadIcon = 1;
    static constexpr int kBadAlign = 4;
    static constexpr int kBadPressedStyle = 6;

    static constexpr std::size_t kMaxUrlLength = 259;

    CIconButton();
    CIconButton(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "iconButton");
    bool Create(wxWindow* parent, wxWindowID id, const wxString& label,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = 0, const wxString& name = "iconButton");
    ~CIconButton() override;

    // Loads icon `icon_id` (LoadAppIcon) at the given size (0, 0: its own);
    // `mode_or_second` is a second-icon mode or the number of a second icon,
    // loaded at the second size. Then SetIcons.
    int SetIcon(int icon_id, int width, int height, int mode_or_second = kNoSecondIcon,
                int second_width = 0, int second_height = 0);
    int SetIconId(int icon_id, int mode = kNoSecondIcon);
    // Takes the icons; the disabled icon is made from the first. An invalid
    // first icon, or a grey or darker copy that cannot be made, leaves the
    // button without icons and gives kBadIcon. An invalid second icon means
    // none.
    int SetIcons(const wxBitmap& icon, const wxBitmap& second);
    int SetIcons(const wxBitmap& icon, int mode);
    int SetAlign(int align, bool repaint = true);
    // 0: pressed offset 1, 1; 1: 0, 2.
    int SetPressedStyle(int style, bool repaint = true);
    // Checkbox mode only: checked becomes state != 0.
    int SetCheck(int state, bool repaint = true);
    int GetCheck() const { return checked_ ? 1 : 0; }
    // Every background colour becomes the button face, every text colour
    // the button text.
    int SetDefaultColors(bool repaint = true);
    int SetDrawBorder(bool draw, bool repaint = true);
    // At most 259 characters are kept; an empty text clears the address.
    int SetUrl(std::string_view url);

    int GetAlign() const { return align_; }
    wxPoint GetPressedOffset() const { return pressed_offset_; }
    bool GetDrawBorder() const { return draw_border_; }
    bool IsCheckBoxMode() const { return checkbox_mode_; }
    bool IsDefaultButton() const { return default_button_; }
    bool IsHovering() const { return hover_; }
    bool IsPressedNow() const { return mouse_pressed_ || key_pressed_; }
    const std::string& GetUrl() const { return url_; }
    const wxBitmap& GetFirstIcon() const { return icon_; }
    const wxBitmap& GetSecondIcon() const { return second_icon_; }
    const wxBitmap& GetDisabledIcon() const { return disabled_icon_; }

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return IsEnabled(); }

    // Paints the whole button into `dc` (the paint handler passes the
    // window's paint DC; tests may pass a memory DC of the client size).
    virtual void DrawItem(wxDC& dc);

    // The image rectangle for an image of w x h in `button`; narrows
    // `caption` when there is a caption.
    wxRect PrepareImageRect(bool has_caption, const wxRect& button, wxRect& caption, int w,
                            int h) const;

    static wxBitmap CreateGrayscaleIcon(const wxBitmap& icon);
    static wxBitmap CreateDarkerIcon(const wxBitmap& icon);
    // Each channel c becomes c - factor x c, truncated; unchanged for factors
    // outside (0, 1].
    static wxColour DarkenColor(const wxColour& colour, double factor);

protected:
    virtual void DrawBackground(wxDC& dc, const wxRect& rect);
    virtual void DrawBorder(wxDC& dc, const wxRect& rect);
    virtual void DrawIcon(wxDC& dc, const wxRect& button, wxRect& caption);
    virtual void DrawBitmap(wxDC& dc, const wxBitmap& bitmap, const wxRect& button,
                            wxRect& caption);
    virtual void DrawText(wxDC& dc, const wxRect& caption, const wxString& text);

    void PaintParentBackground(wxDC& dc, const wxRect& rect);
    void CancelHover();
    void OnClicked();

    wxSize DoGetBestClientSize() const override;

    // State of the paint in progress.
    bool pressed_ = false;
    bool focused_ = false;
    bool disabled_ = false;

    bool hover_ = false;
    bool default_button_ = false;
    bool checkbox_mode_ = false;
    bool checked_ = false;
    int align_ = kAlignLeft;
    wxPoint image_margin_{3, 3};
    wxPoint pressed_offset_{1, 1};
    bool draw_border_ = true;
    bool transparent_ = false;
    wxBitmap background_copy_;
    wxColour bk_in_, fg_in_, bk_out_, fg_out_, bk_focus_, fg_focus_;
    wxBitmap icon_;
    wxBitmap second_icon_;
    wxBitmap disabled_icon_;
    std::string url_;
    long type_style_ = 0;

private:
    void Init();
    void FreeIcons();
    wxBitmap LoadIconAt(int icon_id, int width, int height) const;
    void Repaint(bool repaint);

    void OnPaint(wxPaintEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnActivate(wxActivateEvent& event);

    bool mouse_pressed_ = false;  // left button held down on the button
    bool mouse_inside_ = false;   // while held: the pointer is over the button
    bool key_pressed_ = false;    // Space held down
};

class CThemedIconButton : public CIconButton {
public:
    CThemedIconButton();
    CThemedIconButton(wxWindow* parent, wxWindowID id, const wxString& label,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = 0, const wxString& name = "iconButton");

    // Not owned. Without a helper, or without the native look, the button
    // draws its plain border again.
    void SetThemeHelper(CThemeHelper* helper);
    CThemeHelper* GetThemeHelper() const { return theme_helper_; }
    // The flat toolbar look: nothing is drawn until the mouse is over it.
    void SetToolbarLook(bool toolbar, bool repaint = true);

    // True while the native look draws the button.
    bool IsThemed() const;

protected:
    void DrawBackground(wxDC& dc, const wxRect& rect) override;
    void DrawBorder(wxDC& dc, const wxRect& rect) override;

private:
    CThemeHelper* theme_helper_ = nullptr;
    bool toolbar_look_ = false;
};

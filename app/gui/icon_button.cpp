/*
 * Draws a self-painted push button that shows an icon, a wrapped caption or both, with hover,
 * pressed, focus and disabled looks, and can act as a toggle or open a web link on click. Mouse
 * and key handlers only change state flags and ask for a repaint; DrawItem then turns those flags
 * into pressed_, focused_ and disabled_ before drawing background, border, icon and text in that
 * order. Setting icons also builds a grey copy for the disabled look and an optional second icon
 * shown while the button is idle. CThemedIconButton swaps in theme drawing for background and
 * border when its helper reports a theme.
 */
#include "app/gui/icon_button.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <vector>

#include "app/gui/app_icons.h"
#include "app/gui/gui_text.h"
#include "app/gui/theme_helper.h"

namespace {

// The icon as an image with an alpha channel; invalid when it is.
wxImage ImageWithAlpha(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return wxImage();
    wxImage image = bitmap.ConvertToImage();
    if (image.IsOk() && !image.HasAlpha())
        image.InitAlpha();
    return image;
}

// Passes an invalid image on as an invalid bitmap.
wxBitmap ToBitmap(const wxImage& image) { return image.IsOk() ? wxBitmap(image) : wxBitmap(); }

// Walks the pixels of `icon`, giving each (r, g, b) to `map`; black stays
// black; the alpha is kept.
template <typename Map>
wxBitmap MapNonBlack(const wxBitmap& icon, Map map)
{
    wxImage image = ImageWithAlpha(icon);
    if (!image.IsOk())
        return wxBitmap();
    // The RGB data is packed three bytes per pixel, row after row, so pixel i starts at byte 3 *
    // i.
    unsigned char* rgb = image.GetData();
    const int count = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < count; ++i) {
        unsigned char* p = rgb + 3 * i;
        // Pure black pixels are left alone, so black outlines stay black in the copies.
        if (p[0] == 0 && p[1] == 0 && p[2] == 0)
            continue;
        map(p[0], p[1], p[2]);
    }
    return ToBitmap(image);
}

// Words of `text` laid out in lines no wider than `width` (a word wider
// than that gets a line of its own); explicit line breaks are kept.
std::vector<wxString> WrapWords(wxDC& dc, const wxString& text, int width)
{
    std::vector<wxString> lines;
    wxString paragraph;
    // Builds one line at a time: a word joins the current line when the line with it fits,
    // otherwise the line is pushed and the word starts the next; every paragraph, even an empty
    // one, gives at least one line.
    auto flush_paragraph = [&](const wxString& para) {
        wxString line;
        wxString word;
        auto add_word = [&]() {
            if (word.empty())
                return;
            wxString candidate = line.empty() ? word : line + " " + word;
            // A word is never split; when it is first on its line it stays there however wide it
            // is.
            if (!line.empty() && dc.GetTextExtent(candidate).x > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            word.clear();
        };
        for (wxUniChar ch : para) {
            if (ch == ' ')
                add_word();
            else
                word += ch;
        }
        add_word();
        lines.push_back(line);
    };
    for (wxUniChar ch : text) {
        if (ch == '\n') {
            flush_paragraph(paragraph);
            paragraph.clear();
        } else if (ch != '\r') {
            paragraph += ch;
        }
    }
    flush_paragraph(paragraph);
    return lines;
}

}  // namespace

const GrayTable& GrayIconTable()
{
    // Built once on first call: entry i holds 255 - i, so an index taken as 255 minus a brightness
    // gives that brightness back.
    static const GrayTable table = [] {
        GrayTable t{};
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<unsigned char>(255 - i);
        return t;
    }();
    return table;
}

wxBitmap MapIconColors(const wxBitmap& icon, const GrayTable& table)
{
    wxImage image = ImageWithAlpha(icon);
    if (!image.IsOk())
        return wxBitmap();
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    const int count = image.GetWidth() * image.GetHeight();
    for (int i = 0; i < count; ++i) {
        unsigned char* p = rgb + 3 * i;
        // c is the inverted mean of the channels and the table turns it back into the mean: (30,
        // 60, 90) gives c = 195 and grey 60.
        int c = 255 - (p[0] + p[1] + p[2]) / 3;
        if (alpha[i] == 0 && c == 255)
            continue;  // transparent black stays as it is
        // White (c = 0) reads entry 1 instead and becomes 254, not 255.
        unsigned char grey = table[static_cast<std::size_t>(c == 0 ? 1 : c)];
        p[0] = p[1] = p[2] = grey;
    }
    return ToBitmap(image);
}

wxBitmap CreateGrayIconWithAlpha(const wxBitmap& icon)
{
    return MapIconColors(icon, GrayIconTable());
}

// ---------------------------------------------------------------------------

CIconButton::CIconButton() { Init(); }

CIconButton::CIconButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& name)
{
    Init();
    Create(parent, id, label, pos, size, style, name);
}

void CIconButton::Init()
{
    // Every state starts with the system button face and text colours; SetDefaultColors restores
    // the same values.
    bk_in_ = bk_out_ = bk_focus_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    fg_in_ = fg_out_ = fg_focus_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
}

bool CIconButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxPoint& pos,
                         const wxSize& size, long style, const wxString& name)
{
    // The type bits of the style: a check-box type switches checkbox mode
    // on, a default type marks the default button.
    type_style_ = style & (kCheckBoxStyle | kDefaultStyle);
    checkbox_mode_ = (style & kCheckBoxStyle) != 0;
    default_button_ = (style & kDefaultStyle) != 0;
    // The type bits are stripped before the window is created; a style with no border bits gets
    // none.
    long window_style = (style & ~(kCheckBoxStyle | kDefaultStyle));
    if (!(window_style & wxBORDER_MASK))
        window_style |= wxBORDER_NONE;
    // wxWANTS_CHARS lets Tab and Space reach OnKeyDown instead of being taken by dialog
    // navigation.
    if (!wxControl::Create(parent, id, pos, size, window_style | wxWANTS_CHARS, wxDefaultValidator,
                           name))
        return false;
    SetLabel(label);
    // The paint handler fills every pixel itself, so the toolkit is told not to erase first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetInitialSize(size);

    Bind(wxEVT_PAINT, &CIconButton::OnPaint, this);
    Bind(wxEVT_MOTION, &CIconButton::OnMouseMove, this);
    Bind(wxEVT_ENTER_WINDOW, &CIconButton::OnMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, &CIconButton::OnMouseLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CIconButton::OnLeftDown, this);
    // A double click counts as a second press, so fast clicks all count.
    Bind(wxEVT_LEFT_DCLICK, &CIconButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CIconButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CIconButton::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CIconButton::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CIconButton::OnKeyUp, this);
    Bind(wxEVT_SET_FOCUS, &CIconButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CIconButton::OnKillFocus, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &CIconButton::OnSysColourChanged, this);
    // Bound on the top-level window so hover ends when that window is deactivated; the destructor
    // removes the binding so the window no longer calls into a destroyed button.
    if (wxWindow* top = wxGetTopLevelParent(this))
        top->Bind(wxEVT_ACTIVATE, &CIconButton::OnActivate, this);
    return true;
}

CIconButton::~CIconButton()
{
    // A destroyed window must not keep the mouse capture taken in OnLeftDown.
    if (HasCapture())
        ReleaseMouse();
    if (wxWindow* top = wxGetTopLevelParent(this))
        top->Unbind(wxEVT_ACTIVATE, &CIconButton::OnActivate, this);
}

void CIconButton::Repaint(bool repaint)
{
    if (repaint)
        Refresh(false);
}

void CIconButton::FreeIcons()
{
    icon_ = wxBitmap();
    second_icon_ = wxBitmap();
    disabled_icon_ = wxBitmap();
}

wxBitmap CIconButton::LoadIconAt(int icon_id, int width, int height) const
{
    wxBitmap bitmap = LoadAppIcon(icon_id);
    // The icon comes back unscaled when loading failed, no size is asked, or it already has that
    // size; a side of 0 or less keeps its own length: 24 by 0 on a 16 by 16 icon gives 24 by 16.
    if (!bitmap.IsOk() || (width <= 0 && height <= 0) ||
        (width == bitmap.GetWidth() && height == bitmap.GetHeight()))
        return bitmap;
    wxImage image = bitmap.ConvertToImage();
    int w = width > 0 ? width : image.GetWidth();
    int h = height > 0 ? height : image.GetHeight();
    return wxBitmap(image.Scale(w, h, wxIMAGE_QUALITY_HIGH));
}

int CIconButton::SetIcon(int icon_id, int width, int height, int mode_or_second, int second_width,
                         int second_height)
{
    wxBitmap icon = LoadIconAt(icon_id, width, height);
    // mode_or_second holds either one of the three mode constants or the number of a second icon,
    // loaded with its own size.
    if (mode_or_second == kNoSecondIcon || mode_or_second == kGrayscaleSecond ||
        mode_or_second == kDarkerSecond)
        return SetIcons(icon, mode_or_second);
    return SetIcons(icon, LoadIconAt(mode_or_second, second_width, second_height));
}

int CIconButton::SetIconId(int icon_id, int mode) { return SetIcon(icon_id, 0, 0, mode); }

int CIconButton::SetIcons(const wxBitmap& icon, const wxBitmap& second)
{
    // The old icons are dropped first, so a bad icon leaves the button with no icon at all and
    // returns kBadIcon.
    FreeIcons();
    if (!icon.IsOk() || icon.GetWidth() <= 0 || icon.GetHeight() <= 0) {
        Repaint(true);
        return kBadIcon;
    }
    icon_ = icon;
    // The disabled look always comes from the main icon.
    disabled_icon_ = CreateGrayIconWithAlpha(icon_);
    // A second icon without a positive size is dropped, and the main icon then shows in every
    // state.
    if (second.IsOk() && second.GetWidth() > 0 && second.GetHeight() > 0)
        second_icon_ = second;
    InvalidateBestSize();
    Repaint(true);
    return 0;
}

int CIconButton::SetIcons(const wxBitmap& icon, int mode)
{
    // Any other mode means no second icon.
    if (mode != kGrayscaleSecond && mode != kDarkerSecond)
        return SetIcons(icon, wxBitmap());
    wxBitmap second = mode == kGrayscaleSecond ? CreateGrayscaleIcon(icon) : CreateDarkerIcon(icon);
    // A failed copy clears every icon, as a bad main icon would.
    if (!second.IsOk()) {
        FreeIcons();
        Repaint(true);
        return kBadIcon;
    }
    return SetIcons(icon, second);
}

int CIconButton::SetAlign(int align, bool repaint)
{
    // Only values from kAlignLeft to kAlignOverlap are taken; others return kBadAlign and change
    // nothing.
    if (align < kAlignLeft || align > kAlignOverlap)
        return kBadAlign;
    align_ = align;
    // The best size depends on the alignment, so the cached one is dropped.
    InvalidateBestSize();
    Repaint(repaint);
    return 0;
}

int CIconButton::SetPressedStyle(int style, bool repaint)
{
    // Style 0 moves the pressed icon and caption one pixel right and down, style 1 two pixels
    // down.
    switch (style) {
    case 0:
        pressed_offset_ = wxPoint(1, 1);
        break;
    case 1:
        pressed_offset_ = wxPoint(0, 2);
        break;
    default:
        return kBadPressedStyle;
    }
    Repaint(repaint);
    return 0;
}

int CIconButton::SetCheck(int state, bool repaint)
{
    // Outside checkbox mode the call changes nothing and still returns 0.
    if (checkbox_mode_) {
        checked_ = state != 0;
        Repaint(repaint);
    }
    return 0;
}

int CIconButton::SetDefaultColors(bool repaint)
{
    bk_in_ = bk_out_ = bk_focus_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    fg_in_ = fg_out_ = fg_focus_ = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    Repaint(repaint);
    return 0;
}

int CIconButton::SetDrawBorder(bool draw, bool repaint)
{
    draw_border_ = draw;
    Repaint(repaint);
    return 0;
}

int CIconButton::SetUrl(std::string_view url)
{
    url_.clear();
    // Cut at a character boundary.
    std::size_t n = std::min(url.size(), kMaxUrlLength);
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut never lands inside a
    // character; when the whole url fits, n equals its size and nothing is cut.
    while (n > 0 && n < url.size() && (static_cast<unsigned char>(url[n]) & 0xC0) == 0x80)
        --n;
    url_.assign(url.substr(0, n));
    return 0;
}

bool CIconButton::Enable(bool enable)
{
    // Whether the button had focus is read before its state changes.
    bool focused = HasFocus();
    if (!wxControl::Enable(enable))
        return false;
    if (!enable) {
        // A disabled button takes no keys, so focus moves to the next control, or to the parent
        // when navigation fails.
        if (focused) {
            wxWindow* parent = GetParent();
            if (!Navigate(wxNavigationKeyEvent::IsForward) && parent)
                parent->SetFocus();
        }
        CancelHover();
    }
    Refresh(false);
    return true;
}

void CIconButton::CancelHover()
{
    if (hover_) {
        hover_ = false;
        Refresh(false);
    }
}

void CIconButton::OnClicked()
{
    if (AcceptsFocus() && !HasFocus())
        SetFocus();
    // In checkbox mode a click only toggles; otherwise a set url is opened in the browser. Either
    // way a button event follows.
    if (checkbox_mode_) {
        checked_ = !checked_;
        Refresh(false);
    } else if (!url_.empty()) {
        wxLogNull quiet;  // a failure shows no message
        wxLaunchDefaultBrowser(U8(url_));
    }
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    // The event's int carries the checked state, 1 or 0.
    click.SetInt(checked_ ? 1 : 0);
    // A command event, so after this window's own handlers it travels up to the parent.
    ProcessWindowEvent(click);
}

// --- events ----------------------------------------------------------------

void CIconButton::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    DrawItem(dc);
}

void CIconButton::OnMouseMove(wxMouseEvent& event)
{
    // Skipped first so other handlers still see every move.
    event.Skip();
    const bool inside = GetClientRect().Contains(event.GetPosition());
    // While the mouse is held, crossing the edge turns the sunken look off and on again without a
    // click.
    if (mouse_pressed_ && inside != mouse_inside_) {
        mouse_inside_ = inside;
        Refresh(false);
    }
    // A drag that started elsewhere does not light the button up.
    if (event.LeftIsDown() && !hover_)
        return;
    if (inside) {
        if (!hover_) {
            hover_ = true;
            Refresh(false);
        }
    } else {
        CancelHover();
    }
}

void CIconButton::OnMouseLeave(wxMouseEvent& event)
{
    event.Skip();
    // Taking the mouse may report a leave while the pointer stays put; while
    // the mouse is held, moves tell where the pointer is.
    if (HasCapture())
        return;
    if (mouse_pressed_ && mouse_inside_) {
        mouse_inside_ = false;
        Refresh(false);
    }
    CancelHover();
}

void CIconButton::OnLeftDown(wxMouseEvent& event)
{
    if (!IsEnabled())
        return;
    if (AcceptsFocus() && !HasFocus())
        SetFocus();
    // A second press before release, as from a double click, changes nothing further.
    if (mouse_pressed_)
        return;
    mouse_pressed_ = true;
    mouse_inside_ = true;
    // With the capture, the release arrives even when it happens outside the button.
    if (!HasCapture())
        CaptureMouse();
    Refresh(false);
}

void CIconButton::OnLeftUp(wxMouseEvent& event)
{
    if (!mouse_pressed_)
        return;
    const bool inside = GetClientRect().Contains(event.GetPosition());
    mouse_pressed_ = false;
    mouse_inside_ = false;
    if (HasCapture())
        ReleaseMouse();
    Refresh(false);
    // Only a release inside an enabled button clicks; releasing outside cancels.
    if (inside && IsEnabled())
        OnClicked();
}

void CIconButton::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Losing the capture cancels the press without a click.
    mouse_pressed_ = false;
    mouse_inside_ = false;
    Refresh(false);
    CancelHover();
}

void CIconButton::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
        // Auto-repeat sends more key-downs while Space is held; only the first one repaints.
        if (!key_pressed_) {
            key_pressed_ = true;
            Refresh(false);
        }
        return;
    }
    if (event.GetKeyCode() == WXK_TAB) {
        // Because the button asks for all keys, it moves focus itself; Shift+Tab goes back.
        Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                   : wxNavigationKeyEvent::IsForward);
        return;
    }
    event.Skip();
}

void CIconButton::OnKeyUp(wxKeyEvent& event)
{
    // The click comes on release of Space, and only when the press started here.
    if (event.GetKeyCode() == WXK_SPACE && key_pressed_) {
        key_pressed_ = false;
        Refresh(false);
        if (IsEnabled())
            OnClicked();
        return;
    }
    event.Skip();
}

void CIconButton::OnFocus(wxFocusEvent& event)
{
    event.Skip();
    Refresh(false);
}

void CIconButton::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    // Losing focus while Space is held cancels the key press without a click.
    key_pressed_ = false;
    Refresh(false);
    CancelHover();
}

void CIconButton::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    event.Skip();
    // Dropping the cached background makes the next transparent paint rebuild it in the new
    // colours.
    background_copy_ = wxBitmap();
    SetDefaultColors(true);
}

void CIconButton::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    // Only a deactivation ends the hover; activation leaves it to the mouse handlers.
    if (!event.GetActive())
        CancelHover();
}

wxSize CIconButton::DoGetBestClientSize() const
{
    wxClientDC dc(const_cast<CIconButton*>(this));
    dc.SetFont(GetFont());
    wxSize text = GetLabel().empty() ? wxSize(0, 0) : dc.GetMultiLineTextExtent(GetLabel());
    wxSize image = icon_.IsOk() ? icon_.GetSize() : wxSize(0, 0);
    // With a margin of (4, 4), a 60 by 14 caption beside a 16 by 16 icon gives 60 + 16 + 12 + 4 =
    // 92 wide and 16 + 8 + 4 = 28 high; the extra margin between them is added only when both
    // exist.
    const int pad = 2 * image_margin_.x + 4;
    wxSize best;
    // Top alignment stacks the icon over the caption, so heights add and the wider part sets the
    // width.
    if (align_ == kAlignTop) {
        best.x = std::max(text.x, image.x) + pad;
        best.y = text.y + image.y + 2 * image_margin_.y + 4;
    } else {
        best.x = text.x + image.x + pad + (text.x && image.x ? image_margin_.x : 0);
        best.y = std::max(text.y, image.y) + 2 * image_margin_.y + 4;
    }
    return best;
}

// --- drawing ---------------------------------------------------------------

void CIconButton::DrawItem(wxDC& dc)
{
    // A mouse press counts only while the pointer is inside; without one, a held Space key
    // decides.
    const bool platform_pressed = mouse_pressed_ ? mouse_inside_ : key_pressed_;
    // A checked button in checkbox mode stays drawn pressed.
    pressed_ = checkbox_mode_ ? (platform_pressed || checked_) : platform_pressed;
    focused_ = HasFocus();
    disabled_ = !IsEnabled();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(GetFont());

    const wxRect button(GetClientSize());
    if (transparent_)
        PaintParentBackground(dc, button);
    else
        DrawBackground(dc, button);
    // The border goes over the background; the icon then narrows the caption rectangle, and the
    // text is drawn in what is left.
    DrawBorder(dc, button);

    wxRect caption = button;
    if (icon_.IsOk())
        DrawIcon(dc, button, caption);
    const wxString label = GetLabelText();
    if (!label.empty())
        DrawText(dc, caption, label);
}

void CIconButton::PaintParentBackground(wxDC& dc, const wxRect& rect)
{
    // Pixels of the parent cannot be read back on every platform; its
    // background colour stands for them.
    if (!background_copy_.IsOk() && rect.width > 0 && rect.height > 0) {
        // The filled copy is kept until the system colours change.
        background_copy_ = wxBitmap(rect.width, rect.height);
        wxMemoryDC mem(background_copy_);
        wxWindow* parent = GetParent();
        mem.SetBackground(wxBrush(parent ? parent->GetBackgroundColour() : bk_out_));
        mem.Clear();
    }
    if (background_copy_.IsOk())
        dc.DrawBitmap(background_copy_, rect.GetTopLeft());
}

void CIconButton::DrawBackground(wxDC& dc, const wxRect& rect)
{
    // Hovered or pressed uses the inner colour; otherwise focus picks its own colour, else the
    // outer one.
    wxColour colour = (hover_ || pressed_) ? bk_in_ : focused_ ? bk_focus_ : bk_out_;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rect);
}

void CIconButton::DrawBorder(wxDC& dc, const wxRect& rect)
{
    // Idle buttons get no border; pressed ones look sunken (shadow top-left), hovered ones raised
    // (highlight top-left).
    if (!draw_border_ || rect.width < 2 || rect.height < 2)
        return;
    wxColour top_left;
    wxColour bottom_right;
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    if (pressed_) {
        top_left = shadow;
        bottom_right = highlight;
    } else if (hover_) {
        top_left = highlight;
        bottom_right = shadow;
    } else {
        return;
    }
    const int l = rect.GetLeft(), t = rect.GetTop(), r = rect.GetRight(), b = rect.GetBottom();
    dc.SetPen(wxPen(top_left));
    dc.DrawLine(l, t, r, t);
    dc.DrawLine(l, t, l, b);
    dc.SetPen(wxPen(bottom_right));
    // DrawLine leaves out its end point, so the bottom line runs to r + 1 to reach the corner
    // pixel.
    dc.DrawLine(l, b, r + 1, b);
    dc.DrawLine(r, t, r, b);
}

wxRect CIconButton::PrepareImageRect(bool has_caption, const wxRect& button, wxRect& caption, int w,
                                     int h) const
{
    wxRect image(0, 0, w, h);
    // Each case places the image and takes its room from caption, which starts as the whole
    // button.
    switch (align_) {
    case kAlignLeft:
        if (!has_caption) {
            image.x = button.x + (button.width - w) / 2;
        } else {
            // The icon sits one margin in from the left; the caption starts past margin and icon,
            // so margin 4 and width 16 move it 20 right.
            image.x = button.x + image_margin_.x;
            const int grow = image_margin_.x + w;
            caption.x += grow;
            caption.width -= grow;
        }
        image.y = button.y + (button.height - h) / 2;
        break;
    case kAlignTop:
        image.x = button.x + (button.width - w) / 2;
        if (has_caption) {
            image.y = image_margin_.y;
            caption.y += h;
            caption.height -= h;
        } else {
            image.y = button.y + (button.height - h) / 2;
        }
        break;
    case kAlignRight:
        if (!has_caption) {
            image.x = button.x + (button.width - w) / 2;
            image.y = button.y;
        } else {
            // right is the caption width less margin and icon; the icon sits one margin in from
            // the client's right edge.
            const int right = caption.GetRight() + 1 - caption.x - image_margin_.x - w;
            caption.x = image_margin_.x;
            caption.width = right - caption.x;
            image.x = GetClientSize().x - image_margin_.x - w;
            image.y = button.y + (button.height - h) / 2;
        }
        break;
    default:
        // Overlap: the image rectangle is the whole button, so the icon is drawn at its top-left
        // corner beneath the text.
        image = button;
        break;
    }
    // Toggles in checkbox mode do not shift when pressed.
    if (pressed_ && !checkbox_mode_)
        image.Offset(pressed_offset_);
    return image;
}

void CIconButton::DrawIcon(wxDC& dc, const wxRect& button, wxRect& caption)
{
    // In checkbox mode hover does not count; the second icon shows only in the idle state, the
    // main one when hovered or pressed.
    const bool normal = checkbox_mode_ ? !pressed_ : !(pressed_ || hover_);
    const wxBitmap& chosen = (second_icon_.IsOk() && normal) ? second_icon_ : icon_;
    const bool has_caption = !GetLabel().empty();
    wxRect image =
        PrepareImageRect(has_caption, button, caption, chosen.GetWidth(), chosen.GetHeight());
    // Disabled uses the grey copy made when the icon was set, or the toolkit's disabled form when
    // that copy is missing.
    if (disabled_) {
        if (disabled_icon_.IsOk())
            dc.DrawBitmap(disabled_icon_, image.GetTopLeft(), true);
        else
            dc.DrawBitmap(chosen.ConvertToDisabled(), image.GetTopLeft(), true);
        return;
    }
    dc.DrawBitmap(chosen, image.GetTopLeft(), true);
}

void CIconButton::DrawBitmap(wxDC& dc, const wxBitmap& bitmap, const wxRect& button,
                             wxRect& caption)
{
    if (!bitmap.IsOk())
        return;
    wxRect image = PrepareImageRect(!GetLabel().empty(), button, caption, bitmap.GetWidth(),
                                    bitmap.GetHeight());
    // Draws any bitmap in the icon's place, in the toolkit's disabled form when the button is
    // disabled.
    dc.DrawBitmap(disabled_ ? bitmap.ConvertToDisabled() : bitmap, image.GetTopLeft(), true);
}

void CIconButton::DrawText(wxDC& dc, const wxRect& caption_in, const wxString& text)
{
    wxRect caption = caption_in;
    if (pressed_ && !checkbox_mode_)
        caption.Offset(pressed_offset_);

    // Lines wrap at the caption width; the block is centred vertically and each line horizontally.
    const std::vector<wxString> lines = WrapWords(dc, text, caption.width);
    const int line_height = dc.GetCharHeight();
    const int block = line_height * static_cast<int>(lines.size());
    const int top = caption.y + (caption.height - block) / 2;

    auto draw_lines = [&](int dx, int dy) {
        int y = top + dy;
        for (const wxString& line : lines) {
            const int w = dc.GetTextExtent(line).x;
            dc.DrawText(line, caption.x + (caption.width - w) / 2 + dx, y);
            y += line_height;
        }
    };
    // Disabled text looks engraved: a highlight copy one pixel down and right, then the shadow
    // copy over it.
    if (disabled_) {
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
        draw_lines(1, 1);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
        draw_lines(0, 0);
        return;
    }
    dc.SetTextForeground((hover_ || pressed_) ? fg_in_ : focused_ ? fg_focus_ : fg_out_);
    draw_lines(0, 0);
}

// --- icon copies -----------------------------------------------------------

wxBitmap CIconButton::CreateGrayscaleIcon(const wxBitmap& icon)
{
    return MapNonBlack(icon, [](unsigned char& r, unsigned char& g, unsigned char& b) {
        // Luma weights: (100, 200, 50) gives 29.9 + 117.4 + 5.7 = 153.
        const auto grey = static_cast<unsigned char>(r * 0.299 + g * 0.587 + b * 0.114);
        r = g = b = grey;
    });
}

wxBitmap CIconButton::CreateDarkerIcon(const wxBitmap& icon)
{
    // Every non-black pixel loses a quarter of each channel.
    return MapNonBlack(icon, [](unsigned char& r, unsigned char& g, unsigned char& b) {
        const wxColour darker = DarkenColor(wxColour(r, g, b), 0.25);
        r = darker.Red();
        g = darker.Green();
        b = darker.Blue();
    });
}

wxColour CIconButton::DarkenColor(const wxColour& colour, double factor)
{
    // A factor outside (0, 1] returns the colour unchanged.
    if (!(factor > 0.0 && factor <= 1.0))
        return colour;
    // Each channel loses that share: 200 with 0.25 becomes 150; alpha is kept.
    auto darken = [factor](unsigned char c) { return static_cast<unsigned char>(c - factor * c); };
    return wxColour(darken(colour.Red()), darken(colour.Green()), darken(colour.Blue()),
                    colour.Alpha());
}

// ---------------------------------------------------------------------------

CThemedIconButton::CThemedIconButton() { draw_border_ = false; }

CThemedIconButton::CThemedIconButton(wxWindow* parent, wxWindowID id, const wxString& label,
                                     const wxPoint& pos, const wxSize& size, long style,
                                     const wxString& name)
    : CIconButton(parent, id, label, pos, size, style, name)
{
    // Themed buttons start without a border.
    draw_border_ = false;
}

void CThemedIconButton::SetThemeHelper(CThemeHelper* helper)
{
    theme_helper_ = helper;
    // Without an active theme the plain border comes back, so hover and press still show.
    if (!IsThemed())
        draw_border_ = true;
    Refresh(false);
}

void CThemedIconButton::SetToolbarLook(bool toolbar, bool repaint)
{
    toolbar_look_ = toolbar;
    if (repaint)
        Refresh(false);
}

bool CThemedIconButton::IsThemed() const { return theme_helper_ && theme_helper_->IsAppThemed(); }

void CThemedIconButton::DrawBackground(wxDC& dc, const wxRect& rect)
{
    if (IsThemed()) {
        // The toolbar look draws with the toolbar theme class instead of the button one.
        CThemeHelper::Theme theme =
            theme_helper_->OpenThemeData(this, toolbar_look_ ? "TOOLBAR" : "BUTTON");
        if (theme) {
            // The parent's background goes first so it shows through transparent parts of the
            // theme drawing.
            theme_helper_->DrawThemeParentBackground(this, dc, &rect);
            // States are checked in order: disabled, pressed, hot, then default, which the toolbar
            // look shows only when a border is drawn.
            int state = CThemeHelper::kStateNormal;
            if (disabled_)
                state = CThemeHelper::kStateDisabled;
            else if (pressed_)
                state = CThemeHelper::kStatePressed;
            else if (hover_)
                state = CThemeHelper::kStateHot;
            else if (default_button_ && (!toolbar_look_ || draw_border_))
                state = CThemeHelper::kStateDefault;
            theme_helper_->DrawThemeBackground(theme, this, dc, CThemeHelper::kPartButton, state,
                                               rect, nullptr);
            theme_helper_->CloseThemeData(theme);
            return;
        }
    }
    // Without a theme, or when its data cannot be opened, the flat colour fill is used.
    CIconButton::DrawBackground(dc, rect);
}

void CThemedIconButton::DrawBorder(wxDC& dc, const wxRect& rect)
{
    // A themed button gets no drawn border, even when its theme data could not be opened.
    if (IsThemed())
        return;
    CIconButton::DrawBorder(dc, rect);
}

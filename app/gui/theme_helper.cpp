/*
 * Implements the theme helper on the toolkit's native renderer. The constructor decides once, from
 * the environment, whether the native look is on, and every call checks that flag first, returning
 * null or kFail when it is off. OpenThemeData maps a class name to one of two static theme
 * descriptions, and DrawThemeBackground draws a push button for it with state flags, drawing
 * nothing for a toolbar button in its normal state.
 */
#include "app/gui/theme_helper.h"

#include <wx/brush.h>
#include <wx/pen.h>
#include <wx/renderer.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr CThemeHelper::ThemeData kButtonTheme{false};
constexpr CThemeHelper::ThemeData kToolbarTheme{true};

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are case-folded: 'button' and 'BUTTON' match, and other bytes are
        // compared as they are.
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The normal state and any unknown state map to no flags, a plain button.
int RendererFlags(int state)
{
    switch (state) {
    case CThemeHelper::kStateHot:
        return wxCONTROL_CURRENT;
    case CThemeHelper::kStatePressed:
        return wxCONTROL_PRESSED;
    case CThemeHelper::kStateDisabled:
        return wxCONTROL_DISABLED;
    case CThemeHelper::kStateDefault:
        return wxCONTROL_ISDEFAULT;
    default:
        return 0;
    }
}

}  // namespace

bool PlainButtonsRequested()
{
    const char* v = std::getenv("QM_PLAIN_BUTTONS");
    // Unset, empty or exactly "0" keeps the native look; any other value, such as "1" or "no",
    // turns it off.
    return v && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

CThemeHelper::CThemeHelper() : loaded_(!PlainButtonsRequested()) { }

CThemeHelper::~CThemeHelper() = default;

CThemeHelper::Theme CThemeHelper::OpenThemeData(wxWindow* window, std::string_view class_list) const
{
    if (!loaded_ || !window)
        return nullptr;
    while (!class_list.empty()) {
        // Names are split at each ';' and tried in order: for " toolbar ; BUTTON" the first
        // trimmed name, "toolbar", gives the toolbar theme.
        std::size_t semi = class_list.find(';');
        std::string_view name = Trimmed(class_list.substr(0, semi));
        if (SameName(name, "BUTTON"))
            return &kButtonTheme;
        if (SameName(name, "TOOLBAR"))
            return &kToolbarTheme;
        if (semi == std::string_view::npos)
            break;
        class_list.remove_prefix(semi + 1);
    }
    return nullptr;
}

// Nothing is freed; the result only tells whether the look is on and a theme was given.
long CThemeHelper::CloseThemeData(Theme theme) const { return loaded_ && theme ? kOk : kFail; }

long CThemeHelper::DrawThemeBackground(Theme theme, wxWindow* window, wxDC& dc, int part, int state,
                                       const wxRect& rect, const wxRect* clip) const
{
    if (!loaded_ || !theme || !window || part != kPartButton)
        return kFail;
    // In the normal state nothing is drawn, so the background beneath shows through.
    if (theme->toolbar && state == kStateNormal)
        return kOk;  // a toolbar button is flat until it is used
    // The clip is set only around the drawing and removed after it.
    if (clip)
        dc.SetClippingRegion(*clip);
    wxRendererNative::Get().DrawPushButton(window, dc, rect, RendererFlags(state));
    if (clip)
        dc.DestroyClippingRegion();
    return kOk;
}

long CThemeHelper::DrawThemeParentBackground(wxWindow* window, wxDC& dc, const wxRect* rect) const
{
    if (!loaded_ || !window)
        return kFail;
    wxWindow* parent = window->GetParent();
    // A window without a parent falls back to its own background colour.
    wxColour colour = parent ? parent->GetBackgroundColour() : window->GetBackgroundColour();
    wxRect area = rect ? *rect : wxRect(window->GetClientSize());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(area);
    return kOk;
}

bool CThemeHelper::IsAppThemed() const { return loaded_; }

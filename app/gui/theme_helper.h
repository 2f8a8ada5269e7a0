// Native look for the owner-drawn buttons. The toolkit's native renderer
// stands in for a visual-styles library: every call checks that it may be
// used and falls back to a harmless result when not. Setting the
// environment variable QM_PLAIN_BUTTONS to a non-empty value other than "0"
// before a helper is made switches the native look off (the plain look is
// then drawn, as when no visual styles are available).
#pragma once

#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/window.h>

#include <string_view>

class CThemeHelper {
public:
    // Results of the drawing calls.
    static constexpr long kOk = 0;
    static constexpr long kFail = static_cast<long>(0x80004005u);  // E_FAIL

    // Button parts and states, as the drawing calls take them.
    static constexpr int kPartButton = 1;
    static constexpr int kStateNormal = 1;
    static constexpr int kStateHot = 2;
    static constexpr int kStatePressed = 3;
    static constexpr int kStateDisabled = 4;
    static constexpr int kStateDefault = 5;

    // An open theme: which class of control it draws. Themes are static
    // descriptions, so closing one releases nothing.
    struct ThemeData {
        bool toolbar;  // flat until hot, pressed or disabled
    };
    using Theme = const ThemeData*;

    CThemeHelper();
    virtual ~CThemeHelper();
    CThemeHelper(const CThemeHelper&) = delete;
    CThemeHelper& operator=(const CThemeHelper&) = delete;

    // True when the native look is available ("the library is loaded").
    bool IsLoaded() const { return loaded_; }

    // A theme for a class list ("BUTTON" or "TOOLBAR", case-insensitive,
    // several names separated by ';' take the first known one); null when
    // the native look is off or no name is known.
    Theme OpenThemeData(wxWindow* window, std::string_view class_list) const;
    long CloseThemeData(Theme theme) const;
    // Draws part `part` of the theme in state `state` into `rect`, clipped to
    // `clip` when given. kFail without a theme or for an unknown part.
    long DrawThemeBackground(Theme theme, wxWindow* window, wxDC& dc, int part, int state,
                             const wxRect& rect, const wxRect* clip) const;
    // Fills `rect` (or the window's whole client area) with the parent's
    // background; does nothing when the native look is off.
    long DrawThemeParentBackground(wxWindow* window, wxDC& dc, const wxRect* rect) const;
    bool IsAppThemed() const;

private:
    bool loaded_;
};

// True when QM_PLAIN_BUTTONS asks for the plain look.
bool PlainButtonsRequested();

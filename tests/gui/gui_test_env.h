// A toolkit application for the whole test program (the tests run on a
// virtual display), and helpers that drive windows without a user.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <string>

#include "tests/app/settings_test_env.h"
#include "tests/gui/display_check.h"

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "gui_test";
        static char* argv[] = {arg0, nullptr};
        // Without a display, or when the toolkit cannot open it, nothing is
        // started here: each test then skips or fails itself (QM_NEED_TOOLKIT).
        if (!HaveDisplay())
            return;
        // Before the toolkit's threads exist: the environment stays put.
        TempHomeTest::UseOneRootForProcess();
        wxApp::SetInstance(new wxApp);
        // A failed start deletes the application object: nothing to end then.
        if (!wxEntryStart(argc, argv))
            return;
        Started() = true;
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxInitAllImageHandlers();
    }
    void TearDown() override
    {
        if (!Started())
            return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

    static bool& Started()
    {
        static bool started = false;
        return started;
    }
};

// In a test, or in its fixture's SetUp: skips the test without a display and
// fails it when the toolkit could not open the display.
#define QM_NEED_TOOLKIT()                                                                          \
    do {                                                                                           \
        QM_SKIP_WITHOUT_DISPLAY();                                                                 \
        ASSERT_TRUE(WxEnvironment::Started()) << "the toolkit could not open the display";         \
    } while (false)

inline ::testing::Environment* const kWxEnvironment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Lets pending events and paints run.
inline void PumpEvents()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// A click as the user makes it: the control's value changes, then its
// command event goes up to its parents.
inline void ClickCheck(wxCheckBox* check, bool value)
{
    check->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, check->GetId());
    event.SetEventObject(check);
    event.SetInt(value ? 1 : 0);
    check->GetEventHandler()->ProcessEvent(event);
}

inline void ClickRadio(wxRadioButton* radio)
{
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

inline void ClickButton(wxWindow* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Types text at the end of an edit, one character at a time, as the
// keyboard does.
inline void TypeText(wxTextCtrl* edit, const wxString& text)
{
    for (wxUniChar ch : text) {
        edit->SetInsertionPointEnd();
        edit->WriteText(wxString(ch));
    }
}

inline wxColour PixelAt(const wxBitmap& bitmap, int x, int y)
{
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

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

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char arg0[] = "gui_test";
        static char* argv[] = {arg0, nullptr};
        // Before the toolkit's threads exist: the environment stays put.
        TempHomeTest::UseOneRootForProcess();
        wxApp::SetInstance(new wxApp);
        // A failed start deletes the application object: nothing to end then.
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        started_ = true;
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxInitAllImageHandlers();
    }
    void TearDown() override
    {
        if (!started_)
            return;
        wxTheApp->OnExit();
        wxEntryCleanup();
    }

private:
    bool started_ = false;
};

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

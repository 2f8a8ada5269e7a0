// A page of the settings sheet. The sheet makes every page with its controls
// at once; a page fills its controls from its copy of the settings the first
// time it is shown (OnInitDialog) and writes its own keys of the settings
// file when the sheet is confirmed (OnOK), if it was shown.
#pragma once

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/string.h>

#include <string>

class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticBoxSizer;
class wxTextCtrl;

// Characters an edit of a text setting takes: the settings keep 255.
inline constexpr int kMaxEditLength = 255;

class CSettingsPage : public wxPanel {
public:
    CSettingsPage(wxWindow* parent, int dialog_id, const char* tab_text);

    int DialogId() const { return dialog_id_; }
    wxString TabText() const;
    const std::string& SettingsPath() const { return settings_path_; }

    // Runs OnInitDialog the first time only.
    void InitOnce();
    bool IsInitialised() const { return initialised_; }

    // Fills the controls from the page's copy of the settings.
    virtual void OnInitDialog() = 0;
    // Takes the values of the controls and writes the page's keys; false
    // when the file could not be written (nothing is reported).
    virtual bool OnOK() = 0;

protected:
    // Building blocks of the pages' layouts.
    wxStaticBoxSizer* AddGroup(wxSizer* sizer, const char* caption);
    wxRadioButton* AddRadio(wxStaticBoxSizer* group, int id, const char* text, bool first);
    wxCheckBox* AddCheck(wxSizer* sizer, wxWindow* parent, int id, const char* text);
    // A label and an edit in one row of a two-column grid.
    wxTextCtrl* AddLabelledEdit(wxFlexGridSizer* grid, wxWindow* parent, int id, const char* label,
                                long style = 0);
    wxChoice* AddLabelledChoice(wxFlexGridSizer* grid, wxWindow* parent, int id, const char* label);
    static wxFlexGridSizer* MakeGrid();
    // Dialog units of this page in pixels.
    int Dlu(int x) const;

    std::string settings_path_;

private:
    int dialog_id_;
    const char* tab_text_;
    bool initialised_ = false;
};

// Makes `edit` a numeric field: whatever is typed or pasted into it keeps
// only its digits (and a leading minus sign with `allow_minus`), as
// NumberFieldText gives them.
void MakeNumberField(wxTextCtrl* edit, bool allow_minus);
// The text of a numeric field as its key is written.
std::string NumberFieldValue(const wxTextCtrl* edit, bool allow_minus);

// A check box holds 1 only when it is checked.
int CheckValue(const wxCheckBox* check);
// The index of the checked radio of a group, -1 when none is checked.
int RadioIndex(std::initializer_list<const wxRadioButton*> group);

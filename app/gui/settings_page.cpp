/*
 * Supplies the base of every settings page and the helpers the pages build their controls with.
 * The constructor only records the dialog id and tab text; InitOnce guards OnInitDialog with a
 * flag, so a page is filled from its settings on the first call alone. Each layout helper creates
 * a control, adds it to a sizer with margins in dialog units and returns it for the page to keep.
 * MakeNumberField attaches a key filter and a text filter to an edit, and NumberFieldValue,
 * CheckValue and RadioIndex turn control state into the values the pages write.
 */
#include "app/gui/settings_page.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/gui/gui_text.h"
#include "app/settings_file.h"

CSettingsPage::CSettingsPage(wxWindow* parent, int dialog_id, const char* tab_text)
    : wxPanel(parent, wxID_ANY), dialog_id_(dialog_id), tab_text_(tab_text)
{ }

wxString CSettingsPage::TabText() const { return U8(tab_text_); }

void CSettingsPage::InitOnce()
{
    if (initialised_)
        return;
    // The flag is set before OnInitDialog runs, so a second call made while it is still running
    // returns at once.
    initialised_ = true;
    OnInitDialog();
}

wxStaticBoxSizer* CSettingsPage::AddGroup(wxSizer* sizer, const char* caption)
{
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, U8(caption));
    sizer->Add(group, 0, wxEXPAND | wxALL, Dlu(4));
    return group;
}

wxRadioButton* CSettingsPage::AddRadio(wxStaticBoxSizer* group, int id, const char* text,
                                       bool first)
{
    // Radios are children of the group's static box; wxRB_GROUP on the first starts a new group,
    // so the radios added after it, up to the next group start, exclude one another.
    auto* radio = new wxRadioButton(group->GetStaticBox(), id, U8(text), wxDefaultPosition,
                                    wxDefaultSize, first ? wxRB_GROUP : 0);
    group->Add(radio, 0, wxALL, Dlu(2));
    return radio;
}

wxCheckBox* CSettingsPage::AddCheck(wxSizer* sizer, wxWindow* parent, int id, const char* text)
{
    auto* check = new wxCheckBox(parent, id, U8(text));
    sizer->Add(check, 0, wxALL, Dlu(2));
    return check;
}

wxFlexGridSizer* CSettingsPage::MakeGrid()
{
    auto* grid = new wxFlexGridSizer(2);
    // Column 1, the edits, takes all extra width; the labels keep their natural width.
    grid->AddGrowableCol(1, 1);
    return grid;
}

wxTextCtrl* CSettingsPage::AddLabelledEdit(wxFlexGridSizer* grid, wxWindow* parent, int id,
                                           const char* label, long style)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, U8(label)), 0, wxALIGN_CENTER_VERTICAL | wxALL,
              Dlu(2));
    auto* edit =
        new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(Dlu(120), -1), style);
    grid->Add(edit, 1, wxEXPAND | wxALL, Dlu(2));
    return edit;
}

wxChoice* CSettingsPage::AddLabelledChoice(wxFlexGridSizer* grid, wxWindow* parent, int id,
                                           const char* label)
{
    grid->Add(new wxStaticText(parent, wxID_ANY, U8(label)), 0, wxALIGN_CENTER_VERTICAL | wxALL,
              Dlu(2));
    auto* choice = new wxChoice(parent, id);
    grid->Add(choice, 1, wxEXPAND | wxALL, Dlu(2));
    return choice;
}

// Converts a horizontal dialog-unit length to pixels for this page's font; the height passed is 0
// and its result is not used.
int CSettingsPage::Dlu(int x) const { return ConvertDialogToPixels(wxSize(x, 0)).x; }

void MakeNumberField(wxTextCtrl* edit, bool allow_minus)
{
    // Keys: a character that the field would not keep is refused before
    // it is inserted, so the insertion point stays where it was.
    edit->Bind(wxEVT_CHAR, [edit, allow_minus](wxKeyEvent& event) {
        const wxChar32 c = event.GetUnicodeKey();
        // Control characters, delete, digits and keys pressed with Ctrl or Alt go on to the
        // default handling; any other character, such as a letter or space, is dropped by not
        // calling Skip.
        if (c == WXK_NONE || c < 32 || c == 127 || (c >= '0' && c <= '9') ||
            event.GetModifiers() & (wxMOD_CONTROL | wxMOD_ALT)) {
            event.Skip();
            return;
        }
        long from = 0;
        long to = 0;
        edit->GetSelection(&from, &to);
        // A minus is taken only when the selection starts at offset 0 and no minus follows the
        // selection end: with the caret at 0, '-' into '5' gives '-5', but a second '-' before
        // '-5' is dropped.
        if (c == '-' && allow_minus && from == 0 && !edit->GetValue().Mid(to).StartsWith("-"))
            event.Skip();
    });
    // Anything else that changes the text (pasting, setting it): what the
    // field would not keep is taken out.
    edit->Bind(wxEVT_TEXT, [edit, allow_minus](wxCommandEvent& event) {
        // Skip lets the change reach other handlers; ChangeValue below sends no text event, so
        // this handler does not run again for its own change.
        event.Skip();
        const wxString value = edit->GetValue();
        const std::string kept = NumberFieldText(ToU8(value), allow_minus);
        if (U8(kept) == value)
            return;
        // The insertion point stays after the characters before it that
        // are kept.
        const long point = edit->GetInsertionPoint();
        // Only the text left of the caret is filtered to place it: if NumberFieldText keeps only
        // digits, 'a1b2' with the caret at 4 becomes '12' with the caret at 2.
        const std::size_t before =
            NumberFieldText(ToU8(value.Left(static_cast<std::size_t>(point))), allow_minus).size();
        edit->ChangeValue(U8(kept));
        edit->SetInsertionPoint(static_cast<long>(before));
    });
}

std::string NumberFieldValue(const wxTextCtrl* edit, bool allow_minus)
{
    return NumberFieldText(ToU8(edit->GetValue()), allow_minus);
}

int CheckValue(const wxCheckBox* check) { return check->GetValue() ? 1 : 0; }

// Returns the position in the list of the first checked radio, counting from 0.
int RadioIndex(std::initializer_list<const wxRadioButton*> group)
{
    int index = 0;
    for (const wxRadioButton* radio : group) {
        if (radio->GetValue())
            return index;
        ++index;
    }
    return -1;
}

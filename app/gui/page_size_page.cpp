/*
 * Builds the page-size page of the settings sheet: a group box holding a label and a choice list
 * filled from the page-size table. SetSettings keeps a copy of the document settings and the
 * settings file path, so it has to run before OnInitDialog and OnOK. OnInitDialog shows the stored
 * index as the selection, and OnOK reads the selection back into that copy and writes it to the
 * file.
 */
#include "app/gui/page_size_page.h"

#include <wx/choice.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "app/gui/gui_text.h"
#include "app/ini_file.h"
#include "app/settings_file.h"

CPageDlg::CPageDlg(wxWindow* parent) : CSettingsPage(parent, kDialogId, "页面")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* group = AddGroup(sizer, "页面");
    wxWindow* box = group->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(box, kIdSizeLabel, U8("页面大小")), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, Dlu(4));
    size_list_ = new wxChoice(box, kIdSizeList);
    // The entries follow the table's order, so a list position is the same number as the
    // `page_size` index.
    for (const PageSizeRow& page_size : PageSizeTable())
        size_list_->Append(U8(page_size.list_text));
    row->Add(size_list_, 1, wxALIGN_CENTER_VERTICAL | wxALL, Dlu(4));
    group->Add(row, 0, wxEXPAND);
    SetSizer(sizer);
}

void CPageDlg::SetSettings(const DocumentSettings& document, const std::string& settings_path)
{
    document_ = document;
    settings_path_ = settings_path;
}

void CPageDlg::OnInitDialog()
{
    const int index = document_.page_size;
    // An index equal to the entry count, or a negative one such as -1, selects nothing.
    size_list_->SetSelection(
        index >= 0 && index < static_cast<int>(size_list_->GetCount()) ? index : wxNOT_FOUND);
}

bool CPageDlg::OnOK()
{
    const int selection = size_list_->GetSelection();
    document_.page_size = selection == wxNOT_FOUND ? -1 : selection;
    IniFile ini(settings_path_);
    // The write's result is the page's result.
    return WritePageSizePageKeys(ini, document_.page_size);
}

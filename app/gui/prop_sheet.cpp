/*
 * Builds the settings sheet with five pages, each given the settings and the settings file path.
 * It records which pages have been shown, calling a page's InitOnce whenever it is selected. On
 * OK, only the pages that were shown write their keys, so pages never opened leave the file as it
 * was. EditSettings runs the sheet modally and, on OK, reloads the settings from the file.
 */
#include "app/gui/prop_sheet.h"

#include <wx/bookctrl.h>
#include <wx/sizer.h>

#include "app/gui/base_page.h"
#include "app/gui/info_page.h"
#include "app/gui/page_size_page.h"
#include "app/gui/security_page.h"
#include "app/gui/stamp_page.h"
#include "app/ini_file.h"
#include "app/settings_file.h"

CMyPropSheet::CMyPropSheet(wxWindow* parent, const std::string& settings_path,
                           const AppSettings& settings)
{
    SetSheetStyle(wxPROPSHEET_NOTEBOOK);
    // The sheet style is set before Create because the book control is built from it.
    Create(parent, wxID_ANY, "Settings", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    // OK and Cancel only: no Apply and no Help button.
    CreateButtons(wxOK | wxCANCEL);

    wxBookCtrlBase* book = GetBookCtrl();
    base_ = new CBaseDlg(book);
    base_->SetSettings(settings.if_exists, settings.pdfa, settings_path);
    security_ = new CSecurity(book);
    security_->SetSettings(settings.document, settings_path);
    info_ = new CInfo(book);
    info_->SetSettings(settings.document, settings_path);
    page_size_ = new CPageDlg(book);
    page_size_->SetSettings(settings.document, settings_path);
    stamp_ = new CStampDlg(book);
    stamp_->SetSettings(settings.watermark, settings_path);
    // This order is the tab order, and the indices used by `shown_`, MarkShown and SelectPage
    // refer to it.
    pages_ = {base_, security_, info_, page_size_, stamp_};
    for (CSettingsPage* page : pages_)
        book->AddPage(page, page->TabText());
    // Wide enough for every tab to show.
    book->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(250, 0)).x, -1));

    LayoutDialog();
    Centre();

    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGED, &CMyPropSheet::OnPageChanged, this);
    // Binding wxID_OK here puts OnOK in place of the default OK handling.
    Bind(wxEVT_BUTTON, &CMyPropSheet::OnOK, this, wxID_OK);
    // The sheet opens on its first page.
    book->SetSelection(0);
    // Page 0 is also marked directly, so it counts as shown even when selecting it raises no
    // change event.
    MarkShown(0);
}

void CMyPropSheet::MarkShown(int index)
{
    // Indices outside the page range, such as wxNOT_FOUND, are ignored.
    if (index < 0 || index >= kPageCount)
        return;
    shown_[static_cast<std::size_t>(index)] = true;
    pages_[static_cast<std::size_t>(index)]->InitOnce();
}

void CMyPropSheet::OnPageChanged(wxBookCtrlEvent& event)
{
    event.Skip();
    // Page-change events from a book control nested inside a page also reach this handler; only
    // the sheet's own book marks pages.
    if (event.GetEventObject() == GetBookCtrl())
        MarkShown(event.GetSelection());
}

void CMyPropSheet::SelectPage(int index)
{
    GetBookCtrl()->SetSelection(static_cast<std::size_t>(index));
    // Some toolkits report no change for a sheet that is not on screen.
    MarkShown(GetBookCtrl()->GetSelection());
}

void CMyPropSheet::OnOK(wxCommandEvent&)
{
    // Failed writes are passed over: the sheet closes all the same.
    for (int i = 0; i < kPageCount; ++i)
        if (shown_[static_cast<std::size_t>(i)])
            pages_[static_cast<std::size_t>(i)]->OnOK();
    // When the sheet is shown without a modal loop, EndModal cannot be used, so it sets the return
    // code and hides instead.
    if (IsModal())
        EndModal(wxID_OK);
    else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}

bool EditSettings(wxWindow* parent, AppSettings& settings)
{
    const std::string path = settings.settings_path;
    CMyPropSheet sheet(parent, path, settings);
    // Cancel or closing the sheet leaves `settings` unchanged.
    if (sheet.ShowModal() != wxID_OK)
        return false;
    // Reloading from the file makes the in-memory settings match what the shown pages wrote.
    LoadSettings(IniFile(path), settings);
    settings.settings_path = path;
    return true;
}

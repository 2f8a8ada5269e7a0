// The settings sheet: five pages (basic, security, information, page size,
// text watermark), each starting from a copy of the main window's settings.
// OK runs the confirmation of every page that was shown, in page order, so
// that only those pages write their keys; Cancel writes nothing.
//
//   CMyPropSheet sheet(parent, settings.settings_path, settings);
//   if (sheet.ShowModal() == wxID_OK)
//       LoadSettings(IniFile(settings.settings_path), settings);
#pragma once

#include <wx/propdlg.h>

#include <array>
#include <string>

#include "app/settings.h"

class CBaseDlg;
class CInfo;
class CPageDlg;
class CSecurity;
class CSettingsPage;
class CStampDlg;
class wxBookCtrlEvent;

class CMyPropSheet : public wxPropertySheetDialog {
public:
    static constexpr int kPageCount = 5;

    CMyPropSheet(wxWindow* parent, const std::string& settings_path, const AppSettings& settings);

    CBaseDlg& BasePage() const { return *base_; }
    CSecurity& SecurityPage() const { return *security_; }
    CInfo& InfoPage() const { return *info_; }
    CPageDlg& PageSizePage() const { return *page_size_; }
    CStampDlg& StampPage() const { return *stamp_; }
    CSettingsPage& Page(int index) const { return *pages_.at(static_cast<std::size_t>(index)); }

    // True once the page has been shown while the sheet was open.
    bool WasShown(int index) const { return shown_.at(static_cast<std::size_t>(index)); }
    // Shows page `index` (as a click on its tab does).
    void SelectPage(int index);

    // The OK button: confirms the shown pages, then closes with wxID_OK.
    void OnOK(wxCommandEvent& event);

private:
    void MarkShown(int index);
    void OnPageChanged(wxBookCtrlEvent& event);

    CBaseDlg* base_;
    CSecurity* security_;
    CInfo* info_;
    CPageDlg* page_size_;
    CStampDlg* stamp_;
    std::array<CSettingsPage*, kPageCount> pages_{};
    std::array<bool, kPageCount> shown_{};
};

// Shows the sheet for `settings`; after OK the settings are read again from
// their file. True when the sheet was confirmed.
bool EditSettings(wxWindow* parent, AppSettings& settings);

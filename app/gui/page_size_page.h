// Page-size page: one of the twelve rows of the page-size table.
#pragma once

#include <string>

#include "app/gui/settings_page.h"
#include "app/settings.h"

class CPageDlg : public CSettingsPage {
public:
    static constexpr int kDialogId = 143;
    enum ControlId {
        kIdSizeLabel = 1025,
        kIdSizeList = 1021,
    };

    explicit CPageDlg(wxWindow* parent);

    void SetSettings(const DocumentSettings& document, const std::string& settings_path);

    // Selects the stored index; one outside 0 to 11 selects nothing.
    void OnInitDialog() override;
    // Writes `pagesize` (-1 when nothing is selected).
    bool OnOK() override;

    wxChoice* SizeList() const { return size_list_; }

private:
    DocumentSettings document_;
    wxChoice* size_list_;
};

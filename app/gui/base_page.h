// Basic options page: what to do when an output file exists, and PDF/A.
#pragma once

#include <string>

#include "app/gui/settings_page.h"

class CBaseDlg : public CSettingsPage {
public:
    static constexpr int kDialogId = 151;
    enum ControlId {
        kIdOverwrite = 1051,
        kIdNewFile = 1023,
        kIdSkip = 1054,
        kIdPdfa = 1056,
    };

    explicit CBaseDlg(wxWindow* parent);

    // Copies the if-exists policy (0 to 2), the PDF/A flag and the path of
    // the settings file into the page.
    void SetSettings(int policy, int pdfa, const std::string& settings_path);

    void OnInitDialog() override;
    // Writes `exists` and `pdfa`.
    bool OnOK() override;

    wxRadioButton* OverwriteRadio() const { return overwrite_; }
    wxRadioButton* NewFileRadio() const { return new_file_; }
    wxRadioButton* SkipRadio() const { return skip_; }
    wxCheckBox* PdfaCheck() const { return pdfa_check_; }

private:
    int policy_ = 0;
    int pdfa_ = 0;
    wxRadioButton* overwrite_;
    wxRadioButton* new_file_;
    wxRadioButton* skip_;
    wxCheckBox* pdfa_check_;
};

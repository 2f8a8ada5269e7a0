// Security page: encryption, the two passwords (masked, at most 255
// characters, stored protected), the key length and the four permissions
// to deny.
#pragma once

#include <string>

#include "app/gui/settings_page.h"
#include "app/settings.h"

class CSecurity : public CSettingsPage {
public:
    static constexpr int kDialogId = 140;
    enum ControlId {
        kIdEncrypt = 1017,
        kIdUserPassword = 1018,
        kIdOwnerPassword = 1019,
        kIdLevel40 = 1020,
        kIdLevel128 = 1021,
        kIdNoPrint = 1022,
        kIdNoChange = 1023,
        kIdNoCopy = 1024,
        kIdNoAdd = 1028,
    };

    explicit CSecurity(wxWindow* parent);

    void SetSettings(const DocumentSettings& document, const std::string& settings_path);

    void OnInitDialog() override;
    // Writes `encrypt`, `level`, `noprint`, `nochange`, `nocopy`, `noadd`,
    // `upass`, `opass` (passwords protected).
    bool OnOK() override;
    // Enables every other control exactly when encryption is checked.
    void OnEncryptClicked();

    wxCheckBox* EncryptCheck() const { return encrypt_; }
    wxTextCtrl* UserPasswordEdit() const { return user_password_; }
    wxTextCtrl* OwnerPasswordEdit() const { return owner_password_; }
    wxRadioButton* Level40Radio() const { return level40_; }
    wxRadioButton* Level128Radio() const { return level128_; }
    wxCheckBox* NoPrintCheck() const { return no_print_; }
    wxCheckBox* NoChangeCheck() const { return no_change_; }
    wxCheckBox* NoCopyCheck() const { return no_copy_; }
    wxCheckBox* NoAddCheck() const { return no_add_; }

private:
    void TakeControlValues();

    DocumentSettings document_;
    wxCheckBox* encrypt_;
    wxTextCtrl* user_password_;
    wxTextCtrl* owner_password_;
    wxRadioButton* level40_;
    wxRadioButton* level128_;
    wxCheckBox* no_print_;
    wxCheckBox* no_change_;
    wxCheckBox* no_copy_;
    wxCheckBox* no_add_;
};

/*
 * Builds the security page's controls once, then keeps a copy of the document settings in step
 * with them. SetSettings stores the copy and the path, OnInitDialog loads the controls from the
 * copy, TakeControlValues reads them back, and OnOK writes the copy's security keys through an
 * IniFile at the stored path. OnEncryptClicked refreshes the copy and then enables or disables
 * every control but the encryption check, so the controls follow the check both after loading and
 * on each click. SetSettings must run before the page is first filled, since OnInitDialog reads
 * only the copy.
 */
#include "app/gui/security_page.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/gui/gui_text.h"
#include "app/ini_file.h"
#include "app/settings_file.h"

CSecurity::CSecurity(wxWindow* parent) : CSettingsPage(parent, kDialogId, "PDF 安全")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    encrypt_ = AddCheck(sizer, this, kIdEncrypt, "加密 PDF");

    // The lambda captures `sizer` by reference; it adds a label above a masked edit limited to
    // kMaxEditLength characters and returns the edit so it can be kept in a member.
    auto add_password = [&](int id, const char* label) {
        sizer->Add(new wxStaticText(this, wxID_ANY, U8(label)), 0, wxLEFT | wxRIGHT | wxTOP,
                   Dlu(4));
        auto* edit =
            new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
        edit->SetMaxLength(kMaxEditLength);
        sizer->Add(edit, 0, wxEXPAND | wxALL, Dlu(4));
        return edit;
    };
    user_password_ = add_password(kIdUserPassword, "打开所需的密码（用户密码）：");
    owner_password_ = add_password(kIdOwnerPassword, "更改权限所需的密码（所有者密码）：");

    wxStaticBoxSizer* level = AddGroup(sizer, "加密级别");
    level40_ = AddRadio(level, kIdLevel40, "40-bit RC4", true);
    level128_ = AddRadio(level, kIdLevel128, "128-bit RC4", false);

    wxStaticBoxSizer* allow = AddGroup(sizer, "允许");
    wxWindow* box = allow->GetStaticBox();
    no_print_ = AddCheck(allow, box, kIdNoPrint, "不允许打印");
    no_change_ = AddCheck(allow, box, kIdNoChange, "不允许改变文件");
    no_copy_ = AddCheck(allow, box, kIdNoCopy, "不允许内容复制或提取");
    no_add_ = AddCheck(allow, box, kIdNoAdd, "不允许添加或更改表单字段");
    SetSizer(sizer);

    // Everything but the encryption check starts disabled.
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{user_password_, owner_password_, level40_, level128_,
                                          no_print_, no_change_, no_copy_, no_add_})
        w->Disable();
    // Each click reads the controls into document_ before toggling, so values entered while
    // enabled stay in the copy after the controls are disabled.
    encrypt_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEncryptClicked(); });
}

void CSecurity::SetSettings(const DocumentSettings& document, const std::string& settings_path)
{
    document_ = document;
    settings_path_ = settings_path;
}

void CSecurity::OnInitDialog()
{
    user_password_->SetMaxLength(kMaxEditLength);
    owner_password_->SetMaxLength(kMaxEditLength);
    // A setting counts as checked only when it is exactly 1; any other stored value shows
    // unchecked.
    encrypt_->SetValue(document_.encrypt == 1);
    no_print_->SetValue(document_.deny_print == 1);
    no_change_->SetValue(document_.deny_change == 1);
    no_copy_->SetValue(document_.deny_copy == 1);
    no_add_->SetValue(document_.deny_add == 1);
    (document_.level == 0 ? level40_ : level128_)->SetValue(true);
    user_password_->ChangeValue(U8(CutText(document_.user_password)));
    owner_password_->ChangeValue(U8(CutText(document_.owner_password)));
    // OnEncryptClicked starts with TakeControlValues, so document_ is read back from the
    // just-filled controls; a stored level of 2, for example, selects the 128-bit radio and is
    // read back as 1.
    encrypt_->Enable();
    OnEncryptClicked();
}

void CSecurity::TakeControlValues()
{
    document_.encrypt = CheckValue(encrypt_);
    // RadioIndex gives 0 for 40-bit and 1 for 128-bit; -1 only if neither radio is checked.
    document_.level = RadioIndex({level40_, level128_});
    document_.deny_print = CheckValue(no_print_);
    document_.deny_change = CheckValue(no_change_);
    document_.deny_copy = CheckValue(no_copy_);
    document_.deny_add = CheckValue(no_add_);
    // The passwords are converted to UTF-8 and passed through CutText, as they were on loading.
    document_.user_password = CutText(ToU8(user_password_->GetValue()));
    document_.owner_password = CutText(ToU8(owner_password_->GetValue()));
}

void CSecurity::OnEncryptClicked()
{
    TakeControlValues();
    const bool on = encrypt_->GetValue();
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{level40_, level128_, user_password_, owner_password_,
                                          no_print_, no_change_, no_copy_, no_add_})
        w->Enable(on);
}

bool CSecurity::OnOK()
{
    // The controls are read once more because changes made after the last encryption click are not
    // yet in document_; the write goes to a fresh IniFile at the path from SetSettings, and its
    // result is returned without any report.
    TakeControlValues();
    IniFile ini(settings_path_);
    return WriteSecurityPageKeys(ini, document_);
}

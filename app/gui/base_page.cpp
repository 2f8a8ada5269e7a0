/*
 * The basic settings page: a radio group for the if-exists policy and a PDF/A check box.
 * SetSettings must come before OnInitDialog, which shows the stored values; OnOK reads the
 * controls back and writes both keys to the settings file.
 */
#include "app/gui/base_page.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>

#include "app/ini_file.h"
#include "app/settings_file.h"

CBaseDlg::CBaseDlg(wxWindow* parent) : CSettingsPage(parent, kDialogId, "基本")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* exists = AddGroup(sizer, "如果输出文件存在");
    overwrite_ = AddRadio(exists, kIdOverwrite, "覆盖", true);
    new_file_ = AddRadio(exists, kIdNewFile, "创建新文件", false);
    skip_ = AddRadio(exists, kIdSkip, "跳过", false);
    wxStaticBoxSizer* pdfa = AddGroup(sizer, "PDF/A ( 加密PDF无效 )");
    pdfa_check_ = AddCheck(pdfa, pdfa->GetStaticBox(), kIdPdfa, "创建 PDF/A 文件");
    SetSizer(sizer);
}

void CBaseDlg::SetSettings(int policy, int pdfa, const std::string& settings_path)
{
    policy_ = policy;
    pdfa_ = pdfa;
    settings_path_ = settings_path;
}

void CBaseDlg::OnInitDialog()
{
    // A radio group always holds one choice here; a policy out of range
    // shows the first.
    wxRadioButton* radios[] = {overwrite_, new_file_, skip_};
    radios[policy_ >= 0 && policy_ <= 2 ? policy_ : 0]->SetValue(true);
    pdfa_check_->SetValue(pdfa_ == 1);
}

bool CBaseDlg::OnOK()
{
    // Same order as in OnInitDialog, so the index read back here is the one shown there.
    policy_ = RadioIndex({overwrite_, new_file_, skip_});
    pdfa_ = CheckValue(pdfa_check_);
    IniFile ini(settings_path_);
    // The result of the write is what this page returns from OK.
    return WriteBasicPageKeys(ini, policy_, pdfa_);
}

/*
 * Shows the six document information strings in one labelled group and writes them back to the
 * settings file. SetSettings must run before OnInitDialog, which fills the edits from the stored
 * DocumentSettings.
 */
#include "app/gui/info_page.h"

#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "app/gui/gui_text.h"
#include "app/ini_file.h"
#include "app/settings_file.h"

CInfo::CInfo(wxWindow* parent) : CSettingsPage(parent, kDialogId, "PDF 信息")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* group = AddGroup(sizer, "PDF 信息");
    // The edits are children of the group's static box, not of the page itself.
    wxWindow* box = group->GetStaticBox();
    wxFlexGridSizer* grid = MakeGrid();
    title_ = AddLabelledEdit(grid, box, kIdTitle, "标题");
    subject_ = AddLabelledEdit(grid, box, kIdSubject, "主题：");
    author_ = AddLabelledEdit(grid, box, kIdAuthor, "作者：");
    keywords_ = AddLabelledEdit(grid, box, kIdKeywords, "关键字：");
    creator_ = AddLabelledEdit(grid, box, kIdCreator, "创建者");
    producer_ = AddLabelledEdit(grid, box, kIdProducer, "制片人");
    group->Add(grid, 1, wxEXPAND);
    SetSizer(sizer);
}

void CInfo::SetSettings(const DocumentSettings& document, const std::string& settings_path)
{
    document_ = document;
    settings_path_ = settings_path;
}

void CInfo::OnInitDialog()
{
    const std::pair<wxTextCtrl*, const std::string*> fields[] = {
        {title_, &document_.title},     {subject_, &document_.subject},
        {author_, &document_.author},   {keywords_, &document_.keywords},
        {creator_, &document_.creator}, {producer_, &document_.producer},
    };
    for (const auto& [edit, text] : fields) {
        // Each text goes through CutText on the way in and again in OnOK. The length limit keeps
        // typing inside kMaxEditLength.
        edit->SetMaxLength(kMaxEditLength);
        edit->ChangeValue(U8(CutText(*text)));
    }
}

bool CInfo::OnOK()
{
    document_.title = CutText(ToU8(title_->GetValue()));
    document_.subject = CutText(ToU8(subject_->GetValue()));
    document_.author = CutText(ToU8(author_->GetValue()));
    document_.keywords = CutText(ToU8(keywords_->GetValue()));
    document_.creator = CutText(ToU8(creator_->GetValue()));
    document_.producer = CutText(ToU8(producer_->GetValue()));
    // document_ is updated before the write, so it holds the cut texts even when writing fails.
    IniFile ini(settings_path_);
    return WriteInfoPageKeys(ini, document_);
}

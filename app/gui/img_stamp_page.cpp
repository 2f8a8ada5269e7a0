/*
 * Builds and runs the image-watermark page. It has a use check box, a read-only image path set
 * through a browse button, an optional custom width and height, a position list, and rotation and
 * offset fields. SetSettings stores the WatermarkSettings and the settings path, which
 * OnInitDialog later copies into the controls, so it has to come first. OnOK reads the controls
 * back and writes them to the settings file. OnEnableClicked and OnCustomSizeClicked keep the
 * enabled state of the dependent controls in step with the two check boxes.
 */
#include "app/gui/img_stamp_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/gui/gui_text.h"
#include "app/gui/program_title.h"
#include "app/gui/stamp_page.h"
#include "app/ini_file.h"
#include "app/settings_file.h"

namespace {

// Default file chooser: a modal open dialog limited to existing JPEG files. On cancel it returns
// false and leaves `path` untouched.
bool RunOpenFileDialog(wxWindow* parent, wxString& path)
{
    wxFileDialog dialog(parent, U8(kProgramTitle), wxString(), wxString(),
                        "JPEG Files (*.jpg)|*.jpg;*.JPG", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

}  // namespace

// file_chooser_ starts as RunOpenFileDialog and can be replaced with SetFileChooser, so
// OnBrowseImage can run without a modal dialog. Every control is a direct child of the page, laid
// out in three bands: path row, size row and placement grid.
CImgStamp::CImgStamp(wxWindow* parent)
    : CSettingsPage(parent, kDialogId, "图像水印"), file_chooser_(RunOpenFileDialog)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    use_ = AddCheck(sizer, this, kIdUse, "图像水印");

    wxFlexGridSizer* grid = MakeGrid();
    grid->Add(new wxStaticText(this, wxID_ANY, U8("图像")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
              Dlu(2));
    auto* path_row = new wxBoxSizer(wxHORIZONTAL);
    // The edit is read-only, so the browse button is the only way to change the path.
    image_path_ = new wxTextCtrl(this, kIdImagePath, wxString(), wxDefaultPosition,
                                 wxSize(Dlu(120), -1), wxTE_READONLY);
    browse_ = new wxButton(this, kIdBrowse, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    path_row->Add(image_path_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, Dlu(2));
    path_row->Add(browse_, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(path_row, 1, wxEXPAND | wxALL, Dlu(2));
    sizer->Add(grid, 0, wxEXPAND | wxALL, Dlu(4));

    auto* size_row = new wxBoxSizer(wxHORIZONTAL);
    custom_size_ = new wxCheckBox(this, kIdCustomSize, U8("自定义大小"));
    width_ = new wxTextCtrl(this, kIdWidth, wxString(), wxDefaultPosition, wxSize(Dlu(30), -1));
    height_ = new wxTextCtrl(this, kIdHeight, wxString(), wxDefaultPosition, wxSize(Dlu(30), -1));
    size_row->Add(custom_size_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, Dlu(4));
    size_row->Add(width_, 0, wxALIGN_CENTER_VERTICAL);
    size_row->Add(new wxStaticText(this, wxID_ANY, "X"), 0,
                  wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, Dlu(2));
    size_row->Add(height_, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(size_row, 0, wxALL, Dlu(6));

    wxFlexGridSizer* place = MakeGrid();
    position_ = AddLabelledChoice(place, this, kIdPosition, "位置");
    for (const char* text : kWatermarkPositionTexts)
        position_->Append(U8(text));
    rotation_ = AddLabelledEdit(place, this, kIdRotation, "旋转");
    offset_x_ = AddLabelledEdit(place, this, kIdOffsetX, "移 X");
    offset_y_ = AddLabelledEdit(place, this, kIdOffsetY, "移 Y");
    sizer->Add(place, 0, wxEXPAND | wxALL, Dlu(4));
    SetSizer(sizer);

    // Sizes pass false, while rotation and offsets pass true. OnOK reads each field back through
    // NumberFieldValue with the same flag it was set up with here.
    MakeNumberField(width_, false);
    MakeNumberField(height_, false);
    MakeNumberField(rotation_, true);
    MakeNumberField(offset_x_, true);
    MakeNumberField(offset_y_, true);

    use_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnableClicked(); });
    custom_size_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCustomSizeClicked(); });
    browse_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseImage(); });
}

void CImgStamp::SetSettings(const WatermarkSettings& watermark, const std::string& settings_path)
{
    watermark_ = watermark;
    settings_path_ = settings_path;
}

void CImgStamp::OnInitDialog()
{
    image_path_->ChangeValue(U8(watermark_.image_path));
    rotation_->ChangeValue(wxString::Format("%d", watermark_.rotation));
    offset_x_->ChangeValue(wxString::Format("%d", watermark_.offset_x));
    offset_y_->ChangeValue(wxString::Format("%d", watermark_.offset_y));
    width_->ChangeValue(wxString::Format("%d", watermark_.image_width));
    height_->ChangeValue(wxString::Format("%d", watermark_.image_height));
    const int position = watermark_.position;
    // A stored position outside 0 to 8 leaves the list with no selection instead of pointing at a
    // missing entry.
    position_->SetSelection(position >= 0 && position < 9 ? position : wxNOT_FOUND);
    // Only the stored value 1 checks a box; 0, 2 or any other number leaves it clear.
    use_->SetValue(watermark_.use == 1);
    custom_size_->SetValue(watermark_.custom_size == 1);
    // Runs last so that the enabled state follows the check boxes just set, since setting their
    // values here raises no click events.
    OnEnableClicked();
}

void CImgStamp::OnEnableClicked()
{
    const bool on = use_->GetValue();
    for (wxWindow* w : std::initializer_list<wxWindow*>{image_path_, browse_, custom_size_,
                                                        position_, rotation_, offset_x_, offset_y_})
        w->Enable(on);
    // Width and height need both the page and the custom size switched on. For example, use on
    // with custom size off leaves both disabled.
    width_->Enable(on && custom_size_->GetValue());
    height_->Enable(on && custom_size_->GetValue());
}

void CImgStamp::OnCustomSizeClicked()
{
    // custom_size_ is disabled while use_ is off, so a user click only reaches this while the page
    // is switched on.
    const bool on = custom_size_->GetValue();
    width_->Enable(on);
    height_->Enable(on);
}

void CImgStamp::OnBrowseImage()
{
    wxString path;
    // A null chooser or a cancelled choice leaves the path as it was.
    if (file_chooser_ && file_chooser_(this, path))
        image_path_->ChangeValue(path);
}

bool CImgStamp::OnOK()
{
    ImageWatermarkPageValues values;
    values.image_path = ToU8(image_path_->GetValue());
    values.custom_size = CheckValue(custom_size_);
    values.width_typed = NumberFieldValue(width_, false);
    values.height_typed = NumberFieldValue(height_, false);
    // GetSelection gives wxNOT_FOUND when no position is selected, and that value is passed on
    // unchanged.
    values.position = position_->GetSelection();
    values.rotation_typed = NumberFieldValue(rotation_, true);
    values.offset_x_typed = NumberFieldValue(offset_x_, true);
    values.offset_y_typed = NumberFieldValue(offset_y_, true);
    values.use = CheckValue(use_);
    // Only the settings file changes; watermark_ keeps the values SetSettings gave. The result of
    // the write becomes the page's OK result.
    IniFile ini(settings_path_);
    return WriteImageWatermarkPageKeys(ini, values);
}

/*
 * Builds the text-watermark page and moves its values between a copy of the watermark settings and
 * the settings file. SetSettings stores the copy and the path; OnInitDialog fills the controls and
 * the page's colour from the copy; OnOK reads the controls, colour_ and the filtered text of the
 * numeric fields, and writes them through an IniFile. The colour is kept in colour_, is changed
 * only through the colour dialog, and is painted into a separate swatch window whose repaint
 * follows the use check. The dialog runs through a replaceable chooser that defaults to the
 * toolkit's colour dialog.
 */
#include "app/gui/stamp_page.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/gui/gui_text.h"
#include "app/ini_file.h"
#include "app/settings_file.h"

// The list entries are appended in this order, so a stored position is an index into this array;
// values outside 0 to 8 leave nothing selected.
const char* const kWatermarkPositionTexts[9] = {
    "Top-Left of the page (default)", "Top-Center of the page",   "Top-Right of the page",
    "Right-Center of the page",       "Right-Bottom of the page", "Bottom-Center of the page",
    "Left-Bottom of the page",        "Left-Center of the page",  "Center of the page",
};

wxColour ColourFromSetting(int value)
{
    // The shifts work on the unsigned bits, and bits above the third byte are ignored: 0x3080FF
    // gives red 255, green 128, blue 48.
    const auto v = static_cast<unsigned>(value);
    return wxColour(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

int ColourToSetting(const wxColour& colour)
{
    // Packs in the reverse order of ColourFromSetting: red 255, green 128, blue 0 gives 0x0080FF,
    // which is 33023.
    return colour.Red() | (colour.Green() << 8) | (colour.Blue() << 16);
}

namespace {

bool RunColourDialog(wxWindow* parent, wxColourData& data)
{
    wxColourDialog dialog(parent, &data);
    // On cancel `data` is left as the caller set it and false is returned.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    data = dialog.GetColourData();
    return true;
}

}  // namespace

CStampDlg::CStampDlg(wxWindow* parent)
    : CSettingsPage(parent, kDialogId, "文字水印"), colour_chooser_(RunColourDialog)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    use_ = AddCheck(sizer, this, kIdUse, "文字水印");

    wxFlexGridSizer* grid = MakeGrid();
    text_ = AddLabelledEdit(grid, this, kIdText, "文本");
    size_ = AddLabelledEdit(grid, this, kIdSize, "大小");

    grid->Add(new wxStaticText(this, wxID_ANY, U8("颜色")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
              Dlu(2));
    auto* colour_row = new wxBoxSizer(wxHORIZONTAL);
    swatch_ = new wxWindow(this, kIdSwatch, wxDefaultPosition, wxSize(Dlu(40), Dlu(12)),
                           wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE);
    // With the paint background style the toolkit does not erase the swatch; PaintSwatch clears it
    // itself.
    swatch_->SetBackgroundStyle(wxBG_STYLE_PAINT);
    colour_button_ = new wxButton(this, kIdColourButton, U8("颜色"));
    colour_row->Add(swatch_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, Dlu(4));
    colour_row->Add(colour_button_, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(colour_row, 0, wxALL, Dlu(2));

    position_ = AddLabelledChoice(grid, this, kIdPosition, "位置");
    for (const char* text : kWatermarkPositionTexts)
        position_->Append(U8(text));
    rotation_ = AddLabelledEdit(grid, this, kIdRotation, "旋转");
    offset_x_ = AddLabelledEdit(grid, this, kIdOffsetX, "移 X");
    offset_y_ = AddLabelledEdit(grid, this, kIdOffsetY, "移 Y");
    sizer->Add(grid, 0, wxEXPAND | wxALL, Dlu(4));
    background_ = AddCheck(sizer, this, kIdBackground, "背景");
    SetSizer(sizer);

    // The size takes no minus sign; rotation and offsets may be negative.
    MakeNumberField(size_, false);
    MakeNumberField(rotation_, true);
    MakeNumberField(offset_x_, true);
    MakeNumberField(offset_y_, true);

    use_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnableClicked(); });
    colour_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnColorButton(); });
    swatch_->Bind(wxEVT_PAINT, &CStampDlg::OnPaint, this);
}

void CStampDlg::SetSettings(const WatermarkSettings& watermark, const std::string& settings_path)
{
    watermark_ = watermark;
    settings_path_ = settings_path;
}

void CStampDlg::OnInitDialog()
{
    swatch_rect_ = swatch_->GetRect();
    // The text setting keeps 255 characters; the edit takes no more.
    text_->SetMaxLength(kMaxEditLength);
    text_->ChangeValue(U8(CutText(watermark_.text)));
    // The numbers are shown in decimal; ChangeValue sends no text event, so the number-field text
    // filter does not run on them.
    size_->ChangeValue(wxString::Format("%d", watermark_.size));
    rotation_->ChangeValue(wxString::Format("%d", watermark_.rotation));
    offset_x_->ChangeValue(wxString::Format("%d", watermark_.offset_x));
    offset_y_->ChangeValue(wxString::Format("%d", watermark_.offset_y));
    // colour_ starts at 255, red by ColourFromSetting, and is replaced by the stored colour here.
    colour_ = watermark_.color;
    const int position = watermark_.position;
    position_->SetSelection(position >= 0 && position < 9 ? position : wxNOT_FOUND);
    use_->SetValue(watermark_.use == 1);
    background_->SetValue(watermark_.background == 1);
    OnEnableClicked();
}

void CStampDlg::OnEnableClicked()
{
    const bool on = use_->GetValue();
    watermark_.use = on ? 1 : 0;
    for (wxWindow* w : std::initializer_list<wxWindow*>{
             text_, size_, colour_button_, position_, rotation_, offset_x_, offset_y_, background_})
        w->Enable(on);
    // The swatch is not in the list above; it is repainted instead, so it shows or blanks the
    // colour as the check changes.
    swatch_->Refresh();
}

void CStampDlg::OnColorButton()
{
    // The button is disabled while the watermark is unused; this check also covers direct calls.
    if (!use_->GetValue())
        return;
    wxColourData data;
    data.SetChooseFull(true);
    // The dialog starts on black each time, not on the current colour_.
    data.SetColour(*wxBLACK);
    // A missing chooser or a cancelled dialog leaves colour_ unchanged.
    if (!colour_chooser_ || !colour_chooser_(this, data))
        return;
    colour_ = ColourToSetting(data.GetColour());
    swatch_->Refresh();
}

void CStampDlg::PaintSwatch(wxDC& dc, const wxRect& rect) const
{
    // Clearing to the page's background first leaves an unused watermark with an empty swatch.
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!use_->GetValue())
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ColourFromSetting(colour_)));
    dc.DrawRectangle(rect);
}

void CStampDlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(swatch_);
    PaintSwatch(dc, wxRect(swatch_->GetClientSize()));
}

bool CStampDlg::OnOK()
{
    TextWatermarkPageValues values;
    values.text = CutText(ToU8(text_->GetValue()));
    // The size, rotation and offsets are handed over as text filtered by NumberFieldValue, not as
    // parsed numbers.
    values.size_typed = NumberFieldValue(size_, false);
    values.color = colour_;
    values.position = position_->GetSelection();  // -1 when nothing is selected
    values.rotation_typed = NumberFieldValue(rotation_, true);
    values.offset_x_typed = NumberFieldValue(offset_x_, true);
    values.offset_y_typed = NumberFieldValue(offset_y_, true);
    values.use = CheckValue(use_);
    values.background = CheckValue(background_);
    // A new IniFile at the path from SetSettings; the write result is returned without any report.
    IniFile ini(settings_path_);
    return WriteTextWatermarkPageKeys(ini, values);
}

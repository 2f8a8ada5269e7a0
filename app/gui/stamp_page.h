// Text-watermark page: use, text, size, colour (swatch and colour dialog),
// position, rotation, offsets and background.
#pragma once

#include <wx/colourdata.h>

#include <functional>
#include <string>

#include "app/gui/settings_page.h"
#include "app/settings.h"

class wxButton;
class wxDC;
class wxPaintEvent;

// The nine texts of the position lists, in anchor order.
extern const char* const kWatermarkPositionTexts[9];

// A colour value of the settings (red in the low byte, then green, then
// blue) as a colour, and back.
wxColour ColourFromSetting(int value);
int ColourToSetting(const wxColour& colour);

class CStampDlg : public CSettingsPage {
public:
    static constexpr int kDialogId = 145;
    enum ControlId {
        kIdUse = 1031,
        kIdText = 1032,
        kIdSize = 1033,
        kIdPosition = 1034,
        kIdRotation = 1035,
        kIdColourButton = 1036,
        kIdOffsetX = 1037,
        kIdOffsetY = 1038,
        kIdSwatch = 1039,
        kIdBackground = 1050,
    };

    // Shows the colour dialog for `data`; true when a colour was chosen
    // (then in `data`). The default runs the toolkit's colour dialog.
    using ColourChooser = std::function<bool(wxWindow* parent, wxColourData& data)>;

    explicit CStampDlg(wxWindow* parent);

    void SetSettings(const WatermarkSettings& watermark, const std::string& settings_path);
    void SetColourChooser(ColourChooser chooser) { colour_chooser_ = std::move(chooser); }

    void OnInitDialog() override;
    // Writes `text`, `fsize`, `fcolor`, `fpos`, `frotate`, `foffx`, `foffy`,
    // `tuse`, `bground`; the size, rotation and offsets as their fields show them.
    bool OnOK() override;
    // Enables the other controls exactly when the watermark is used;
    // repaints the swatch.
    void OnEnableClicked();
    // Only while the watermark is used: the colour dialog, starting on
    // black; a chosen colour becomes the page's colour.
    void OnColorButton();
    // Paints the swatch: filled with the colour while the watermark is
    // used, left unfilled otherwise.
    void PaintSwatch(wxDC& dc, const wxRect& rect) const;

    int Colour() const { return colour_; }
    wxCheckBox* UseCheck() const { return use_; }
    wxTextCtrl* TextEdit() const { return text_; }
    wxTextCtrl* SizeEdit() const { return size_; }
    wxWindow* Swatch() const { return swatch_; }
    wxButton* ColourButton() const { return colour_button_; }
    wxChoice* PositionList() const { return position_; }
    wxTextCtrl* RotationEdit() const { return rotation_; }
    wxTextCtrl* OffsetXEdit() const { return offset_x_; }
    wxTextCtrl* OffsetYEdit() const { return offset_y_; }
    wxCheckBox* BackgroundCheck() const { return background_; }

private:
    void OnPaint(wxPaintEvent& event);

    WatermarkSettings watermark_;
    int colour_ = 255;
    wxRect swatch_rect_;  // in the page's coordinates
    ColourChooser colour_chooser_;
    wxCheckBox* use_;
    wxTextCtrl* text_;
    wxTextCtrl* size_;
    wxWindow* swatch_;
    wxButton* colour_button_;
    wxChoice* position_;
    wxTextCtrl* rotation_;
    wxTextCtrl* offset_x_;
    wxTextCtrl* offset_y_;
    wxCheckBox* background_;
};

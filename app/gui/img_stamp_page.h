// Image-watermark page: built like the other pages but not part of the
// settings sheet. Its keys are written only; nothing reads them.
#pragma once

#include <functional>
#include <string>

#include "app/gui/settings_page.h"
#include "app/settings.h"

class wxButton;

class CImgStamp : public CSettingsPage {
public:
    static constexpr int kDialogId = 148;
    enum ControlId {
        kIdUse = 1031,
        kIdPosition = 1034,
        kIdRotation = 1035,
        kIdOffsetX = 1037,
        kIdOffsetY = 1038,
        kIdBrowse = 1045,
        kIdCustomSize = 1046,
        kIdWidth = 1047,
        kIdHeight = 1048,
        kIdImagePath = 1049,
    };

    // Asks for an existing JPEG file; true with the chosen path. The default
    // runs the toolkit's open-file dialog.
    using FileChooser = std::function<bool(wxWindow* parent, wxString& path)>;

    explicit CImgStamp(wxWindow* parent);

    void SetSettings(const WatermarkSettings& watermark, const std::string& settings_path);
    void SetFileChooser(FileChooser chooser) { file_chooser_ = std::move(chooser); }

    void OnInitDialog() override;
    // Writes `imgpth`, `icustom`, `iwidth`, `iheight`, `ipos`, `irotate`,
    // `ioffx`, `ioffy`, `iuse`.
    bool OnOK() override;
    void OnEnableClicked();
    void OnCustomSizeClicked();
    void OnBrowseImage();

    wxCheckBox* UseCheck() const { return use_; }
    wxTextCtrl* ImagePathEdit() const { return image_path_; }
    wxButton* BrowseButton() const { return browse_; }
    wxCheckBox* CustomSizeCheck() const { return custom_size_; }
    wxTextCtrl* WidthEdit() const { return width_; }
    wxTextCtrl* HeightEdit() const { return height_; }
    wxChoice* PositionList() const { return position_; }
    wxTextCtrl* RotationEdit() const { return rotation_; }
    wxTextCtrl* OffsetXEdit() const { return offset_x_; }
    wxTextCtrl* OffsetYEdit() const { return offset_y_; }

private:
    WatermarkSettings watermark_;
    FileChooser file_chooser_;
    wxCheckBox* use_;
    wxTextCtrl* image_path_;
    wxButton* browse_;
    wxCheckBox* custom_size_;
    wxTextCtrl* width_;
    wxTextCtrl* height_;
    wxChoice* position_;
    wxTextCtrl* rotation_;
    wxTextCtrl* offset_x_;
    wxTextCtrl* offset_y_;
};

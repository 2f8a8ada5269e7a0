// The About box: the program's icon, title and version, and a button that
// opens the help file.
#pragma once

#include <wx/dialog.h>

#include "app/path_helper.h"

enum : int {
    IDC_ABOUT_TITLE = 1052,
    IDC_ABOUT_VERSION = 1053,
    IDC_ABOUT_HELP_BUTTON = 1005,
};

inline constexpr const char* kAboutTitle = "关于";

// The version line of the About box.
std::string AboutVersionLine();

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);

private:
    void OnInitDialog();
    void OnHelp(wxCommandEvent& event);
    // Esc ends the box, as Cancel would.
    void OnCharHook(wxKeyEvent& event);

    CPathHelper m_pathHelper;
};

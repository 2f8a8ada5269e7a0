/*
 * Builds the About box by hand in dialog units, fills its title and version labels, opens the help
 * file from its button, and ends on Esc. The labels start empty, and OnInitDialog, called at the
 * end of the constructor, finds them by id, so the ids used in both places must match.
 */
#include "app/gui/about_dlg.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "app/gui/app_icons.h"
#include "app/gui/desktop_open.h"
#include "app/gui/gui_text.h"
#include "app/gui/program_files.h"
#include "app/gui/program_title.h"

#ifndef QM_VERSION
// Without a build-time version the line reads "Version 0".
#define QM_VERSION "0"
#endif

std::string AboutVersionLine() { return std::string("Version ") + QM_VERSION; }

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U8(kAboutTitle), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    // Dialog units follow the dialog font, so positions and sizes scale with it.
    auto pos = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(297, 144));

    wxBitmap bitmap = LoadAppIcon(kIconApp);
    if (bitmap.IsOk())
        new wxStaticBitmap(this, wxID_ANY, bitmap, pos(5, 10));
    new wxStaticText(this, IDC_ABOUT_TITLE, wxString(), pos(35, 10), size(150, 8),
                     wxST_NO_AUTORESIZE);
    new wxStaticText(this, IDC_ABOUT_VERSION, wxString(), pos(35, 20), size(150, 8),
                     wxST_NO_AUTORESIZE);
    new wxButton(this, IDC_ABOUT_HELP_BUTTON, U8("帮助"), pos(250, 10), size(40, 12));
    Bind(wxEVT_BUTTON, &CAboutDlg::OnHelp, this, IDC_ABOUT_HELP_BUTTON);
    Bind(wxEVT_CHAR_HOOK, &CAboutDlg::OnCharHook, this);
    OnInitDialog();
    Centre();
}

void CAboutDlg::OnInitDialog()
{
    wxIcon icon = LoadAppWindowIcon(kIconApp);
    if (icon.IsOk())
        SetIcon(icon);
    FindWindow(IDC_ABOUT_TITLE)->SetLabel(kProgramTitle);
    FindWindow(IDC_ABOUT_VERSION)->SetLabel(AboutVersionLine());
}

void CAboutDlg::OnHelp(wxCommandEvent&)
{
    // The help file beside the program comes first; the wider program-file search is the fallback.
    std::string help = m_pathHelper.GetModuleRelativePath(kHelpFileName);
    if (!wxFileName::FileExists(U8(help)))
        help = FindProgramFile(kHelpFileName);
    OpenWithDesktop(this, help);
}

void CAboutDlg::OnCharHook(wxKeyEvent& event)
{
    // The box has no Cancel button, so the toolkit would not end it on Esc.
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
        EndModal(wxID_CANCEL);
        return;
    }
    // Other keys go on to the dialog's usual handling.
    event.Skip();
}

#include "app/gui/batch_app.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "app/gui/main_dlg.h"

std::string SingleInstanceName()
{
    wxString base = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetFullName();
    wxString name = base + "-" + wxGetUserId();
    // The name is a file name in the home folder.
    name.Replace("/", "_");
    return std::string(name.utf8_str());
}

bool CBatchApp::OnInit()
{
    m_running = InitInstance();
    return true;
}

bool CBatchApp::InitInstance()
{
    m_instance = std::make_unique<wxSingleInstanceChecker>();
    wxLogNull quiet;  // no lock (an unwritable home folder): start all the same
    if (m_instance->Create(wxString::FromUTF8(SingleInstanceName())) &&
        m_instance->IsAnotherRunning()) {
        m_exitCode = 0;
        return false;
    }

    auto* dlg = new CMainDlg(nullptr);
    SetTopWindow(dlg);
    if (!dlg->OnInitDialog()) {
        dlg->Destroy();
        m_exitCode = 1;
        return false;
    }
    dlg->Show();
    return true;
}

int CBatchApp::OnRun()
{
    if (!m_running) {
        // Let a destroyed window go before the program ends.
        DeletePendingObjects();
        return m_exitCode;
    }
    return wxApp::OnRun();
}

int CBatchApp::OnExit()
{
    m_instance.reset();
    return wxApp::OnExit();
}

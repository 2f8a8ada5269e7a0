#include "app/gui/batch_app.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "app/gui/main_dlg.h"

std::string SingleInstanceName()
{
    wxString base = wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetFullName();
    return std::string(base.utf8_str());
}

bool CBatchApp::OnInit()
{
    m_running = InitInstance();
    return true;
}

bool CBatchApp::InitInstance()
{
    // Without a lock (an unwritable folder) the program starts all the same.
    if (m_instance.Take(MakeSingleInstanceLockPath(SingleInstanceName())) ==
        CSingleInstanceLock::Result::kHeldElsewhere) {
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

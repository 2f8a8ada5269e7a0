/*
 * Finds the desktop opener along a PATH value and starts it on a file, showing the file's path in
 * a message box when that fails.
 */
#include "app/gui/desktop_open.h"

#include <unistd.h>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdlib>

#include "app/gui/gui_text.h"
#include "app/gui/program_title.h"

std::string FindDesktopOpener(const std::string& search_path)
{
    std::string::size_type start = 0;
    // Using <= lets a trailing colon give one last empty entry: "/usr/bin::/bin:" tries /usr/bin,
    // ., /bin and . in turn.
    while (start <= search_path.size()) {
        std::string::size_type end = search_path.find(':', start);
        if (end == std::string::npos)
            end = search_path.size();
        // An empty entry is the current folder.
        std::string folder = end > start ? search_path.substr(start, end - start) : ".";
        std::string candidate = folder + "/" + kDesktopOpener;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool OpenWithDesktop(wxWindow* parent, const std::string& path)
{
    const char* search_path = std::getenv("PATH");
    // An unset PATH falls back to the usual system folders.
    std::string opener =
        FindDesktopOpener(search_path ? search_path : "/usr/local/bin:/usr/bin:/bin");
    if (!opener.empty()) {
        // An argument vector runs no shell, so blanks in path need no quoting.
        const char* argv[] = {opener.c_str(), path.c_str(), nullptr};
        if (wxExecute(argv, wxEXEC_ASYNC) > 0)
            return true;
    }
    wxMessageBox(U8(kNoOpenerMessage + path), U8(kProgramTitle), wxOK | wxICON_INFORMATION, parent);
    return false;
}

#include "app/gui/app_icons.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <sys/stat.h>

#include <vector>

#include "app/gui/gui_text.h"

namespace {

struct IconFile {
    int id;
    const char* name;
};

constexpr IconFile kIconFiles[] = {
    {kIconApp, "quellmark.png"},   {kIconAddFiles, "add_files.png"},
    {kIconStart, "start.png"},     {kIconAddFolder, "add_folder.png"},
    {kIconHelp, "help.png"},       {kIconView, "view.png"},
    {kIconBrowse, "browse.png"},   {kIconRemove, "remove.png"},
    {kIconSettings, "settings.png"}, {kIconStop, "stop.png"},
};

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> IconFolders()
{
    std::vector<std::string> folders;
    wxFileName exe(wxStandardPaths::Get().GetExecutablePath());
    std::string exe_dir = ToU8(exe.GetPath());
    if (!exe_dir.empty()) {
        folders.push_back(exe_dir + "/icons/");
        folders.push_back(exe_dir + "/../share/quellmark/icons/");
    }
#ifdef QM_ICON_SOURCE_DIR
    folders.push_back(QM_ICON_SOURCE_DIR "/");
#endif
    return folders;
}

}  // namespace

std::string AppIconFileName(int id)
{
    for (const IconFile& f : kIconFiles)
        if (f.id == id)
            return f.name;
    return {};
}

std::string FindAppIconFile(int id)
{
    std::string name = AppIconFileName(id);
    if (name.empty())
        return {};
    for (const std::string& folder : IconFolders()) {
        std::string path = folder + name;
        if (IsRegularFile(path))
            return path;
    }
    return {};
}

wxBitmap LoadAppIcon(int id)
{
    std::string path = FindAppIconFile(id);
    if (path.empty())
        return wxBitmap();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    {
        wxLogNull quiet;
        if (!image.LoadFile(U8(path), wxBITMAP_TYPE_PNG))
            return wxBitmap();
    }
    if (!image.HasAlpha())
        image.InitAlpha();
    return wxBitmap(image);
}

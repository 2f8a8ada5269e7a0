/*
 * Maps icon numbers to PNG file names, finds each file through the program-file search, and loads
 * it as a bitmap with an alpha channel, or as a window icon made from that bitmap.
 */
#include "app/gui/app_icons.h"

#include <wx/image.h>
#include <wx/log.h>

#include "app/gui/gui_text.h"
#include "app/gui/program_files.h"

namespace {

struct IconFile {
    int id;
    const char* name;
};

// Each number appears once; a number not listed yields an empty name and so no icon.
constexpr IconFile kIconFiles[] = {
    {kIconApp, "quellmark.png"},     {kIconAddFiles, "add_files.png"},
    {kIconStart, "start.png"},       {kIconAddFolder, "add_folder.png"},
    {kIconHelp, "help.png"},         {kIconView, "view.png"},
    {kIconBrowse, "browse.png"},     {kIconRemove, "remove.png"},
    {kIconSettings, "settings.png"}, {kIconStop, "stop.png"},
};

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
    return LocateProgramFile("icons/" + name, "gui/icons/" + name);
}

wxBitmap LoadAppIcon(int id)
{
    std::string path = FindAppIconFile(id);
    if (path.empty())
        return wxBitmap();
    // The PNG handler is added only when it is not yet registered.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    {
        // Keeps the toolkit from reporting an unreadable file; the caller just gets an invalid
        // bitmap.
        wxLogNull quiet;
        if (!image.LoadFile(U8(path), wxBITMAP_TYPE_PNG))
            return wxBitmap();
    }
    // Every loaded icon has an alpha channel, which the grey and darker copies read.
    if (!image.HasAlpha())
        image.InitAlpha();
    return wxBitmap(image);
}

wxIcon LoadAppWindowIcon(int id)
{
    wxIcon icon;
    wxBitmap bitmap = LoadAppIcon(id);
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    return icon;
}

#include "app/gui/program_files.h"

#include <filesystem>

#include "app/gui/app_icons.h"
#include "app/path_helper.h"

std::string FindProgramFile(const std::string& name)
{
    std::string beside = CPathHelper().GetModuleRelativePath(name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside, ec))
        return beside;
#ifdef QM_APP_SOURCE_DIR
    std::string source = std::string(QM_APP_SOURCE_DIR) + "/" + name;
    if (std::filesystem::is_regular_file(source, ec))
        return source;
#endif
    return beside;
}

wxIcon LoadAppWindowIcon(int id)
{
    wxIcon icon;
    wxBitmap bitmap = LoadAppIcon(id);
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    return icon;
}

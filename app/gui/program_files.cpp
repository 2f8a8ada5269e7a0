/*
 * Finds a file installed with the program: first beside the executable, then, in builds that
 * define QM_APP_SOURCE_DIR, its copy in the source tree. FindProgramFile falls back to the path
 * beside the program when neither is found.
 */
#include "app/gui/program_files.h"

#include <filesystem>

#include "app/path_helper.h"

std::string LocateProgramFile(const std::string& name, const std::string& source_name)
{
    // With the error_code overload, an unreadable path counts as "not a file" instead of throwing.
    std::error_code ec;
    std::string beside = CPathHelper().GetModuleRelativePath(name);
    if (std::filesystem::is_regular_file(beside, ec))
        return beside;
#ifdef QM_APP_SOURCE_DIR
    std::string source =
        std::string(QM_APP_SOURCE_DIR) + "/" + (source_name.empty() ? name : source_name);
    if (std::filesystem::is_regular_file(source, ec))
        return source;
#endif
    return {};
}

std::string FindProgramFile(const std::string& name)
{
    std::string found = LocateProgramFile(name);
    return found.empty() ? CPathHelper().GetModuleRelativePath(name) : found;
}

/*
 * Turns the main window's file-list facts into plain values: counter texts, whether a path names a
 * PostScript file, the ".pdf" ending of a merged output path, and the sorted non-folder entries of
 * a folder as full paths.
 */
#include "app/file_list.h"

#include "app/settings_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Compares the last bytes of text with tail, folding each byte's case; a text shorter than tail
// never matches.
bool EndsWithNoCase(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    return std::equal(tail.begin(), tail.end(),
                      text.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace

std::string FilesCountText(int count) { return "Files Count: " + std::to_string(count); }

std::string SelectedText(int count) { return "Selected: " + std::to_string(count); }

bool HasPsExtension(const std::string& path)
{
    std::string name = std::filesystem::path(path).filename().string();
    // The size test rejects a bare ".ps": "a.ps" passes, ".PS" does not.
    return name.size() > 3 && EndsWithNoCase(name, ".ps");
}

std::string WithPdfExtension(std::string path)
{
    if (!EndsWithNoCase(path, ".pdf"))
        path += ".pdf";
    return path;
}

std::vector<std::string> FolderFiles(const std::string& folder)
{
    std::string dir = WithTrailingSlash(folder);
    std::vector<std::string> names;
    std::error_code ec;
    // A read error ends the walk and keeps the names found so far; an entry whose type cannot be
    // read counts as a file.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_directory(type_ec))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names)
        name.insert(0, dir);
    return names;
}

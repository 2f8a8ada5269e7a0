// The main window's file list without the toolkit: which files it takes, the
// files of a dropped or chosen folder, and the texts of its counters.
#pragma once

#include <string>
#include <vector>

// "Files Count: 3".
std::string FilesCountText(int count);
// "Selected: 1".
std::string SelectedText(int count);
// True when `path` ends with ".ps" (compared without regard to case) and
// its name is more than the extension.
bool HasPsExtension(const std::string& path);
// The merged output path chosen in the save dialog: ".pdf" is appended when
// the path does not end with it (compared without regard to case).
std::string WithPdfExtension(std::string path);
// The paths of the entries of `folder` that are not folders, sorted by
// name; empty when the folder cannot be read.
std::vector<std::string> FolderFiles(const std::string& folder);

// Opening a file or folder with the desktop's opener (xdg-open), and telling
// the user where it is when no opener is installed.
#pragma once

#include <string>

class wxWindow;

inline constexpr const char* kDesktopOpener = "xdg-open";
inline constexpr const char* kNoOpenerMessage = "No program to open it is installed. It is here:\n";

// Full path of the opener found along the folders of `search_path` (a
// PATH value), or empty.
std::string FindDesktopOpener(const std::string& search_path);

// Starts the opener on `path` (the path is passed whole, blanks and all).
// When no opener is installed, or it cannot be started, shows the path in
// a message box over `parent` and returns false.
bool OpenWithDesktop(wxWindow* parent, const std::string& path);

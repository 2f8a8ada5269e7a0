// Files installed beside the program (help.html) and the window icon.
#pragma once

#include <wx/icon.h>

#include <string>

// Full path of a file installed beside the program. When it is not there (a
// program run from the build tree, or a test program) the copy in the source
// tree is used.
std::string FindProgramFile(const std::string& name);

// Icon `id` of the program's icons as a window icon; invalid when missing.
wxIcon LoadAppWindowIcon(int id);

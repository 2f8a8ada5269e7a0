// Files installed beside the program (help.html, icons/).
#pragma once

#include <string>

// The help page installed beside the program.
inline constexpr const char* kHelpFileName = "help.html";

// Full path of the file `name` (relative, with '/') beside the program;
// when it is not there (a program run from the build tree, or a test
// program), of its copy in the source tree at `source_name` (relative to
// app/; empty: the same name). Empty when neither exists.
std::string LocateProgramFile(const std::string& name, const std::string& source_name = {});

// As LocateProgramFile, but the path beside the program when neither exists.
std::string FindProgramFile(const std::string& name);

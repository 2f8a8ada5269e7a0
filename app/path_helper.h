// Stateless path and file utilities of the application.
#pragma once

#include <cstdint>
#include <string>

class CPathHelper {
public:
    // The folder of the program file with `name` appended.
    std::string GetModuleRelativePath(const std::string& name) const;
    // Creates every folder named by the text before each '/' of `path`,
    // left to right; folders that exist and failures are passed over. The
    // part after the last '/' is not created.
    void CreateDirectoryChain(const std::string& path) const;
    // The user's home folder with a trailing '/'.
    std::string GetDefaultDocumentsFolder() const;
    // 1 when `path` names a regular file that opens for reading, else 0.
    int FileExists(const char* path) const;
    // Size in kilobytes: the whole part of bytes / 1024 + 0.9; 0 when no file.
    std::int64_t GetFileSizeKB(const char* path) const;
};

/*
 * Stateless file-system helpers over POSIX calls and std::filesystem. Each method works only from
 * its arguments, the environment and the disk, so the methods can be called in any order.
 */
#include "app/path_helper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>

std::string CPathHelper::GetModuleRelativePath(const std::string& name) const
{
    std::error_code ec;
    // On failure read_symlink yields an empty path, so the folder is empty and `name` comes back
    // alone as a relative name.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    std::string::size_type slash = exe.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
    return folder + name;
}

void CPathHelper::CreateDirectoryChain(const std::string& path) const
{
    for (std::string::size_type pos = path.find('/'); pos != std::string::npos;
         pos = path.find('/', pos + 1)) {
        // A leading '/' would give an empty prefix, so it is skipped. For "/a/b/c" the calls make
        // "/a" and then "/a/b".
        if (pos == 0)
            continue;
        ::mkdir(path.substr(0, pos).c_str(), 0755);
    }
}

std::string CPathHelper::GetDefaultDocumentsFolder() const
{
    const char* home = std::getenv("HOME");
    std::string folder;
    if (home && *home) {
        folder = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        folder = pw->pw_dir;
    }
    // With neither HOME nor a password entry, the result is "/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

int CPathHelper::FileExists(const char* path) const
{
    if (!path || !*path)
        return 0;
    struct stat st { };
    // stat follows symbolic links, so a link to a regular file counts as one.
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return 0;
    std::fclose(f);
    return 1;
}

std::int64_t CPathHelper::GetFileSizeKB(const char* path) const
{
    if (!path || !*path)
        return 0;
    struct stat st { };
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // Whole part of bytes / 1024 + 0.9, in integers: a remainder of 103
    // bytes or more (102.4 = 0.1 * 1024) rounds up.
    std::int64_t bytes = st.st_size;
    // For example, 1126 bytes leave a remainder of 102 and give 1, while 1127 bytes leave 103 and
    // give 2.
    return bytes / 1024 + (bytes % 1024 >= 103 ? 1 : 0);
}

/*
 * Picks where the single-instance lock file goes, and holds an exclusive non-blocking flock on it
 * through a descriptor kept open until the object is destroyed.
 */
#include "app/single_instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/path_helper.h"
#include "app/settings_file.h"

std::string MakeSingleInstanceLockPath(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st { };
    // The stat check makes a variable that names a missing folder, or a non-folder, fall back to
    // the settings folder.
    if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return WithTrailingSlash(runtime) + name + ".lock";
    const std::string folder = SettingsFolder();
    CPathHelper().CreateDirectoryChain(folder);
    return folder + name + ".lock";
}

CSingleInstanceLock::~CSingleInstanceLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

CSingleInstanceLock::Result CSingleInstanceLock::Take(const std::string& path)
{
    if (fd_ >= 0)
        return Result::kTaken;
    // With O_NOFOLLOW, a symbolic link at `path` makes open fail, which gives kUnavailable.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::kUnavailable;
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is read before close, because close may change it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Result::kHeldElsewhere : Result::kUnavailable;
    }
    fd_ = fd;
    return Result::kTaken;
}

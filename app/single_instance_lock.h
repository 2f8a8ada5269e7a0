// The lock that keeps a second copy of the program from starting: an
// exclusive flock on a file in the user's runtime folder, which the system
// releases when the holding process ends, however it ends.
#pragma once

#include <string>

// "$XDG_RUNTIME_DIR/<name>.lock" when XDG_RUNTIME_DIR names an existing
// folder by an absolute path; otherwise "<name>.lock" in the settings
// folder, which is created when missing. Never a file in the home folder
// itself.
std::string MakeSingleInstanceLockPath(const std::string& name);

class CSingleInstanceLock {
public:
    enum class Result {
        kTaken,          // this process holds the lock
        kHeldElsewhere,  // another process holds it
        kUnavailable,    // the lock file cannot be made or locked
    };

    CSingleInstanceLock() = default;
    // Releases the lock.
    ~CSingleInstanceLock();
    CSingleInstanceLock(const CSingleInstanceLock&) = delete;
    CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;

    // Creates the file at `path` when missing (mode 0600) and locks it
    // without waiting. The file stays open, and is not inherited by
    // programs started later, until this object goes.
    Result Take(const std::string& path);
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

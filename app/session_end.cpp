#include "app/session_end.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

sigset_t SessionEndSignals()
{
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, SIGTERM);
    ::sigaddset(&set, SIGHUP);
    ::sigaddset(&set, SIGINT);
    return set;
}

void RemovePath(const std::string& path)
{
    // The interpreter may still be making files in a folder being removed:
    // a few rounds take what it adds meanwhile.
    for (int round = 0; round < 3; ++round) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
            return;
    }
}

[[noreturn]] void EndSession(int sig)
{
    CTemporaryPaths& paths = CTemporaryPaths::Get();
    // Kept to the end: no run makes or renames a file after this.
    CTemporaryPaths::Hold hold = paths.Lock();
    paths.RemoveAll(hold);

    struct sigaction action { };
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    sigset_t one;
    ::sigemptyset(&one);
    ::sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

}  // namespace

CTemporaryPaths& CTemporaryPaths::Get()
{
    static CTemporaryPaths paths;
    return paths;
}

void CTemporaryPaths::Add(const Hold&, const std::string& path) { paths_.push_back(path); }

void CTemporaryPaths::Drop(const Hold&, const std::string& path)
{
    auto it = std::find(paths_.begin(), paths_.end(), path);
    if (it != paths_.end())
        paths_.erase(it);
}

void CTemporaryPaths::RemoveAll(const Hold&)
{
    for (const std::string& path : paths_)
        RemovePath(path);
    paths_.clear();
}

std::vector<std::string> CTemporaryPaths::Paths(const Hold&) const { return paths_; }

void InstallSessionEndHandling()
{
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || *tmpdir == '\0')
        ::setenv("TMPDIR", "/tmp", 1);

    // The interpreter's messages are passed on to the standard output and
    // error: one that was closed must not end the program in a run.
    ::signal(SIGPIPE, SIG_IGN);

    const sigset_t signals = SessionEndSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread([signals] {
            int sig = 0;
            while (::sigwait(&signals, &sig) != 0) { }
            EndSession(sig);
        }).detach();
    } catch (...) {
        // No thread to wait for them: the signals end the process as before.
        ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

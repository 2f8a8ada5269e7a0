// The end of a session during a run: SIGTERM (logout), SIGHUP or SIGINT
// remove the temporary files and folders of the run and end the process by
// that signal, leaving every output as it was.
#pragma once

#include <mutex>
#include <string>
#include <vector>

// The temporary files and folders that runs have made. A path is added in
// the same hold of the registry as the call that makes it, and dropped in
// the same hold as the call that removes or renames it, so that the removal
// on a signal never comes between the two.
class CTemporaryPaths {
public:
    using Hold = std::unique_lock<std::mutex>;

    // The one registry of the process.
    static CTemporaryPaths& Get();

    Hold Lock() { return Hold(mutex_); }
    // These take the hold of Lock() as their proof.
    void Add(const Hold& hold, const std::string& path);
    void Drop(const Hold& hold, const std::string& path);
    // Removes every path (a folder with all it holds) and forgets them.
    void RemoveAll(const Hold& hold);
    std::vector<std::string> Paths(const Hold& hold) const;

private:
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

// Called first in main, before any other thread exists. Blocks SIGTERM,
// SIGHUP and SIGINT in the calling thread, so that every thread made later
// (the toolkit's, the worker, the interpreter's) has them blocked too, and
// starts the one thread that waits for them: it takes the registry's hold
// and keeps it, removes the temporary paths, then ends the process by the
// signal it got. SIGPIPE is ignored. Also gives TMPDIR the value "/tmp"
// when it has none, so that a run later only swaps the variable's value and
// never adds to the environment that other threads read.
void InstallSessionEndHandling();

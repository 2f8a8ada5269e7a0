// Binding of the PostScript interpreter library (Ghostscript's API), loaded
// by file name at run time. Toolkit-free: the window shows the failure box
// with the texts below.
#pragma once

#include <string>
#include <vector>

// File name of the interpreter library when the configuration names none.
inline constexpr const char* kDefaultInterpreterLibrary = "libgs.so.10";

// Error box of a failed binding.
inline constexpr const char* kLoadEngineFailedMessage =
    "Load vantrel.dll failed, please reinstall!";
inline constexpr const char* kLoadEngineFailedCaption = "Kelvane Quellmark";

// The interpreter's "quit" result, which counts as success.
inline constexpr int kInterpreterQuit = -101;

// What the calls of one attempt returned.
struct InterpreterAttempt {
    int create_result = 0;  // result of the create call
    bool ran = false;       // the instance was run, exited and deleted
    int run_result = 0;     // result of the run call when `ran`
};

class CInterpreterLibrary {
public:
    CInterpreterLibrary() = default;
    ~CInterpreterLibrary();
    CInterpreterLibrary(const CInterpreterLibrary&) = delete;
    CInterpreterLibrary& operator=(const CInterpreterLibrary&) = delete;

    // Loads the library (a bare file name goes through the dynamic linker's
    // search, a name with '/' is a path) and resolves the five entry points.
    // 1 when all are there; 0 otherwise, with nothing held.
    int LoadEngine(const std::string& file_name);
    // Releases the library when one is held. Always 1.
    int FreeEngine();
    bool IsLoaded() const { return handle_ != nullptr; }

    // One attempt: create an instance; when that gives a negative result
    // nothing else is called. Otherwise run it with `args`, then exit and
    // delete it, whatever the run returned. Without a bound library the
    // create result is -1 and nothing is called.
    InterpreterAttempt RunAttempt(const std::vector<std::string>& args) const;

private:
    using NewInstanceFn = int (*)(void** instance, void* caller_handle);
    using SetStdioFn = int (*)(void* instance, void* in_fn, void* out_fn, void* err_fn);
    using InitWithArgsFn = int (*)(void* instance, int argc, char** argv);
    using ExitFn = int (*)(void* instance);
    using DeleteInstanceFn = void (*)(void* instance);

    void* handle_ = nullptr;
    NewInstanceFn new_instance_ = nullptr;
    SetStdioFn set_stdio_ = nullptr;  // resolved, never called
    InitWithArgsFn init_with_args_ = nullptr;
    ExitFn exit_ = nullptr;
    DeleteInstanceFn delete_instance_ = nullptr;
};

// Binding of the PostScript interpreter library (Ghostscript's API), loaded
// by file name at run time. Toolkit-free: the window shows the failure box
// with the texts below.
#pragma once

#include <string>
#include <string_view>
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
    int exit_result = 0;    // result of the exit call when `ran` (it closes the output)
    bool io_error = false;  // the interpreter's messages told of an I/O error
};

// Watches the interpreter's messages, given in pieces as it prints them,
// for an I/O error ("ioerror", as in "Error: /ioerror in --showpage--" or
// "ERROR: ioerror (-12) on closing pdfwrite device."). Such a run may still
// return success with a cut output file.
class CInterpreterMessages {
public:
    void Add(std::string_view text);
    bool SawIoError() const { return io_error_; }

private:
    std::string tail_;  // the end of the text so far, shorter than the word
    bool io_error_ = false;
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
    // nothing else is called. Otherwise route its standard input (empty),
    // output and error (passed on to the process's own, and watched for an
    // I/O error), run it with `args`, then exit and delete it, whatever the
    // run returned. Without a bound library the create result is -1 and
    // nothing is called.
    InterpreterAttempt RunAttempt(const std::vector<std::string>& args) const;

private:
    using NewInstanceFn = int (*)(void** instance, void* caller_handle);
    using StdinFn = int (*)(void* caller_handle, char* buffer, int length);
    using StdoutFn = int (*)(void* caller_handle, const char* text, int length);
    using SetStdioFn = int (*)(void* instance, StdinFn in_fn, StdoutFn out_fn, StdoutFn err_fn);
    using InitWithArgsFn = int (*)(void* instance, int argc, char** argv);
    using ExitFn = int (*)(void* instance);
    using DeleteInstanceFn = void (*)(void* instance);

    void* handle_ = nullptr;
    NewInstanceFn new_instance_ = nullptr;
    SetStdioFn set_stdio_ = nullptr;
    InitWithArgsFn init_with_args_ = nullptr;
    ExitFn exit_ = nullptr;
    DeleteInstanceFn delete_instance_ = nullptr;
};

/*
 * Binds the interpreter library's five entry points through dlopen and dlsym, then runs one
 * attempt per RunAttempt call. Each attempt copies the arguments and creates an instance whose
 * caller handle is a CInterpreterMessages on the attempt's stack. The instance's output and error
 * are routed through Watch, and the instance is then run, exited and deleted. Watch hands each
 * printed piece to CInterpreterMessages::Add, which looks for the I/O-error word across piece
 * boundaries, and passes the bytes on to the process's own descriptors. LoadEngine must succeed
 * before RunAttempt calls anything, and FreeEngine nulls every pointer so the unbound state is
 * always clear.
 */
#include "app/interpreter_library.h"
#include "pdfw/pdfw_file.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr std::string_view kIoErrorWord = "ioerror";

void PassOn(int fd, const char* text, int length)
{
    if (length > 0)
        pdfw_write_all(fd,
                       std::span(reinterpret_cast<const std::uint8_t*>(text),
                                 static_cast<std::size_t>(length)));
}

// Standard-input callback: returning 0 gives the interpreter an empty input.
int ReadNothing(void*, char*, int) { return 0; }

// The interpreter's messages: watched, and passed on to the process's own
// output and error. The handle is the attempt's CInterpreterMessages.
int Watch(void* handle, int fd, const char* text, int length)
{
    // Missing or empty pieces are neither watched nor passed on, and 0 is returned for them.
    if (text == nullptr || length <= 0)
        return 0;
    try {
        static_cast<CInterpreterMessages*>(handle)->Add(
            std::string_view(text, static_cast<std::size_t>(length)));
    } catch (...) {
        // Out of memory: the text still goes out.
    }
    PassOn(fd, text, length);
    // The whole length is reported as taken whether or not Add succeeded.
    return length;
}

int WriteOutput(void* handle, const char* text, int length)
{
    return Watch(handle, STDOUT_FILENO, text, length);
}

int WriteError(void* handle, const char* text, int length)
{
    return Watch(handle, STDERR_FILENO, text, length);
}

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& out)
{
    void* symbol = ::dlsym(handle, name);
    // The result is stored even when null, so a name that fails to resolve leaves its pointer
    // null.
    out = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
}

}  // namespace

void CInterpreterMessages::Add(std::string_view text)
{
    // Once the word has been seen, later pieces are ignored and tail_ is no longer kept.
    if (io_error_ || text.empty())
        return;
    // The word may be split between two pieces: the kept tail goes first.
    const std::size_t keep = kIoErrorWord.size() - 1;
    std::string seam = tail_;
    seam.append(text.substr(0, std::min(text.size(), keep)));
    if (seam.find(kIoErrorWord) != std::string::npos ||
        text.find(kIoErrorWord) != std::string_view::npos) {
        io_error_ = true;
        tail_.clear();
        return;
    }
    // tail_ keeps at most the last 6 characters of all the text so far. For example, tail "abcdef"
    // followed by piece "xy" becomes "abcdefxy" and is trimmed to "cdefxy".
    if (text.size() >= keep) {
        tail_.assign(text.substr(text.size() - keep));
    } else {
        tail_.append(text);
        if (tail_.size() > keep)
            tail_.erase(0, tail_.size() - keep);
    }
}

CInterpreterLibrary::~CInterpreterLibrary() { FreeEngine(); }

int CInterpreterLibrary::LoadEngine(const std::string& file_name)
{
    // Any library held from before is released first, so a failed load leaves nothing held.
    FreeEngine();
    if (file_name.empty())
        return 0;
    handle_ = ::dlopen(file_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        return 0;
    // Resolved in the order of the library's entry-point numbers 1 to 5.
    bool ok = Resolve(handle_, "gsapi_new_instance", new_instance_) &&
        Resolve(handle_, "gsapi_set_stdio", set_stdio_) &&
        Resolve(handle_, "gsapi_init_with_args", init_with_args_) &&
        Resolve(handle_, "gsapi_exit", exit_) &&
        Resolve(handle_, "gsapi_delete_instance", delete_instance_);
    // The && chain stops at the first missing name; FreeEngine then closes the handle and nulls
    // the pointers that had already resolved.
    if (!ok) {
        FreeEngine();
        return 0;
    }
    return 1;
}

int CInterpreterLibrary::FreeEngine()
{
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
    new_instance_ = nullptr;
    set_stdio_ = nullptr;
    init_with_args_ = nullptr;
    exit_ = nullptr;
    delete_instance_ = nullptr;
    return 1;
}

InterpreterAttempt CInterpreterLibrary::RunAttempt(const std::vector<std::string>& args) const
{
    InterpreterAttempt attempt;
    if (!handle_) {
        attempt.create_result = -1;
        return attempt;
    }
    // The interpreter takes writable C strings; give it copies.
    std::vector<std::vector<char>> buffers;
    buffers.reserve(args.size());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        buffers.emplace_back(arg.begin(), arg.end());
        buffers.back().push_back('\0');
        argv.push_back(buffers.back().data());
    }
    // argv ends with a null pointer, while argc below counts only the real arguments.
    argv.push_back(nullptr);

    // The instance hands `messages` to the output callbacks.
    CInterpreterMessages messages;
    void* instance = nullptr;
    // messages outlives the instance, since SawIoError is read only after delete_instance_
    // returns.
    attempt.create_result = new_instance_(&instance, &messages);
    if (attempt.create_result < 0)
        return attempt;
    set_stdio_(instance, &ReadNothing, &WriteOutput, &WriteError);
    attempt.run_result = init_with_args_(instance, static_cast<int>(args.size()), argv.data());
    attempt.ran = true;
    // exit_ runs whatever run_result was, and its result is kept apart from it.
    attempt.exit_result = exit_(instance);
    delete_instance_(instance);
    attempt.io_error = messages.SawIoError();
    return attempt;
}

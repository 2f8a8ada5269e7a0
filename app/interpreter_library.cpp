#include "app/interpreter_library.h"

#include <dlfcn.h>

namespace {

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& out)
{
    void* symbol = ::dlsym(handle, name);
    out = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
}

}  // namespace

CInterpreterLibrary::~CInterpreterLibrary() { FreeEngine(); }

int CInterpreterLibrary::LoadEngine(const std::string& file_name)
{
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
    void* instance = nullptr;
    attempt.create_result = new_instance_(&instance, nullptr);
    if (attempt.create_result < 0)
        return attempt;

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
    argv.push_back(nullptr);

    attempt.run_result = init_with_args_(instance, static_cast<int>(args.size()), argv.data());
    attempt.ran = true;
    exit_(instance);
    delete_instance_(instance);
    return attempt;
}

#include "stamp/file_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_file.h"

namespace {

constexpr int kNameTries = 64;

// Closes the descriptor and removes the file unless released.
struct PendingFile {
    std::string name;
    int fd = -1;
    bool keep = false;
    ~PendingFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!keep && !name.empty())
            ::unlink(name.c_str());
    }
};

// Files made without a name, by the /proc path that opens them.
struct UnnamedFiles {
    std::mutex lock;
    std::map<std::string, int> fds;
};

UnnamedFiles& unnamed_files()
{
    static UnnamedFiles files;
    return files;
}

// The descriptor of an unnamed file by its path, -1 for any other name;
// `release` takes it out of the table.
int unnamed_fd(const std::string& path, bool release)
{
    UnnamedFiles& files = unnamed_files();
    const std::lock_guard<std::mutex> hold(files.lock);
    const auto it = files.fds.find(path);
    if (it == files.fds.end())
        return -1;
    const int fd = it->second;
    if (release)
        files.fds.erase(it);
    return fd;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new name beside `original` for `make`, which creates it (false with
// errno EEXIST when the name is taken); the name, or nothing.
template <typename Make>
std::optional<std::string> fresh_name_beside(const std::string& original, Make make)
{
    for (int i = 0; i < kNameTries; ++i) {
        char letters[6];
        pdfw_temp_name_letters(letters);
        std::string name = original + letters + ".pdf";
        if (make(name))
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> stamp_write_file_beside(const std::string& original,
                                                   std::span<const std::uint8_t> bytes)
{
    struct stat st { };
    if (::stat(original.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const PdfwFileSizeSignalBlock no_size_signal;
    PendingFile file;
    // No name until it is put in place; without O_TMPFILE a named file.
    file.fd = ::open(folder_of(original).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    for (int i = 0; i < kNameTries && file.fd < 0; ++i) {
        char letters[6];
        pdfw_temp_name_letters(letters);
        const std::string name = original + letters + ".pdf";
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            file.name = name;
            file.fd = fd;
        } else if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    if (file.fd < 0)
        return std::nullopt;
    // The copy belongs to whoever the original belongs to, or is not made.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(file.fd, st.st_uid, st.st_gid) != 0)
        return std::nullopt;
    if (::fchmod(file.fd, st.st_mode & 07777) != 0)
        return std::nullopt;
    if (!pdfw_write_all(file.fd, bytes) || ::fsync(file.fd) != 0)
        return std::nullopt;
    if (file.name.empty()) {
        std::string path = "/proc/self/fd/" + std::to_string(file.fd);
        UnnamedFiles& files = unnamed_files();
        const std::lock_guard<std::mutex> hold(files.lock);
        files.fds[path] = file.fd;
        file.fd = -1;
        return path;
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        return std::nullopt;
    file.keep = true;
    return file.name;
}

bool stamp_replace_file(const std::string& replacement, const std::string& original)
{
    std::string named = replacement;
    if (unnamed_fd(replacement, false) >= 0) {
        // Linked beside the original only now, and at once renamed over it.
        const auto link = fresh_name_beside(original, [&replacement](const std::string& name) {
            return ::linkat(AT_FDCWD, replacement.c_str(), AT_FDCWD, name.c_str(),
                            AT_SYMLINK_FOLLOW) == 0;
        });
        if (!link)
            return false;
        named = *link;
    }
    if (::rename(named.c_str(), original.c_str()) != 0) {
        if (named != replacement)
            ::unlink(named.c_str());
        return false;
    }
    if (named != replacement)
        ::close(unnamed_fd(replacement, true));
    const int dir = ::open(folder_of(original).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void stamp_remove_file(const std::string& name)
{
    if (name.empty())
        return;
    if (const int fd = unnamed_fd(name, true); fd >= 0)
        ::close(fd);
    else
        ::unlink(name.c_str());
}

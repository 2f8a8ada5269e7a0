#include "stamp/file_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pdfw/pdfw_copy.h"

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

bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::optional<std::string> stamp_write_file_beside(const std::string& original,
                                                   std::span<const std::uint8_t> bytes)
{
    struct stat st { };
    if (::stat(original.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    PendingFile file;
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
    if (!write_all(file.fd, bytes) || ::fsync(file.fd) != 0)
        return std::nullopt;
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0)
        return std::nullopt;
    file.keep = true;
    return file.name;
}

bool stamp_replace_file(const std::string& replacement, const std::string& original)
{
    if (::rename(replacement.c_str(), original.c_str()) != 0)
        return false;
    const int dir = ::open(folder_of(original).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void stamp_remove_file(const std::string& name)
{
    if (!name.empty())
        ::unlink(name.c_str());
}

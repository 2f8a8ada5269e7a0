/*
 * Finds the header tag near the start of a byte buffer and the startxref value near its end, and
 * wraps one read-write POSIX descriptor for a document file. The descriptor is set by open, read
 * with positioned reads that leave any file position alone, duplicated for the reading library,
 * and given up by release or close. Every path that clears the descriptor goes through release, so
 * fd_ is -1 whenever nothing is held and the destructor's close is then a no-op.
 */
#include "pdfw/reader/reader_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poppler/goo/gfile.h>

namespace pdfw {
namespace {

constexpr std::string_view kHeaderTag = "%PDF-";
constexpr std::string_view kStartXref = "startxref";
// Bytes past this many at the start of the input are never searched.
constexpr std::size_t kHeaderSearch = 1024;

bool isBlank(std::uint8_t c)
{
    // NUL counts as blank too, so it ends a version token and is skipped after startxref.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0;
}

std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

PdfHeader findPdfHeader(std::span<const std::uint8_t> head) noexcept
{
    PdfHeader header;
    // Shorter input is searched whole; empty input leaves the loop unrun and found false.
    const std::string_view text = asText(head.first(std::min(head.size(), kHeaderSearch)));
    // Positions 0 to size - 6: the tag and at least one byte after it.
    for (std::size_t i = 0; i + kHeaderTag.size() < text.size(); ++i) {
        if (text.compare(i, kHeaderTag.size(), kHeaderTag) != 0)
            continue;
        header.found = true;
        header.offset = static_cast<std::int64_t>(i);
        std::size_t begin = i + kHeaderTag.size();
        std::size_t end = begin;
        while (end < text.size() && !isBlank(static_cast<std::uint8_t>(text[end])))
            ++end;
        double version = 0;
        // For "%PDF-1.7\n" begin is i+5, end stops at '\n' and version is 1.7; "%PDF-1.7x" fails
        // the ptr check, so found is true but version stays 0.
        const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, version,
                                               std::chars_format::fixed);
        if (ec == std::errc() && ptr == text.data() + end && version >= 0)
            header.version = version;
        // Only the first occurrence is used.
        break;
    }
    return header;
}

std::int64_t findStartXref(std::span<const std::uint8_t> tail) noexcept
{
    const std::string_view text = asText(tail);
    // When the tail holds several keywords, the last one wins.
    const std::size_t at = text.rfind(kStartXref);
    if (at == std::string_view::npos)
        return -1;
    std::size_t pos = at + kStartXref.size();
    while (pos < text.size() && isBlank(static_cast<std::uint8_t>(text[pos])))
        ++pos;
    std::size_t end = pos;
    // Only digits are scanned, so a sign or any other text right after the blanks gives -1.
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == pos)
        return -1;
    std::int64_t value = 0;
    // A digit run too large for int64 makes from_chars report out of range, which gives -1;
    // "startxref\n12345\n%%EOF" gives 12345.
    const auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
    if (ec != std::errc() || ptr != text.data() + end)
        return -1;
    return value;
}

ReaderFile::~ReaderFile() { close(); }

bool ReaderFile::open(const std::string& name) noexcept
{
    // Any descriptor already held is closed before the new open.
    close();
    int fd;
    do {
        fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st { };
    // A zero-filled stat makes S_ISDIR false when fstat fails, so fstat's own errno is kept; a
    // directory is reported as EISDIR.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int saved = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        // Restored because the close above may overwrite errno.
        errno = saved;
        return false;
    }
    fd_ = fd;
    // A snapshot; currentLength calls fstat again each time.
    openLength_ = static_cast<std::int64_t>(st.st_size);
    return true;
}

std::int64_t ReaderFile::currentLength() const noexcept
{
    struct stat st { };
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t ReaderFile::readAt(std::int64_t offset, std::span<std::uint8_t> out) const noexcept
{
    if (fd_ < 0 || offset < 0)
        return -1;
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file ends the loop early: asking 100 bytes at offset length-40 returns 40.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

std::unique_ptr<GooFile> ReaderFile::makeLibraryFile() const noexcept
{
    if (fd_ < 0)
        return nullptr;
    // A duplicate, so the library file and this object can close their descriptors independently.
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    try {
        auto file = GooFile::open(copy);
        // Only a failed open closes the copy here; on success it stays open with the returned
        // file.
        if (!file)
            ::close(copy);
        return file;
    } catch (...) {
        ::close(copy);
        return nullptr;
    }
}

int ReaderFile::release() noexcept
{
    // Gives the descriptor up without closing it.
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool ReaderFile::close() noexcept
{
    // Nothing held counts as a successful close.
    if (fd_ < 0)
        return true;
    const int fd = release();
    return ::close(fd) == 0;
}

}  // namespace pdfw

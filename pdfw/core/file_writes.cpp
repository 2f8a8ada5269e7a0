// Writes that go on after EINTR, and SIGXFSZ blocked while a file that
// must not be left half written grows.
#include "pdfw/pdfw_file.h"

#include <cerrno>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

bool pdfw_write_all(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = offset < 0
            ? ::write(fd, bytes.data() + done, bytes.size() - done)
            : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                       static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

PdfwFileSizeSignalBlock::PdfwFileSizeSignalBlock()
{
    sigemptyset(&set_);
    sigaddset(&set_, SIGXFSZ);
    masked_ = ::pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
    // Only a signal raised while it is blocked here is taken away.
    sigset_t pending;
    take_ = masked_ && sigismember(&old_, SIGXFSZ) == 0 && ::sigpending(&pending) == 0 &&
        sigismember(&pending, SIGXFSZ) == 0;
}

PdfwFileSizeSignalBlock::~PdfwFileSizeSignalBlock()
{
    sigset_t pending;
    const timespec none{};
    if (take_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1)
        ::sigtimedwait(&set_, nullptr, &none);
    if (masked_)
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

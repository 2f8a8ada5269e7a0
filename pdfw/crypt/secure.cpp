/*
 * Wipes memory with explicit_bzero and fills buffers from getrandom. PdfwSecret uses both to keep
 * its fixed 32-byte array wiped whenever its contents are replaced or dropped.
 */
#include "pdfw/crypt/secure.h"

#include <algorithm>
#include <cerrno>
#include <string.h>
#include <sys/random.h>

void pdfw_wipe(void* data, size_t length)
{
    if (data && length)
        explicit_bzero(data, length);
}

bool pdfw_random_bytes(uint8_t* data, size_t length)
{
    size_t done = 0;
    // getrandom may return fewer bytes than asked, so the loop resumes at done; an interrupted
    // call is retried and any other error fails.
    while (done < length) {
        ssize_t got = getrandom(data + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(got);
    }
    return true;
}

void PdfwSecret::assign(std::span<const uint8_t> bytes)
{
    // The source may be this secret's own bytes.
    std::array<uint8_t, capacity> copy{};
    size_t n = std::min(bytes.size(), capacity);
    std::copy_n(bytes.begin(), n, copy.begin());
    clear();
    bytes_ = copy;
    size_ = n;
    pdfw_wipe(copy.data(), copy.size());
}

void PdfwSecret::assign(std::string_view text)
{
    assign(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void PdfwSecret::clear()
{
    // Wipes all 32 bytes, not only the first size_.
    pdfw_wipe(bytes_.data(), bytes_.size());
    size_ = 0;
}

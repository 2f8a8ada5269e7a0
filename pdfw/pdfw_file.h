// Files read whole into memory, up to a size the caller bounds them by (the
// library's one whole-file reader), and writes that must not stop half-way:
// for the library and the layers above it.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Reads the whole file `path` into `out` when it holds at most `max_size`
// bytes: 1 read; 0 the file cannot be opened; -1 a read error, a larger
// file, or no memory for it (`out` empty).
int pdfw_read_file(const std::string& path, size_t max_size, std::string& out);

// Writes all of `bytes` to `fd` at `offset` (-1: at the descriptor's own
// position), going on after EINTR; false when a write fails.
bool pdfw_write_all(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset = -1);

// Blocks SIGXFSZ for this thread while it lives: a file-size limit then
// makes a write fail (EFBIG) instead of ending the process with the file
// half written. A signal raised meanwhile is taken away.
class PdfwFileSizeSignalBlock {
public:
    PdfwFileSizeSignalBlock();
    ~PdfwFileSizeSignalBlock();
    PdfwFileSizeSignalBlock(const PdfwFileSizeSignalBlock&) = delete;
    PdfwFileSizeSignalBlock& operator=(const PdfwFileSizeSignalBlock&) = delete;

private:
    sigset_t set_{};
    sigset_t old_{};
    bool masked_ = false;
    bool take_ = false;
};

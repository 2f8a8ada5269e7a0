#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class GooFile;

namespace pdfw {

// Where "%PDF-" stands in the first 1024 bytes of a file, and the version
// written after it.
struct PdfHeader {
    bool found = false;
    std::int64_t offset = 0;  // bytes before "%PDF-"
    double version = 0;       // 0 when absent or unreadable
};

// Searches "%PDF-" at positions 0 to 1018 of the given bytes (the file's
// first 1024); the version is the text after it up to a blank, tab, CR or LF.
PdfHeader findPdfHeader(std::span<const std::uint8_t> head) noexcept;

// The value after the last "startxref" in the given bytes (the file's last
// 1024), or -1 when there is none or it is not a plain decimal number.
std::int64_t findStartXref(std::span<const std::uint8_t> tail) noexcept;

// The file of a reader document: opened for reading and writing, read by the
// reading library through a duplicate descriptor (positioned reads, limited
// to the bytes the file had when it was opened) and appended to by the
// update's commit through this descriptor. Appends never move what the reading
// library reads, and the library never sees the appended bytes.
class ReaderFile {
public:
    ReaderFile() = default;
    ~ReaderFile();
    ReaderFile(const ReaderFile&) = delete;
    ReaderFile& operator=(const ReaderFile&) = delete;

    // Opens the named file for reading and writing (binary, no creation).
    // False when it cannot be opened; errno tells why.
    bool open(const std::string& name) noexcept;

    bool isOpen() const noexcept { return fd_ >= 0; }
    // The read-write descriptor, -1 when closed or released.
    int descriptor() const noexcept { return fd_; }
    // Length of the file when it was opened.
    std::int64_t openLength() const noexcept { return openLength_; }
    // Present length of the file, -1 when closed or unknown.
    std::int64_t currentLength() const noexcept;

    // Reads up to out.size() bytes at an offset without moving any file
    // position; the number read, or -1 on failure.
    std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) const noexcept;

    // A reading-library file over a duplicate of the descriptor (it stays
    // usable after this file is closed); null on failure.
    std::unique_ptr<GooFile> makeLibraryFile() const noexcept;

    // Hands the descriptor over to the caller, who closes it; this object
    // then closes nothing.
    int release() noexcept;
    // Closes the descriptor now. False when the close reports an error.
    bool close() noexcept;

private:
    int fd_ = -1;
    std::int64_t openLength_ = 0;
};

}  // namespace pdfw

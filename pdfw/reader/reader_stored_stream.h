// The head of a stream object as a file stores it ("n g obj << ... >> stream"
// and the end of line), read without the reading library, so that a stream's
// stored bytes can be read straight from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pdfw {

// Filters of a stream, as far as reading it straight is concerned.
enum class StoredFilter {
    None,   // no /Filter (or null, or an empty array)
    Flate,  // /FlateDecode alone, without decode parameters
    Other,  // anything else: the reading library must decode it
};

struct StoredStreamHead {
    std::size_t dataStart = 0;  // index of the first data byte in the bytes given
    std::int64_t length = -1;   // a direct /Length, -1 when it is a reference
    int lengthNum = -1;         // the object number of an indirect /Length
    int lengthGen = 0;
    StoredFilter filter = StoredFilter::Other;
};

// Parses the head of object `num` `gen` at the start of `bytes`: "num gen
// obj", the stream dictionary and "stream" followed by CR LF or LF. Absent
// when the bytes do not hold all of that (another object, no stream, the
// head cut off, a damaged or unusual dictionary, an external /F file).
// Comments and blanks are passed over as the format allows; nesting is
// limited, and nothing beyond `bytes` is read.
std::optional<StoredStreamHead> parseStoredStreamHead(std::span<const std::uint8_t> bytes, int num,
                                                      int gen) noexcept;

// The value of object `num` `gen` at the start of `bytes` when it is a plain
// unsigned integer: "num gen obj", the digits and "endobj" (a stream's
// indirect /Length as files store it). Absent for anything else.
std::optional<std::int64_t> parseStoredInteger(std::span<const std::uint8_t> bytes, int num,
                                               int gen) noexcept;

// True when `bytes` begin with an optional end of line (CR, LF or CR LF)
// followed by "endstream".
bool storedStreamEndsHere(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace pdfw

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Object;

namespace pdfw {

// Reads a stream object's data as the file stores it, decrypted but with
// its filters still applied, into out (replacing its content). False when
// the object is no stream or its data is longer than maxBytes; out is then
// empty.
bool readRawStream(const Object& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes);

// Reads a stream object's data decrypted and with its filters undone.
// False as above, or when the data cannot be decoded.
bool readDecodedStream(const Object& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes);

// Reads a stream object's data as the bytes stand in the file, neither
// decrypted nor decoded (for data a writer left in the clear in an
// encrypted file). False as above.
bool readStoredStream(const Object& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes);

}  // namespace pdfw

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

} // namespace pdfw

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pdfw/reader/reader_object.h"

namespace pdfw {

// Reads a stream object's data as the file stores it, decrypted but with
// its filters still applied, into out (replacing its content). False when
// the object is no stream or its data is longer than maxBytes; out is then
// empty.
bool readRawStream(const ReaderValue& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes);

// Reads a stream object's data decrypted and with its filters undone.
// False as above, or when the data cannot be decoded.
bool readDecodedStream(const ReaderValue& stream, std::vector<std::uint8_t>& out,
                       std::size_t maxBytes);

// Reads a stream object's data as the bytes stand in the file, neither
// decrypted nor decoded (for data a writer left in the clear in an
// encrypted file). False as above.
bool readStoredStream(const ReaderValue& stream, std::vector<std::uint8_t>& out,
                      std::size_t maxBytes);

// Which of a stream's data readStreamPieces reads.
enum class ReaderStreamData {
    Decoded,  // decrypted, filters undone
    Raw,      // decrypted, filters still applied
};

// True when `stream` is a stream whose raw data can be read.
bool hasRawStream(const ReaderValue& stream) noexcept;

// Reads a stream's data from its start in pieces of at most buffer.size()
// bytes, each given to `piece` while it returns true. False when `stream`
// is no stream or has no such data.
bool readStreamPieces(const ReaderValue& stream, ReaderStreamData which,
                      std::span<std::uint8_t> buffer,
                      const std::function<bool(std::span<const std::uint8_t>)>& piece);

}  // namespace pdfw
